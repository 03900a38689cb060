#!/usr/bin/python3
"""Generates the pictures of the share screen, the settings and the Sina Weibo login into resources/: the row
icons of both tables, the GIF-size icon, the two promotion cards of the share screen's footer and the login
screen's background tile. Run: tools/gen_share.py"""

import math
import os
import sys

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import palette as P  # noqa: E402
from draw import SS, S, canvas, font, mix, rgba, save, shadow, vgradient  # noqa: E402

ICON = 30


# ---------------------------------------------------------------- row icons


def tile(colour):
    """A rounded tile of the given colour with a soft top light, on a transparent supersampled canvas."""
    w = h = ICON
    img = canvas(w, h)
    box = S([1, 1, w - 1, h - 1])
    img.alpha_composite(shadow(img.size, box, S(7), S(1), 110, (0, S(1))))
    grad = vgradient(img.size[0], img.size[1], mix(colour, (255, 255, 255), 0.22), mix(colour, (0, 0, 0), 0.18))
    mask = Image.new("L", img.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle(box, S(7), fill=255)
    body = Image.new("RGBA", img.size, (0, 0, 0, 0))
    body.paste(grad, (0, 0), mask)
    img.alpha_composite(body)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(box, S(7), outline=rgba(mix(colour, (0, 0, 0), 0.45)), width=S(1))
    return img, d


def glyph_text(d, text, size, colour=(255, 255, 255), cjk=False, dy=0):
    f = font(S(size), cjk=cjk)
    cx = cy = S(ICON / 2)
    bbox = d.textbbox((0, 0), text, font=f)
    x = cx - (bbox[0] + bbox[2]) / 2
    y = cy - (bbox[1] + bbox[3]) / 2 + S(dy)
    d.text((x, y + S(1)), text, font=f, fill=(0, 0, 0, 90))
    d.text((x, y), text, font=f, fill=rgba(colour))


def network_icon(name, colour, text, cjk=True, size=17):
    img, d = tile(colour)
    glyph_text(d, text, size, cjk=cjk)
    save(img, name, ICON, ICON)


def mail_icon():
    img, d = tile(P.SECONDARY)
    box = S([7, 9.5, 23, 20.5])
    d.rectangle(box, fill=rgba((250, 250, 250)), outline=rgba((60, 90, 120)), width=S(0.8))
    d.line([(box[0], box[1]), (S(15), S(16)), (box[2], box[1])], fill=rgba((60, 90, 120)), width=S(1.2))
    save(img, "gif_icon_mail.png", ICON, ICON)


def folder_icon():
    # Where the GIFs are: a folder with a small picture in it.
    img, d = tile((120, 128, 140))
    d.rounded_rectangle(S([6, 9, 14, 13]), S(1.5), fill=rgba((250, 214, 120)))
    d.rounded_rectangle(S([6, 11, 24, 22]), S(1.5), fill=rgba((245, 196, 84)), outline=rgba((170, 120, 30)),
                        width=S(0.8))
    d.rectangle(S([11.5, 14, 18.5, 19.5]), fill=rgba((255, 255, 255)))
    d.polygon([(S(12), S(19)), (S(14.5), S(16)), (S(16.5), S(18)), (S(18), S(17)), (S(18), S(19))],
              fill=rgba(P.SECONDARY))
    save(img, "gif_icon_itunes.png", ICON, ICON)


def tutorial_icon():
    img, d = tile(P.SUCCESS)
    cx, cy, r = S(15), S(15), S(8)
    d.ellipse([cx - r, cy - r, cx + r, cy + r], outline=rgba((255, 255, 255)), width=S(1.6))
    d.polygon([(cx - S(2.5), cy - S(4)), (cx - S(2.5), cy + S(4)), (cx + S(4), cy)], fill=rgba((255, 255, 255)))
    save(img, "gif_icon_tutorial.png", ICON, ICON)


def gear(d, cx, cy, r_out, r_in, teeth, colour, hole_colour):
    pts = []
    for i in range(teeth * 4):
        a = 2 * math.pi * i / (teeth * 4)
        r = r_out if (i % 4) in (1, 2) else r_in
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    d.polygon(pts, fill=rgba(colour))
    h = r_in * 0.42
    d.ellipse([cx - h, cy - h, cx + h, cy + h], fill=rgba(hole_colour))


def settings_icon():
    img, d = tile((110, 116, 126))
    gear(d, S(15), S(15), S(10), S(7.5), 8, (245, 245, 245), (110, 116, 126))
    save(img, "gif_icon_set.png", ICON, ICON)


def size_icon():
    img, d = tile(P.ACCENT)
    white = rgba((255, 255, 255))
    d.rectangle(S([7, 7, 23, 23]), outline=white, width=S(1.4))
    d.rectangle(S([7, 14, 16, 23]), fill=white)
    d.line([(S(17), S(13)), (S(21.5), S(8.5))], fill=white, width=S(1.6))
    d.polygon([(S(22.5), S(7.5)), (S(17.5), S(8)), (S(22), S(12.5))], fill=white)
    save(img, "gif_size.png", ICON, ICON)


# ---------------------------------------------------------------- footer promotion cards


def promo(name, w, h, colour, title, subtitle, draw_art):
    img = canvas(w, h)
    box = S([6, 4, w - 6, h - 8])
    img.alpha_composite(shadow(img.size, box, S(14), S(3), 150, (0, S(3))))
    mask = Image.new("L", img.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle(box, S(14), fill=255)
    body = Image.new("RGBA", img.size, (0, 0, 0, 0))
    body.paste(vgradient(img.size[0], img.size[1], mix(P.PANEL_LIGHT, colour, 0.25), P.BACKGROUND), (0, 0), mask)
    img.alpha_composite(body)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(box, S(14), outline=rgba(mix(colour, P.BORDER, 0.4)), width=S(1.5))
    draw_art(d, (box[0] + box[2]) / 2, box[1] + S(58), colour)
    f1, f2 = font(S(19)), font(S(12), bold=False)
    for text, f, y, col in ((title, f1, h - 58, P.TEXT), (subtitle, f2, h - 34, P.TEXT_DIM)):
        bb = d.textbbox((0, 0), text, font=f)
        x = S(w / 2) - (bb[0] + bb[2]) / 2
        d.text((x, S(y) + S(1)), text, font=f, fill=(0, 0, 0, 140))
        d.text((x, S(y)), text, font=f, fill=rgba(col))
    save(img, name, w, h)


def lens_art(d, cx, cy, colour):
    # An application icon: a camera lens on a rounded square.
    r = S(40)
    d.rounded_rectangle([cx - r, cy - r, cx + r, cy + r], S(16), fill=rgba(colour), outline=rgba((0, 0, 0), 90),
                        width=S(1))
    for rr, col in ((S(27), (30, 32, 36)), (S(20), (70, 78, 90)), (S(12), (20, 24, 30))):
        d.ellipse([cx - rr, cy - rr, cx + rr, cy + rr], fill=rgba(col))
    d.ellipse([cx - S(9), cy - S(11), cx - S(2), cy - S(4)], fill=(255, 255, 255, 170))


def film_art(d, cx, cy, colour):
    r = S(40)
    d.rounded_rectangle([cx - r, cy - r, cx + r, cy + r], S(16), fill=rgba(colour), outline=rgba((0, 0, 0), 90),
                        width=S(1))
    d.rectangle([cx - S(26), cy - S(20), cx + S(26), cy + S(20)], fill=rgba((30, 32, 36)))
    for i in range(6):
        x = cx - S(22) + i * S(8.6)
        for y in (cy - S(17), cy + S(13)):
            d.rectangle([x, y, x + S(4), y + S(4)], fill=rgba((230, 230, 230)))
    d.rectangle([cx - S(20), cy - S(9), cx + S(20), cy + S(9)], fill=rgba(mix(colour, (255, 255, 255), 0.4)))


# ---------------------------------------------------------------- login background


def login_tile():
    # A quiet diagonal weave, tiled behind the login fields.
    w = h = 64
    img = vgradient(w, h, mix(P.PANEL, P.BACKGROUND, 0.3), mix(P.PANEL, P.BACKGROUND, 0.3))
    d = ImageDraw.Draw(img)
    for i in range(-h, w, 8):
        d.line([(i, 0), (i + h, h)], fill=rgba(mix(P.PANEL, P.PANEL_LIGHT, 0.35)), width=1)
    save(img, "login.png")


def main():
    network_icon("gif_icon_sinaweibo.png", (214, 52, 46), "微")
    network_icon("gif_icon_tencentweibo.png", (40, 130, 200), "腾")
    network_icon("gif_icon_renren.png", (32, 94, 172), "人")
    network_icon("gif_icon_kaixin.png", (226, 84, 40), "开")
    network_icon("gif_icon_qzone.png", (240, 180, 30), "Q", cjk=False, size=18)
    mail_icon()
    folder_icon()
    tutorial_icon()
    settings_icon()
    size_icon()
    promo("gif_button3.png", 241, 185, P.ACCENT, "MirvoLOMO", "Film looks for your photos", lens_art)
    promo("gif_button4.png", 239, 186, P.SECONDARY, "MirvoCam", "A camera full of effects", film_art)
    login_tile()


if __name__ == "__main__":
    main()
