"""What a screen reader hears of the focus, written down: a client of the desktop's accessibility bus (AT-SPI)
registered for focus events, as Orca is.

Usage: screen_reader.py LOG
Appends one line per event to LOG, flushed at once:
  ready                 once the listener is registered
  focus<TAB>ROLE<TAB>NAME  an object gained the focus ("?" for what went before it could be asked)
  mark<TAB>TEXT         a test's mark: an accessible name set to "mirvo-reader-mark..." (see ScreenReader.h)
Runs until it is ended.
"""
import sys

import pyatspi

MARK = "mirvo-reader-mark"


def main():
    log = open(sys.argv[1], "a", buffering=1, encoding="utf-8")

    def heard(event):
        if event.type.startswith("object:property-change:accessible-name"):
            text = event.any_data if isinstance(event.any_data, str) else ""
            if not text.startswith(MARK):
                try:
                    text = event.source.name or ""
                except Exception:  # gone already
                    return
            if text.startswith(MARK):
                log.write(f"mark\t{text}\n")
            return
        if event.detail1 != 1:
            return
        try:
            role, name = event.source.getRoleName(), event.source.name or ""
        except Exception:  # gone before it could be asked
            role, name = "?", "?"
        log.write(f"focus\t{role}\t{name}\n")

    pyatspi.Registry.registerEventListener(heard, "object:state-changed:focused",
                                           "object:property-change:accessible-name")
    log.write("ready\n")
    pyatspi.Registry.start()


if __name__ == "__main__":
    main()
