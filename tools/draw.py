"""Drawing helpers shared by the resource generators: colours, supersampled canvases, fonts, gradients, drop
shadows and saving into resources/."""

import os

from PIL import Image, ImageDraw, ImageFilter, ImageFont

import palette as P

RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
SS = 4  # supersampling factor for smooth edges


def rgba(c, a=255):
    return tuple(c) + (a,)


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def font(size, bold=True, cjk=False):
    if cjk:
        return ImageFont.truetype(P.FONT_CJK, size)
    return ImageFont.truetype(P.FONT_SANS_BOLD if bold else P.FONT_SANS, size)


def canvas(w, h, fill=(0, 0, 0, 0)):
    """A supersampled canvas for a w x h picture."""
    return Image.new("RGBA", (w * SS, h * SS), fill)


def S(v):
    """Points to supersampled pixels: a number rounded to a whole pixel, or a list of numbers as they are."""
    return [x * SS for x in v] if isinstance(v, (list, tuple)) else int(round(v * SS))


def save(img, name, w=None, h=None):
    """Saves under resources/, first scaled down to w x h when given; JPEG for names ending in .jpg."""
    if w is not None:
        img = img.resize((w, h), Image.LANCZOS)
    path = os.path.join(RESOURCES, name)
    if name.endswith(".jpg"):
        img.convert("RGB").save(path, quality=92, optimize=True)
    else:
        img.save(path, optimize=True)


def vgradient(w, h, top, bottom, alpha=255):
    """A vertical two-colour gradient."""
    img = Image.new("RGBA", (w, h))
    d = ImageDraw.Draw(img)
    for y in range(h):
        d.line([(0, y), (w, y)], fill=rgba(mix(top, bottom, y / max(1, h - 1)), alpha))
    return img


def shadow(size, box, r, blur, alpha, offset=(0, 0)):
    """A soft black rounded-rectangle shadow on a transparent layer of the given size."""
    w, h = size
    layer = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    ImageDraw.Draw(layer).rounded_rectangle(
        [box[0] + offset[0], box[1] + offset[1], box[2] + offset[0], box[3] + offset[1]], r, fill=(0, 0, 0, alpha))
    return layer.filter(ImageFilter.GaussianBlur(blur))
