#!/usr/bin/python3
"""Generates the pictures of the effect chooser, the frame editor and the share sheet's frame into resources/:
toolbars, the toolbar buttons, the effect strip and its selection mark, the rotation button, the editor's
background, play-order buttons, speed track and thumb, frame boxes and markers, and its help overlays
(Chinese and English). Run: tools/gen_road.py"""

import os
import sys

from PIL import Image, ImageDraw, ImageFilter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import palette as P  # noqa: E402
from draw import RESOURCES, SS, S, canvas, font, mix, rgba, save, shadow, vgradient  # noqa: E402


# ---------------------------------------------------------------- bars


def toolbar(w, h, name):
    img = vgradient(w, h, mix(P.PANEL_LIGHT, P.PANEL, 0.2), mix(P.PANEL, P.BACKGROUND, 0.5))
    d = ImageDraw.Draw(img)
    d.line([(0, 0), (w, 0)], fill=rgba(mix(P.PANEL_LIGHT, P.TEXT, 0.15)))
    d.line([(0, h - 1), (w, h - 1)], fill=rgba((12, 14, 16)))
    d.line([(0, h - 2), (w, h - 2)], fill=rgba(P.BORDER, 110))
    save(img, name)


# ---------------------------------------------------------------- toolbar buttons


def pill_button(name, w, h, fill_top, fill_bottom, glyph, pressed=False, text=None):
    img = canvas(w, h)
    box = S([14, 14, w - 14, h - 14])
    img.alpha_composite(shadow(img.size, box, S(12), S(2), 120, (0, S(2))))
    body = Image.new("RGBA", img.size, (0, 0, 0, 0))
    grad = vgradient(img.size[0], img.size[1], fill_top, fill_bottom)
    mask = Image.new("L", img.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle(box, S(12), fill=255)
    body.paste(grad, (0, 0), mask)
    img.alpha_composite(body)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(box, S(12), outline=rgba(mix(fill_top, P.TEXT, 0.25), 160), width=S(1))
    if pressed:
        ImageDraw.Draw(img).rounded_rectangle(box, S(12), fill=(0, 0, 0, 70))
    glyph(d, (box[0] + box[2]) / 2, (box[1] + box[3]) / 2, pressed)
    save(img, name, w, h)


def chevron_left(col):
    def draw(d, cx, cy, pressed):
        s = S(9)
        d.line([(cx + s * 0.5, cy - s), (cx - s * 0.6, cy), (cx + s * 0.5, cy + s)], fill=rgba(col), width=S(4),
               joint="curve")
        r = S(2)
        for x, y in ((cx + s * 0.5, cy - s), (cx + s * 0.5, cy + s), (cx - s * 0.6, cy)):
            d.ellipse([x - r, y - r, x + r, y + r], fill=rgba(col))
    return draw


def arrow_right(col):
    def draw(d, cx, cy, pressed):
        s = S(10)
        d.line([(cx - s * 1.1, cy), (cx + s * 0.9, cy)], fill=rgba(col), width=S(4))
        d.line([(cx + s * 0.1, cy - s * 0.8), (cx + s * 0.95, cy), (cx + s * 0.1, cy + s * 0.8)], fill=rgba(col),
               width=S(4), joint="curve")
    return draw


def check(col):
    def draw(d, cx, cy, pressed):
        s = S(10)
        d.line([(cx - s, cy), (cx - s * 0.25, cy + s * 0.75), (cx + s * 1.05, cy - s * 0.75)], fill=rgba(col),
               width=S(5), joint="curve")
    return draw


def toolbar_buttons():
    dark_top, dark_bottom = mix(P.PANEL_LIGHT, P.TEXT, 0.06), P.PANEL
    for suffix, pressed in (("1", False), ("2", True)):
        pill_button(f"cam_button_1_{suffix}.png", 134, 76, dark_top, dark_bottom, chevron_left(P.TEXT), pressed)
        pill_button(f"cam_button_5_{suffix}.png", 150, 76, P.ACCENT, P.ACCENT_DARK, arrow_right((34, 26, 16)),
                    pressed)
    pill_button("cam_button_ok.png", 134, 76, P.ACCENT, P.ACCENT_DARK, check((34, 26, 16)))
    pill_button("cam_button_ok_h.png", 134, 76, P.ACCENT, P.ACCENT_DARK, check((34, 26, 16)), True)


# ---------------------------------------------------------------- effect chooser


def lomo_strip_bg():
    img = vgradient(768, 160, mix(P.PANEL, P.BACKGROUND, 0.3), (14, 16, 19))
    d = ImageDraw.Draw(img)
    d.line([(0, 0), (768, 0)], fill=rgba((8, 9, 11)))
    d.line([(0, 1), (768, 1)], fill=rgba(P.BORDER, 90))
    # faint film-strip perforations along the bottom edge
    for x in range(6, 768, 22):
        d.rounded_rectangle([x, 146, x + 10, 153], 2, fill=rgba(P.PANEL_LIGHT, 120))
    save(img, "cam_lomo_bg.png")


def lomo_selected():
    img = canvas(100, 100)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(S([2, 2, 98, 98]), S(8), outline=rgba(P.ACCENT), width=S(4))
    # check badge in the top-right corner
    cx, cy, r = S(84), S(16), S(12)
    d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=rgba(P.ACCENT), outline=rgba((34, 26, 16)), width=S(2))
    s = S(5)
    d.line([(cx - s, cy), (cx - s * 0.2, cy + s * 0.8), (cx + s * 1.1, cy - s * 0.8)], fill=rgba((34, 26, 16)),
           width=S(3), joint="curve")
    save(img, "cam_lomo_selected.png", 100, 100)


def rotation_button():
    img = canvas(74, 74)
    img.alpha_composite(shadow(img.size, S([6, 8, 68, 70]), S(31), S(3), 140))
    d = ImageDraw.Draw(img)
    d.ellipse(S([6, 6, 68, 68]), fill=(20, 22, 26, 200), outline=rgba(P.TEXT, 200), width=S(2))
    # a clockwise arc with its arrow head
    box = S([22, 22, 52, 52])
    d.arc(box, 200, 470, fill=rgba(P.TEXT), width=S(4))
    import math
    a = math.radians(470 - 360)
    cx, cy, r = S(37), S(37), S(15)
    tip = (cx + r * math.cos(a), cy + r * math.sin(a))
    t = (-math.sin(a), math.cos(a))  # direction of travel (clockwise on screen)
    n = (math.cos(a), math.sin(a))
    L = S(8)
    d.polygon([(tip[0] + t[0] * L * 0.9, tip[1] + t[1] * L * 0.9),
               (tip[0] + n[0] * L * 0.7, tip[1] + n[1] * L * 0.7),
               (tip[0] - n[0] * L * 0.7, tip[1] - n[1] * L * 0.7)], fill=rgba(P.TEXT))
    save(img, "button_rotation.png", 74, 74)


# ---------------------------------------------------------------- frame editor

THUMB_Y = (760, 827)  # in screen points


def thumb_frame(i):
    return (93 + 59 * (i % 10), THUMB_Y[0] if i < 10 else THUMB_Y[1], 52, 59)


def gif_bg():
    w, h = 768, 872
    img = vgradient(w, h, mix(P.BACKGROUND, P.PANEL, 0.35), (16, 18, 21))
    # the preview's mat (the preview sits at 112, 136 on screen, 60 below this picture's top)
    px, py, ps = 112, 136 - 76, 544
    img.alpha_composite(shadow((w, h), [px - 10, py - 6, px + ps + 10, py + ps + 16], 14, 10, 170))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([px - 8, py - 8, px + ps + 8, py + ps + 8], 12, fill=rgba(P.PANEL),
                        outline=rgba(P.BORDER), width=1)
    d.rectangle([px, py, px + ps - 1, py + ps - 1], fill=rgba((8, 9, 10)))
    # the tray holding the two rows of thumbnails
    tx0, ty0 = 93 - 14, THUMB_Y[0] - 76 - 12
    tx1, ty1 = 93 + 59 * 9 + 52 + 14, THUMB_Y[1] - 76 + 59 + 12
    d.rounded_rectangle([tx0, ty0, tx1, ty1], 12, fill=rgba(mix(P.PANEL, P.BACKGROUND, 0.4)),
                        outline=rgba(P.BORDER, 150), width=1)
    for i in range(20):
        x, y, fw, fh = thumb_frame(i)
        d.rectangle([x, y - 76, x + fw - 1, y - 76 + fh - 1], fill=rgba((12, 13, 15)))
    save(img, "gif_bg.png")


def frame_boxes():
    w, h = 52, 59
    img = canvas(w, h)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(S([0.5, 0.5, w - 0.5, h - 0.5]), S(4), outline=rgba(P.BORDER, 230), width=S(2))
    save(img, "gif_ibox.png", w, h)
    img = canvas(w, h)
    glow = Image.new("RGBA", img.size, (0, 0, 0, 0))
    ImageDraw.Draw(glow).rounded_rectangle(S([2, 2, w - 2, h - 2]), S(4), outline=rgba(P.SECONDARY, 200), width=S(4))
    img.alpha_composite(glow.filter(ImageFilter.GaussianBlur(S(1.5))))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(S([1, 1, w - 1, h - 1]), S(4), outline=rgba(mix(P.SECONDARY, P.TEXT, 0.25)), width=S(3))
    # a bar under the frame marks the frame being played
    d.rounded_rectangle(S([12, h - 7, w - 12, h - 3]), S(2), fill=rgba(mix(P.SECONDARY, P.TEXT, 0.35)))
    save(img, "gif_ibox_blue.png", w, h)


def order_button(name, draw_icon):
    w, h = 94, 50
    img = canvas(w, h)
    box = S([3, 3, w - 3, h - 3])
    img.alpha_composite(shadow(img.size, box, S(10), S(2), 120, (0, S(2))))
    body = Image.new("RGBA", img.size, (0, 0, 0, 0))
    mask = Image.new("L", img.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle(box, S(10), fill=255)
    body.paste(vgradient(img.size[0], img.size[1], P.PANEL_LIGHT, P.PANEL), (0, 0), mask)
    img.alpha_composite(body)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(box, S(10), outline=rgba(P.BORDER), width=S(1))
    draw_icon(d, S(w / 2), S(h / 2))
    save(img, name, w, h)


def arrow(d, x0, x1, y, col, width=14, head=S(7)):
    d.line([(x0, y), (x1, y)], fill=rgba(col), width=width)
    sgn = 1 if x1 > x0 else -1
    d.polygon([(x1 + sgn * head * 0.6, y), (x1 - sgn * head * 0.5, y - head * 0.75),
               (x1 - sgn * head * 0.5, y + head * 0.75)], fill=rgba(col))


def play_order_buttons():
    def dots(d, cx, cy):
        for k in range(3):
            x = cx - S(22) + k * S(7)
            d.ellipse([x - S(2), cy + S(11) - S(2), x + S(2), cy + S(11) + S(2)], fill=rgba(P.TEXT_DIM))

    def fwd(d, cx, cy):
        arrow(d, cx - S(24), cx + S(18), cy - S(2), P.ACCENT)
        d.text((cx + S(8), cy + S(12)), "1→9", font=font(S(9)), fill=rgba(P.TEXT_DIM), anchor="mm")

    def rev(d, cx, cy):
        arrow(d, cx + S(24), cx - S(18), cy - S(2), P.ACCENT)
        d.text((cx - S(8), cy + S(12)), "9→1", font=font(S(9)), fill=rgba(P.TEXT_DIM), anchor="mm")

    def aba(d, cx, cy):
        arrow(d, cx - S(24), cx + S(18), cy - S(7), P.ACCENT)
        arrow(d, cx + S(24), cx - S(18), cy + S(5), P.SECONDARY)
        d.text((cx, cy + S(16)), "1→9→1", font=font(S(8)), fill=rgba(P.TEXT_DIM), anchor="mm")

    order_button("gif_a.png", fwd)
    order_button("gif_b.png", rev)
    order_button("gif_c.png", aba)


THUMB = 44
STOPS = (-0.93, 0.0, 0.92)
LABELS = ("0.25s", "0.15s", "0.05s")


def stop_x(v, width=360):
    half = THUMB // 2
    return half + (v + 1) / 2 * (width - 2 * half)


def speed_tracks():
    w, h = 360, 86
    for idx in range(3):
        img = canvas(w, h)
        d = ImageDraw.Draw(img)
        cy = S(h / 2 - 6)
        # Stops fall between pixels: kept unrounded on the supersampled canvas.
        x0, x1 = stop_x(-1) * SS, stop_x(1) * SS
        d.rounded_rectangle([x0, cy - S(4), x1, cy + S(4)], S(4), fill=rgba((14, 15, 18)),
                            outline=rgba(P.BORDER), width=S(1))
        sel = stop_x(STOPS[idx]) * SS
        d.rounded_rectangle([x0 + S(1), cy - S(3), sel, cy + S(3)], S(3), fill=rgba(P.ACCENT_DARK))
        for k, v in enumerate(STOPS):
            x = stop_x(v) * SS
            col = P.ACCENT if k == idx else P.TEXT_DIM
            d.ellipse([x - S(5), cy - S(5), x + S(5), cy + S(5)], fill=rgba(col))
            d.text((x, S(h - 14)), LABELS[k], font=font(S(13), bold=(k == idx)),
                   fill=rgba(P.TEXT if k == idx else P.TEXT_DIM), anchor="mm")
        save(img, f"gif_speed_h{idx + 1}.png", w, h)


def speed_thumb():
    img = canvas(THUMB, THUMB)
    img.alpha_composite(shadow(img.size, S([5, 7, 39, 41]), S(17), S(2), 150))
    d = ImageDraw.Draw(img)
    # centred on the track line, which sits 6 points above the middle
    d.ellipse(S([5, -1, 39, 33]), fill=rgba(mix(P.TEXT, P.ACCENT, 0.15)), outline=rgba(P.ACCENT_DARK), width=S(2))
    d.ellipse(S([15, 9, 29, 23]), fill=rgba(P.ACCENT))
    save(img, "gif_speed.png", THUMB, THUMB)


def help_overlay(lang, name):
    w, h = 768, 1004
    img = Image.new("RGBA", (w, h), (6, 8, 10, 200))
    d = ImageDraw.Draw(img)
    cjk = lang == "zh"
    f_big = font(30, cjk=cjk)
    f = font(20, cjk=cjk)

    def ring(box, col=P.ACCENT):
        d.rounded_rectangle(box, 12, outline=rgba(col), width=3)

    def note(x, y, text, anchor="mm"):
        d.text((x, y), text, font=f, fill=rgba(P.TEXT), anchor=anchor)

    def line(p0, p1):
        d.line([p0, p1], fill=rgba(P.ACCENT), width=3)
        d.ellipse([p1[0] - 5, p1[1] - 5, p1[0] + 5, p1[1] + 5], fill=rgba(P.ACCENT))

    t = {
        "title": ("编辑你的 GIF", "Edit your GIF"),
        "preview": ("动画预览", "Live preview of the animation"),
        "frames": ("点按缩略图，选择要用的帧（至少两帧）", "Tap a thumbnail to leave a frame out (keep at least two)"),
        "speed": ("拖动调节速度", "Drag to set the speed"),
        "order": ("播放顺序：正放 / 倒放 / 来回", "Play order: forward / reverse / back and forth"),
        "done": ("完成，生成 GIF", "Done: make the GIF"),
        "back": ("返回滤镜", "Back to the effects"),
        "close": ("点按任意处关闭", "Tap anywhere to close"),
    }
    k = 1 if lang == "en" else 0
    d.text((w / 2, 400), t["title"][k], font=f_big, fill=rgba(P.ACCENT), anchor="mm")
    ring([112, 136, 656, 680], P.BORDER)
    note(w / 2, 450, t["preview"][k])
    ring([82, 750, 686, 896])
    note(w / 2, 726, t["frames"][k])
    f_small = font(17, cjk=cjk)
    ring([20, 930, 390, 1000])
    d.text((24, 922), t["speed"][k], font=f_small, fill=rgba(P.TEXT), anchor="ls")
    ring([640, 934, 752, 1000])
    d.text((748, 922), t["order"][k], font=f_small, fill=rgba(P.TEXT), anchor="rs")
    ring([630, 4, 764, 72])
    line((697, 72), (697, 110))
    d.text((740, 124), t["done"][k], font=f, fill=rgba(P.TEXT), anchor="rm")
    ring([4, 4, 130, 72])
    line((67, 72), (67, 110))
    d.text((28, 124), t["back"][k], font=f, fill=rgba(P.TEXT), anchor="lm")
    d.text((w / 2, 520), t["close"][k], font=font(18, bold=False, cjk=cjk), fill=rgba(P.TEXT_DIM), anchor="mm")
    save(img.convert("RGBA"), name)


# ---------------------------------------------------------------- share sheet frame


def modal_button():
    w, h = 64, 44
    img = canvas(w, h)
    box = S([5, 7, w - 5, h - 7])
    body = Image.new("RGBA", img.size, (0, 0, 0, 0))
    mask = Image.new("L", img.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle(box, S(6), fill=255)
    body.paste(vgradient(img.size[0], img.size[1], (44, 48, 54), (18, 20, 23)), (0, 0), mask)
    img.alpha_composite(body)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(box, S(6), outline=rgba((8, 9, 11)), width=S(1))
    d.line([(box[0] + S(6), box[1] + S(1.5)), (box[2] - S(6), box[1] + S(1.5))], fill=rgba(P.BORDER, 160), width=S(1))
    save(img, "button_modal_black.png", w, h)


def main():
    os.makedirs(RESOURCES, exist_ok=True)
    toolbar(768, 76, "toolbar_76.png")
    toolbar(540, 45, "bar.png")
    toolbar_buttons()
    lomo_strip_bg()
    lomo_selected()
    rotation_button()
    gif_bg()
    frame_boxes()
    play_order_buttons()
    speed_tracks()
    speed_thumb()
    help_overlay("zh", "help_edit.png")
    help_overlay("en", "help_edit_en.png")
    modal_button()


if __name__ == "__main__":
    main()
