#!/usr/bin/env python3
"""What the web version costs: the size of what the page loads, the time to its first picture
over a slow link (cold and from the service worker's cache), how long a key and a touch take to
reach the picture, and the CPU of the tab while a level stands still, measured in headless
Chromium from the processes' own CPU times.

  bench/web_bench.py [--build build-web] [--seconds 20] [--runs 5] [--floor] [--no-cpu]

Builds the web version into --build first (./run --web does the same), serves it on
127.0.0.1, starts level 1 with Enter and then presses nothing but S (the game's sound off) for
the last figure. Each run is a fresh browser;
over several runs each figure is given as median (lowest-highest). With --floor it also
measures pages without the game: what Chromium itself costs for a canvas like the game's, with
an audio context suspended and with one running silent."""

import argparse
import functools
import http.server
import os
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the checkout
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
import devtools  # noqa: E402

# What the first picture needs, then what the service worker keeps besides.
FIRST_PICTURE = ("index.html", "page.js", "page.css", "delvorix.js", "delvorix.wasm", "delvorix.data")
PAGE_FILES = FIRST_PICTURE + ("sw.js", "delvorix.webmanifest", "icon-192.png", "icon-512.png")
# The link of a slow mobile network, as Chromium's throttling gives it.
SLOW_LINK = {"offline": False, "latency": 150, "downloadThroughput": 1.6e6 / 8,
             "uploadThroughput": 1.6e6 / 8}
# The moment of the first picture and of each change on the canvas, on the page's own clock.
WATCH_CANVAS = """
window.canvasPuts = [];
const put = CanvasRenderingContext2D.prototype.putImageData;
CanvasRenderingContext2D.prototype.putImageData = function (data, x, y, dx, dy, w, h) {
  canvasPuts.push({at: performance.now(), x: dx || 0, y: dy || 0, w: w || data.width, h: h || data.height});
  if (canvasPuts.length > 5000) canvasPuts.splice(0, 1000);
  return put.apply(this, arguments);
};
"""

# Pages without the game, served beside it: the page's canvas with nothing drawn on it, an
# audio context made at a key as the page makes its own, then left running or suspended, and
# with ?tick a timer at the game's clock rate (18.2 a second) that does nothing, or with &draw
# changes a little of the canvas four times a second, as while a level stands still, with
# &desync on a desynchronized canvas as the page's.
FLOOR_PAGE = """<!doctype html><html><head><meta charset="utf-8"><link rel="stylesheet" href="page.css">
<link rel="icon" href="data:,"></head><body><main id="stage">
<canvas id="screen" width="1120" height="840" tabindex="0"></canvas></main><script>
window.floor = {};
const asked = new URLSearchParams(location.search);
addEventListener('keydown', function () {
  if (floor.audio) return;
  floor.audio = new AudioContext({latencyHint: 'interactive'});
  if (asked.get('audio') === 'suspended') floor.audio.suspend();
  const g = document.getElementById('screen').getContext('2d',
      {alpha: false, desynchronized: asked.has('desync')});
  g.fillRect(0, 0, 1120, 840);
  // &draw: four times a second a sprite's worth of the canvas changes, as while a level
  // stands still (creatures moving, the clock).
  let ticks = 0, drawn = 0;
  const step = new ImageData(46, 46);
  if (asked.has('tick')) (function tick() {
    const due = Math.floor(++ticks * 4 / 18.2);
    if (asked.has('draw') && due !== drawn) {
      drawn = due;
      step.data.fill(ticks & 0xff);
      g.putImageData(step, 46 * (ticks % 12), 420);
    }
    setTimeout(tick, 1000 / 18.2);
  })();
}, true);
</script></body></html>
"""
FLOORS = (
    ("audio=suspended", "no game: canvas, audio suspended"),
    ("audio=running", "no game: canvas, audio running silent"),
    ("audio=suspended&tick", "no game: canvas, 18.2 Hz timer, audio suspended"),
    ("audio=running&tick", "no game: canvas, 18.2 Hz timer, audio running"),
    ("audio=running&tick&draw", "no game: and 4 canvas changes a second"),
    ("audio=running&tick&draw&desync", "no game: the same, desynchronized as the page"),
)


sys.path.insert(0, os.path.join(HERE, "..", "tools", "webserve"))
import webserve  # noqa: E402


# As ./run --web serves the page: gzipped where the browser accepts it.
class QuietHandler(webserve.Handler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path.split("?")[0] == "/floor.html":
            body = FLOOR_PAGE.encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        super().do_GET()


def build(folder):
    source = os.path.join(HERE, "..")
    env = dict(os.environ, NODE_PATH=os.environ.get("NODE_PATH", "/usr/share/nodejs"))
    subprocess.run(["emcmake", "cmake", "-S", source, "-B", folder, "-G", "Ninja",
                    "-DDELVORIX_WEB=ON", "-DDELVORIX_TESTS=OFF", "-DDELVORIX_BENCH=OFF",
                    "-DCMAKE_BUILD_TYPE=Release"], env=env, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder], env=env, check=True, stdout=subprocess.DEVNULL)
    return os.path.join(folder, "web")


def gzip_size(path):
    import gzip

    with open(path, "rb") as f:
        return len(gzip.compress(f.read(), 9))


def cpu_by_type(browser):
    """CPU seconds so far of each kind of process, and of the whole browser."""
    info = browser.call("SystemInfo.getProcessInfo")["processInfo"]
    kinds = {}
    for p in info:
        kinds[p["type"]] = kinds.get(p["type"], 0.0) + p["cpuTime"]
    kinds["all"] = sum(p["cpuTime"] for p in info)
    return kinds


def measure(browser, page, seconds):
    """The tab's renderer, its main thread's tasks and the whole browser, in % of one core."""
    time.sleep(1)  # let what just happened settle
    metrics = lambda: {m["name"]: m["value"] for m in page.call("Performance.getMetrics")["metrics"]}
    before, tasks = cpu_by_type(browser), metrics()
    start = time.monotonic()
    time.sleep(seconds)
    after, tasks_after = cpu_by_type(browser), metrics()
    span = time.monotonic() - start
    return (100 * (after.get("renderer", 0) - before.get("renderer", 0)) / span,
            100 * (tasks_after["TaskDuration"] - tasks["TaskDuration"]) / span,
            100 * (after["all"] - before.get("all", 0)) / span)


def sound_off(page):
    """The game's own word from a dump of this moment: is its sound off?"""
    page.evaluate("Module.delvorix.removeFile('/out/now.txt'); Module.delvorix.dump()")
    dump = page.wait_for("Module.delvorix.readFile('/out/now.txt')", 10, "a dump")
    return "SoundOff=1" in dump.split("\n")


def game_run(chromium, base, seconds):
    """One browser: the prompt, level 1 with sound, with the game's sound off."""
    figures = {}
    browser = devtools.Browser(chromium)
    try:
        page = browser.open(base + "/index.html")
        page.call("Performance.enable")
        page.wait_for("window.Module && Module.delvorixPage && Module.delvorixPage.ready", 30, "the program")
        time.sleep(7)  # the title, then the prompt to begin level 1
        figures["prompt to begin level 1, no sound"] = measure(browser, page, seconds)
        page.press("Enter")  # starts the sound and the level
        started = time.monotonic()
        figures["level 1 standing still, sound on"] = measure(browser, page, seconds)
        # The same later on, once the browser has compiled the program's busy parts anew
        # (optimised, on its thread pool) and the level's opening tones are over.
        time.sleep(max(0, started + 40 - time.monotonic()))
        figures["level 1 standing still, sound on, 40 s in"] = measure(browser, page, seconds)
        # The game's sound off (S, again if the game was not taking keys): the audio context
        # rests after a while.
        for _ in range(5):
            page.press("KeyS")
            if sound_off(page):
                break
        time.sleep(6)
        figures["level 1 standing still, sound off"] = measure(browser, page, seconds)
        # Whether the audio context had rested by the end (a figure of its own, 1 or 0).
        figures["  audio context suspended at the end (runs)"] = page.evaluate(
            "Module.delvorixPage.audio.state") == "suspended"

    finally:
        browser.close()
    return figures


def floor_run(chromium, base, seconds):
    """The pages without the game, each in a browser of its own."""
    figures = {}
    for query, what in FLOORS:
        browser = devtools.Browser(chromium)
        try:
            page = browser.open(base + "/floor.html?" + query)
            page.call("Performance.enable")
            page.wait_for("!!window.floor", 30, "the page")
            time.sleep(2)
            page.press("Enter")
            state = query.split("&")[0].split("=")[1]
            page.wait_for("!!floor.audio && floor.audio.state === '%s'" % state, 30, "the audio")
            figures[what] = measure(browser, page, seconds)
        finally:
            browser.close()
    return figures


def first_picture(chromium, base):
    """Milliseconds from the start of loading to the first picture on the canvas over the slow
    link: cold (nothing kept), then from the service worker's cache."""
    browser = devtools.Browser(chromium)
    try:
        target = browser.call("Target.createTarget", url="about:blank")["targetId"]
        session = browser.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        page = devtools.Page(browser, target, session)
        for method in ("Page.enable", "Runtime.enable", "Network.enable"):
            page.call(method)
        page.call("Network.emulateNetworkConditions", **SLOW_LINK)
        page.call("Page.addScriptToEvaluateOnNewDocument", source=WATCH_CANVAS)
        page.call("Page.navigate", url=base + "/index.html")
        cold = page.wait_for("canvasPuts.length && canvasPuts[0].at", 60, "the first picture")
        page.wait_for("navigator.serviceWorker.controller !== null", 60, "the service worker")
        while page.evaluate("caches.keys().then(k => Promise.all(k.map(n => caches.open(n)"
                            ".then(c => c.keys())))).then(l => l.flat().length)", True) < 9:
            time.sleep(0.2)
        page.call("Page.reload")
        time.sleep(0.5)
        cached = page.wait_for("window.canvasPuts && canvasPuts.length && canvasPuts[0].at", 60,
                               "the first picture again")
        return cold, cached
    finally:
        browser.close()


def input_latency(chromium, base, samples):
    """Milliseconds from a key's or a touch's event to the change of the man's Cell on the
    canvas: the arrows right and left in turn, on the keyboard and on the d-pad."""
    browser = devtools.Browser(chromium)
    try:
        page = browser.open(base + "/index.html?canvas=1280x960&clock=12:00:00.00&date=01-01-1991",
                            setup=lambda p: (p.emulate(1280, 1400, 1),
                                             p.call("Page.addScriptToEvaluateOnNewDocument",
                                                    source=WATCH_CANVAS + LISTEN)))
        page.wait_for("window.Module && Module.delvorixPage && Module.delvorixPage.question === 'goon'",
                      30, "the prompt")
        page.press("Enter")
        page.wait_for("Module.delvorixPage.question === ''", 10, "the level")
        time.sleep(1)
        # The man starts at row 7, column 17, with an empty Cell to his right: he goes there and
        # back. The Cells on the canvas of 1280 x 960 (the picture at twice its width, 4.8 times
        # its height).
        cells = {"right": (14 + 30 * 18, 10 + 14 * 7), "left": (14 + 30 * 17, 10 + 14 * 7)}
        figures = {"keyboard": [], "touch": []}
        dpad = {d: page.centre("#dpad ." + d) for d in ("left", "right")}
        for i in range(2 * samples):
            how = "keyboard" if i % 2 == 0 else "touch"
            for direction in ("right", "left"):
                page.evaluate("canvasPuts.length = 0; window.inputAt = null")
                if how == "keyboard":
                    page.press("Arrow" + direction.capitalize(), 0.05)
                else:
                    page.tap(*dpad[direction], 0.05)
                x, y = cells[direction]
                at = page.wait_for(
                    "inputAt !== null && canvasPuts.filter(p => p.at >= inputAt && p.x <= %d && "
                    "p.x + p.w > %d && p.y <= %d && p.y + p.h > %d).map(p => p.at - inputAt)[0]"
                    % (2 * x + 2, 2 * x + 2, y * 4.8 + 2, y * 4.8 + 2), 5, "the man's move") or 0
                figures[how].append(at)
                time.sleep(0.3)
        return figures
    finally:
        browser.close()


# The moment of each key and touch, on the page's clock.
LISTEN = """
addEventListener('keydown', e => { window.inputAt = e.timeStamp; }, true);
addEventListener('pointerdown', e => { window.inputAt = e.timeStamp; }, true);
"""


def spread(values):
    if len(values) == 1:
        return "%5.2f" % values[0]
    return "%5.2f (%.2f-%.2f)" % (statistics.median(values), min(values), max(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build-web"))
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--floor", action="store_true", help="also the pages without the game")
    parser.add_argument("--no-game", action="store_true", help="only the pages without the game")
    parser.add_argument("--no-cpu", action="store_true", help="sizes, loading and latency only")
    args = parser.parse_args()
    chromium = devtools.find_browser()
    if not chromium:
        sys.exit("web_bench: needs chromium")
    web = build(os.path.abspath(args.build))

    total = total_gz = 0
    print("what the page loads:")
    for name in PAGE_FILES:
        path = os.path.join(web, name)
        size, packed = os.path.getsize(path), gzip_size(path)
        total += size
        total_gz += packed
        print("  %-22s %8d bytes  (%7d gzipped)" % (name, size, packed))
        if name == FIRST_PICTURE[-1]:
            print("  %-22s %8d bytes  (%7d gzipped)" % ("for the first picture", total, total_gz))
    print("  %-22s %8d bytes  (%7d gzipped)" % ("all the worker keeps", total, total_gz))

    handler = functools.partial(QuietHandler, directory=web)
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d" % httpd.server_address[1]
    runs = {}  # what: [(tab, main thread, browser) each run]
    try:
        loads = [first_picture(chromium, base) for _ in range(args.runs)]
        print("first picture over %g Mbit/s with %d ms latency, served gzipped, %d run(s):"
              % (SLOW_LINK["downloadThroughput"] * 8 / 1e6, SLOW_LINK["latency"], args.runs))
        print("  cold                       %s ms" % spread([c for c, _ in loads]))
        print("  from the worker's cache    %s ms" % spread([c for _, c in loads]))
        latency = input_latency(chromium, base, 10)
        print("event to the man's move on the canvas, %d each:" % len(latency["keyboard"]))
        for how, values in latency.items():
            print("  %-26s %s ms" % (how, spread(values)))
        for run in range(args.runs if not args.no_cpu else 0):
            figures = {}
            if not args.no_game:
                figures.update(game_run(chromium, base, args.seconds))
            if args.floor or args.no_game:
                figures.update(floor_run(chromium, base, args.seconds))
            for what, f in figures.items():
                runs.setdefault(what, []).append(f)
                if not isinstance(f, bool):
                    print("run %d: %-50s tab %5.2f %%  main thread %5.2f %%  browser %5.2f %%"
                          % (run + 1, what, *f), file=sys.stderr)
    finally:
        httpd.shutdown()
    if args.no_cpu:
        return
    print("CPU of one core, %d run(s) of %g s%s:" % (args.runs, args.seconds,
                                                      ", median (lowest-highest)" if args.runs > 1 else ""))
    for what, figures in runs.items():
        if isinstance(figures[0], bool):
            print("%s: %d of %d" % (what, sum(figures), len(figures)))
            continue
        tab, main_thread, whole = ([f[i] for f in figures] for i in range(3))
        print("%-50s  tab (renderer) %s %%   its main thread %s %%   whole browser %s %%"
              % (what, spread(tab), spread(main_thread), spread(whole)))


if __name__ == "__main__":
    main()
