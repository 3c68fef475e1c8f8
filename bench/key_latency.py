#!/usr/bin/python3
"""Key latency from outside the program: an XTEST key press to the next DAMAGE of its window.

  key_latency.py DISPLAY PID [--quiet S] [--settle S] [--repeat N] STEP...

A STEP is NAME=KEYSYM (a press that is measured), +KEYSYM (a press that is not) or a number of
seconds to wait. The steps run in order, N times over. Before each measured press the window
must have been still for --quiet seconds (0.3 by default; at most 5 s of waiting for it).
With --settle, the first step waits until the window has been still for that long (at most
five minutes): a program waiting for a key.
Prints a line a measured press: NAME, the milliseconds or "none" when no damage came within a
second, and the press's CLOCK_MONOTONIC time in nanoseconds (the clock of the program's own
trace). Needs python3-xlib (Debian's /usr/bin/python3).

Events that a round trip to the server reads along the way wait in Xlib's queue, where select()
cannot see them: the queue is looked at before every wait, and a press is only flushed, never
synced, so that the damage it causes is read as soon as it comes.
"""
import select
import sys
import time

from Xlib import X, XK, display
from Xlib.ext import damage, xtest


def main_window(d, pid):
    """The largest viewable window that says it belongs to pid."""
    wm_pid = d.intern_atom("_NET_WM_PID")
    found, area, todo = None, 0, [d.screen().root]
    while todo:
        w = todo.pop()
        todo.extend(w.query_tree().children)
        p = w.get_full_property(wm_pid, X.AnyPropertyType)
        if not p or not p.value or p.value[0] != pid:
            continue
        if w.get_attributes().map_state != X.IsViewable:
            continue
        g = w.get_geometry()
        if g.width * g.height > area:
            found, area = w, g.width * g.height
    return found


class Watch:
    def __init__(self, d, window):
        self.d = d
        d.damage_query_version()
        window.damage_create(damage.DamageReportRawRectangles)
        self.last_ns = time.monotonic_ns()  # when the latest damage was read

    def take(self):
        """Reads what has come; true when it held a damage."""
        got = False
        while self.d.pending_events():
            if type(self.d.next_event()).__name__ == "DamageNotify":
                got = True
                self.last_ns = time.monotonic_ns()
        return got

    def wait(self, seconds):
        """Waits up to `seconds` for a damage; true when one came."""
        end = time.monotonic() + seconds
        while True:
            if self.take():
                return True
            left = end - time.monotonic()
            if left <= 0:
                return False
            select.select([self.d], [], [], min(left, 0.05))

    def still(self, quiet, longest=5.0):
        """Waits until no damage has come for `quiet` seconds; false when it gave up."""
        give_up = time.monotonic() + longest
        while time.monotonic() < give_up:
            self.take()
            if time.monotonic_ns() - self.last_ns >= quiet * 1e9:
                return True
            select.select([self.d], [], [], 0.01)
        return False


def main(argv):
    args = list(argv)

    def option(name, default):
        if name in args:
            i = args.index(name)
            value = args[i + 1]
            del args[i:i + 2]
            return value
        return default

    quiet = float(option("--quiet", "0.3"))
    settle = float(option("--settle", "0"))
    repeat = int(option("--repeat", "1"))
    if len(args) < 3:
        sys.exit(__doc__)
    d = display.Display(args[0])
    window = main_window(d, int(args[1]))
    if window is None:
        sys.exit("key_latency: no window of that pid")
    steps = args[2:]

    def keycode(name):
        code = d.keysym_to_keycode(XK.string_to_keysym(name))
        if not code:
            sys.exit("key_latency: no key " + name)
        return code

    codes = {}
    for s in steps:
        if "=" in s:
            codes[s] = keycode(s.split("=", 1)[1])
        elif s.startswith("+"):
            codes[s] = keycode(s[1:])

    # The window takes keys once it has had the focus (a bare server has no window manager).
    window.set_input_focus(X.RevertToParent, X.CurrentTime)
    d.sync()
    watch = Watch(d, window)
    if settle > 0 and not watch.still(settle, 300):
        sys.exit("key_latency: the window never settled")

    def press(code):
        xtest.fake_input(d, X.KeyPress, code)
        xtest.fake_input(d, X.KeyRelease, code)
        d.flush()

    for _ in range(repeat):
        for s in steps:
            if s in codes and "=" not in s:
                press(codes[s])
            elif s in codes:
                watch.still(quiet)
                start = time.monotonic_ns()
                press(codes[s])
                came = watch.wait(1.0)
                ms = f"{(watch.last_ns - start) / 1e6:.2f}" if came else "none"
                print(s.split("=", 1)[0], ms, start, flush=True)
            else:
                time.sleep(float(s))
                watch.take()


if __name__ == "__main__":
    main(sys.argv[1:])
