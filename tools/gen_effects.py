#!/usr/bin/env python3
"""Draws the effect textures and the sample picture the effect thumbnails are rendered from.

Every texture is 240 x 240, the frame size, so the recipes draw them without scaling. Each is designed for
the blend mode it is drawn with: borders and light leaks (C*) are mostly transparent, masks (M*) are alpha
shapes, layers for lighten/screen sit on black, multiply on white, overlay and soft light on mid grey, and
the colour layer carries the tint.

    python3 tools/gen_effects.py            # textures and tools/effects_sample.png
    then build and run effects_thumbnails (see bench/effects) for the fifteen thumbnails.
"""
import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import palette  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
RES = os.path.join(HERE, "..", "resources")
N = 240

yy, xx = np.mgrid[0:N, 0:N].astype(np.float32)
cx = cy = (N - 1) / 2.0
# 0 at the centre, 1 at the middle of each side, ~1.41 in the corners
RAD = np.sqrt(((xx - cx) / cx) ** 2 + ((yy - cy) / cy) ** 2)


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3 - 2 * t)


def value_noise(seed, cells, size=N):
    """Smooth noise in 0..1: a random grid of `cells` squares, bicubically enlarged."""
    rng = np.random.default_rng(seed)
    grid = (rng.random((cells + 1, cells + 1)) * 255).astype(np.uint8)
    img = Image.fromarray(grid, "L").resize((size, size), Image.BICUBIC)
    return np.asarray(img, dtype=np.float32) / 255.0


def fractal(seed, octaves=(4, 8, 16, 32), size=N):
    acc = np.zeros((size, size), np.float32)
    total = 0.0
    for i, cells in enumerate(octaves):
        w = 0.5 ** i
        acc += w * value_noise(seed + i, cells, size)
        total += w
    return acc / total


def grain(seed, amount):
    rng = np.random.default_rng(seed)
    return rng.normal(0.0, amount, (N, N)).astype(np.float32)


def rgb(arr):
    return np.clip(arr, 0, 255).astype(np.uint8)


def save_rgb(name, r, g, b):
    Image.fromarray(np.dstack([rgb(r), rgb(g), rgb(b)]), "RGB").save(os.path.join(RES, name), quality=92)


def save_rgba(name, r, g, b, a):
    r, g, b, a = [np.broadcast_to(np.asarray(c, np.float32), (N, N)) for c in (r, g, b, a)]
    Image.fromarray(np.dstack([rgb(r), rgb(g), rgb(b), rgb(a)]), "RGBA").save(os.path.join(RES, name))


def blur(arr, radius):
    img = Image.fromarray(rgb(arr), "L").filter(ImageFilter.GaussianBlur(radius))
    return np.asarray(img, np.float32)


def rounded_rect_alpha(inset, radius, size=N, scale=4):
    """Antialiased mask: 255 inside a rounded rectangle inset from the edges."""
    big = Image.new("L", (size * scale, size * scale), 0)
    ImageDraw.Draw(big).rounded_rectangle(
        [inset * scale, inset * scale, (size - inset) * scale - 1, (size - inset) * scale - 1],
        radius=radius * scale, fill=255)
    return np.asarray(big.resize((size, size), Image.LANCZOS), np.float32)


def scratches(seed, count, size=N):
    """Thin near-vertical hairlines, 0..1."""
    rng = np.random.default_rng(seed)
    big = Image.new("L", (size * 2, size * 2), 0)
    d = ImageDraw.Draw(big)
    for _ in range(count):
        x = rng.uniform(0, size * 2)
        y0, y1 = sorted(rng.uniform(0, size * 2, 2))
        d.line([(x, y0), (x + rng.uniform(-8, 8), y1)], fill=int(rng.uniform(90, 255)), width=1)
    return np.asarray(big.resize((size, size), Image.LANCZOS), np.float32) / 255.0


# ---------------------------------------------------------------- P layers

def p_layers():
    # P2, multiply: clean white centre, warm brown burn towards the edges.
    v = smoothstep(0.45, 1.35, RAD)
    save_rgba("P2.PNG", 255 - v * 95, 255 - v * 125, 255 - v * 160, 255)

    # P4, colour: a faint warm grey; only its hue and saturation matter. B&W draws it at full strength,
    # so it must stay close to neutral.
    t = (xx + yy) / (2 * N)
    r, g, b = 186 + 4 * t, 177 + 2 * t, 163 - 3 * t
    save_rgba("P4.PNG", r, g, b, 255)

    # P5, lighten: black with a warm sun haze from the top left.
    d = np.sqrt((xx + 30) ** 2 + (yy + 40) ** 2) / N
    haze = np.exp(-(d / 0.55) ** 2)
    save_rgb("P5.JPG", 8 + 235 * haze, 6 + 180 * haze, 4 + 110 * haze)

    # P6, lighten and exclusion: black with an orange light leak on the right edge.
    wobble = value_noise(61, 3)
    leak = np.exp(-((N - xx) / (28 + 30 * wobble)) ** 2) * (0.55 + 0.45 * value_noise(62, 2))
    save_rgba("P6.PNG", 250 * leak, 105 * leak + 40 * leak ** 3, 35 * leak, 255)

    # P7, soft light: mid-grey paper with fibres and a few scratches.
    fib = fractal(71, (6, 24, 60)) - 0.5
    s = scratches(72, 10)
    base = 128 + 70 * fib + grain(73, 6) + 60 * s
    save_rgb("P7.JPG", base + 10, base + 2, base - 10)

    # P8, multiply: white paper with tea-coloured stains and burnt edges.
    stain = smoothstep(0.55, 0.8, fractal(81, (3, 6, 12)))
    edge = smoothstep(0.75, 1.4, RAD)
    k = np.clip(0.45 * stain + 0.7 * edge, 0, 1)
    save_rgba("P8.PNG", 255 - 70 * k, 255 - 110 * k, 255 - 170 * k, 255)

    # P9, lighten and screen: black with dust specks and a warm flare low on the left.
    rng = np.random.default_rng(91)
    dust = Image.new("L", (N, N), 0)
    dd = ImageDraw.Draw(dust)
    for _ in range(70):
        x, y, rr = rng.uniform(0, N), rng.uniform(0, N), rng.uniform(0.3, 1.4)
        dd.ellipse([x - rr, y - rr, x + rr, y + rr], fill=int(rng.uniform(120, 230)))
    dust = np.asarray(dust.filter(ImageFilter.GaussianBlur(0.4)), np.float32)
    flare = np.exp(-(((xx + 20) ** 2 + (yy - 260) ** 2) / (110.0 ** 2)))
    save_rgba("P9.PNG", dust + 200 * flare, dust + 120 * flare, dust + 60 * flare, 255)

    # P10, lighten (and overlay): a faded violet matte that lifts the shadows, rosier towards the top right.
    glow = np.exp(-(((xx - 250) ** 2 + (yy + 10) ** 2) / (150.0 ** 2)))
    save_rgba("P10.PNG", 52 + 120 * glow, 42 + 55 * glow, 70 + 60 * glow, 255)

    # P11, soft light: a cool blue grey, darker at the edges.
    v = smoothstep(0.2, 1.3, RAD)
    save_rgb("P11.JPG", 104 - 30 * v, 128 - 28 * v, 172 - 20 * v)

    # P13, normal over the frame: a bluish light table; the difference that follows inverts the frame.
    v = smoothstep(0.0, 1.4, RAD)
    save_rgba("P13.PNG", 232 - 20 * v, 242 - 12 * v, 255, 225 - 20 * v)

    # P16, multiply: a light indigo wash, deeper at the corners.
    v = smoothstep(0.3, 1.4, RAD)
    save_rgb("P16.JPG", 214 - 70 * v, 222 - 62 * v, 252 - 22 * v)


# ---------------------------------------------------------------- D, T and TT layers

def dt_layers():
    # D2, multiply and overlay: light warm paper grain with faint scratches.
    n = fractal(201, (8, 24, 64)) - 0.5
    s = scratches(202, 14)
    base = 196 + 40 * n + grain(203, 5) - 35 * s
    save_rgb("D2.JPG", base + 4, base - 4, base - 20)

    # D3, overlay: grey with a soft dark vignette and grain.
    v = smoothstep(0.35, 1.35, RAD)
    base = 150 - 85 * v + grain(301, 7)
    save_rgb("D3.JPG", base + 3, base, base - 4)

    # T5, overlay: painter's canvas weave around mid grey.
    weave = np.sin(xx * math.pi / 2.2) * np.sin(yy * math.pi / 2.2)
    threads = 0.5 * np.sin(xx * math.pi / 2.2 + 3 * value_noise(501, 12)) + 0.5 * np.sin(yy * math.pi / 2.2)
    base = 132 + 16 * weave + 12 * threads + 20 * (fractal(502, (6, 18)) - 0.5) + grain(503, 4)
    save_rgb("T5.JPG", base + 6, base + 2, base - 6)

    # TT2, screen: a dim teal-to-plum wash that tints the shadows.
    t = np.clip((xx * 0.4 + yy) / (1.4 * N), 0, 1)
    save_rgb("TT2.JPG", 18 + 60 * t, 42 - 10 * t, 58 - 6 * t)

    # TT4, overlay: heavy film grain around mid grey, slightly darker edges.
    v = smoothstep(0.5, 1.4, RAD)
    base = 128 - 40 * v + grain(401, 16)
    base = blur(base, 0.5)
    save_rgb("TT4.JPG", base, base, base)

    # TT6, screen: a diagonal streak of warm leaked light on black.
    d = (xx - yy * 0.6 - 150) / 30.0
    streak = np.exp(-d ** 2) * (0.4 + 0.6 * value_noise(601, 3))
    save_rgb("TT6.JPG", 255 * streak, 170 * streak, 70 * streak)

    # TT7, overlay: gentle rainbow drift around mid grey.
    h = (xx + yy) / (2 * N) * 2 * math.pi
    save_rgb("TT7.JPG", 128 + 45 * np.cos(h), 128 + 45 * np.cos(h - 2.1), 128 + 45 * np.cos(h + 2.1))


# ---------------------------------------------------------------- L and M layers

def lm_layers():
    # L1, overlay: red-orange leak on the left, transparent elsewhere.
    d = xx / N + 0.25 * value_noise(701, 3)
    a = np.exp(-(d / 0.28) ** 2)
    save_rgba("L1.PNG", 255, 90 + 60 * a, 30, 255 * a)

    # M1: sharp centre for "source in": a wide soft-edged rounded square.
    m = rounded_rect_alpha(38, 60)
    save_rgba("M1.PNG", 255, 255, 255, blur(m, 14))

    # M2: a soft circle.
    circle = 255 * (1 - smoothstep(0.55, 0.95, RAD))
    save_rgba("M2.PNG", 255, 255, 255, circle)

    # M3, overlay: a dark vignette with a clear middle.
    save_rgba("M3.PNG", 0, 0, 0, 235 * smoothstep(0.55, 1.35, RAD))

    # M4: the tilt-shift band in focus, fading above and below.
    band = 1 - smoothstep(30, 80, np.abs(yy - 128))
    save_rgba("M4.PNG", 255, 255, 255, 255 * band)


# ---------------------------------------------------------------- C layers: borders drawn last

def border_alpha(width, rough_seed=None, rough=0.0):
    """255 within `width` of any edge (optionally with a ragged inner edge), antialiased."""
    dist = np.minimum(np.minimum(xx, N - 1 - xx), np.minimum(yy, N - 1 - yy))
    w = width
    if rough_seed is not None:
        w = width + rough * (fractal(rough_seed, (12, 30)) - 0.5) * 2
    return 255 * (1 - np.clip(dist - w + 0.5, 0, 1))


def c_layers():
    # C1 Old days: a worn cream border with a ragged edge, foxed corners and scratches.
    a = border_alpha(7, 1101, 3.0)
    corner = smoothstep(1.05, 1.4, RAD)
    s = scratches(1102, 8)
    alpha = np.maximum(a, np.maximum(170 * corner, 110 * s))
    r = np.where(a > 0, 236, 120 + 120 * s)
    g = np.where(a > 0, 226, 96 + 120 * s)
    b = np.where(a > 0, 200, 60 + 120 * s)
    save_rgba("C1.PNG", r, g, b, alpha)

    # C2 Classic: a black frame with rounded inner corners and a faint light keyline.
    inner = rounded_rect_alpha(5, 16)
    key = rounded_rect_alpha(5, 16) - rounded_rect_alpha(6, 15)
    save_rgba("C2.PNG", 255 * key / 255, 255 * key / 255, 255 * key / 255, np.maximum(255 - inner, 0.35 * key))

    # C3 B&W: a white print border with a black hairline and a little dust.
    a = border_alpha(8)
    line = border_alpha(9) - a
    rng = np.random.default_rng(1301)
    dust = Image.new("L", (N, N), 0)
    dd = ImageDraw.Draw(dust)
    for _ in range(25):
        x, y, rr = rng.uniform(10, N - 10), rng.uniform(10, N - 10), rng.uniform(0.3, 1.0)
        dd.ellipse([x - rr, y - rr, x + rr, y + rr], fill=int(rng.uniform(90, 200)))
    dust = np.asarray(dust, np.float32)
    col = np.where(a > 0, 246, 0)
    save_rgba("C3.PNG", col, col, col, np.maximum(np.maximum(a, line * 0.8), dust))

    # C4 Indigo, Oil Painting, X-ray: a deep navy frame with a light inner line.
    a = border_alpha(5)
    line = border_alpha(6) - a
    save_rgba("C4.PNG", np.where(a > 0, 20, 230), np.where(a > 0, 24, 235), np.where(a > 0, 48, 255),
              np.maximum(a, 0.5 * line))

    # C5 1980: a cream print border with a scalloped (deckle) edge.
    big = Image.new("L", (N * 4, N * 4), 255)
    d = ImageDraw.Draw(big)
    d.rectangle([44, 44, N * 4 - 45, N * 4 - 45], fill=0)
    step = 24
    for i in range(0, N * 4 + step, step):
        for (x, y) in ((i, 44), (i, N * 4 - 45), (44, i), (N * 4 - 45, i)):
            d.ellipse([x - 10, y - 10, x + 10, y + 10], fill=255)
    a = np.asarray(big.resize((N, N), Image.LANCZOS), np.float32)
    save_rgba("C5.PNG", 244, 238, 222, a)

    # C10 Tilt-Shift, Zoom: darkened corners and a thin dark line.
    corner = 150 * smoothstep(1.0, 1.42, RAD)
    save_rgba("C10.PNG", 0, 0, 0, np.maximum(corner, 0.9 * border_alpha(2)))

    # C11 Instant Camera: an instant print: a narrow border and a wide bottom strip for the date.
    big = Image.new("L", (N * 4, N * 4), 255)
    ImageDraw.Draw(big).rectangle([9 * 4, 9 * 4, (N - 9) * 4 - 1, 204 * 4 - 1], fill=0)
    a = np.asarray(big.resize((N, N), Image.LANCZOS), np.float32)
    shade = blur(a, 2.5) - a  # a faint shadow inside the print's window
    paper = 244 + 6 * (fractal(1111, (20, 60)) - 0.5)
    save_rgba("C11.PNG", np.where(a > 0, paper, 0), np.where(a > 0, paper - 2, 0),
              np.where(a > 0, paper - 8, 0), np.maximum(a, 0.6 * np.clip(shade, 0, 255)))

    # C12 Stamp: a white perforated stamp border on a dark slate table.
    big = Image.new("L", (N * 4, N * 4), 0)
    d = ImageDraw.Draw(big)
    d.rectangle([0, 0, N * 4 - 1, N * 4 - 1], fill=255)
    d.rectangle([15 * 4, 15 * 4, (N - 15) * 4 - 1, (N - 15) * 4 - 1], fill=0)
    step = 16 * 4
    for i in range(step // 2, N * 4, step):
        for (x, y) in ((i, 0), (i, N * 4 - 1), (0, i), (N * 4 - 1, i)):
            d.ellipse([x - 22, y - 22, x + 22, y + 22], fill=0)
    paper = np.asarray(big.resize((N, N), Image.LANCZOS), np.float32) / 255.0
    ring = border_alpha(15) / 255.0  # paper and holes together
    line = (border_alpha(17) - border_alpha(16)) / 255.0
    table = np.array(palette.PANEL, np.float32)
    r = paper * 250 + (1 - paper) * table[0]
    g = paper * 248 + (1 - paper) * table[1]
    b = paper * 240 + (1 - paper) * table[2]
    r, g, b = [np.where(line > 0, c * (1 - line) + v * line, c) for c, v in ((r, 170), (g, 60), (b, 60))]
    save_rgba("C12.PNG", r, g, b, 255 * np.maximum(ring, 0.7 * line))

    # C16 Palette, screen: black with a pastel rainbow glow round the edge.
    dist = np.minimum(np.minimum(xx, N - 1 - xx), np.minimum(yy, N - 1 - yy))
    glow = np.exp(-(dist / 9.0) ** 2)
    ang = np.arctan2(yy - cy, xx - cx)
    save_rgb("C16.JPG", glow * (180 + 75 * np.cos(ang)), glow * (180 + 75 * np.cos(ang - 2.1)),
             glow * (180 + 75 * np.cos(ang + 2.1)))

    # C17 Film: black film-strip edges with sprocket holes.
    big = Image.new("RGBA", (N * 4, N * 4), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)
    band = 20 * 4
    d.rectangle([0, 0, band - 1, N * 4], fill=(14, 12, 10, 255))
    d.rectangle([N * 4 - band, 0, N * 4, N * 4], fill=(14, 12, 10, 255))
    for y in range(6 * 4, N * 4, 20 * 4):
        for x0 in (6 * 4, N * 4 - band + 6 * 4):
            d.rounded_rectangle([x0, y, x0 + 8 * 4, y + 11 * 4], radius=8, fill=(236, 230, 214, 255))
    big = big.resize((N, N), Image.LANCZOS)
    big.save(os.path.join(RES, "C17.PNG"))

    # C18 Fashion: a fine white line frame with corner marks.
    line = border_alpha(11) - border_alpha(10)
    mark = np.zeros((N, N), np.float32)
    for (x0, y0, sx, sy) in ((6, 6, 1, 1), (N - 7, 6, -1, 1), (6, N - 7, 1, -1), (N - 7, N - 7, -1, -1)):
        for i in range(22):
            for t in range(2):
                mark[y0 + sy * t, x0 + sx * i] = 255
                mark[y0 + sy * i, x0 + sx * t] = 255
    save_rgba("C18.PNG", 255, 255, 255, np.maximum(0.85 * line, mark))

    # C19 Neon: glowing magenta and cyan tubes round the frame.
    def tube(inset, width=1.6):
        dist = np.minimum(np.minimum(xx, N - 1 - xx), np.minimum(yy, N - 1 - yy))
        return np.clip(1 - np.abs(dist - inset) / width, 0, 1)
    mag, cyan = tube(6), tube(11)
    glow_m = blur(255 * mag, 3.5) / 255 * 1.6
    glow_c = blur(255 * cyan, 3.5) / 255 * 1.6
    r = 255 * np.clip(mag + glow_m * 1.0 + cyan * 0.75, 0, 1)
    g = 255 * np.clip(mag * 0.75 + cyan + glow_c * 0.9, 0, 1)
    b = 255 * np.clip(mag * 0.9 + glow_m * 0.8 + cyan + glow_c, 0, 1)
    a = 255 * np.clip(np.maximum(np.maximum(mag, cyan), np.maximum(glow_m, glow_c) * 0.8), 0, 1)
    save_rgba("C19.PNG", r, g, b, a)


# ---------------------------------------------------------------- the sample picture

def sample():
    """A lakeside landscape at 480 x 480, reduced to 240 x 240: sky, clouds, hills, water, meadow, a house."""
    S = 480
    y, x = np.mgrid[0:S, 0:S].astype(np.float32)
    horizon = 250
    t = np.clip(y / horizon, 0, 1)
    r = 62 + 140 * t ** 1.5
    g = 120 + 100 * t ** 1.5
    b = 196 + 45 * t
    # sun glow
    sun = np.exp(-(((x - 360) ** 2 + (y - 95) ** 2) / (70.0 ** 2)))
    r, g, b = r + 90 * sun, g + 70 * sun, b + 30 * sun
    # clouds
    c = fractal(9001, (4, 8, 16, 32), S)
    cloud = smoothstep(0.55, 0.75, c) * np.clip(1 - y / 220, 0, 1)
    shade = fractal(9002, (8, 16), S)
    cw = 235 + 20 * shade - 25 * smoothstep(0.65, 0.85, c)
    r, g, b = r * (1 - cloud) + cw * cloud, g * (1 - cloud) + cw * cloud, b * (1 - cloud) + (cw + 8) * cloud

    def ridge(seed, base, amp, cells):
        line = fractal(seed, (cells, cells * 2, cells * 4), S)[0] - 0.5
        return base + amp * line * 2

    far = ridge(9101, 205, 45, 3)
    near = ridge(9102, 238, 25, 4)
    for line, col, haze in ((far, (128, 148, 176), 0.0), (near, (66, 100, 86), 0.0)):
        m = y > line[None, :]
        tex = fractal(9200 + int(line[0]), (16, 48), S) - 0.5
        r = np.where(m, col[0] + 30 * tex, r)
        g = np.where(m, col[1] + 30 * tex, g)
        b = np.where(m, col[2] + 30 * tex, b)
    # lake, reflecting the sky with ripples
    lake_top, lake_bot = horizon + 8, 330
    ripple = np.sin(y * 1.3 + 6 * value_noise(9301, 20, S)) * 0.5 + 0.5
    lm = (y >= lake_top) & (y < lake_bot)
    lr = 110 + 40 * ripple - 0.2 * (y - lake_top)
    r = np.where(lm, lr * 0.75, r)
    g = np.where(lm, lr * 0.95 + 10, g)
    b = np.where(lm, lr * 1.25 + 25, b)
    sunpath = np.exp(-((x - 360) / 22.0) ** 2) * ripple
    r = np.where(lm, r + 110 * sunpath, r)
    g = np.where(lm, g + 95 * sunpath, g)
    b = np.where(lm, b + 50 * sunpath, b)
    # meadow
    mm = y >= lake_bot - 4 + 10 * (value_noise(9401, 6, S) - 0.5)
    grass = fractal(9402, (24, 64, 160), S)
    depth = np.clip((y - lake_bot) / (S - lake_bot), 0, 1)
    r = np.where(mm, 70 + 60 * grass - 30 * depth, r)
    g = np.where(mm, 128 + 70 * grass - 40 * depth, g)
    b = np.where(mm, 42 + 30 * grass - 10 * depth, b)
    img = Image.fromarray(np.dstack([rgb(r), rgb(g), rgb(b)]), "RGB")
    d = ImageDraw.Draw(img)
    d.ellipse([340, 75, 380, 115], fill=(255, 246, 214))
    # flowers
    rng = np.random.default_rng(9501)
    for _ in range(260):
        fx, fy = rng.uniform(0, S), rng.uniform(lake_bot + 10, S)
        rr = 1 + (fy - lake_bot) / 70
        colr = [(230, 60, 50), (250, 210, 60), (245, 245, 240), (200, 90, 200)][rng.integers(0, 4)]
        d.ellipse([fx - rr, fy - rr, fx + rr, fy + rr], fill=colr)
    # a red house with a white front on the far shore, and its reflection in the lake
    house = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    hd = ImageDraw.Draw(house)
    hx, hy = 70, 212
    hd.rectangle([hx, hy, hx + 70, hy + 46], fill=(236, 232, 222, 255))
    hd.rectangle([hx + 70, hy + 4, hx + 104, hy + 46], fill=(196, 190, 180, 255))
    hd.polygon([(hx - 8, hy + 2), (hx + 35, hy - 34), (hx + 78, hy + 2)], fill=(178, 48, 38, 255))
    hd.polygon([(hx + 35, hy - 34), (hx + 98, hy - 30), (hx + 110, hy + 6), (hx + 78, hy + 2)],
               fill=(140, 36, 30, 255))
    for wx in (hx + 12, hx + 44):
        hd.rectangle([wx, hy + 14, wx + 14, hy + 30], fill=(60, 80, 110, 255))
    hd.rectangle([hx + 84, hy + 20, hx + 96, hy + 46], fill=(90, 60, 40, 255))
    refl = house.crop((0, 0, S, hy + 47)).transpose(Image.FLIP_TOP_BOTTOM).filter(ImageFilter.GaussianBlur(2.5))
    ra = np.asarray(refl, np.float32).copy()
    ra[..., 3] *= 0.45
    img = img.convert("RGBA")
    img.alpha_composite(Image.fromarray(ra.astype(np.uint8), "RGBA"), (0, hy + 47 + 1))
    img.alpha_composite(house)
    img = img.convert("RGB")
    d = ImageDraw.Draw(img)
    # a tree on the right
    d.rectangle([400, 250, 412, 360], fill=(80, 56, 38))
    for (tx, ty, tr) in ((406, 230, 48), (380, 260, 36), (432, 262, 36), (406, 196, 38)):
        d.ellipse([tx - tr, ty - tr, tx + tr, ty + tr], fill=(38, 86, 44))
    leaves = fractal(9601, (30, 80), S)
    arr = np.asarray(img, np.float32)
    tree = (arr[..., 1] > 80) & (arr[..., 1] < 90) & (arr[..., 0] < 40)
    arr[tree] += (leaves[tree][:, None] - 0.5) * 60
    img = Image.fromarray(rgb(arr), "RGB").filter(ImageFilter.GaussianBlur(0.8))
    img = img.resize((N, N), Image.LANCZOS)
    arr = np.asarray(img, np.float32) + grain(9701, 2.5)[..., None]
    return Image.fromarray(rgb(arr), "RGB")


def main():
    os.makedirs(RES, exist_ok=True)
    p_layers()
    dt_layers()
    lm_layers()
    c_layers()
    sample().save(os.path.join(HERE, "effects_sample.png"))
    print("textures written to", os.path.abspath(RES))


if __name__ == "__main__":
    sys.exit(main())
