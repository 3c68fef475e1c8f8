#!/usr/bin/env python3
"""What the web version costs: the size of what the page loads, and the CPU of the tab while
a level stands still, measured in headless Chromium from the processes' own CPU times.

  bench/web_bench.py [--build build-web] [--seconds 20]

Builds the web version into --build first (./run --web does the same), serves it on
127.0.0.1, starts level 1 with Enter and then presses nothing."""

import argparse
import functools
import http.server
import os
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
import devtools  # noqa: E402

PAGE_FILES = ("index.html", "page.js", "page.css", "delvorix.js", "delvorix.wasm", "delvorix.data")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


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


def measure(browser, page, seconds, what):
    time.sleep(1)  # let what just happened settle
    metrics = lambda: {m["name"]: m["value"] for m in page.call("Performance.getMetrics")["metrics"]}
    before, tasks = cpu_by_type(browser), metrics()
    time.sleep(seconds)
    after, tasks_after = cpu_by_type(browser), metrics()
    share = {k: 100 * (after[k] - before.get(k, 0)) / seconds for k in after}
    main_thread = 100 * (tasks_after["TaskDuration"] - tasks["TaskDuration"]) / seconds
    print("%-44s  tab (renderer) %5.2f %%   its main thread %5.2f %%   whole browser %5.2f %%"
          % (what, share.get("renderer", 0), main_thread, share["all"]))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build-web"))
    parser.add_argument("--seconds", type=float, default=20)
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
        print("  %-14s %8d bytes  (%7d gzipped)" % (name, size, packed))
    print("  %-14s %8d bytes  (%7d gzipped)" % ("all", total, total_gz))

    handler = functools.partial(QuietHandler, directory=web)
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    browser = devtools.Browser(chromium)
    try:
        page = browser.open("http://127.0.0.1:%d/index.html" % httpd.server_address[1])
        page.call("Performance.enable")
        page.wait_for("window.Module && Module.delvorixPage && Module.delvorixPage.ready", 30, "the program")
        time.sleep(7)  # the title, then the prompt to begin level 1
        measure(browser, page, args.seconds, "the prompt to begin level 1, no sound")
        page.press("Enter")  # starts the sound and the level
        measure(browser, page, args.seconds, "level 1 standing still, sound on")
        page.press("KeyS")  # the game's sound off: the audio context rests after a while
        time.sleep(6)
        state = page.evaluate("Module.delvorixPage.audio.state")
        measure(browser, page, args.seconds, "level 1 standing still, sound off (%s)" % state)
    finally:
        browser.close()
        httpd.shutdown()


if __name__ == "__main__":
    main()
