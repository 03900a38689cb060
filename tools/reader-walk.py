#!/usr/bin/python3
"""What a screen reader is told while the program is walked by real keys.

  reader-walk.py listen LOG [APPLICATION]   logs the AT-SPI events of the application (default MirvoGif_HD)
  reader-walk.py drive LOG WINDOW STEPS     sends the keys (xdotool) and prints the events each key brought

STEPS, separated by ";":  "tab NAME" presses Tab until the control called NAME has the focus, "key KEY [LABEL]"
presses KEY and counts what follows, "press KEY" presses KEY uncounted, "sleep SECONDS" waits.
tools/reader-walk.sh runs both beside the program.
"""
import subprocess
import sys
import time

FIELDS = 5  # time, type, detail, role, name


def listen(log, application):
    import pyatspi

    out = open(log, "w", buffering=1)

    def on_event(e):
        try:
            if e.host_application and e.host_application.name != application:
                return
            name, role = e.source.name, e.source.getRoleName()
        except Exception:  # an object gone before it could be read
            name, role = "?", "?"
        out.write(f"{time.monotonic():.3f}\t{e.type}\t{e.detail1}\t{role}\t{name}\n")

    for kind in ("object:state-changed", "focus:", "object:children-changed", "object:property-change",
                 "window:activate", "window:deactivate"):
        pyatspi.Registry.registerEventListener(on_event, kind)
    print("listening", flush=True)
    pyatspi.Registry.start()


def drive(log, window, steps):
    def lines():
        with open(log) as f:
            return [line.rstrip("\n").split("\t") for line in f if line.count("\t") == FIELDS - 1]

    def gains(rows):
        return [row for row in rows if row[1] == "object:state-changed:focused" and row[2] == "1"]

    def key(k):
        subprocess.run(["xdotool", "key", "--window", window, k], check=True)

    def counts(rows):
        kinds = {}
        for row in rows:
            kinds[row[1]] = kinds.get(row[1], 0) + 1
        return ", ".join(f"{k.replace('object:', '')} {n}" for k, n in sorted(kinds.items()))

    time.sleep(1)
    for step in (s.strip() for s in steps.split(";")):
        op, _, arg = step.partition(" ")
        if op == "tab":
            for _ in range(80):
                focused = gains(lines())
                if focused and focused[-1][4] == arg:
                    break
                key("Tab")
                time.sleep(0.3)
            else:
                print(f"no Tab reaches {arg}")
                return 1
        elif op == "key":
            k, _, label = arg.partition(" ")
            before = len(lines())
            key(k)
            time.sleep(1.5)
            rows = lines()[before:]
            print(f"{label or k:20s} {len(rows):4d} events: {counts(rows)}")
            print(f"{'':20s} focus on: {[f'{r[3]} {r[4]!r}' for r in gains(rows)]}", flush=True)
        elif op == "press":
            key(arg)
            time.sleep(0.3)
        elif op == "sleep":
            time.sleep(float(arg))
    rows = lines()
    span = float(rows[-1][0]) - float(rows[0][0]) if rows else 0
    print(f"walk: {len(rows)} events in {span:.0f} s: {counts(rows)}")
    return 0


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "listen":
        listen(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "MirvoGif_HD")
    elif len(sys.argv) == 5 and sys.argv[1] == "drive":
        sys.exit(drive(sys.argv[2], sys.argv[3], sys.argv[4]))
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
