#!/usr/bin/python3
"""Generates the compose screen's pictures and the emoticon keyboard's tables and pictures into resources/:
the property lists "face", "face_order" and "text", the emoji key pictures (drawn from the colour emoji font),
the drawn emoticons, the keyboard's keys and tabs, its popup, and the compose sheet's background.
Run from anywhere: tools/gen_compose.py"""

import os
import sys
import plistlib

from PIL import Image, ImageDraw, ImageFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import palette as P  # noqa: E402
from draw import RESOURCES, SS, S, canvas, font, mix, rgba, save, vgradient  # noqa: E402

EMOJI_FONT = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"

# Codes that stand for an emoji: one UTF-16 unit each, chosen among those that only the colour emoji font
# draws, so the text view shows them in colour.
EMOJI_CODES = [
    ("[星星]", 0x2B50), ("[闪光]", 0x2728), ("[拳头]", 0x270A), ("[手掌]", 0x270B), ("[对勾]", 0x2705),
    ("[叉]", 0x274C), ("[问号]", 0x2753), ("[感叹号]", 0x2757), ("[圆圈]", 0x2B55), ("[足球]", 0x26BD),
    ("[棒球]", 0x26BE), ("[雪人]", 0x26C4), ("[阴天]", 0x26C5), ("[禁止]", 0x26D4), ("[教堂]", 0x26EA),
    ("[喷泉]", 0x26F2), ("[高尔夫]", 0x26F3), ("[帆船]", 0x26F5), ("[帐篷]", 0x26FA), ("[加油站]", 0x26FD),
    ("[手表]", 0x231A), ("[沙漏]", 0x231B), ("[闹钟]", 0x23F0),
]

# Codes with a drawn picture: (code, file, mouth, eyes, cheek colour or None)
DRAWN_CODES = [
    ("[哈哈]", "face_haha.png", "laugh", "arc", None),
    ("[嘻嘻]", "face_xixi.png", "smile", "dot", None),
    ("[可爱]", "face_keai.png", "smile", "dot", (240, 120, 130)),
    ("[爱你]", "face_aini.png", "smile", "heart", None),
    ("[泪]", "face_lei.png", "sad", "tear", None),
    ("[晕]", "face_yun.png", "o", "spiral", None),
    ("[怒]", "face_nu.png", "sad", "angry", None),
    ("[鼓掌]", "face_guzhang.png", "laugh", "arc", (240, 120, 130)),
]

TEXT_EMOTICONS = [
    "^_^", "(^o^)", "O(∩_∩)O", "(*^_^*)", "-_-#", "(T_T)", "o(╯□╰)o", "(╯‵□′)╯", "囧", "(=^ω^=)",
    "(>_<)", "(~_~)", "\\(^o^)/", "(¬_¬)", "(ˇˍˇ)", "(⊙o⊙)", "(*@ο@*)", "╮(╯▽╰)╭", "(⊙_⊙)?", "(^_-)",
    "(o゜▽゜)o", "Orz", "( ^_^ )v", "(ㄒoㄒ)", "(°ー°〃)", "(>﹏<)", "(☆_☆)", "(￣▽￣)", "(-_-)zzz", "Y(^_^)Y",
]


def write_plist(name, value):
    with open(os.path.join(RESOURCES, name + ".plist"), "wb") as f:
        plistlib.dump(value, f, sort_keys=True)


def emoji_picture(code_unit, size=32):
    # The colour font has bitmaps at 109 pixels only.
    f = ImageFont.truetype(EMOJI_FONT, 109)
    img = Image.new("RGBA", (136, 128), (0, 0, 0, 0))
    ImageDraw.Draw(img).text((0, 0), chr(code_unit), font=f, embedded_color=True)
    img = img.crop(img.getbbox())
    side = max(img.size)
    square = Image.new("RGBA", (side, side), (0, 0, 0, 0))
    square.paste(img, ((side - img.width) // 2, (side - img.height) // 2))
    return square.resize((size, size), Image.LANCZOS)


def drawn_face(mouth, eyes, cheeks, size=32):
    c = canvas(size, size)
    d = ImageDraw.Draw(c)
    d.ellipse(S([1.5, 1.5, size - 1.5, size - 1.5]), fill=rgba((255, 206, 64)), outline=rgba((200, 140, 20)),
              width=S(1.2))
    ink = rgba((90, 55, 20))
    for x in (11, 21):
        if eyes == "dot":
            d.ellipse(S([x - 2, 11, x + 2, 15]), fill=ink)
        elif eyes == "arc":
            d.arc(S([x - 3, 10, x + 3, 16]), 200, 340, fill=ink, width=S(1.6))
        elif eyes == "heart":
            d.polygon(S([x - 3.5, 11, x, 16, x + 3.5, 11, x + 1.7, 9.5, x, 11, x - 1.7, 9.5]), fill=rgba((220, 40, 60)))
        elif eyes == "tear":
            d.line(S([x - 3, 13, x + 3, 13]), fill=ink, width=S(1.6))
            d.ellipse(S([x - 2, 15, x + 1, 20]), fill=rgba((90, 160, 240)))
        elif eyes == "spiral":
            d.arc(S([x - 3, 10, x + 3, 16]), 0, 300, fill=ink, width=S(1.2))
            d.arc(S([x - 1.5, 11.5, x + 1.5, 14.5]), 90, 360, fill=ink, width=S(1.0))
        elif eyes == "angry":
            d.line(S([x - 3, 10 if x < 16 else 12, x + 3, 12 if x < 16 else 10]), fill=ink, width=S(1.6))
            d.ellipse(S([x - 1.5, 13, x + 1.5, 16]), fill=ink)
    if cheeks:
        for x in (7, 25):
            d.ellipse(S([x - 3, 17, x + 3, 21]), fill=rgba(cheeks, 160))
    if mouth == "laugh":
        d.chord(S([9, 16, 23, 27]), 0, 180, fill=rgba((150, 40, 40)), outline=ink, width=S(1.2))
    elif mouth == "smile":
        d.arc(S([10, 15, 22, 25]), 20, 160, fill=ink, width=S(1.6))
    elif mouth == "sad":
        d.arc(S([11, 20, 21, 28]), 200, 340, fill=ink, width=S(1.6))
    elif mouth == "o":
        d.ellipse(S([14, 19, 18, 24]), outline=ink, width=S(1.4))
    return c.resize((size, size), Image.LANCZOS)


def keyboard_pictures():
    # Panel background: the grey of the keyboard with a lighter key row.
    bg = vgradient(540, 370, (232, 232, 232), (214, 214, 214))
    d = ImageDraw.Draw(bg)
    d.rectangle([0, 0, 539, 41], fill=(200, 203, 208))
    d.line([0, 41, 539, 41], fill=(160, 164, 170))
    save(bg, "emotion_keyboard_bg.png")

    def key(w, h, label, pressed, glyph=None):
        c = canvas(w, h)
        d = ImageDraw.Draw(c)
        top, bottom = ((170, 176, 186), (150, 156, 166)) if pressed else ((214, 218, 224), (188, 193, 201))
        g = vgradient(w * SS, h * SS, top, bottom)
        m = Image.new("L", c.size, 0)
        ImageDraw.Draw(m).rounded_rectangle(S([3, 4, w - 3, h - 4]), S(6), fill=255)
        c.paste(g, (0, 0), m)
        d.rounded_rectangle(S([3, 4, w - 3, h - 4]), S(6), outline=rgba((130, 136, 146)), width=S(1))
        if glyph:
            glyph(d, w, h)
        if label:
            f = font(S(13))
            tw = d.textlength(label, font=f)
            d.text(((w * SS - tw) / 2, S(h / 2 - 8)), label, font=f, fill=rgba((70, 76, 86)))
        return c.resize((w, h), Image.LANCZOS)

    def keyboard_glyph(d, w, h):
        ink = rgba((70, 76, 86))
        d.rounded_rectangle(S([w / 2 - 15, h / 2 - 9, w / 2 + 15, h / 2 + 9]), S(3), outline=ink, width=S(1.5))
        for row in range(2):
            for col in range(5):
                x = w / 2 - 11 + col * 5
                y = h / 2 - 5 + row * 5
                d.rectangle(S([x, y, x + 3, y + 3]), fill=ink)
        d.rectangle(S([w / 2 - 8, h / 2 + 5, w / 2 + 8, h / 2 + 7]), fill=ink)

    def delete_glyph(d, w, h):
        ink = rgba((70, 76, 86))
        cx, cy = w / 2, h / 2
        d.polygon(S([cx - 16, cy, cx - 8, cy - 9, cx + 14, cy - 9, cx + 14, cy + 9, cx - 8, cy + 9]), outline=ink,
                  width=S(1.5))
        d.line(S([cx - 3, cy - 4, cx + 6, cy + 4]), fill=ink, width=S(1.6))
        d.line(S([cx - 3, cy + 4, cx + 6, cy - 4]), fill=ink, width=S(1.6))

    for i, pressed in ((1, False), (2, True)):
        save(key(90, 42, None, pressed, keyboard_glyph), "h_emotion_key_keyboard_%d.png" % i)
        save(key(90, 42, None, pressed, delete_glyph), "h_emotion_key_del_%d.png" % i)

    def tab(w, h, selected, glyph):
        c = canvas(w, h)
        d = ImageDraw.Draw(c)
        if selected:
            d.rounded_rectangle(S([2, 4, w - 2, h + 6]), S(6), fill=rgba((244, 244, 244)),
                                outline=rgba((160, 164, 170)), width=S(1))
        glyph(d, w, h, selected)
        return c.resize((w, h), Image.LANCZOS)

    def face_glyph(d, w, h, selected):
        col = rgba(P.ACCENT if selected else (120, 126, 136))
        cx, cy = w / 2, h / 2 + 1
        d.ellipse(S([cx - 11, cy - 11, cx + 11, cy + 11]), outline=col, width=S(2))
        d.ellipse(S([cx - 6, cy - 5, cx - 2, cy - 1]), fill=col)
        d.ellipse(S([cx + 2, cy - 5, cx + 6, cy - 1]), fill=col)
        d.arc(S([cx - 6, cy - 3, cx + 6, cy + 7]), 20, 160, fill=col, width=S(2))

    def text_glyph(d, w, h, selected):
        col = rgba(P.ACCENT if selected else (120, 126, 136))
        f = font(S(16))
        label = "^_^"
        tw = d.textlength(label, font=f)
        d.text(((w * SS - tw) / 2, S(h / 2 - 9)), label, font=f, fill=col)

    save(tab(180, 42, False, face_glyph), "emotion_key_tab_2.png")
    save(tab(180, 42, True, face_glyph), "emotion_key_tab_2_1.png")
    save(tab(180, 42, False, text_glyph), "emotion_key_tab_1.png")
    save(tab(180, 42, True, text_glyph), "emotion_key_tab_1_1.png")

    # The press popup: a rounded bubble with a tail pointing at the cell below it.
    w, h = 83, 110
    c = canvas(w, h)
    d = ImageDraw.Draw(c)
    d.rounded_rectangle(S([3, 2, w - 3, 66]), S(10), fill=rgba((252, 252, 252)), outline=rgba((150, 154, 162)),
                        width=S(1.2))
    d.polygon(S([27, 64, 56, 64, 53, 98, 30, 98]), fill=rgba((252, 252, 252)))
    d.line(S([27, 65, 30, 98]), fill=rgba((150, 154, 162)), width=S(1.2))
    d.line(S([56, 65, 53, 98]), fill=rgba((150, 154, 162)), width=S(1.2))
    d.line(S([30, 98, 53, 98]), fill=rgba((150, 154, 162)), width=S(1.2))
    save(c, "emotion_key_popup.png", w, h)


def send_bg():
    # The compose sheet's frame: a title bar on top; the rest is clear so the text view shows through.
    w, h = 540, 620
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    bar = vgradient(w, 45, mix(P.PANEL_LIGHT, (255, 255, 255), 0.08), P.PANEL)
    img.paste(bar, (0, 0))
    d = ImageDraw.Draw(img)
    d.line([0, 44, w, 44], fill=rgba(P.BORDER))
    save(img, "send_bg.png")


def main():
    face, order = {}, {}
    n = 0
    for code, unit in EMOJI_CODES:
        face[code] = unit
        order[code] = n
        n += 1
        save(emoji_picture(unit), "kb-emoji-U+%X.png" % unit)
    for code, name, mouth, eyes, cheeks in DRAWN_CODES:
        face[code] = name
        order[code] = n
        n += 1
        save(drawn_face(mouth, eyes, cheeks), name)
    write_plist("face", face)
    write_plist("face_order", order)
    write_plist("text", {t: i for i, t in enumerate(TEXT_EMOTICONS)})
    keyboard_pictures()
    send_bg()


if __name__ == "__main__":
    main()
