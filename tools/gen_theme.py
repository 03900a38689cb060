#!/usr/bin/python3
"""Generates the "slate" theme: resources/config.plist (text colours and shadow pairs) and the images of
resources/Theme/slate/. Run from anywhere: tools/gen_theme.py"""

import os
import plistlib
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import palette as P  # noqa: E402
from draw import RESOURCES, SS, canvas, mix, rgba, vgradient  # noqa: E402
from draw import save as save_resource  # noqa: E402

THEME = os.path.join("Theme", "slate")


def save(img, name, w=None, h=None):
    save_resource(img, os.path.join(THEME, name), w, h)


def shape_mask(w, h, draw_fn):
    m = Image.new("L", (w, h), 0)
    draw_fn(ImageDraw.Draw(m))
    return m


# ---------------------------------------------------------------- bar buttons (80 x 33)

def bar_button(name, top, bottom, border, arrow=False, chevron=False):
    w, h = 80, 33
    W, H = w * SS, h * SS
    r = 7 * SS
    inset = 2 * SS  # room for the drop shadow
    tip = 11 * SS if arrow else 0

    def outline(d, grow=0):
        x0, y0, x1, y1 = inset - grow, inset - grow, W - inset + grow, H - inset - SS + grow
        if not arrow:
            d.rounded_rectangle([x0, y0, x1, y1], r + grow, fill=255)
            return
        mid = (y0 + y1) / 2
        d.rounded_rectangle([x0 + tip, y0, x1, y1], r + grow, fill=255)
        d.polygon([(x0, mid), (x0 + tip + r, y0), (x0 + tip + r, y1)], fill=255)

    img = canvas(w, h)
    shadow = shape_mask(W, H, lambda d: outline(d, 0)).filter(ImageFilter.GaussianBlur(1.5 * SS))
    shadow_img = Image.new("RGBA", (W, H), (0, 0, 0, 140))
    img.paste(shadow_img, (0, SS), shadow)
    img.alpha_composite(Image.composite(Image.new("RGBA", (W, H), rgba(border)),
                                        Image.new("RGBA", (W, H), (0, 0, 0, 0)),
                                        shape_mask(W, H, lambda d: outline(d, 0))))
    inner = shape_mask(W, H, lambda d: outline(d, -SS))
    img.paste(vgradient(W, H, top, bottom), (0, 0), inner)
    # a one-point highlight along the top edge
    hl = shape_mask(W, H, lambda d: outline(d, -SS))
    hl_cut = shape_mask(W, H, lambda d: d.rectangle([0, inset + 3 * SS, W, H], fill=255))
    hl = Image.composite(Image.new("L", (W, H), 0), hl, hl_cut)
    img.paste(Image.new("RGBA", (W, H), (255, 255, 255, 38)), (0, 0), hl)
    if chevron:
        d = ImageDraw.Draw(img)
        cx, cy = 37 * SS, (H - SS) / 2
        pts = [(cx + 6 * SS, cy - 8 * SS), (cx - 3 * SS, cy), (cx + 6 * SS, cy + 8 * SS)]
        d.line([(p[0], p[1] + SS) for p in pts], fill=(0, 0, 0, 120), width=3 * SS, joint="curve")
        d.line(pts, fill=rgba(P.TEXT), width=3 * SS, joint="curve")
    save(img, name, w, h)


# ---------------------------------------------------------------- avatar overlays (40 x 40)

def avatar_mask(name, corner, ring, ring_width=1.0, glow=None):
    w = h = 40
    W, H = w * SS, h * SS
    r = 7 * SS
    img = Image.new("RGBA", (W, H), rgba(corner))
    hole = shape_mask(W, H, lambda d: d.rounded_rectangle([SS, SS, W - SS, H - SS], r, fill=255))
    img.paste((0, 0, 0, 0), (0, 0), hole)
    if glow:
        g = Image.new("L", (W, H), 0)
        ImageDraw.Draw(g).rounded_rectangle([SS, SS, W - SS, H - SS], r, outline=255, width=3 * SS)
        g = g.filter(ImageFilter.GaussianBlur(2 * SS))
        g = Image.composite(g, Image.new("L", (W, H), 0), hole)
        img.paste(Image.new("RGBA", (W, H), rgba(glow, 170)), (0, 0), g)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([SS, SS, W - SS, H - SS], r, outline=rgba(ring, 230), width=round(ring_width * SS))
    # a faint sheen on the upper half, so the picture sits under glass
    sheen = shape_mask(W, H, lambda dd: dd.rounded_rectangle([2 * SS, 2 * SS, W - 2 * SS, H // 2], r - SS,
                                                              fill=255))
    img.paste(Image.new("RGBA", (W, H), (255, 255, 255, 10)), (0, 0), sheen)
    save(img, name, w, h)


# ---------------------------------------------------------------- compose toolbar icons (44 x 44)

def toolbar_icon(name, glyph, pressed):
    w = h = 44
    W, H = w * SS, h * SS
    img = canvas(w, h)
    d = ImageDraw.Draw(img)
    if pressed:
        d.rounded_rectangle([4 * SS, 4 * SS, W - 4 * SS, H - 4 * SS], 8 * SS, fill=rgba(P.PANEL_LIGHT),
                            outline=rgba(P.BORDER), width=SS)
    colour = rgba(P.ACCENT if pressed else P.TEXT_DIM)
    cx, cy = W / 2, H / 2
    stroke = round(2.4 * SS)
    if glyph in ("at", "topic"):
        font = ImageFont.truetype(P.FONT_SANS_BOLD, 24 * SS)
        text = "@" if glyph == "at" else "#"
        d.text((cx, cy), text, fill=colour, font=font, anchor="mm")
    elif glyph == "emoji":
        R = 11 * SS
        d.ellipse([cx - R, cy - R, cx + R, cy + R], outline=colour, width=stroke)
        for ex in (-4 * SS, 4 * SS):
            d.ellipse([cx + ex - 1.6 * SS, cy - 5 * SS, cx + ex + 1.6 * SS, cy - 1.8 * SS], fill=colour)
        d.arc([cx - 6 * SS, cy - 5 * SS, cx + 6 * SS, cy + 6.5 * SS], 25, 155, fill=colour, width=stroke)
    save(img, name, w, h)


def toolbar_separator(name):
    w, h = 2, 44
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    for y in range(h):
        fade = min(1.0, min(y, h - 1 - y) / 10.0)
        img.putpixel((0, y), rgba((0, 0, 0), round(110 * fade)))
        img.putpixel((1, y), rgba((255, 255, 255), round(24 * fade)))
    save(img, name)


# ---------------------------------------------------------------- list backgrounds

def background_tile(name):
    # A seamless 64 x 64 tile: the panel colour with a very fine diagonal weave.
    w = h = 64
    img = Image.new("RGBA", (w, h), rgba(P.PANEL))
    px = img.load()
    for y in range(h):
        for x in range(w):
            v = ((x + y) % 8 == 0) * 4 - ((x - y) % 8 == 0) * 3
            c = tuple(max(0, min(255, ch + v)) for ch in P.PANEL)
            px[x, y] = rgba(c)
    save(img, name)


def loadmore(name):
    w, h = 320, 40
    img = vgradient(w, h, mix(P.PANEL, P.PANEL_LIGHT, 0.35), P.PANEL)
    d = ImageDraw.Draw(img)
    d.line([(0, 0), (w, 0)], fill=rgba(P.BORDER))
    d.line([(0, 1), (w, 1)], fill=(255, 255, 255, 20))
    save(img, name)


def pull_header(name):
    w, h = 320, 300
    img = vgradient(w, h, P.BACKGROUND, mix(P.BACKGROUND, P.PANEL, 0.8))
    d = ImageDraw.Draw(img)
    d.line([(0, h - 2), (w, h - 2)], fill=(0, 0, 0, 90))
    d.line([(0, h - 1), (w, h - 1)], fill=rgba(P.BORDER))
    save(img, name)


def title_bar(name):
    # The 320-point title bar of the search pages; the last 3 rows are a soft shadow over the list.
    w, h, bar = 320, 36, 33
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    img.paste(vgradient(w, bar, mix(P.PANEL_LIGHT, P.BORDER, 0.25), P.PANEL), (0, 0))
    d = ImageDraw.Draw(img)
    d.line([(0, 0), (w, 0)], fill=(255, 255, 255, 30))
    d.line([(0, bar - 1), (w, bar - 1)], fill=rgba(P.BACKGROUND))
    d.line([(0, bar - 1 + 1), (0, bar)], fill=(0, 0, 0, 0))
    for i, a in enumerate((70, 35, 12)):
        d.line([(0, bar + i), (w, bar + i)], fill=(0, 0, 0, a))
    save(img, name)


# ---------------------------------------------------------------- config.plist

def colour(c):
    return {"R": c[0], "G": c[1], "B": c[2]}


def pair(c, alpha):
    return {"R": c[0], "G": c[1], "B": c[2], "alpha": alpha}


BLACK, WHITE = (0, 0, 0), (255, 255, 255)

COLOURS = {
    "Profile_4Button_Text_color": P.TEXT_DIM,
    "Profile_4Button_Num_color": P.TEXT,
    "Profile_BG_Text_color": P.TEXT,
    "Profile_Follow_color": P.SUCCESS,
    "Profile_Unfollow_color": P.DANGER,
    "Detail_Name_color": P.ACCENT,
    "Detail_Content_color": P.TEXT,
    "Detail_Retweet_color": P.SECONDARY,
    "Detail_Bottom_Info_color": P.TEXT_DIM,
    "Detail_Reply_Name_color": P.ACCENT,
    "Detail_Reply_Text_color": P.TEXT,
    "Detail_Reply_TimeNew_color": P.ACCENT_DARK,
    "Detail_Reply_Time_color": P.TEXT_DIM,
    "Compose_Text_color": P.BACKGROUND,  # on the compose sheet's white page
    "Compose_140Num_color": P.TEXT_DIM,
    "Compose_140Num_Warning_color": P.DANGER,
    "Compose_Option_color": P.TEXT_DIM,
    "Compose_Original_color": P.TEXT_DIM,
    "Msg_Name_color": P.ACCENT,
    "Msg_Text_color": P.TEXT,
    "Mask_Title_color": P.TEXT,
    "Mask_Button_color": P.TEXT,
    "Mask_TopTab_Selected_color": P.ACCENT,
    "Mask_TopTab_color": P.TEXT_DIM,
    "Mask_Notice_color": P.TEXT,
    "Timeline_Name_color": P.ACCENT,
    "Timeline_PullRefresh_color": P.TEXT_DIM,
    "Timeline_Content_color": P.TEXT,
    "Timeline_Retweet_color": P.SECONDARY,
    "Timeline_TimeNew_color": P.ACCENT_DARK,
    "Timeline_Time_color": P.TEXT_DIM,
    "Timeline_Selected_color": P.PANEL_LIGHT,
    "Timeline_Notice_color": P.TEXT,
    "Timeline_Selected_Name_color": P.ACCENT,
    "Timeline_Selected_Content_color": WHITE,
    "Timeline_Selected_Retweet_color": P.SECONDARY,
    "Timeline_Selected_TimeNew_color": P.ACCENT,
    "Timeline_Selected_Time_color": P.TEXT,
    "More_Item_color": P.PANEL,
    "More_Item_Text_color": P.TEXT,
    "More_Item_Selected_Text_color": P.ACCENT,
    "More_Item_Line_color": P.BORDER,
    "Background_Detail_color": P.BACKGROUND,
    "Background_Panel_color": P.PANEL,
    "Background_Compose_color": P.PANEL,
}

PAIRS = {
    "Mask_Title_shadow": pair(BLACK, 0.5),
    "Mask_Button_emboss": pair(BLACK, 0.4),
    "Mask_TopTab_Selected_shadow": pair(BLACK, 0.5),
    "Mask_TopTab_shadow": pair(BLACK, 0.35),
    "Mask_Notice_emboss": pair(BLACK, 0.4),
    "Timeline_PullRefresh_emboss": pair(BLACK, 0.6),
    "Timeline_Notice_emboss": pair(BLACK, 0.4),
    "Profile_BG_Text_emboss": pair(BLACK, 0.5),
    "Profile_Follow_emboss": pair(BLACK, 0.35),
    "Profile_Unfollow_emboss": pair(BLACK, 0.35),
    "Detail_Name_emboss": pair(BLACK, 0.4),
    "Compose_Option_shadow": pair(BLACK, 0.3),
    "Compose_Original_shadow": pair(BLACK, 0.3),
}


def write_config():
    config = {"Statusbar_Style": 2}  # black translucent: the bar sits on dark slate
    config.update({k: colour(v) for k, v in COLOURS.items()})
    config.update(PAIRS)
    with open(os.path.join(RESOURCES, "config.plist"), "wb") as f:
        plistlib.dump(config, f, fmt=plistlib.FMT_XML, sort_keys=False)


def main():
    os.makedirs(os.path.join(RESOURCES, THEME), exist_ok=True)
    write_config()
    slate_top, slate_bottom = mix(P.PANEL_LIGHT, P.BORDER, 0.45), P.PANEL
    bar_button("button_left.png", slate_top, slate_bottom, mix(P.BACKGROUND, BLACK, 0.3), arrow=True)
    bar_button("button_right.png", mix(P.ACCENT, WHITE, 0.08), P.ACCENT_DARK, mix(P.ACCENT_DARK, BLACK, 0.45))
    bar_button("detail_button_back.png", slate_top, slate_bottom, mix(P.BACKGROUND, BLACK, 0.3), chevron=True)
    avatar_mask("timeline_avatar_mask.png", P.PANEL, P.BORDER)
    avatar_mask("timeline_avatar_selected_mask.png", P.PANEL_LIGHT, P.ACCENT, 1.5, glow=P.ACCENT)
    avatar_mask("timeline_avatar_home_mask.png", P.BACKGROUND, P.BORDER)
    avatar_mask("timeline_avatar_home_selected_mask.png", P.PANEL, P.ACCENT, 1.5, glow=P.ACCENT)
    avatar_mask("detail_avatar_mask.png", P.BACKGROUND, P.TEXT_DIM, 1.5)
    for glyph, number in (("at", "3"), ("topic", "4"), ("emoji", "6")):
        toolbar_icon("compose_toolbar_%s.png" % number, glyph, pressed=False)
        toolbar_icon("compose_toolbar_%s_2.png" % number, glyph, pressed=True)
    toolbar_separator("compose_toolbar_sp.png")
    background_tile("background_timeline.png")
    loadmore("timeline_loadmore.png")
    pull_header("timeline_ref_top_bg.png")
    title_bar("mask_4.png")


if __name__ == "__main__":
    main()
