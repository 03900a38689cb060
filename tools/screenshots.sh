#!/usr/bin/env bash
# Drives the program under Xvfb through its screens and saves a screenshot of each, for a look by eye.
#   tools/screenshots.sh [BUILD_DIR] [OUT_DIR] [SCREEN ...]   e.g. tools/screenshots.sh build/test build/shots 768x1024 1366x768
# Uses a throwaway home with two saved GIFs and a pictures folder of four photos, and the synthetic camera.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/test}" && pwd)
out=$(mkdir -p "${2:-$here/build/shots}" && cd "${2:-$here/build/shots}" && pwd)
shift $(($# < 2 ? $# : 2))
screens=("$@")
[ ${#screens[@]} -gt 0 ] || screens=(768x1024 1366x768)

export ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0
export QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1

drive() { # screen size, output prefix
    local size=$1 prefix=$2 work
    work=$(mktemp -d)
    export MIRVOGIF_HOME=$work/home XDG_RUNTIME_DIR=$work/run
    mkdir -p "$MIRVOGIF_HOME/Documents" "$MIRVOGIF_HOME/Library" "$work/pictures" "$work/run"
    chmod 700 "$work/run"
    # Help pages already seen, so each screen shows itself.
    touch "$MIRVOGIF_HOME/Library/seenhelphome.cache" "$MIRVOGIF_HOME/Library/seenhelpedit.cache"
    for i in 1 2; do
        convert -size 240x240 -delay 20 "xc:rgb(230,$((i * 80)),60)" "xc:rgb(40,90,$((i * 100)))" -loop 0 \
            "$MIRVOGIF_HOME/Documents/MirvoGif-2024010$i-120000.gif"
    done
    for c in orange teal plum gold; do convert -size 640x480 "gradient:$c-white" "$work/pictures/$c.png"; done
    printf '[camera]\nsource=synthetic\n[album]\nfolder=%s\n' "$work/pictures" >"$work/config.ini"
    export MIRVOGIF_CONFIG=$work/config.ini
    xvfb-run -a -s "-screen 0 ${size}x24" bash -c '
        set -u
        build=$1 prefix=$2
        "$build/MirvoGif_HD" >/dev/null 2>&1 &
        app=$!
        win=
        for _ in $(seq 60); do
            win=$(xdotool search --onlyvisible --name "MirvoGIF HD" 2>/dev/null | head -1) && [ -n "$win" ] && break
            sleep 0.5
        done
        sleep 4
        scale=$(xdotool getwindowgeometry "$win" | awk "/Geometry/ { split(\$2, g, \"x\"); printf \"%.4f\", g[2] / 1024 }")
        # Clicks at a point of the 768 x 1024 window, whatever its scale on this screen.
        tap() { xdotool mousemove --window "$win" "$(echo "$1 * $scale / 1" | bc)" "$(echo "$2 * $scale / 1" | bc)" click 1; sleep "${3:-1.5}"; }
        shot() { import -window root "png:${prefix}-$1.png"; }
        shot 01-capture
        tap 50 981;  shot 02-settings;  tap 624 230
        tap 718 981; shot 03-saved-gifs
        tap 87 158 2; shot 04-saved-gif-preview
        tap 67 38;   tap 700 38; tap 140 104; shot 05-delete-alert
        tap 460 540; tap 700 38; tap 67 38
        tap 70 883;  shot 06-album-picker
        tap 46 384 1; tap 122 384 1; tap 284 804 8; shot 07-effect-chooser
        tap 693 38 20;  shot 08-editor
        tap 119 790 2;  shot 09-editor-two-frames-alert; tap 384 560
        tap 700 38 25;  shot 10-share
        kill $app
    ' drive "$build" "$prefix" || true
    rm -rf "$work"
}

for size in "${screens[@]}"; do
    drive "$size" "$out/$size"
done
ls "$out"
