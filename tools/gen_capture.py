#!/usr/bin/python3
"""Generates the capture screen's pictures and its shutter sound into resources/: the camera body around the
preview, the bottom bar and its buttons, the mode slider, the countdown digits 0 to 20, the flash, the help
overlays (Chinese and English) and the layout for machines without a camera. Run: tools/gen_capture.py"""

import math
import os
import struct
import sys
import wave

import numpy as np
from PIL import Image, ImageChops, ImageDraw, ImageFilter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import palette as P  # noqa: E402
from draw import RESOURCES, SS, S, canvas, font, mix, rgba, save, shadow  # noqa: E402

# Screen geometry the pictures are drawn for (points on the 768 x 1024 screen).
WINDOW = (82, 172, 686, 776)  # the viewfinder opening through the body, centred on the captured square
WINDOW_RADIUS = 22
BAR_Y = 938


def down(img, w, h):
    return img.resize((w, h), Image.LANCZOS)


def vgradient_stops(w, h, stops):
    """Vertical gradient through (t, colour) stops, as RGBA."""
    ys = np.linspace(0, 1, h)[:, None]
    out = np.zeros((h, 3))
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        m = (ys >= t0) & (ys <= t1)
        f = np.clip((ys - t0) / max(1e-6, t1 - t0), 0, 1)
        col = np.array(c0)[None, :] * (1 - f) + np.array(c1)[None, :] * f
        out = np.where(m, col, out)
    arr = np.repeat(out[:, None, :], w, axis=1).astype(np.uint8)
    a = np.full((h, w, 1), 255, np.uint8)
    return Image.fromarray(np.concatenate([arr, a], axis=2), "RGBA")


def noise(w, h, amount, seed=1):
    rng = np.random.default_rng(seed)
    n = rng.normal(0, amount, (h, w))
    return n


def add_texture(img, amount=5, seed=1):
    arr = np.asarray(img).astype(np.float32)
    n = noise(img.width, img.height, amount, seed)
    arr[..., :3] += n[..., None]
    return Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8), "RGBA")


def rounded_mask(w, h, box, r):
    m = Image.new("L", (w * SS, h * SS), 0)
    ImageDraw.Draw(m).rounded_rectangle(S(box), radius=S(r), fill=255)
    return m.resize((w, h), Image.LANCZOS)


# ---------------------------------------------------------------- icons (drawn on supersampled canvases)

def icon_camera_swap(d, cx, cy, s, col):
    """A camera with two turning arrows."""
    w, h = 34 * s, 24 * s
    d.rounded_rectangle([cx - w / 2, cy - h / 2 + 3 * s, cx + w / 2, cy + h / 2 + 3 * s], radius=5 * s,
                        outline=col, width=int(2.6 * s))
    d.rectangle([cx - 7 * s, cy - h / 2 - 1 * s, cx + 7 * s, cy - h / 2 + 3 * s], fill=col)
    r = 6.5 * s
    d.arc([cx - r, cy + 3 * s - r, cx + r, cy + 3 * s + r], 200, 340, fill=col, width=int(2.4 * s))
    d.arc([cx - r, cy + 3 * s - r, cx + r, cy + 3 * s + r], 20, 160, fill=col, width=int(2.4 * s))
    a = 3 * s
    x1, y1 = cx + r * math.cos(math.radians(340)), cy + 3 * s + r * math.sin(math.radians(340))
    d.polygon([(x1 - a, y1 - a), (x1 + a, y1 - a * 0.2), (x1 - a * 0.2, y1 + a)], fill=col)
    x2, y2 = cx + r * math.cos(math.radians(160)), cy + 3 * s + r * math.sin(math.radians(160))
    d.polygon([(x2 + a, y2 + a), (x2 - a, y2 + a * 0.2), (x2 + a * 0.2, y2 - a)], fill=col)


def icon_gear(d, cx, cy, r, col, bg):
    teeth = 8
    pts = []
    for i in range(teeth * 4):
        ang = (i / (teeth * 4)) * 2 * math.pi
        rr = r if (i % 4) in (0, 1) else r * 0.76
        pts.append((cx + rr * math.cos(ang), cy + rr * math.sin(ang)))
    d.polygon(pts, fill=col)
    d.ellipse([cx - r * 0.34, cy - r * 0.34, cx + r * 0.34, cy + r * 0.34], fill=bg)


def icon_grid(d, cx, cy, s, col):
    c = 11 * s
    g = 3 * s
    for i in range(2):
        for j in range(2):
            x = cx - c - g / 2 + i * (c + g)
            y = cy - c - g / 2 + j * (c + g)
            d.rounded_rectangle([x, y, x + c, y + c], radius=3 * s, fill=col)


def icon_photos(d, cx, cy, s, col, bg):
    w, h = 30 * s, 23 * s
    d.rounded_rectangle([cx - w / 2 + 5 * s, cy - h / 2 - 5 * s, cx + w / 2 + 5 * s, cy + h / 2 - 5 * s],
                        radius=3 * s, outline=col, width=int(2.4 * s))
    d.rounded_rectangle([cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2], radius=3 * s, fill=col)
    # a mountain and a sun cut out of the front photo
    d.polygon([(cx - w / 2 + 4 * s, cy + h / 2 - 4 * s), (cx - 3 * s, cy - 2 * s), (cx + 3 * s, cy + 4 * s),
               (cx + 7 * s, cy + 1 * s), (cx + w / 2 - 4 * s, cy + h / 2 - 4 * s)], fill=bg)
    d.ellipse([cx + 5 * s, cy - h / 2 + 4 * s, cx + 10 * s, cy - h / 2 + 9 * s], fill=bg)


def icon_burst(d, cx, cy, s, col):
    for k, a in ((2, 110), (1, 170), (0, 255)):
        off = k * 3 * s
        c = col + (a,) if len(col) == 3 else col
        d.rounded_rectangle([cx - 9 * s + off, cy - 7 * s - off, cx + 5 * s + off, cy + 5 * s - off],
                            radius=2 * s, fill=c)


def icon_single(d, cx, cy, s, col):
    d.rounded_rectangle([cx - 9 * s, cy - 7 * s, cx + 9 * s, cy + 7 * s], radius=2.5 * s, outline=col,
                        width=int(2.4 * s))
    d.ellipse([cx - 3.5 * s, cy - 3.5 * s, cx + 3.5 * s, cy + 3.5 * s], fill=col)


def icon_sound(d, cx, cy, s, col, waves):
    # a microphone
    d.rounded_rectangle([cx - 5 * s, cy - 14 * s, cx + 5 * s, cy + 3 * s], radius=5 * s, fill=col)
    d.arc([cx - 9 * s, cy - 9 * s, cx + 9 * s, cy + 7 * s], 0, 180, fill=col, width=int(2.2 * s))
    d.line([cx, cy + 7 * s, cx, cy + 12 * s], fill=col, width=int(2.2 * s))
    d.line([cx - 6 * s, cy + 12 * s, cx + 6 * s, cy + 12 * s], fill=col, width=int(2.2 * s))
    if waves:
        for k in (1, 2):
            r = (10 + 5 * k) * s
            d.arc([cx - r, cy - 4 * s - r, cx + r, cy - 4 * s + r], -40, 40, fill=col, width=int(2 * s))
            d.arc([cx - r, cy - 4 * s - r, cx + r, cy - 4 * s + r], 140, 220, fill=col, width=int(2 * s))
    else:
        d.line([cx - 13 * s, cy - 15 * s, cx + 13 * s, cy + 13 * s], fill=col, width=int(2.4 * s))


def icon_next(d, cx, cy, s, col):
    w = 5 * s
    d.line([cx - 7 * s, cy - 11 * s, cx + 5 * s, cy, cx - 7 * s, cy + 11 * s], fill=col, width=int(w),
           joint="curve")
    d.ellipse([cx - 7 * s - w / 2, cy - 11 * s - w / 2, cx - 7 * s + w / 2, cy - 11 * s + w / 2], fill=col)
    d.ellipse([cx - 7 * s - w / 2, cy + 11 * s - w / 2, cx - 7 * s + w / 2, cy + 11 * s + w / 2], fill=col)


# ---------------------------------------------------------------- camera body

def body():
    W, H = 768, 938
    img = vgradient_stops(W, H, [(0, mix(P.PANEL_LIGHT, (255, 255, 255), 0.06)), (0.25, P.PANEL_LIGHT),
                           (0.7, P.PANEL), (1, mix(P.PANEL, P.BACKGROUND, 0.6))])
    img = add_texture(img, 3.2, seed=7)
    # a faint leather grain on the side grips
    grain = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    arr = np.zeros((H, W, 4), np.uint8)
    n = noise(W, H, 1, seed=3)
    n = np.asarray(Image.fromarray(((n - n.min()) / (n.max() - n.min()) * 255).astype(np.uint8)).filter(
        ImageFilter.GaussianBlur(1.2))).astype(np.float32)
    arr[..., 3] = np.clip((n - 128) * 1.6, 0, 60).astype(np.uint8)
    grain = Image.fromarray(arr, "RGBA")
    img.alpha_composite(grain)

    # top plate highlight and a seam between plate and grips
    d = ImageDraw.Draw(img)
    d.line([(0, 1), (W, 1)], fill=rgba((255, 255, 255), 40))
    # lens ring around the opening: a dark bezel with an amber hairline
    x0, y0, x1, y1 = WINDOW
    ring = Image.new("RGBA", (W * SS, H * SS), (0, 0, 0, 0))
    rd = ImageDraw.Draw(ring)
    rd.rounded_rectangle(S((x0 - 14, y0 - 14, x1 + 14, y1 + 14)), radius=S(WINDOW_RADIUS + 12),
                         fill=rgba(mix(P.BACKGROUND, (0, 0, 0), 0.35)))
    rd.rounded_rectangle(S((x0 - 14, y0 - 14, x1 + 14, y1 + 14)), radius=S(WINDOW_RADIUS + 12),
                         outline=rgba(P.BORDER, 200), width=S(1))
    rd.rounded_rectangle(S((x0 - 6, y0 - 6, x1 + 6, y1 + 6)), radius=S(WINDOW_RADIUS + 5),
                         outline=rgba(P.ACCENT, 170), width=S(1.5))
    ring = down(ring, W, H)
    img.alpha_composite(shadow((W, H), (x0 - 14, y0 - 12, x1 + 14, y1 + 16), WINDOW_RADIUS + 12, 8, 140))
    img.alpha_composite(ring)

    # the logo, where the logo button lies (50, 50, 230, 53)
    logo = canvas(W, 140)
    ld = ImageDraw.Draw(logo)
    f = font(S(38))
    ld.text(S((58, 54)), "Mirvo", font=f, fill=rgba(P.TEXT))
    wmirvo = ld.textlength("Mirvo", font=f)
    ld.text((S(58) + wmirvo, S(54)), "GIF", font=f, fill=rgba(P.ACCENT))
    wgif = ld.textlength("GIF", font=f)
    bx = S(58) + wmirvo + wgif + S(10)
    ld.rounded_rectangle([bx, S(62), bx + S(40), S(86)], radius=S(6), fill=rgba(P.ACCENT))
    ld.text((bx + S(20), S(74)), "HD", font=font(S(15)), fill=rgba(P.BACKGROUND), anchor="mm")
    ld.text(S((60, 104)), "ANIMATED  GIF  CAMERA", font=font(S(11), bold=False), fill=rgba(P.TEXT_DIM))
    logo = down(logo, W, 140)
    sh = Image.new("RGBA", (W, 140), (0, 0, 0, 0))
    sh.putalpha(logo.getchannel("A").filter(ImageFilter.GaussianBlur(2)).point(lambda v: v * 0.6))
    img.alpha_composite(sh, (0, 2))
    img.alpha_composite(logo)

    # a small red "recording" lamp and a grip of ridges on the top plate
    d = ImageDraw.Draw(img)
    for i in range(7):
        x = 360 + i * 9
        d.rounded_rectangle([x, 60, x + 4, 100], radius=2, fill=rgba(mix(P.PANEL, (0, 0, 0), 0.25)))
        d.line([(x + 1, 61), (x + 1, 99)], fill=rgba((255, 255, 255), 22))

    # bottom plate: recessed wells for the album button, the mode slider and the counter
    wells = Image.new("RGBA", (W * SS, H * SS), (0, 0, 0, 0))
    wd = ImageDraw.Draw(wells)
    wd.rounded_rectangle(S((254, 852, 514, 922)), radius=S(20), fill=rgba(mix(P.BACKGROUND, (0, 0, 0), 0.2)))
    wd.rounded_rectangle(S((254, 852, 514, 922)), radius=S(20), outline=rgba(P.BORDER, 160), width=S(1))
    wd.rounded_rectangle(S((664, 843, 740, 919)), radius=S(16), fill=rgba(mix(P.BACKGROUND, (0, 0, 0), 0.3)))
    wd.rounded_rectangle(S((664, 843, 740, 919)), radius=S(16), outline=rgba(P.BORDER, 160), width=S(1))
    wells = down(wells, W, H)
    img.alpha_composite(shadow((W, H), (254, 850, 514, 918), 20, 3, 120, (0, -2)))
    img.alpha_composite(wells)
    d = ImageDraw.Draw(img)
    d.text((384, 828), "MODE", font=font(11, bold=False), fill=rgba(P.TEXT_DIM), anchor="mm")
    d.text((702, 832), "FRAMES", font=font(10, bold=False), fill=rgba(P.TEXT_DIM), anchor="mm")

    # cut the viewfinder opening
    hole = rounded_mask(W, H, WINDOW, WINDOW_RADIUS)
    alpha = ImageChops.subtract(img.getchannel("A"), hole)
    img.putalpha(alpha)
    save(img.crop((0, 0, 768, 260)), "cam_lomo_body_1.png")
    save(img.crop((0, 260, 82, 680)), "cam_lomo_body_2.png")
    save(img.crop((686, 260, 768, 680)), "cam_lomo_body_3.png")
    save(img.crop((0, 680, 768, 938)), "cam_lomo_body_4.png")


def camera_switch():
    for name, pressed in (("cam_change_1.png", False), ("cam_change_2.png", True)):
        w, h = 160, 106
        c = canvas(w, h)
        d = ImageDraw.Draw(c)
        box = S((38, 28, 138, 84))
        fill = mix(P.PANEL, P.BACKGROUND, 0.5) if not pressed else P.ACCENT_DARK
        d.rounded_rectangle(box, radius=S(28), fill=rgba(fill), outline=rgba(P.BORDER), width=S(1.5))
        icon_camera_swap(d, S(88), S(54), SS, rgba(P.TEXT if not pressed else (255, 255, 255)))
        img = down(c, w, h)
        out = shadow((w, h), (38, 30, 138, 86), 28, 4, 110)
        out.alpha_composite(img)
        save(out, name)


# ---------------------------------------------------------------- bottom controls

def bar(cradle=True):
    w, h = 768, 86
    img = vgradient_stops(w, h, [(0, mix(P.PANEL, P.BACKGROUND, 0.4)), (1, mix(P.BACKGROUND, (0, 0, 0), 0.3))])
    img = add_texture(img, 2, seed=11)
    d = ImageDraw.Draw(img)
    d.line([(0, 0), (w, 0)], fill=rgba((0, 0, 0), 200))
    d.line([(0, 1), (w, 1)], fill=rgba((255, 255, 255), 28))
    if not cradle:
        return img
    # a shallow cradle behind the shutter
    cr = canvas(w, h)
    ImageDraw.Draw(cr).ellipse(S((330, 2, 438, 110)), fill=rgba(mix(P.BACKGROUND, (0, 0, 0), 0.35)))
    img.alpha_composite(down(cr, w, h))
    return img


def shutter(name, ring, core, glyph, pressed=False):
    w = h = 86
    c = canvas(w, h)
    d = ImageDraw.Draw(c)
    d.ellipse(S((7, 7, 79, 79)), fill=rgba(mix(P.TEXT, P.PANEL_LIGHT, 0.15)))
    d.ellipse(S((11, 11, 75, 75)), fill=rgba(mix(P.BACKGROUND, (0, 0, 0), 0.3)))
    inner = (16, 16, 70, 70) if not pressed else (18, 18, 68, 68)
    d.ellipse(S(inner), fill=rgba(core))
    # a soft top highlight on the core
    hl = canvas(w, h)
    ImageDraw.Draw(hl).ellipse(S((22, 18, 64, 44)), fill=(255, 255, 255, 70 if not pressed else 30))
    hl = hl.filter(ImageFilter.GaussianBlur(S(3)))
    c.alpha_composite(hl)
    d = ImageDraw.Draw(c)
    if ring:
        d.ellipse(S((3, 3, 83, 83)), outline=rgba(ring), width=S(2.5))
    glyph(d)
    save(c, name, w, h)


def bottom_buttons():
    dark = mix(P.BACKGROUND, (0, 0, 0), 0.2)
    shutter("cam_continuous_0_0.png", None, P.ACCENT,
            lambda d: icon_burst(d, S(43), S(44), SS * 1.15, (255, 255, 255)))
    shutter("cam_continuous_0_2.png", None, P.ACCENT_DARK,
            lambda d: icon_burst(d, S(43), S(44), SS * 1.1, (255, 255, 255)), pressed=True)
    # running: a red core with a stop square
    shutter("cam_continuous_0_1.png", P.DANGER, P.DANGER,
            lambda d: d.rounded_rectangle(S((33, 33, 53, 53)), radius=S(4), fill=(255, 255, 255, 255)))
    shutter("cam_single_0_1.png", None, P.TEXT,
            lambda d: icon_single(d, S(43), S(43), SS * 1.2, rgba(dark)))
    shutter("cam_single_0_2.png", None, P.TEXT_DIM,
            lambda d: icon_single(d, S(43), S(43), SS * 1.15, rgba(dark)), pressed=True)

    # settings and saved GIFs: plain glyphs, centred in 100 x 86
    c = canvas(46, 46)
    icon_gear(ImageDraw.Draw(c), S(23), S(23), S(19), rgba(P.TEXT), (0, 0, 0, 0))
    save(c, "gif_setting.png", 46, 46)
    c = canvas(46, 46)
    icon_grid(ImageDraw.Draw(c), S(23), S(23), SS * 1.25, rgba(P.TEXT))
    save(c, "gif_local.png", 46, 46)

    for name, col in (("home_button_ok.png", P.ACCENT), ("home_button_ok_h.png", P.ACCENT_DARK)):
        w, h = 150, 86
        c = canvas(w, h)
        d = ImageDraw.Draw(c)
        d.rounded_rectangle(S((14, 18, 136, 68)), radius=S(25), fill=rgba(col))
        d.rounded_rectangle(S((14, 18, 136, 68)), radius=S(25), outline=rgba((255, 255, 255), 60), width=S(1))
        icon_burst(d, S(54), S(45), SS * 1.05, (255, 255, 255))
        icon_next(d, S(100), S(43), SS * 0.95, rgba((255, 255, 255)))
        out = shadow((w, h), (14, 20, 136, 70), 25, 4, 120)
        out.alpha_composite(down(c, w, h))
        save(out, name)

    for name, pressed in (("loadpic_button_1.png", False), ("loadpic_button_2.png", True)):
        w, h = 140, 80
        c = canvas(w, h)
        d = ImageDraw.Draw(c)
        fill = mix(P.PANEL_LIGHT, P.PANEL, 0.3) if not pressed else mix(P.PANEL, P.BACKGROUND, 0.5)
        d.rounded_rectangle(S((22, 14, 118, 66)), radius=S(14), fill=rgba(fill))
        d.rounded_rectangle(S((22, 14, 118, 66)), radius=S(14), outline=rgba(P.BORDER), width=S(1.2))
        icon_photos(d, S(68), S(42), SS, rgba(P.TEXT if not pressed else P.ACCENT), rgba(fill))
        out = shadow((w, h), (22, 16, 118, 68), 14, 3, 120)
        out.alpha_composite(down(c, w, h))
        save(out, name)

    # the mode slider: a recessed track and an amber paddle
    w, h = 160, 50
    c = canvas(w, h)
    d = ImageDraw.Draw(c)
    d.rounded_rectangle(S((10, 17, 150, 33)), radius=S(8), fill=rgba(mix(P.BACKGROUND, (0, 0, 0), 0.45)))
    d.rounded_rectangle(S((10, 17, 150, 33)), radius=S(8), outline=rgba(P.BORDER, 150), width=S(1))
    for x in (30, 130):
        d.ellipse(S((x - 2, 23, x + 2, 27)), fill=rgba(P.TEXT_DIM, 140))
    save(c, "recmode_sldr_bg_1.png", w, h)
    w, h = 52, 44
    c = canvas(w, h)
    d = ImageDraw.Draw(c)
    d.rounded_rectangle(S((4, 5, 48, 41)), radius=S(12), fill=rgba((0, 0, 0), 90))
    d.rounded_rectangle(S((4, 3, 48, 39)), radius=S(12), fill=rgba(P.ACCENT))
    d.rounded_rectangle(S((4, 3, 48, 21)), radius=S(12), fill=rgba(mix(P.ACCENT, (255, 255, 255), 0.18)))
    d.rectangle(S((4, 15, 48, 21)), fill=rgba(mix(P.ACCENT, (255, 255, 255), 0.18)))
    d.rounded_rectangle(S((4, 3, 48, 39)), radius=S(12), outline=rgba(P.ACCENT_DARK), width=S(1.2))
    for x in (19, 26, 33):
        d.line(S((x, 13, x, 29)), fill=rgba(P.ACCENT_DARK), width=S(2))
    save(c, "recmode_sldr_paddling.png", w, h)
    Image.new("RGBA", (1, 1), (0, 0, 0, 0)).save(os.path.join(RESOURCES, "blank_for_slider.png"))

    c = canvas(26, 24)
    icon_burst(ImageDraw.Draw(c), S(12), S(13), SS * 0.85, P.TEXT)
    save(c, "continuous.png", 26, 24)
    c = canvas(26, 24)
    icon_single(ImageDraw.Draw(c), S(13), S(12), SS * 0.9, rgba(P.TEXT))
    save(c, "single.png", 26, 24)


def counter():
    w = h = 54
    c = canvas(w, h)
    d = ImageDraw.Draw(c)
    d.rounded_rectangle(S((1, 1, 53, 53)), radius=S(12), fill=rgba((14, 16, 19)))
    d.rounded_rectangle(S((1, 1, 53, 53)), radius=S(12), outline=rgba(P.BORDER), width=S(1))
    save(c, "gif_number_bg.png", w, h)
    for n in range(21):
        c = canvas(w, h)
        d = ImageDraw.Draw(c)
        col = P.ACCENT if n > 0 else P.SUCCESS
        f = font(S(30 if n < 10 else 27))
        glow = canvas(w, h)
        ImageDraw.Draw(glow).text(S((27, 28)), str(n), font=f, fill=rgba(col, 150), anchor="mm")
        glow = glow.filter(ImageFilter.GaussianBlur(S(2.5)))
        c.alpha_composite(glow)
        d.text(S((27, 28)), str(n), font=f, fill=rgba(mix(col, (255, 255, 255), 0.15)), anchor="mm")
        save(c, "gif_nub_%d.png" % n, w, h)
    # a glass reflection over the counter window only; the rest of the band stays clear
    W, H = 768, 126
    m = Image.new("RGBA", (W * SS, H * SS), (0, 0, 0, 0))
    md = ImageDraw.Draw(m)
    md.rounded_rectangle(S((676, 43, 728, 68)), radius=S(11), fill=(255, 255, 255, 34))
    md.rounded_rectangle(S((675, 42, 729, 96)), radius=S(12), outline=(0, 0, 0, 120), width=S(1.5))
    save(m, "gif_nub_mask.png", W, H)


def sound_buttons():
    for name, on in (("button_sound_off.png", False), ("button_sound_on.png", True)):
        w = h = 74
        c = canvas(w, h)
        d = ImageDraw.Draw(c)
        d.ellipse(S((7, 7, 67, 67)), fill=rgba(P.ACCENT if on else (16, 18, 22), 235 if on else 170))
        d.ellipse(S((7, 7, 67, 67)), outline=rgba((255, 255, 255), 90 if not on else 140), width=S(1.5))
        icon_sound(d, S(37), S(39), SS * 1.05, rgba((255, 255, 255) if on else P.TEXT), on)
        save(c, name, w, h)


def flash():
    w = h = 640
    yy, xx = np.mgrid[0:h, 0:w]
    r = np.sqrt((xx - w / 2) ** 2 + (yy - h / 2) ** 2) / (w / 2)
    a = np.clip(1.0 - 0.35 * r ** 2, 0, 1) * 235
    arr = np.zeros((h, w, 4), np.uint8)
    arr[..., 0] = 255
    arr[..., 1] = 252
    arr[..., 2] = 244
    arr[..., 3] = a.astype(np.uint8)
    save(Image.fromarray(arr, "RGBA"), "gif_light.png")


# ---------------------------------------------------------------- help overlays

HELP = {
    "en": {
        "title": "Shoot, style, share",
        "close": "Up to 20 frames make one GIF.\nTap anywhere to start.",
        "switch": "Front or back camera",
        "sound": "Sound trigger: a clap takes the shot",
        "album": "Use pictures\nfrom your albums",
        "mode": "Burst  or  one shot per tap",
        "shutter": "Shutter",
        "count": "Frames left",
        "settings": "Settings",
        "saved": "Your GIFs",
        "logo": "Tap the logo to see this again",
    },
    "zh": {
        "title": "拍摄、加特效、分享",
        "close": "最多20帧合成一张动态GIF\n轻点任意处开始",
        "switch": "切换前后摄像头",
        "sound": "声控拍摄：拍手即可拍照",
        "album": "从相册\n选择照片",
        "mode": "连拍  或  单张拍摄",
        "shutter": "快门",
        "count": "剩余张数",
        "settings": "设置",
        "saved": "我的GIF",
        "logo": "点击标志可再次查看帮助",
    },
}


def help_overlay(lang, name):
    W, H = 768, 1024
    t = HELP[lang]
    cjk = lang == "zh"
    img = Image.new("RGBA", (W, H), (12, 14, 17, 205))
    c = canvas(W, H)
    d = ImageDraw.Draw(c)
    acc = rgba(P.ACCENT)
    txt = rgba(P.TEXT)

    def label(x, y, text, anchor="mm", size=20):
        f = font(S(size), cjk=cjk)
        d.multiline_text(S((x, y)), text, font=f, fill=txt, anchor=anchor, align="center", spacing=S(4))

    def ring(box):
        d.ellipse(S(box), outline=acc, width=S(2.5))

    def rrect(box, r=14):
        d.rounded_rectangle(S(box), radius=S(r), outline=acc, width=S(2.5))

    def arrow(p0, p1):
        d.line(S(p0) + S(p1), fill=acc, width=S(2.5))
        ang = math.atan2(p1[1] - p0[1], p1[0] - p0[0])
        a = 11
        pts = [p1, (p1[0] - a * math.cos(ang - 0.45), p1[1] - a * math.sin(ang - 0.45)),
               (p1[0] - a * math.cos(ang + 0.45), p1[1] - a * math.sin(ang + 0.45))]
        d.polygon([tuple(S(p)) for p in pts], fill=acc)

    # title card in the middle of the viewfinder
    d.rounded_rectangle(S((134, 400, 634, 540)), radius=S(22), fill=rgba(P.PANEL, 235))
    d.rounded_rectangle(S((134, 400, 634, 540)), radius=S(22), outline=rgba(P.BORDER), width=S(1.5))
    label(384, 440, t["title"], size=30)
    label(384, 500, t["close"], size=18)
    d = ImageDraw.Draw(c)

    rrect((578, 26, 728, 118), 30)
    arrow((560, 180), (600, 124))
    label(470, 192, t["switch"])
    ring((564, 201, 648, 285))
    arrow((560, 300), (585, 282))
    label(430, 318, t["sound"])
    rrect((18, 852, 122, 910))
    arrow((100, 790), (70, 846))
    label(128, 752, t["album"])
    rrect((250, 850, 518, 924), 22)
    arrow((410, 812), (395, 846))
    label(440, 796, t["mode"])
    ring((336, 933, 432, 1029))
    arrow((300, 1000), (334, 985))
    label(242, 1000, t["shutter"])
    rrect((664, 843, 740, 919), 16)
    arrow((700, 780), (702, 838))
    label(650, 762, t["count"])
    arrow((120, 978), (86, 978))
    label(170, 978, t["settings"], size=18)
    arrow((640, 1000), (676, 985))
    label(590, 1000, t["saved"], size=18)
    rrect((44, 44, 286, 110), 16)
    arrow((200, 150), (170, 114))
    label(250, 166, t["logo"], size=18)
    img.alpha_composite(down(c, W, H))
    save(img, name)


# ---------------------------------------------------------------- camera-less layout

def camera_less():
    W, H = 768, 938
    img = vgradient_stops(W, H, [(0, mix(P.PANEL, P.BACKGROUND, 0.3)), (0.6, P.BACKGROUND),
                           (1, mix(P.BACKGROUND, (0, 0, 0), 0.3))])
    img = add_texture(img, 2.5, seed=5)
    c = canvas(W, H)
    d = ImageDraw.Draw(c)
    # a fan of photo frames becoming a film strip: the idea of the program
    cx, cy = 384, 330
    for k, (ang, col) in enumerate(((-16, P.SECONDARY), (-5, P.SUCCESS), (7, P.ACCENT))):
        fr = Image.new("RGBA", (S(230), S(230)), (0, 0, 0, 0))
        fd = ImageDraw.Draw(fr)
        fd.rounded_rectangle(S((0, 0, 230, 230)), radius=S(14), fill=rgba((236, 238, 240)))
        fd.rounded_rectangle(S((14, 14, 216, 186)), radius=S(6), fill=rgba(mix(col, P.BACKGROUND, 0.35)))
        fd.polygon([tuple(S(p)) for p in [(14, 186), (90, 96), (140, 150), (170, 120), (216, 170), (216, 186)]],
                   fill=rgba(mix(col, (255, 255, 255), 0.25)))
        fd.ellipse(S((160, 34, 194, 68)), fill=rgba((255, 240, 200)))
        fr = fr.rotate(-ang, resample=Image.BICUBIC, expand=True)
        sh = Image.new("RGBA", fr.size, (0, 0, 0, 0))
        sh.putalpha(fr.getchannel("A").point(lambda v: v * 0.45).filter(ImageFilter.GaussianBlur(S(6))))
        ox = S(cx - 60 + k * 60) - fr.width // 2
        oy = S(cy) - fr.height // 2
        c.alpha_composite(sh, (ox + S(4), oy + S(10)))
        c.alpha_composite(fr, (ox, oy))
    d = ImageDraw.Draw(c)
    f = font(S(44))
    wm = d.textlength("Mirvo", font=f)
    wg = d.textlength("GIF HD", font=f)
    x0 = S(W / 2) - (wm + wg) / 2
    d.text((x0, S(520)), "Mirvo", font=f, fill=rgba(P.TEXT))
    d.text((x0 + wm, S(520)), "GIF HD", font=f, fill=rgba(P.ACCENT))
    d.text(S((W / 2, 600)), "2 – 20 photos  →  one animated GIF", font=font(S(20), bold=False),
           fill=rgba(P.TEXT_DIM), anchor="mm")
    img.alpha_composite(down(c, W, H))
    save(img, "ipad1_home_bg.jpg")

    for name, col in (("ipad1_home_picker.png", P.ACCENT), ("ipad1_home_picker_h.png", P.ACCENT_DARK)):
        w, h = 609, 83
        c = canvas(w, h)
        d = ImageDraw.Draw(c)
        d.rounded_rectangle(S((2, 4, 607, 81)), radius=S(20), fill=rgba((0, 0, 0), 90))
        d.rounded_rectangle(S((2, 2, 607, 78)), radius=S(20), fill=rgba(col))
        d.rounded_rectangle(S((2, 2, 607, 40)), radius=S(20), fill=rgba(mix(col, (255, 255, 255), 0.1)))
        d.rectangle(S((2, 30, 607, 40)), fill=rgba(mix(col, (255, 255, 255), 0.1)))
        d.rounded_rectangle(S((2, 2, 607, 78)), radius=S(20), outline=rgba(P.ACCENT_DARK), width=S(1.5))
        save(c, name, w, h)
    c = canvas(44, 44)
    icon_photos(ImageDraw.Draw(c), S(20), S(24), SS * 1.15, rgba((255, 255, 255)), rgba(P.ACCENT))
    save(c, "ipad1_home_picker_icon.png", 44, 44)
    save(bar(cradle=False), "ipad1_home_toolbar.png")


# ---------------------------------------------------------------- shutter sound

def shutter_sound():
    rate = 44100
    n = int(rate * 0.22)
    t = np.arange(n) / rate
    rng = np.random.default_rng(42)
    out = np.zeros(n)
    # two mechanical clicks: a bright noise tick over a short low thump, the second softer
    for start, gain in ((0.0, 1.0), (0.085, 0.6)):
        tt = t - start
        m = tt >= 0
        env = np.where(m, np.exp(-np.clip(tt, 0, None) * 90), 0)
        tick = rng.normal(0, 1, n) * env
        thump = np.sin(2 * np.pi * 180 * tt) * np.where(m, np.exp(-np.clip(tt, 0, None) * 45), 0)
        out += gain * (0.55 * tick + 0.45 * thump)
    out = np.convolve(out, np.ones(3) / 3, mode="same")
    out /= np.max(np.abs(out)) * 1.15
    data = (out * 32767).astype(np.int16)
    with wave.open(os.path.join(RESOURCES, "shutter_sound.wav"), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(struct.pack("<%dh" % len(data), *data))


def main():
    os.makedirs(RESOURCES, exist_ok=True)
    body()
    camera_switch()
    save(bar(), "cam_bar_bg.png")
    bottom_buttons()
    counter()
    sound_buttons()
    flash()
    help_overlay("zh", "help_home.png")
    help_overlay("en", "help_home_en.png")
    camera_less()
    shutter_sound()


if __name__ == "__main__":
    main()
