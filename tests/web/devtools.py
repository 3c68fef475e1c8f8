"""A small client of Chromium's DevTools protocol: starts the browser headless, opens pages,
evaluates script in them and sends them keys. Standard library only."""

import base64
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time

BROWSER_NAMES = ("chromium", "chromium-browser", "google-chrome")


def find_browser():
    for name in BROWSER_NAMES:
        path = shutil.which(name)
        if path:
            return path
    return None


class WebSocket:
    """Just enough of RFC 6455 for DevTools: a client, text frames, masked sends."""

    def __init__(self, url, timeout):
        match = re.match(r"ws://([^/:]+):(\d+)(/.*)", url)
        if not match:
            raise ValueError("not a ws:// address: " + url)
        host, port, path = match.group(1), int(match.group(2)), match.group(3)
        self.sock = socket.create_connection((host, port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        request = (
            f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\nUpgrade: websocket\r\n"
            f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n"
        )
        self.sock.sendall(request.encode())
        reply = b""
        while b"\r\n\r\n" not in reply:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("DevTools closed the connection during the handshake")
            reply += chunk
        head, self.buffer = reply.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise ConnectionError("DevTools refused the connection: " + head.decode(errors="replace"))

    def _read(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("DevTools closed the connection")
            self.buffer += chunk
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def send(self, text):
        payload = text.encode()
        header = bytes([0x81])
        n = len(payload)
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", n)
        mask = os.urandom(4)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(header + mask + masked)

    def receive(self):
        message = b""
        while True:
            b0, b1 = self._read(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._read(8))[0]
            mask = self._read(4) if b1 & 0x80 else None
            data = self._read(n)
            if mask:
                data = bytes(b ^ mask[i % 4] for i, b in enumerate(data))
            opcode = b0 & 0x0F
            if opcode == 0x8:
                raise ConnectionError("DevTools closed the connection")
            if opcode == 0x9:  # ping
                self.sock.sendall(bytes([0x8A, 0x80]) + os.urandom(4))
                continue
            if opcode in (0x1, 0x2, 0x0):
                message += data
                if b0 & 0x80:
                    return message.decode()

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


class Browser:
    """Headless Chromium with a fresh profile, driven over one DevTools connection."""

    def __init__(self, executable, timeout=30, profile=None, downloads=None):
        self.profile = profile or tempfile.mkdtemp(prefix="delvorix-chromium-")
        self.own_profile = profile is None
        args = [
            executable,
            "--headless=new",
            "--disable-gpu",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--no-first-run",
            "--no-default-browser-check",
            "--disable-quic",
            "--mute-audio",
            "--remote-debugging-port=0",
            "--user-data-dir=" + self.profile,
            "--window-size=1400,1100",
            "about:blank",
        ]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        # Chromium's own scratch files go into the profile, and with it.
        scratch = os.path.join(self.profile, "tmp")
        os.makedirs(scratch, exist_ok=True)
        self.process = subprocess.Popen(
            args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=dict(os.environ, TMPDIR=scratch), start_new_session=True
        )
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + timeout
        while True:
            if self.process.poll() is not None:
                raise RuntimeError("chromium ended at start with status %d" % self.process.returncode)
            try:
                with open(port_file) as f:
                    lines = f.read().split("\n")
                if len(lines) >= 2 and lines[1]:
                    break
            except OSError:
                pass
            if time.monotonic() > deadline:
                self.close()
                raise RuntimeError("chromium did not open its DevTools port")
            time.sleep(0.05)
        self.ws = WebSocket("ws://127.0.0.1:%s%s" % (lines[0], lines[1]), timeout)
        self.next_id = 0
        self.events = []
        # Downloads go into a folder of the test's, never the user's own.
        self.downloads = downloads or os.path.join(self.profile, "downloads")
        os.makedirs(self.downloads, exist_ok=True)
        self.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=self.downloads)

    def call(self, method, session=None, **params):
        self.next_id += 1
        mine = self.next_id
        message = {"id": mine, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        self.ws.send(json.dumps(message))
        while True:
            reply = json.loads(self.ws.receive())
            if reply.get("id") == mine:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            if "method" in reply:
                self.events.append(reply)

    def open(self, url, new_window=False, setup=None):
        """A tab on `url`; with new_window in a window of its own, so that it is not hidden;
        setup(page) runs before the page is loaded (a phone's screen, say)."""
        target = self.call("Target.createTarget", url="about:blank",
                           newWindow=new_window)["targetId"]
        session = self.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        page = Page(self, target, session)
        page.call("Page.enable")
        page.call("Runtime.enable")
        if setup:
            setup(page)
        page.call("Page.navigate", url=url)
        return page

    def take_events(self, method, session=None):
        """The events of this kind received so far (for that session), taken off the list."""
        taken = [e for e in self.events
                 if e.get("method") == method and (session is None or e.get("sessionId") == session)]
        self.events = [e for e in self.events if not any(e is t for t in taken)]
        return taken

    def close(self):
        if getattr(self, "ws", None):
            try:
                self.call("Browser.close")
            except Exception:
                pass
            self.ws.close()
            self.ws = None
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        # Chromium's helpers can outlive it for a moment and write into the profile after it
        # is gone: end its whole process group, and remove the profile until it stays removed.
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        if self.own_profile:
            deadline = time.monotonic() + 10
            while True:
                shutil.rmtree(self.profile, ignore_errors=True)
                time.sleep(0.3)
                if not os.path.exists(self.profile) or time.monotonic() > deadline:
                    break


# What DevTools needs to type a key: its code, its key value and its Windows key code.
KEYS = {
    "ArrowLeft": ("ArrowLeft", 37),
    "ArrowRight": ("ArrowRight", 39),
    "ArrowUp": ("ArrowUp", 38),
    "ArrowDown": ("ArrowDown", 40),
    "Enter": ("Enter", 13),
    "Space": (" ", 32),
    "Escape": ("Escape", 27),
    "F2": ("F2", 113),
}


def key_info(code):
    if code in KEYS:
        return KEYS[code]
    if code.startswith("Key") and len(code) == 4:
        return (code[3].lower(), ord(code[3]))
    if code.startswith("Digit") and len(code) == 6:
        return (code[5], ord(code[5]))
    if code[0] == "F" and code[1:].isdigit() and 1 <= int(code[1:]) <= 12:
        return (code, 111 + int(code[1:]))
    raise ValueError("no key " + code)


class Page:
    def __init__(self, browser, target, session):
        self.browser = browser
        self.target = target
        self.session = session

    def call(self, method, **params):
        return self.browser.call(method, session=self.session, **params)

    def evaluate(self, expression, await_promise=False):
        result = self.call(
            "Runtime.evaluate",
            expression=expression,
            returnByValue=True,
            awaitPromise=await_promise,
        )
        if "exceptionDetails" in result:
            raise RuntimeError("page script failed: %s" % json.dumps(result["exceptionDetails"])[:2000])
        return result["result"].get("value")

    def key(self, code, down, shift=False, alt=False):
        text, vk = key_info(code)
        if shift and len(text) == 1:
            text = text.upper()
        params = {
            "type": "keyDown" if down else "keyUp",
            "code": code,
            "key": text,
            "windowsVirtualKeyCode": vk,
            "modifiers": (8 if shift else 0) | (1 if alt else 0),
        }
        if down and len(text) == 1 and not alt:
            params["text"] = text
        self.call("Input.dispatchKeyEvent", **params)

    def press(self, code, hold=0.08, shift=False, alt=False):
        self.key(code, True, shift, alt)
        time.sleep(hold)
        self.key(code, False, shift, alt)

    def emulate(self, width, height, scale, mobile=True, touch=True):
        """A device's screen (CSS pixels, device pixels to one) and its touch screen."""
        portrait = height >= width
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=scale, mobile=mobile,
                  screenOrientation={"type": "portraitPrimary" if portrait else "landscapePrimary",
                                     "angle": 0 if portrait else 90})
        self.call("Emulation.setTouchEmulationEnabled", enabled=touch, maxTouchPoints=5)

    def touch(self, kind, points):
        """kind: touchStart, touchMove, touchEnd; points: (x, y, id) in CSS pixels."""
        self.call("Input.dispatchTouchEvent", type=kind,
                  touchPoints=[{"x": x, "y": y, "id": i} for x, y, i in points])

    def tap(self, x, y, hold=0.08, finger=1):
        self.touch("touchStart", [(x, y, finger)])
        time.sleep(hold)
        self.touch("touchEnd", [])

    def centre(self, selector):
        """The middle of the first element the selector finds, or None when it is not shown."""
        return self.evaluate(
            "(() => { const e = document.querySelector(%s); if (!e) return null;"
            " const r = e.getBoundingClientRect(); if (!r.width || !r.height) return null;"
            " return [r.left + r.width / 2, r.top + r.height / 2]; })()" % json.dumps(selector))

    def wait_for(self, expression, timeout, what):
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = self.evaluate(expression)
            except RuntimeError as error:
                # The page is between two documents (a reload): asked again in a moment.
                gone = ("navigated or closed", "Execution context was destroyed",
                        "Cannot find default execution context")
                if not str(error).startswith("Runtime.evaluate:") or not any(
                        g in str(error) for g in gone):
                    raise
                value = None
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError("timed out waiting for " + what)
            time.sleep(0.1)

    def close(self):
        self.browser.call("Target.closeTarget", targetId=self.target)
