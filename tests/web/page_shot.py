#!/usr/bin/env python3
"""Remakes the README's pictures of the page, level 1 just begun, in headless Chromium: on a
desktop (docs/web.png), on a phone in portrait and on a tablet in landscape (with their touch
controls). Needs a web build (./run --web or the browser test makes one).

  tests/web/page_shot.py [--web build-web/web] [--device desktop|phone|tablet] [--out FILE]"""

import argparse
import base64
import functools
import http.server
import os
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import devtools  # noqa: E402


# CSS pixels, device pixels to one, touch, the README's file.
DEVICES = {
    "desktop": (1120, 800, 1, False, "web.png"),
    "phone": (390, 844, 1, True, "web-phone.png"),
    "tablet": (1180, 820, 1, True, "web-tablet.png"),
}


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--web", default=os.path.join(HERE, "..", "..", "build-web", "web"))
    parser.add_argument("--device", choices=sorted(DEVICES), default="desktop")
    parser.add_argument("--out")
    args = parser.parse_args()
    width, height, scale, touch, name = DEVICES[args.device]
    out = args.out or os.path.join(HERE, "..", "..", "docs", name)
    handler = functools.partial(QuietHandler, directory=os.path.abspath(args.web))
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    browser = devtools.Browser(devtools.find_browser())
    try:
        page = browser.open("about:blank")
        if touch:
            page.emulate(width, height, scale)
        else:
            page.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                      deviceScaleFactor=scale, mobile=False)
        page.call("Page.navigate", url="http://127.0.0.1:%d/index.html?clock=12:00:00.00&date=01-01-1991"
                  % httpd.server_address[1])
        page.wait_for("window.Module && Module.delvorixPage && Module.delvorixPage.ready", 30,
                      "the program")
        time.sleep(6.5)
        page.press("Enter")
        time.sleep(1.5)
        shot = page.call("Page.captureScreenshot", format="png")
        with open(out, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        print("wrote", out)
    finally:
        browser.close()
        httpd.shutdown()


if __name__ == "__main__":
    main()
