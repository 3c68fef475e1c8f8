#!/usr/bin/python3
"""From exec to the first picture on the screen, measured from outside the program.

  start_latency.py DISPLAY COMMAND...

Starts COMMAND (on DISPLAY, where nothing else should be starting windows), watches for the
windows it makes at the top level, and prints the milliseconds from just before the exec to
the window's creation, its mapping, its first DAMAGE (something drawn in it) and the first
DAMAGE after which the middle of the window is not black (a picture, not an empty screen),
then ends the program with SIGTERM. A figure that never came is "none" (after 10 s). Needs
python3-xlib.
"""
import os
import select
import signal
import subprocess
import sys
import time

from Xlib import X, display
from Xlib.error import XError
from Xlib.ext import damage


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    d = display.Display(argv[0])
    d.damage_query_version()
    root = d.screen().root
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    d.sync()
    env = dict(os.environ, DISPLAY=argv[0])

    start = time.monotonic_ns()
    program = subprocess.Popen(argv[1:], env=env)
    seen = {"created": None, "mapped": None, "drawn": None, "picture": None}

    def ms():
        return f"{(time.monotonic_ns() - start) / 1e6:.1f}"

    def watch(window_id):
        # Only windows that can be drawn in; a window gone again is no error.
        try:
            window = d.create_resource_object("window", window_id)
            if window.get_attributes().win_class == X.InputOutput:
                window.damage_create(damage.DamageReportRawRectangles)
        except XError:
            pass

    def lit(window_id):
        try:
            window = d.create_resource_object("window", window_id)
            g = window.get_geometry()
            pixel = window.get_image(g.width // 2, g.height // 2, 1, 1, X.ZPixmap, 0xFFFFFFFF)
            return any(pixel.data[:3])
        except XError:
            return False

    give_up = time.monotonic() + 10
    while seen["picture"] is None and time.monotonic() < give_up:
        while d.pending_events() and seen["picture"] is None:
            e = d.next_event()
            if e.type == X.CreateNotify:
                seen["created"] = seen["created"] or ms()
                watch(e.window.id)
            elif e.type == X.MapNotify and seen["mapped"] is None:
                seen["mapped"] = ms()
            elif type(e).__name__ == "DamageNotify":
                when = ms()
                seen["drawn"] = seen["drawn"] or when
                if lit(e.drawable.id):
                    seen["picture"] = when
        if program.poll() is not None:
            break
        if not d.pending_events():
            select.select([d], [], [], 0.05)

    print(" ".join(f"{k} {v or 'none'}" for k, v in seen.items()), flush=True)
    if program.poll() is None:
        program.send_signal(signal.SIGTERM)
        try:
            program.wait(5)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()


if __name__ == "__main__":
    main(sys.argv[1:])
