#!/usr/bin/python3
"""Generates the pictures of the album import, the saved-GIF grid and the saved-GIF preview into resources/.
Run from anywhere: tools/gen_library.py"""

import os
import sys

from PIL import Image, ImageDraw, ImageFilter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import palette as P  # noqa: E402
from draw import RESOURCES, SS, mix, rgba, save, vgradient  # noqa: E402


def shadowed(shape_fn, w, h, blur=2.0, offset=(0, 1), alpha=150):
    """Draws shape_fn on a supersampled canvas over a soft drop shadow of the same shape."""
    W, H = w * SS, h * SS
    mask = Image.new("L", (W, H), 0)
    shape_fn(ImageDraw.Draw(mask), fill=255)
    shadow = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    sh = Image.new("RGBA", (W, H), (0, 0, 0, alpha))
    shadow.paste(sh, (offset[0] * SS, offset[1] * SS), mask)
    shadow = shadow.filter(ImageFilter.GaussianBlur(blur * SS))
    return shadow, mask


# ---------------------------------------------------------------- album import strip and bar

def comebine_bg1():
    # The bar under the strip: a panel with a bright top edge, tiled as a pattern.
    w, h = 320, 40
    img = vgradient(w, h, P.PANEL_LIGHT, P.PANEL)
    d = ImageDraw.Draw(img)
    d.line([(0, 0), (w, 0)], fill=rgba(P.BORDER))
    d.line([(0, 1), (w, 1)], fill=rgba(mix(P.PANEL_LIGHT, P.TEXT, 0.12)))
    d.line([(0, h - 1), (w, h - 1)], fill=rgba(P.BACKGROUND))
    save(img, "Comebine_bg1.png")


def comebine_bg2():
    # The strip of chosen photos: a recessed tray with a faint inner shadow at the top.
    w, h = 320, 64
    img = vgradient(w, h, mix(P.BACKGROUND, (0, 0, 0), 0.35), P.BACKGROUND)
    d = ImageDraw.Draw(img)
    for y in range(6):
        d.line([(0, y), (w, y)], fill=(0, 0, 0, 70 - y * 11))
    d.line([(0, h - 1), (w, h - 1)], fill=rgba(P.BORDER, 160))
    save(img, "Comebine_bg2.png")


def comebine_next():
    w, h = 57, 33
    W, H = w * SS, h * SS
    r = 7 * SS
    box = (2 * SS, 3 * SS, W - 2 * SS, H - 3 * SS)
    shadow, mask = shadowed(lambda d, fill: d.rounded_rectangle(box, r, fill=fill), w, h)
    body = vgradient(W, H, P.ACCENT, P.ACCENT_DARK)
    img = shadow.copy()
    img.paste(body, (0, 0), mask)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(box, r, outline=rgba(mix(P.ACCENT_DARK, (0, 0, 0), 0.3)), width=SS)
    d.line([(box[0] + r, box[1] + SS * 1.5), (box[2] - r, box[1] + SS * 1.5)],
           fill=rgba(mix(P.ACCENT, (255, 255, 255), 0.5), 200), width=SS)
    save(img, "Comebine_next.png", w, h)


def cross_badge(name, size, fill, ring, cross_w):
    W = size * SS
    pad = 1.5 * SS
    box = (pad, pad, W - pad, W - pad)
    shadow, mask = shadowed(lambda d, fill: d.ellipse(box, fill=fill), size, size, blur=1.0, alpha=170)
    img = shadow.copy()
    body = vgradient(W, W, mix(fill, (255, 255, 255), 0.18), mix(fill, (0, 0, 0), 0.2))
    img.paste(body, (0, 0), mask)
    d = ImageDraw.Draw(img)
    d.ellipse(box, outline=rgba(ring), width=int(cross_w * 0.8))
    c = W / 2
    k = W * 0.19
    for a, b in (((c - k, c - k), (c + k, c + k)), ((c - k, c + k), (c + k, c - k))):
        d.line([a, b], fill=rgba(P.TEXT), width=int(cross_w))
    save(img, name, size, size)


# ---------------------------------------------------------------- saved-GIF grid and preview

def gif_btn_76():
    # Bar button background for Edit/Done and Share: a rounded key centred in the 95 x 76 slot.
    w, h = 95, 76
    W, H = w * SS, h * SS
    box = (6 * SS, 16 * SS, W - 6 * SS, H - 16 * SS)
    r = 8 * SS
    shadow, mask = shadowed(lambda d, fill: d.rounded_rectangle(box, r, fill=fill), w, h, blur=1.5)
    img = shadow.copy()
    img.paste(vgradient(W, H, mix(P.PANEL_LIGHT, P.TEXT, 0.06), P.PANEL), (0, 0), mask)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(box, r, outline=rgba(P.BORDER), width=SS)
    d.line([(box[0] + r, box[1] + SS * 1.5), (box[2] - r, box[1] + SS * 1.5)],
           fill=rgba(mix(P.PANEL_LIGHT, P.TEXT, 0.25), 160), width=SS)
    save(img, "gif_btn_76.png", w, h)


def gif_local_bg():
    # The preview's backdrop: slate with a framed, see-through window where the GIF plays.
    w, h = 768, 872
    hole = (112, 60, 112 + 544, 60 + 544)
    img = vgradient(w, h, P.BACKGROUND, mix(P.BACKGROUND, (0, 0, 0), 0.3))
    # A soft glow around the window.
    glow = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    gd = ImageDraw.Draw(glow)
    gd.rounded_rectangle((hole[0] - 14, hole[1] - 14, hole[2] + 14, hole[3] + 14), 18, fill=(0, 0, 0, 200))
    glow = glow.filter(ImageFilter.GaussianBlur(12))
    img = Image.alpha_composite(img, glow)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((hole[0] - 10, hole[1] - 10, hole[2] + 9, hole[3] + 9), 12, fill=rgba(P.PANEL),
                        outline=rgba(P.BORDER), width=1)
    d.rectangle((hole[0] - 1, hole[1] - 1, hole[2], hole[3]), outline=rgba(P.BACKGROUND))
    px = img.load()
    for y in range(hole[1], hole[3]):
        for x in range(hole[0], hole[2]):
            px[x, y] = (0, 0, 0, 0)
    save(img, "gif_local_bg.png")


def step_button(name, pointing_left):
    w, h = 114, 106
    W, H = w * SS, h * SS
    c = (W / 2 + (10 if pointing_left else -10) * SS, H / 2)
    R = 24 * SS
    box = (c[0] - R, c[1] - R, c[0] + R, c[1] + R)
    shadow, mask = shadowed(lambda d, fill: d.ellipse(box, fill=fill), w, h, blur=2.0, alpha=180)
    img = shadow.copy()
    img.paste(vgradient(W, H, mix(P.PANEL_LIGHT, P.TEXT, 0.08), P.PANEL), (0, 0), mask)
    d = ImageDraw.Draw(img)
    d.ellipse(box, outline=rgba(P.BORDER), width=SS)
    k = 9 * SS
    s = -1 if pointing_left else 1
    pts = [(c[0] - s * k * 0.45, c[1] - k), (c[0] + s * k * 0.65, c[1]), (c[0] - s * k * 0.45, c[1] + k)]
    d.line(pts, fill=rgba(P.ACCENT), width=int(4 * SS), joint="curve")
    for p in (pts[0], pts[2]):
        d.ellipse((p[0] - 2 * SS, p[1] - 2 * SS, p[0] + 2 * SS, p[1] + 2 * SS), fill=rgba(P.ACCENT))
    save(img, name, w, h)


def main():
    os.makedirs(RESOURCES, exist_ok=True)
    comebine_bg1()
    comebine_bg2()
    comebine_next()
    cross_badge("combine_delete.png", 19, P.DANGER, (255, 255, 255), 2 * SS)
    cross_badge("closeButton.png", 35, (24, 26, 30), P.TEXT, 3 * SS)
    gif_btn_76()
    gif_local_bg()
    step_button("gif_prev.png", True)
    step_button("gif_next.png", False)


if __name__ == "__main__":
    main()
