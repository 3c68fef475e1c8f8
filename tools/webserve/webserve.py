#!/usr/bin/env python3
"""Serves the page's folder on this machine only, as ./run --web does: Python's own file
server, with the program and the page gzipped for a browser that accepts it (a third of the
bytes), and the types browsers want for WebAssembly and the web app manifest.

  tools/webserve/webserve.py FOLDER [--port 8000]"""

import argparse
import email.utils
import functools
import gzip
import http.server
import os
import sys

# Pictures are packed already.
PACKED = (".png",)


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".webmanifest": "application/manifest+json",
                             ".js": "text/javascript"})
    # path: (size, modification time, gzipped bytes)
    gzipped = {}

    def end_headers(self):
        # The service worker decides what is kept; the browser asks the server each time.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def do_GET(self):
        path = self.translate_path(self.path)
        if (not os.path.isfile(path) or path.endswith(PACKED) or
                "gzip" not in self.headers.get("Accept-Encoding", "")):
            return super().do_GET()
        st = os.stat(path)
        since = self.headers.get("If-Modified-Since")
        if since:
            try:
                if email.utils.parsedate_to_datetime(since).timestamp() >= int(st.st_mtime):
                    self.send_response(304)
                    self.end_headers()
                    return
            except (TypeError, ValueError, IndexError, OverflowError):
                pass
        kept = self.gzipped.get(path)
        if not kept or kept[:2] != (st.st_size, st.st_mtime):
            with open(path, "rb") as f:
                kept = (st.st_size, st.st_mtime, gzip.compress(f.read(), 9, mtime=0))
            self.gzipped[path] = kept
        body = kept[2]
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Last-Modified", self.date_time_string(int(st.st_mtime)))
        self.end_headers()
        self.wfile.write(body)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=8000)
    args = parser.parse_args()
    handler = functools.partial(Handler, directory=os.path.abspath(args.folder))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
