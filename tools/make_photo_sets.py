#!/usr/bin/python3
"""Makes photo-like frame sets for bench_gif_encode from a folder of pictures: for each picture a slow pan,
a slow zoom and a shaky burst with sensor grain, 20 frames of 240 x 240 each, one subfolder per set.
Uses ffmpeg only. Run: tools/make_photo_sets.py PICTURES_DIR OUT_DIR"""

import os
import random
import subprocess
import sys

FRAMES = 20
EDGE = 240
WORK = 360  # the picture is first scaled so its shorter side is this, then cut and scaled to EDGE


def frame(src, out, crop, grain=0):
    """One frame: the picture scaled to WORK on its shorter side, `crop` (w, h, x, y) cut, scaled to EDGE."""
    w, h, x, y = crop
    chain = (f"scale='if(gt(iw,ih),-2,{WORK})':'if(gt(iw,ih),{WORK},-2)',"
             f"crop={w}:{h}:{x}:{y},scale={EDGE}:{EDGE}:flags=bicubic")
    if grain:
        chain += f",noise=alls={grain}:allf=u"
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", src, "-vf", chain, "-frames:v", "1", out], check=True)


def make_sets(src, out_dir, name, rng):
    sets = {
        "pan": [(300, 300, f"{i * 3}", "30") for i in range(FRAMES)],
        "zoom": [(300 - i * 4, 300 - i * 4, f"(iw-{300 - i * 4})/2", f"(ih-{300 - i * 4})/2") for i in range(FRAMES)],
        "shake": [(300, 300, f"30+{rng.randint(-5, 5)}", f"30+{rng.randint(-5, 5)}") for _ in range(FRAMES)],
    }
    for kind, crops in sets.items():
        folder = os.path.join(out_dir, f"{name}-{kind}")
        os.makedirs(folder, exist_ok=True)
        for i, crop in enumerate(crops):
            frame(src, os.path.join(folder, f"f{i:03d}.png"), crop, grain=6 if kind == "shake" else 0)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    pictures, out_dir = sys.argv[1], sys.argv[2]
    rng = random.Random(7)
    names = sorted(f for f in os.listdir(pictures) if f.lower().endswith((".jpg", ".jpeg", ".png")))
    if not names:
        sys.exit(f"no pictures in {pictures}")
    for f in names:
        make_sets(os.path.join(pictures, f), out_dir, os.path.splitext(f)[0], rng)
    print(f"{len(names) * 3} sets in {out_dir}; run: bench_gif_encode {out_dir}")


if __name__ == "__main__":
    main()
