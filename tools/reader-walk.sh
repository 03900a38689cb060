#!/usr/bin/env bash
# Walks the program by real keys while a screen reader's listener logs what the program tells it over AT-SPI,
# and prints the events each key brought: the album, a help page, the settings sheet, a burst into the
# editor, two frame toggles and the share sheet. Run in the tests' session, with a build of the program:
#   scripts/with-test-session tools/reader-walk.sh [BUILD_DIR] [STEPS]     (default build/test; see reader-walk.py)
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/test}" && pwd)
steps=${2:-"tab Album; key space album; key Right picture; key Escape album-closes; tab Help; key space help;
key space help-closes; tab Settings; key space settings; key Tab tab; key Escape settings-closes; tab Shutter;
press space; sleep 4; tab Shutter; press space; sleep 5; tab Done; press Return; sleep 30; tab Frame 2, kept;
key space frame-toggle; key Tab tab; tab Done; key Return share; key Tab tab; key Escape share-closes; sleep 10"}
steps=${steps//$'\n'/ }

work=$(mktemp -d)
trap 'kill $app $listener $bus 2>/dev/null; rm -rf "$work"' EXIT
export MIRVOGIF_HOME=$work/home MIRVOGIF_CONFIG=$work/config.ini
mkdir -p "$MIRVOGIF_HOME/Documents" "$MIRVOGIF_HOME/Library" "$work/pictures"
# Help pages already seen, so each screen shows itself.
touch "$MIRVOGIF_HOME/Library/seenhelphome.cache" "$MIRVOGIF_HOME/Library/seenhelpedit.cache"
for c in orange teal plum gold; do convert -size 64x48 "gradient:$c-white" "$work/pictures/$c.png"; done
printf '[camera]\nsource=synthetic\n[album]\nfolder=%s\n' "$work/pictures" >"$MIRVOGIF_CONFIG"

# The screen readers' bus, for this session only; the program joins it from its start.
unset NO_AT_BRIDGE
env -u DISPLAY /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
bus=$!
for _ in $(seq 50); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
    sleep 0.1
done
"$here/tools/reader-walk.py" listen "$work/events.log" >/dev/null &
listener=$!
sleep 1
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$build/MirvoGif_HD" >"$work/program.log" 2>&1 &
app=$!
win=
for _ in $(seq 60); do
    win=$(xdotool search --onlyvisible --name "MirvoGIF HD" 2>/dev/null | head -1) && [ -n "$win" ] && break
    sleep 0.5
done
[ -n "$win" ] || { echo "the program's window did not show" >&2; exit 1; }
xdotool windowactivate "$win" 2>/dev/null
xdotool windowfocus "$win"
sleep 2
"$here/tools/reader-walk.py" drive "$work/events.log" "$win" "$steps"
