#!/usr/bin/env python3
"""Remakes the README's picture of the page: docs/web.png, level 1 just begun, in headless
Chromium. Needs a web build (./run --web or the browser test makes one).

  tests/web/page_shot.py [--web build-web/web] [--out docs/web.png]"""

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


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--web", default=os.path.join(HERE, "..", "..", "build-web", "web"))
    parser.add_argument("--out", default=os.path.join(HERE, "..", "..", "docs", "web.png"))
    args = parser.parse_args()
    handler = functools.partial(QuietHandler, directory=os.path.abspath(args.web))
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    browser = devtools.Browser(devtools.find_browser())
    try:
        page = browser.open("about:blank")
        page.call("Emulation.setDeviceMetricsOverride", width=1120, height=800,
                  deviceScaleFactor=1, mobile=False)
        page.call("Page.navigate", url="http://127.0.0.1:%d/index.html" % httpd.server_address[1])
        page.wait_for("window.Module && Module.delvorixPage && Module.delvorixPage.ready", 30,
                      "the program")
        time.sleep(6.5)
        page.press("Enter")
        time.sleep(1.5)
        shot = page.call("Page.captureScreenshot", format="png")
        with open(args.out, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        print("wrote", args.out)
    finally:
        browser.close()
        httpd.shutdown()


if __name__ == "__main__":
    main()
