#!/usr/bin/python3
"""Generates the pictures of the user lists and the mention picker: the tab backgrounds "search_left(_01).png"
and "search_right(_01).png", the default avatar and the "Search All Users" row pattern under resources/images/.
Run from anywhere: tools/gen_lists.py"""

import os
import sys

from PIL import Image, ImageDraw, ImageFilter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import palette as P  # noqa: E402
from draw import RESOURCES, SS, canvas, mix, rgba, vgradient  # noqa: E402
from draw import save  # noqa: E402

WHITE = (255, 255, 255)


def tab(name, w, selected, left):
    h = 47
    if selected:
        top, bottom, line = mix(P.ACCENT, WHITE, 0.1), P.ACCENT_DARK, mix(P.ACCENT_DARK, (0, 0, 0), 0.3)
    else:
        top, bottom, line = (246, 247, 249), (222, 226, 231), (188, 194, 201)
    img = canvas(w, h)
    W, H = w * SS, h * SS
    mask = Image.new("L", (W, H), 0)
    md = ImageDraw.Draw(mask)
    md.rectangle([0, 4 * SS, W, H], fill=255)
    img.paste(vgradient(W, H, top, bottom), (0, 0), mask)
    d = ImageDraw.Draw(img)
    d.line([(0, 4 * SS), (W, 4 * SS)], fill=(255, 255, 255, 120), width=SS)
    d.line([(0, H - SS), (W, H - SS)], fill=rgba(line), width=SS)
    # the divider between the two tabs
    x = W - SS if left else 0
    d.line([(x, 4 * SS), (x, H)], fill=rgba(line), width=SS)
    save(img, name, w, h)


def avatar_default(name):
    w = h = 80
    img = Image.new("RGBA", (w * SS, h * SS), rgba((205, 211, 218)))
    d = ImageDraw.Draw(img)
    fg = rgba((150, 159, 170))
    d.ellipse([26 * SS, 14 * SS, 54 * SS, 42 * SS], fill=fg)        # head
    d.ellipse([12 * SS, 46 * SS, 68 * SS, 102 * SS], fill=fg)       # shoulders
    save(img.filter(ImageFilter.SMOOTH), name, w, h)


def at_button_pattern(name):
    """The row pattern behind "Search All Users": a soft light band with a top highlight."""
    w, h = 8, 44
    img = vgradient(w, h, (250, 250, 251), (230, 233, 237))
    d = ImageDraw.Draw(img)
    d.line([(0, 0), (w, 0)], fill=(255, 255, 255, 255))
    d.line([(0, h - 1), (w, h - 1)], fill=(200, 205, 211, 255))
    save(img, name)


def main():
    os.makedirs(os.path.join(RESOURCES, "images"), exist_ok=True)
    tab("search_left_01.png", 284, False, True)
    tab("search_left.png", 284, True, True)
    tab("search_right_01.png", 248, False, False)
    tab("search_right.png", 248, True, False)
    avatar_default(os.path.join("images", "avatar_default.png"))
    at_button_pattern(os.path.join("images", "Mirvo_At_But.png"))


if __name__ == "__main__":
    main()
