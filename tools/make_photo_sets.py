#!/usr/bin/python3
"""Makes photo-like frame sets for bench_gif_encode, 20 frames of 240 x 240 each, one subfolder per set.

  tools/make_photo_sets.py PICTURES_DIR OUT_DIR
      for each picture in the folder: a slow pan, a slow zoom and a shaky burst with sensor grain
  tools/make_photo_sets.py --debian OUT_DIR
      four kinds of set from photographs that Debian packages ship (fetched with `apt-get download` into a
      scratch folder and unpacked there, not installed): slow pans over two photos, a shaky handheld burst,
      a smooth pan over a sky gradient and a face

Uses ffmpeg (and apt-get and dpkg-deb for --debian)."""

import os
import random
import subprocess
import sys
import tempfile

FRAMES = 20
EDGE = 240
WORK = 360  # the picture is first scaled so its shorter side is this, then cut and scaled to EDGE

# kind of set -> (package, path inside it, motion, grain)
DEBIAN_SETS = {
    "pan-dune": ("mate-backgrounds", "usr/share/backgrounds/mate/nature/Dune.jpg", "pan", 0),
    "pan-ladybird": ("mate-backgrounds", "usr/share/backgrounds/mate/nature/LadyBird.jpg", "pan", 0),
    "shake-garden": ("mate-backgrounds", "usr/share/backgrounds/mate/nature/Garden.jpg", "shake", 6),
    "sky-storm": ("mate-backgrounds", "usr/share/backgrounds/mate/nature/Storm.jpg", "sky", 0),
    "face-astronaut": ("python3-skimage", "usr/lib/python3/dist-packages/skimage/data/astronaut.png", "face", 2),
}


def frame(src, out, crop, grain=0, seed=0):
    """One frame: the picture scaled to WORK on its shorter side, `crop` (w, h, x, y) cut, scaled to EDGE."""
    w, h, x, y = crop
    chain = (f"scale='if(gt(iw,ih),-2,{WORK})':'if(gt(iw,ih),{WORK},-2)',"
             f"crop={w}:{h}:{x}:{y},scale={EDGE}:{EDGE}:flags=bicubic")
    if grain:
        chain += f",noise=alls={grain}:allf=u:all_seed={seed}"  # grain that differs from frame to frame
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", src, "-vf", chain, "-frames:v", "1", out], check=True)


def crops(motion, rng):
    if motion == "pan":
        return [(300, 300, f"{i * 3}", "30") for i in range(FRAMES)]
    if motion == "sky":  # the top of the picture, where the sky is, drifting slowly
        return [(300, 300, f"{40 + i * 2}", "0") for i in range(FRAMES)]
    if motion == "zoom":
        return [(300 - i * 4, 300 - i * 4, f"(iw-{300 - i * 4})/2", f"(ih-{300 - i * 4})/2") for i in range(FRAMES)]
    if motion == "face":  # a slow push in on the middle of a portrait
        return [(280 - i * 2, 280 - i * 2, f"(iw-{280 - i * 2})/2", f"(ih-{280 - i * 2})/3") for i in range(FRAMES)]
    return [(300, 300, f"30+{rng.randint(-5, 5)}", f"30+{rng.randint(-5, 5)}") for _ in range(FRAMES)]


def make_set(src, folder, motion, grain, rng):
    os.makedirs(folder, exist_ok=True)
    for i, crop in enumerate(crops(motion, rng)):
        frame(src, os.path.join(folder, f"f{i:03d}.png"), crop, grain, seed=1000 + i)


def debian_sets(out_dir, rng):
    with tempfile.TemporaryDirectory() as scratch:
        for package in sorted({p for p, _, _, _ in DEBIAN_SETS.values()}):
            subprocess.run(["apt-get", "download", "-q", package], cwd=scratch, check=True,
                           stdout=subprocess.DEVNULL)
        for deb in os.listdir(scratch):
            if deb.endswith(".deb"):
                subprocess.run(["dpkg-deb", "-x", os.path.join(scratch, deb), os.path.join(scratch, "root")],
                               check=True)
        for name, (_, path, motion, grain) in DEBIAN_SETS.items():
            make_set(os.path.join(scratch, "root", path), os.path.join(out_dir, name), motion, grain, rng)
    print(f"{len(DEBIAN_SETS)} sets in {out_dir}; run: bench_gif_encode {out_dir}")


def main():
    rng = random.Random(7)
    if len(sys.argv) == 3 and sys.argv[1] == "--debian":
        return debian_sets(sys.argv[2], rng)
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    pictures, out_dir = sys.argv[1], sys.argv[2]
    names = sorted(f for f in os.listdir(pictures) if f.lower().endswith((".jpg", ".jpeg", ".png")))
    if not names:
        sys.exit(f"no pictures in {pictures}")
    for f in names:
        for motion in ("pan", "zoom", "shake"):
            make_set(os.path.join(pictures, f), os.path.join(out_dir, f"{os.path.splitext(f)[0]}-{motion}"),
                     motion, 6 if motion == "shake" else 0, rng)
    print(f"{len(names) * 3} sets in {out_dir}; run: bench_gif_encode {out_dir}")


if __name__ == "__main__":
    main()
