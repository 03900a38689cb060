"""The slate theme's palette, shared by every resource generator so all screens look like one program."""

# Dark slate surfaces
BACKGROUND = (30, 34, 39)
PANEL = (42, 47, 54)
PANEL_LIGHT = (58, 64, 73)
BORDER = (78, 86, 97)
# Text
TEXT = (232, 236, 239)
TEXT_DIM = (154, 164, 174)
# Accent (amber) and its pressed shade, plus a cool secondary accent
ACCENT = (242, 163, 58)
ACCENT_DARK = (196, 122, 30)
SECONDARY = (86, 156, 214)
DANGER = (214, 72, 64)
SUCCESS = (96, 184, 110)

FONT_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
FONT_SANS_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
FONT_CJK = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
