#!/usr/bin/env python3
"""The game in a real browser. Builds the web version, serves it on 127.0.0.1 and drives
headless Chromium through its DevTools protocol: the title and a level show on the canvas as
the headless runner draws them, an arrow moves the man, a hidden tab pauses the game, the
session the page recorded replays headless to the same dump, scripts fed to the page give the
headless runner's dumps and shots, the top ten is still in the browser's storage after the
tab is closed, and two tabs ending their games together both keep their scores. Exits 77
(skipped) when chromium or emscripten is not installed."""

import argparse
import base64
import functools
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

# The checkout stays as it was: no __pycache__ beside the modules.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402
import pictures  # noqa: E402

SKIPPED = 77
PIT_HZ = 1193182  # emulated cycles a second, as the dumps count them
CANVAS = "canvas=1280x960"  # the middle of each picture pixel is then never a blend
# The PC's start, as the headless runner's default: level 1's creatures go as they do there, and
# do not take the man while the checks look at the picture.
START = "clock=12:00:00.00&date=01-01-1991"
TABLE = "XYZ,12345 ,3 ,05-06-1991\r\n" + "---,0 ,0 ,00-00-0000\r\n" * 9 + "\x1a"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# ---- building and serving ----


def build_web(source, folder, werror=False):
    env = dict(os.environ, NODE_PATH=os.environ.get("NODE_PATH", "/usr/share/nodejs"))
    started = time.monotonic()
    configure = ["emcmake", "cmake", "-S", source, "-B", folder, "-DDELVORIX_WEB=ON",
                 "-DDELVORIX_TESTS=OFF", "-DDELVORIX_BENCH=OFF", "-DCMAKE_BUILD_TYPE=Release",
                 "-DDELVORIX_WERROR=" + ("ON" if werror else "OFF")]
    if shutil.which("ninja"):
        configure += ["-G", "Ninja"]
    for command in (configure, ["cmake", "--build", folder]):
        done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True)
        if done.returncode != 0:
            print(done.stdout[-6000:])
            raise Failure("the web build failed: " + " ".join(command))
    print("web build: %.0f s" % (time.monotonic() - started))
    return os.path.join(folder, "web")


sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                                "webserve"))
import webserve  # noqa: E402


# As ./run --web serves the page: gzipped where the browser accepts it.
class QuietHandler(webserve.Handler):
    def log_message(self, *args):
        pass


class Server:
    """http.server on 127.0.0.1, on a free port, in a thread of this process."""

    def __init__(self, folder):
        handler = functools.partial(QuietHandler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        self.base = "http://127.0.0.1:%d/" % self.httpd.server_address[1]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


# ---- the headless runner, for what the page must match ----


class Native:
    def __init__(self, binary, pictures_from, scratch):
        self.binary = binary
        self.pictures_from = pictures_from
        self.scratch = scratch
        self.runs = 0

    def run(self, script, files=()):
        """Runs a script in a fresh game folder with these (name, text) files; gives the folder."""
        self.runs += 1
        folder = os.path.join(self.scratch, "native%d" % self.runs)
        os.makedirs(folder)
        for name in ("DELVORIX.OVL", "DELVORIX.OV1"):
            shutil.copy(os.path.join(self.pictures_from, name), folder)
        for name, text in list(files) + [("session.txt", script)]:
            with open(os.path.join(folder, name), "w", newline="") as f:
                f.write(text)
        done = subprocess.run([self.binary, "--headless", "session.txt"], cwd=folder,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              timeout=120)
        check(done.returncode == 0, "the headless runner failed: " + done.stdout[-2000:])
        return folder


def read(path):
    with open(path, newline="") as f:
        return f.read()


def dump_board(text):
    lines = text.split("\n")
    at = lines.index("board")
    return lines[at + 1 : at + 13]


def dump_fields(text):
    return dict(line.split("=", 1) for line in text.split("\n") if "=" in line)


# ---- the page ----


class Game:
    """One tab of the page."""

    def __init__(self, browser, url, new_window=False, setup=None):
        self.page = browser.open(url, new_window, setup)
        self.page.wait_for("window.Module && Module.delvorixPage && Module.delvorixPage.ready",
                           30, "the program to start")

    def colours(self):
        return self.page.evaluate(pictures.CANVAS_COLOURS_JS)

    def wait_for_picture(self, test, timeout, what):
        deadline = time.monotonic() + timeout
        while True:
            colours = self.colours()
            if test(colours):
                return colours
            if time.monotonic() > deadline:
                raise Failure("the canvas never showed " + what)
            time.sleep(0.1)

    def over(self):
        return self.page.evaluate("Module.delvorixPage.over || null")

    def wait_over(self, timeout):
        return self.page.wait_for("Module.delvorixPage.over || null", timeout, "the program's end")

    def file(self, path):
        return self.page.evaluate("Module.delvorix.readFile(%r)" % path)

    def dump_now(self):
        self.page.evaluate("Module.delvorix.removeFile('/out/now.txt'); Module.delvorix.dump()")
        return self.page.wait_for("Module.delvorix.readFile('/out/now.txt')", 10, "a dump")

    def stored_names(self):
        """The paths the browser's storage holds for the game folder."""
        return self.page.evaluate(
            """new Promise((resolve, reject) => {
                 const open = indexedDB.open('/game');
                 open.onerror = () => reject(open.error);
                 open.onsuccess = () => {
                   const keys = open.result.transaction('FILE_DATA').objectStore('FILE_DATA')
                       .getAllKeys();
                   keys.onsuccess = () => resolve(keys.result.sort());
                   keys.onerror = () => reject(keys.error);
                 };
               })""",
            await_promise=True,
        )


def session_with_dump(session, name):
    """The recorded session with a dump at the moment it ended, just before its end."""
    lines = session.rstrip("\n").split("\n")
    match = re.match(r"at (\S+) end$", lines[-1])
    check(match is not None, "the recorded session does not end with an end line: " + lines[-1])
    return "\n".join(lines[:-1] + ["at %s dump %s" % (match.group(1), name), lines[-1]]) + "\n"


def neighbour(board, direction):
    """The Cell next to the man and the arrow towards it, when it is empty."""
    for row, line in enumerate(board):
        col = line.find("M")
        if col < 0:
            continue
        step = {"ArrowLeft": (0, -1), "ArrowRight": (0, 1), "ArrowUp": (-1, 0), "ArrowDown": (1, 0)}
        dr, dc = step[direction]
        r, c = row + dr, col + dc
        if 0 <= r < 12 and 0 <= c < 20 and board[r][c] == ".":
            return (row, col), (r, c)
    return None


def on_board(x, y):
    return 14 <= x < 614 and 10 <= y < 178


def in_prompt_box(x, y):
    return 250 <= x <= 397 and 84 <= y <= 103


def in_pause_box(x, y):
    return 194 <= x <= 433 and 80 <= y <= 107


def without_creatures(board):
    """The Board with its creatures' Cells as empty ones: they walk on in real time."""
    return [line.replace("X", ".") for line in board]


def man_at(board):
    for row, line in enumerate(board):
        if "M" in line:
            return (row, line.index("M"))
    return None


# ---- the checks ----


def check_play(browser, server, native):
    """Title, a level, the man moved by an arrow, a pause on a hidden tab, and the session
    replayed headless to the page's own dump."""
    expected = native.run("at 3.5 shot title.png\nat 6 shot prompt.png\nat 6 key enter\n"
                          "at 7 key p\nat 8 shot paused.png\nat 8.1 end\n")
    # The top ten over the Board, whatever the Board: what H shows with TABLE in the folder.
    with_table = native.run("at 6 key enter\nat 7 key h\nat 8 shot table.png\nat 8.1 end\n",
                            [("DELVORIX.SCR", TABLE)])
    table = {i: c for i, c in enumerate(pictures.shot_colours(os.path.join(with_table, "table.png")))
             if on_board(i % pictures.WIDTH, i // pictures.WIDTH)}
    paused = {i: c for i, c in enumerate(pictures.shot_colours(os.path.join(expected, "paused.png")))
              if in_pause_box(i % pictures.WIDTH, i // pictures.WIDTH)}
    other_start = native.run("clock 17:31:07.45\nat 6 shot prompt.png\nat 6.1 end\n")
    title = pictures.shot_colours(os.path.join(expected, "title.png"))
    # What every level's start shows whatever its Board: frame, status line, prompt box.
    prompt = {i: c for i, c in pictures.agreeing(
        pictures.shot_colours(os.path.join(expected, "prompt.png")),
        pictures.shot_colours(os.path.join(other_start, "prompt.png"))).items()
        if not on_board(i % pictures.WIDTH, i // pictures.WIDTH) or in_prompt_box(
            i % pictures.WIDTH, i // pictures.WIDTH)}
    check(len(prompt) > 20000, "the two level starts agree on too little to tell a level")

    game = Game(browser, server.base + "index.html?%s&%s" % (CANVAS, START))
    game.wait_for_picture(lambda c: c == title, 15, "the title as the headless runner draws it")
    print("ok: the title appears")
    game.wait_for_picture(lambda c: pictures.matches(c, prompt), 15, "the prompt to begin level 1")
    # The first key starts the sound too; what the speaker plays goes to the audio context.
    game.page.evaluate("""window.played = [];
        const play = Module.delvorixPage.audioPlay;
        Module.delvorixPage.audioPlay = function (samples, count, when) {
          const data = HEAPF32.subarray(samples >> 2, (samples >> 2) + count);
          const first = data.findIndex(v => v !== 0);
          played.push({when: when, now: Module.delvorixPage.audio.currentTime, count: count,
                       onset: when + Math.max(first, 0) / Module.delvorixPage.audio.sampleRate,
                       peak: data.reduce((m, v) => Math.max(m, Math.abs(v)), 0)});
          return play.apply(this, arguments);
        };""")
    game.page.press("Enter")
    # The Board without the box: the canvas reads as the game's own state says.
    deadline = time.monotonic() + 10
    while True:
        dump = game.dump_now()
        board = pictures.probe_board(game.colours())
        if "?" not in "".join(board) and board == dump_board(dump):
            break
        check(time.monotonic() < deadline, "the level never began on the canvas: %s" % board)
        time.sleep(0.2)
    check(dump_fields(dump)["Level"] == "1", "not level 1: " + dump)
    check(sum(line.count("G") for line in board) == 12, "a level begins with twelve gold: %s" % board)
    print("ok: level 1 begins, the canvas shows the game's Board")

    # The creatures' steps sound: each piece is a tone, handed over before its time.
    played = game.page.wait_for("played.length >= 2 && played", 10, "the creatures' steps to sound")
    check(game.page.evaluate("Module.delvorixPage.audio.state") == "running", "the sound never started")
    check(all(p["peak"] > 0.05 for p in played), "a silent piece went to the audio context: %s" % played)
    # A piece after a silence starts at the audio clock with the tone a lead into it; the clock
    # may move on while the piece is rendered, so what must be ahead is the tone's first sound.
    check(all(p["onset"] >= p["now"] for p in played), "a tone came after its time: %s" % played)
    print("ok: the first key starts the sound; tones reach the audio context ahead of their time")

    # Alt+Enter is the page's: fullscreen and back, and the game never sees it.
    game.page.press("Enter", alt=True)
    game.page.wait_for("document.fullscreenElement === document.getElementById('stage')", 5,
                       "fullscreen")
    game.page.press("Enter", alt=True)
    game.page.wait_for("!document.fullscreenElement", 5, "the end of fullscreen")
    check("enter" not in game.file("/session/session.txt").split("release enter", 1)[1],
          "the game got Alt+Enter")
    print("ok: Alt+Enter toggles fullscreen and stays the page's")

    move = next(((d, neighbour(board, d)) for d in ("ArrowLeft", "ArrowRight", "ArrowUp",
                                                     "ArrowDown") if neighbour(board, d)), None)
    check(move is not None, "the man has no empty Cell beside him: %s" % board)
    arrow, (start, goal) = move
    game.page.press(arrow)
    moved = game.wait_for_picture(lambda c: man_at(pictures.probe_board(c)) == goal, 5,
                                  "the man on the Cell beside him")
    moved_board = pictures.probe_board(moved)
    check(moved_board[start[0]][start[1]] == ".", "the man left no empty Cell")
    print("ok: %s moves the man from %s to %s" % (arrow, start, goal))

    # A top ten put into the game folder reaches storage while the game goes on; H shows it.
    game.page.evaluate("Module.delvorix.writeFile('/game/DELVORIX.SCR', %s)" % json.dumps(TABLE))
    game.page.press("KeyH")
    game.wait_for_picture(lambda c: pictures.matches(c, table), 10, "the top ten after H")
    game.page.press("Space")
    game.wait_for_picture(lambda c: without_creatures(pictures.probe_board(c)) ==
                          without_creatures(moved_board), 5, "the Board again after the top ten")

    # Another tab in front hides this one: in play, the game pauses. That tab finds the
    # score file in storage, though the first tab's program still runs. The page looks at its
    # folder about once a second: the other tab opens once the file is in storage.
    deadline = time.monotonic() + 30
    while "/game/DELVORIX.SCR" not in game.stored_names():
        check(time.monotonic() < deadline, "the score file never reached the browser's storage")
        time.sleep(0.2)
    other = Game(browser, server.base + "index.html")
    game.page.wait_for("document.hidden", 5, "the tab to be hidden")
    stored = other.file("/game/DELVORIX.SCR")
    check(stored == TABLE, "the score file is not in storage while the game runs: %r" % stored)
    # A hidden tab's timers run about once a second: the tab comes back only once the game has
    # taken the pause (the session notes it as a P), as coming back drops the wish.
    deadline = time.monotonic() + 30
    while not re.search(r"^at \S+ press p$", game.file("/session/session.txt"), re.M):
        check(time.monotonic() < deadline, "the hidden tab's game never took the pause")
        time.sleep(0.2)
    browser.call("Target.activateTarget", targetId=game.page.target)
    other.page.close()
    game.page.wait_for("!document.hidden", 5, "the tab to be shown again")
    print("ok: the score file is in the browser's storage while the game runs")
    before = game.wait_for_picture(lambda c: pictures.matches(c, paused), 5, "the pause's box")
    check(pictures.probe_board(before) != moved_board, "the pause's box covers nothing")
    # A paused game stands still, its clock too: a second and a half of the game's own time on.
    start = int(dump_fields(game.dump_now())["Cycle"])
    deadline = time.monotonic() + 30
    while int(dump_fields(game.dump_now())["Cycle"]) < start + 1.5 * PIT_HZ:
        check(time.monotonic() < deadline, "the paused game's time never went on")
        time.sleep(0.2)
    check(game.colours() == before, "the paused game went on")
    # The pause is a long silence: the audio context rests in it, and is asked to run again
    # before the first tone after it is handed over.
    game.page.wait_for("Module.delvorixPage.audio.state === 'suspended'", 15,
                       "the audio context to rest in the pause")
    game.page.evaluate("""window.sounds = [];
        (function (page) {
          const rest = page.audioRest, play = page.audioPlay;
          page.audioRest = function (r) {
            sounds.push(r ? 'rest' : 'run');
            return rest.apply(this, arguments);
          };
          page.audioPlay = function () {
            sounds.push('play');
            return play.apply(this, arguments);
          };
        })(Module.delvorixPage);""")
    game.page.press("Space")  # any key ends the pause
    game.wait_for_picture(lambda c: not pictures.matches(c, paused), 10, "the end of the pause")
    sounds = game.page.wait_for("sounds.includes('play') && sounds", 10, "a tone after the pause")
    check(sounds[:2] == ["run", "play"], "the context was not woken before the tone: %s" % sounds)
    game.page.wait_for("Module.delvorixPage.audio.state === 'running'", 10,
                       "the audio context to run again")
    print("ok: a hidden tab pauses the game, a key goes on; the sound rests in the pause")

    # F2 held takes the pictures back to the prompt that stood before the first key; let go,
    # the game waits at it again. The session as played, cut there and then the new keys,
    # still replays headless to the page's own dump below.
    game.page.key("F2", True)
    # The host's message and the bar of the minute left stand over the picture's top rows.
    beside_message = {i: c for i, c in prompt.items() if not 8 <= i // pictures.WIDTH < 24}
    game.wait_for_picture(lambda c: pictures.matches(c, beside_message), 15,
                          "the level's prompt again while F2 is held")
    game.page.key("F2", False)
    game.page.press("Enter")
    game.wait_for_picture(lambda c: not pictures.matches(c, prompt), 10,
                          "the level again after the prompt's key")
    game.page.evaluate("document.getElementById('quicksave').click()")
    saved = game.page.wait_for("Module.delvorix.readFile('/game/delvorix-save-1.txt')", 10,
                               "the quick-save in the game folder")
    print("ok: F2 held goes back to the level's prompt and play goes on from it; a quick-save")
    # The quick-save is kept, not downloaded; the page's own button downloads it.
    time.sleep(0.5)
    check(os.listdir(browser.downloads) == [], "the quick-save downloaded a file: %s"
          % os.listdir(browser.downloads))
    # The page hears of the save once the folder is back in storage, a moment after the file.
    game.page.wait_for("!document.getElementById('download').disabled", 10,
                       "Download save to be offered")
    game.page.evaluate("document.getElementById('download').click()")
    deadline = time.monotonic() + 10
    path = os.path.join(browser.downloads, "delvorix-save-1.txt")
    while not (os.path.exists(path) and read(path) == saved):
        check(time.monotonic() < deadline, "Download save gave no copy of the save: %s"
              % os.listdir(browser.downloads))
        time.sleep(0.1)
    print("ok: a quick-save downloads nothing; Download save downloads it")

    game.page.evaluate("Module.delvorix.end(true)")
    game.wait_over(10)
    session = game.file("/session/session.txt")
    ended = game.file("/out/end.txt")
    check(ended, "the page wrote no dump at its end")
    replayed = native.run(session_with_dump(session, "web-end.txt"), [("DELVORIX.SCR", TABLE)])
    headless = read(os.path.join(replayed, "web-end.txt"))
    check(headless == ended, "the session replays headless to another state:\n--- page\n%s\n"
          "--- headless\n%s\n--- session\n%s" % (ended, headless, session))
    print("ok: the session played in the page replays headless to the same dump")
    game.page.close()


def check_scripts(browser, server, native, source):
    """A replay at real speed and a script flat out: the headless runner's dumps and shots,
    and the top ten kept in the browser's storage."""
    walk = read(os.path.join(source, "tests", "scripts", "walk.txt"))
    timelimit = read(os.path.join(source, "tests", "scripts", "timelimit.txt"))
    for name, text in (("walk.txt", walk), ("timelimit.txt", timelimit)):
        with open(os.path.join(server.folder, name), "w") as f:
            f.write(text)

    headless = native.run(walk)
    game = Game(browser, server.base + "index.html?replay=walk.txt&" + CANVAS)
    status = game.wait_over(40)
    check(status["status"] == 0, "the replay ended with %s" % status)
    for dump in ("walk-collect.txt", "walk-push.txt"):
        page = game.file("/out/" + dump)
        check(page == read(os.path.join(headless, dump)),
              "the replay's %s differs from headless:\n%s" % (dump, page))
    game.page.close()
    print("ok: a session replayed in the page at real speed gives the headless dumps")

    headless = native.run(timelimit)
    game = Game(browser, server.base + "index.html?script=timelimit.txt&" + CANVAS)
    status = game.wait_over(120)
    check(status["status"] == 0, "the script ended with %s" % status)
    for dump in ("timelimit-259.txt", "timelimit-over.txt"):
        page = game.file("/out/" + dump)
        check(page == read(os.path.join(headless, dump)),
              "the script's %s differs from headless:\n%s" % (dump, page))
    shot = os.path.join(native.scratch, "page-table.png")
    with open(shot, "wb") as f:
        f.write(bytes(game.page.evaluate(
            "Array.from(Module.delvorix.readFile('/out/timelimit-table.png', true))")))
    check(pictures.shot_colours(shot) ==
          pictures.shot_colours(os.path.join(headless, "timelimit-table.png")),
          "the page's shot of the top ten differs from headless")
    scores = read(os.path.join(headless, "DELVORIX.SCR"))
    check("ABC" in scores, "the headless game did not enter the top ten")
    check(game.file("/game/DELVORIX.SCR") == scores, "the page's score file differs from headless")
    print("ok: a script run flat out in the page gives the headless dumps, shot and score file")

    # The tab goes; another one finds the table in storage, and only whole files there.
    game.page.close()
    again = Game(browser, server.base + "index.html?" + CANVAS)
    check(again.file("/game/DELVORIX.SCR") == scores,
          "the top ten did not survive the closed tab: %r" % again.file("/game/DELVORIX.SCR"))
    stored = again.stored_names()
    check(all(not name.endswith(".new") for name in stored), "storage holds a half-written file: %s"
          % stored)
    check("/game/DELVORIX.SCR" in stored, "storage holds no score file: %s" % stored)
    again.page.close()
    print("ok: the top ten is in the browser's storage after the tab was closed")


def locks(page):
    """The page lock's holders and waiters, as the browser keeps them for the site."""
    return page.evaluate("navigator.locks.query().then(q => ({held: q.held.length, "
                         "pending: q.pending.length}))", await_promise=True)


def check_tabs(browser, server, native, source):
    """Two tabs of one browser end their games at the same time, each with a top-ten score:
    both entries stay in the shared storage, and a third tab that was open all the while sees
    them the next time it shows the top ten."""
    timelimit = read(os.path.join(source, "tests", "scripts", "timelimit.txt"))
    for name, letters in (("tab-a.txt", "abc"), ("tab-b.txt", "xyz")):
        text = timelimit
        for old, new in zip("abc", letters):
            text = text.replace("key %s\n" % old, "key %s\n" % new)
        with open(os.path.join(server.folder, name), "w") as f:
            f.write(text)

    # The third tab is in play, on its copy of the empty folder.
    watcher = Game(browser, server.base + "index.html?%s&%s" % (CANVAS, START))
    deadline = time.monotonic() + 30
    while dump_fields(watcher.dump_now())["Time"] == "0:00":
        check(time.monotonic() < deadline, "the watching tab's level never began")
        watcher.page.press("Enter")
        time.sleep(0.5)

    # A page of the site holds the game folder's lock, so that both games reach their end, on
    # copies of the folder taken before either wrote, and wait there together.
    holder = browser.open(server.base + "holder.html", True)
    holder.wait_for("document.readyState === 'complete'", 10, "the lock holder's page")
    holder.evaluate("navigator.locks.request('delvorix-game-folder', "
                    "() => new Promise(r => (window.letGo = r))); true")
    holder.wait_for("window.letGo !== undefined", 10, "the lock")
    first = Game(browser, server.base + "index.html?script=tab-a.txt&" + CANVAS, new_window=True)
    second = Game(browser, server.base + "index.html?script=tab-b.txt&" + CANVAS, new_window=True)
    deadline = time.monotonic() + 240
    while locks(holder)["pending"] < 2:
        check(time.monotonic() < deadline, "the two games never came to their ends: %s" % locks(holder))
        check(first.over() is None and second.over() is None, "a game ended without the lock")
        time.sleep(0.2)
    holder.evaluate("window.letGo(); true")
    for game in (first, second):
        status = game.wait_over(120)
        check(status["status"] == 0, "a tab's script ended with %s" % status)
    fresh = Game(browser, server.base + "index.html?" + CANVAS)
    stored = fresh.file("/game/DELVORIX.SCR") or ""
    check("ABC" in stored and "XYZ" in stored, "storage lost a tab's score: %r" % stored)
    fresh.page.close()
    holder.close()
    print("ok: two tabs ending their games together both keep their scores")

    check(watcher.file("/game/DELVORIX.SCR") is None, "the watching tab looked before H")
    browser.call("Target.activateTarget", targetId=watcher.page.target)
    watcher.page.wait_for("!document.hidden", 5, "the watching tab to be shown again")
    # The first H may only end a pause that the hidden tab took; the next one opens the table.
    deadline = time.monotonic() + 30
    seen = None
    while seen is None:
        check(time.monotonic() < deadline, "the watching tab never showed the top ten")
        watcher.page.press("KeyH")
        try:
            seen = watcher.page.wait_for("Module.delvorix.readFile('/game/DELVORIX.SCR')", 3,
                                         "the top ten in the watching tab")
        except TimeoutError:
            pass
    check(seen == stored, "the watching tab's top ten is not the stored one: %r" % seen)
    for game in (first, second, watcher):
        game.page.close()
    print("ok: a tab open all the while sees the other tabs' scores at its next H")


def help_box(colours):
    """How much of the help page's place shows its blue (colours as the canvas's hex digits):
    most of it while the page is up."""
    inside = [colours[y * pictures.WIDTH + x] for y in range(8, 192) for x in range(8, 632)]
    return sum(1 for c in inside if c == "1") / len(inside)


def message_box(colours):
    """The blue behind a message of the page's own, at the top of the Board (colours as the
    canvas's hex digits)."""
    return sum(1 for y in range(16, 24) for x in range(160, 480)
               if colours[y * pictures.WIDTH + x] == "1")


def demo_banner(colours):
    """The red of the demo's banner in the bottom right."""
    return sum(1 for y in range(184, 200) for x in range(400, 632)
               if colours[y * pictures.WIDTH + x] == "4")


def check_comforts(browser, server, native):
    """The page's own keys: F1's help over the paused game, F7 and F8 turning the volume (kept
    for the next visit), none of them reaching the game; and the autoplayer as a demo."""
    expected = native.run("at 6 shot prompt.png\nat 6 key enter\nat 7 key p\n"
                          "at 8 shot paused.png\nat 8.1 end\n")
    paused = {i: c for i, c in enumerate(pictures.shot_colours(os.path.join(expected, "paused.png")))
              if in_pause_box(i % pictures.WIDTH, i // pictures.WIDTH)}
    prompt = {i: c for i, c in enumerate(pictures.shot_colours(os.path.join(expected, "prompt.png")))
              if in_prompt_box(i % pictures.WIDTH, i // pictures.WIDTH)}
    game = Game(browser, server.base + "index.html?%s&%s" % (CANVAS, START))
    game.page.wait_for("document.getElementById('volume').textContent.includes('100%')", 10,
                       "the volume on the page")
    for key in ("F8", "F7", "F7"):
        game.page.press(key)
    game.page.wait_for("localStorage.getItem('delvorix.volume') === '80'", 5,
                       "the volume turned down to 80 and kept")
    check("80%" in game.page.evaluate("document.getElementById('volume').textContent"),
          "the page does not show the volume")
    print("ok: F7 and F8 turn the volume, the page shows it and keeps it")

    game.wait_for_picture(lambda c: pictures.matches(c, prompt), 15, "the prompt to begin level 1")
    game.page.press("Enter")  # the level begins
    game.wait_for_picture(lambda c: not pictures.matches(c, prompt), 5, "the level without a box")
    # The volume said over the picture too, for a moment (and put back as it was).
    check(message_box(game.colours()) == 0, "a message over the picture before any")
    game.page.press("F8")
    game.page.press("F7")
    game.wait_for_picture(lambda c: message_box(c) > 400, 5, "the volume over the picture")
    game.wait_for_picture(lambda c: message_box(c) == 0, 10, "the picture without the message")
    print("ok: the page says the volume over the picture, for a moment")
    game.page.press("F1")
    game.wait_for_picture(lambda c: help_box(c) > 0.45, 5, "the help page over the game")
    # One key closes the page, and the pause it made: play goes on as before F1.
    game.page.press("Space")
    game.wait_for_picture(lambda c: help_box(c) < 0.3 and not pictures.matches(c, paused), 5,
                          "the game going on after the page")
    session = game.file("/session/session.txt")
    keys = [line.split()[2:4] for line in session.split("\n") if " press " in line]
    check(keys == [["press", "enter"], ["press", "p"], ["press", "space"]],
          "the session holds other keys than Enter, the pause and the key that ended it: %s" % keys)
    print("ok: F1 shows how to play over the paused game, one key goes back to play; the keys "
          "of the page never reach it")
    game.page.close()

    demo = Game(browser, server.base + "index.html?autoplay&" + CANVAS)
    demo.page.wait_for("document.title === 'DELVORIX \u2014 DEMO'", 10, "the demo's title")
    demo.wait_for_picture(lambda c: demo_banner(c) > 1500, 10, "the demo's banner")
    check(demo.page.evaluate("document.getElementById('volume').textContent").startswith("Volume 80%"),
          "the volume was not kept for the next visit")
    demo.wait_for_picture(lambda c: pictures.probe_board(c) and man_at(pictures.probe_board(c)), 20,
                          "the demo in play")
    demo.page.press("KeyX")
    demo.page.wait_for("document.title === 'DELVORIX'", 5, "the title without the demo")
    demo.wait_for_picture(lambda c: demo_banner(c) < 100, 5, "the picture without the banner")
    print("ok: ?autoplay is a demo, in the title and over the picture, until a key")
    demo.page.close()


# ---- a phone or a tablet ----

PHONE = (390, 844, 3)  # CSS pixels and device pixels to one, portrait
TABLET = (1180, 820, 2)  # landscape

# Where the picture and the controls are, and whether anything covers the picture or moves
# the page.
LAYOUT_JS = """
(() => {
  const c = document.getElementById('screen').getBoundingClientRect();
  const ratio = devicePixelRatio;
  const controls = [...document.querySelectorAll('#dpad .pad, #buttons button')]
      .filter(e => e.offsetParent !== null)
      .map(e => { const r = e.getBoundingClientRect();
                  return {what: e.textContent || e.className, left: r.left, top: r.top,
                          right: r.right, bottom: r.bottom}; });
  const covered = [];
  for (let i = 1; i < 10; ++i)
    for (let j = 1; j < 10; ++j) {
      const x = c.left + c.width * i / 10, y = c.top + c.height * j / 10;
      const e = document.elementFromPoint(x, y);
      if (e !== document.getElementById('screen')) covered.push([x, y, e && (e.id || e.className)]);
    }
  return {left: c.left, top: c.top, right: c.right, bottom: c.bottom, width: c.width,
          height: c.height, pixelsW: document.getElementById('screen').width,
          pixelsH: document.getElementById('screen').height, ratio: ratio,
          viewW: innerWidth, viewH: innerHeight, controls: controls, covered: covered,
          scrollW: document.scrollingElement.scrollWidth, scrollH: document.scrollingElement.scrollHeight,
          scrollX: scrollX, scrollY: scrollY, scale: visualViewport.scale,
          touch: document.body.classList.contains('touch'),
          orientation: document.body.dataset.orientation};
})()
"""


def check_layout(page, what, landscape):
    """The picture whole on the screen, 4:3, in whole device pixels, as large as fits beside the
    controls, none of which covers it; the page neither scrolled nor zoomed."""
    box = page.evaluate(LAYOUT_JS)
    check(box["touch"], "%s: no touch controls" % what)
    check(box["orientation"] == ("landscape" if landscape else "portrait"),
          "%s: laid out as %s" % (what, box["orientation"]))
    check(box["left"] >= 0 and box["top"] >= 0 and box["right"] <= box["viewW"] + 0.01 and
          box["bottom"] <= box["viewH"] + 0.01, "%s: the picture is not whole on screen: %s" % (what, box))
    check(abs(box["pixelsW"] * 3 - box["pixelsH"] * 4) <= 4, "%s: the picture is not 4:3: %s" % (what, box))
    check(abs(box["width"] * box["ratio"] - box["pixelsW"]) < 0.01,
          "%s: the canvas is not in whole device pixels: %s" % (what, box))
    if landscape:
        beside = [c for c in box["controls"] if c["right"] <= box["left"] + 0.5 or c["left"] >= box["right"] - 0.5]
        check(len(beside) == len(box["controls"]), "%s: controls not beside the picture" % what)
        check(box["height"] >= box["viewH"] - 2 or box["viewW"] - box["width"] <= 2 * 150 + 2,
              "%s: the picture could be larger: %s" % (what, box))
    else:
        check(box["width"] >= box["viewW"] - 2, "%s: the picture is not the screen's width: %s" % (what, box))
        check(all(c["top"] >= box["bottom"] - 0.5 for c in box["controls"]),
              "%s: controls not below the picture" % what)
    for c in box["controls"]:
        check(c["right"] <= box["left"] + 0.5 or c["left"] >= box["right"] - 0.5 or
              c["bottom"] <= box["top"] + 0.5 or c["top"] >= box["bottom"] - 0.5,
              "%s: %r covers the picture" % (what, c))
        check(c["left"] >= -0.5 and c["top"] >= -0.5 and c["right"] <= box["viewW"] + 0.5 and
              c["bottom"] <= box["viewH"] + 0.5, "%s: %r is off the screen" % (what, c))
    check(not box["covered"], "%s: something covers the picture at %s" % (what, box["covered"][:3]))
    check(box["scrollW"] <= box["viewW"] and box["scrollH"] <= box["viewH"] and
          box["scrollX"] == 0 and box["scrollY"] == 0 and box["scale"] == 1,
          "%s: the page scrolls or zoomed: %s" % (what, box))
    return box


def screenshot(page, path):
    shot = page.call("Page.captureScreenshot", format="png")
    with open(path, "wb") as f:
        f.write(base64.b64decode(shot["data"]))


def drag(page, start, end, fingers=1, steps=8):
    """Fingers from `start` to `end`, side by side 60 pixels apart (a pinch when they differ)."""
    def points(t):
        return [(start[0] + (end[0] - start[0]) * t + 60 * (f - (fingers - 1) / 2) * (1 + t),
                 start[1] + (end[1] - start[1]) * t, f + 1) for f in range(fingers)]
    page.touch("touchStart", points(0))
    for k in range(1, steps + 1):
        page.touch("touchMove", points(k / steps))
        time.sleep(0.02)
    page.touch("touchEnd", [])


def question(game):
    return game.page.evaluate("Module.delvorixPage.question || ''")


def tap_button(game, selector, hold=0.08):
    centre = game.page.centre(selector)
    check(centre is not None, "no %s on the screen" % selector)
    game.page.tap(centre[0], centre[1], hold)


def answers_first(game, selector):
    """The answering button is above every letter button, or level with the first of them."""
    return game.page.evaluate(
        "document.querySelector(%s).getBoundingClientRect().top <= "
        "Math.min(...[...document.querySelectorAll('#buttons .letters button')]"
        ".map(b => b.getBoundingClientRect().top))" % json.dumps(selector))


def session_keys(game):
    return [line.split()[2:4] for line in game.file("/session/session.txt").split("\n")
            if " press " in line or " release " in line]


def check_touch(browser, server, native):
    """A phone: the level played by touch alone (the prompt's answer, the d-pad held for the
    emulated keyboard's repeats and a push, a pause and its end, the quit box answered N), and
    the session replayed headless to the page's own dump; the page never scrolls or zooms."""
    w, h, scale = PHONE
    game = Game(browser, server.base + "index.html?" + START,
                setup=lambda page: page.emulate(w, h, scale))
    check_layout(game.page, "a phone in portrait", False)
    screenshot(game.page, os.path.join(native.scratch, "phone-portrait.png"))

    # The picture checks need a canvas of their own size; here the game's questions say where
    # it is, as the buttons follow them.
    game.page.wait_for("Module.delvorixPage.question === 'goon'", 20, "the prompt to begin the level")
    check(answers_first(game, "#answers .goon button"), "the prompt's answer is not first")
    # A swipe, a pinch and a double tap over the picture and the controls move nothing.
    stage = game.page.centre("#screen")
    drag(game.page, (stage[0], stage[1] - 100), (stage[0], stage[1] + 100))
    drag(game.page, (stage[0], stage[1] + 100), (stage[0] + 50, stage[1] - 100))
    drag(game.page, stage, stage, fingers=2)
    for _ in range(2):
        game.page.tap(stage[0], stage[1], 0.03)
        time.sleep(0.05)
    check_layout(game.page, "a phone after swipes, a pinch and a double tap", False)
    check(session_keys(game) == [], "touching the picture sent keys: %s" % session_keys(game))
    print("ok: a phone in portrait: the picture whole at the screen's width, the controls below; "
          "no scroll or zoom")

    tap_button(game, "#answers .goon button")
    deadline = time.monotonic() + 10
    while dump_fields(game.dump_now())["Time"] == "0:00" or question(game) != "":
        check(time.monotonic() < deadline, "the level never began by touch")
        time.sleep(0.2)
    # Taps on the d-pad's left: a Cell each, collecting the gold on the way, until the man
    # pushes the block in his row.
    before = dump_board(game.dump_now())
    was = man_at(before)
    blocks = lambda board: [i for i, c in enumerate(board[was[0]]) if c == "B" and i < was[1]]
    left = game.page.centre("#dpad .left")
    for taps in range(1, 12):
        game.page.tap(left[0], left[1], 0.06)
        time.sleep(0.25)
        board = dump_board(game.dump_now())
        if blocks(board) != blocks(before):
            break
    now = man_at(board)
    check(now == (was[0], was[1] - taps) and len(blocks(board)) == len(blocks(before)),
          "%d taps did not walk the man on a Cell each to push the block: %s, then %s"
          % (taps, before[was[0]], board[was[0]]))
    # Held 1.3 s: the emulated keyboard repeats the arrow after half a second, about ten a second.
    right = game.page.centre("#dpad .right")
    game.page.touch("touchStart", [(right[0], right[1], 1)])
    time.sleep(1.3)
    game.page.touch("touchEnd", [])
    time.sleep(0.3)
    after = man_at(dump_board(game.dump_now()))
    check(after and after[0] == now[0] and after[1] - now[1] >= 5,
          "the d-pad held did not walk the man on: %s to %s" % (now, after))
    keys = session_keys(game)
    check(keys == [["press", "space"], ["release", "space"]] + [["press", "left"], ["release", "left"]] * taps
          + [["press", "right"], ["release", "right"]],
          "the taps are not a key each, the held d-pad not one press and one release: %s" % keys)
    print("ok: taps on the d-pad walk the man and push a block; held, it walks him on by the "
          "keyboard's repeats")

    tap_button(game, "button[data-code=KeyP]")
    game.page.wait_for("Module.delvorixPage.question === 'goon'", 5, "the pause's box")
    tap_button(game, "#answers .goon button")
    game.page.wait_for("Module.delvorixPage.question === ''", 5, "the end of the pause")
    tap_button(game, "button[data-code=KeyQ]")
    game.page.wait_for("Module.delvorixPage.question === 'choice'", 5, "the quit box")
    check(game.page.evaluate("[...document.querySelectorAll('#answers .choice button')]"
                             ".filter(b => !b.hidden).map(b => b.textContent).join()") == "Y,N",
          "the quit box's answers are not Y and N")
    check(answers_first(game, "#answers .choice [data-code=KeyN]"), "the quit box's answers are not first")
    tap_button(game, "#answers .choice [data-code=KeyN]")
    game.page.wait_for("Module.delvorixPage.question === ''", 5, "play again after N")
    check(game.over() is None, "N ended the program")
    pressed = [k[1] for k in session_keys(game) if k[0] == "press"]
    check(pressed == ["space"] + ["left"] * taps + ["right", "p", "space", "q", "n"],
          "the session holds other keys than the touches: %s" % pressed)
    print("ok: by touch a pause and its end, the quit box answered N")

    game.page.evaluate("Module.delvorix.end(true)")
    game.wait_over(10)
    ended = game.file("/out/end.txt")
    replayed = native.run(session_with_dump(game.file("/session/session.txt"), "touch-end.txt"))
    check(read(os.path.join(replayed, "touch-end.txt")) == ended,
          "the touch session replays headless to another state")
    game.page.close()
    print("ok: the game played by touch replays headless to the same dump")


def initials_save(source):
    """A save of level 1 played to its time limit, to go on from where the game asks for the
    initials of its top-ten score."""
    lines = ["clock 12:00:00.00", "date 01-01-1991"]
    for line in read(os.path.join(source, "tests", "scripts", "timelimit.txt")).split("\n"):
        m = re.match(r"at (\S+) key (\S+)$", line)
        if m and float(m.group(1)) < 195:
            lines += ["at %s press %s" % m.groups(), "at %s release %s" % m.groups()]
    return "\n".join(lines + ["at 195 end"]) + "\n"


def check_initials(browser, server, native, source):
    """A phone's own keyboard types the initials: a focused text field sends each letter as a
    key, Enter ends them and closes it."""
    w, h, scale = PHONE
    game = Game(browser, server.base + "index.html?" + START,
                setup=lambda page: page.emulate(w, h, scale))
    game.page.evaluate("Module.delvorix.writeFile('/game/delvorix-save-1.txt', %s)"
                       % json.dumps(initials_save(source)))
    game.page.wait_for("Module.delvorixPage.question === 'goon'", 20, "the prompt to begin the level")
    tap_button(game, "button[data-code=F9]")
    game.page.wait_for("Module.delvorixPage.question === 'typing'", 30, "the initials asked for")
    check(game.page.evaluate("document.activeElement === document.getElementById('typing')"),
          "the text field for the initials has no focus")
    check(answers_first(game, "#typing"), "the text field is not first")
    # What a device's keyboard does: text into the field (lower case, a slip taken back, which
    # the game refuses with its tone), then its Enter.
    game.page.call("Input.insertText", text="ax")
    game.page.evaluate("(() => { const t = document.getElementById('typing');"
                       " t.value = t.value.slice(0, -1);"
                       " t.dispatchEvent(new InputEvent('input', {inputType: 'deleteContentBackward'})); })()")
    game.page.key("Enter", True)
    game.page.key("Enter", False)
    game.page.wait_for("Module.delvorixPage.question === 'goon'", 10, "the table after the initials")
    check(game.page.evaluate("document.activeElement !== document.getElementById('typing')"),
          "the text field kept the focus after Enter")
    keys = [k[1] for k in session_keys(game) if k[0] == "press"][-4:]
    check(keys == ["a", "x", "backspace", "enter"], "the field sent other keys: %s" % keys)
    table = game.page.wait_for("Module.delvorix.readFile('/game/DELVORIX.SCR')", 10, "the top ten")
    check(table.startswith("AX,"), "the initials are not in the top ten: %r" % table)
    game.page.close()
    print("ok: the initials typed on the device's keyboard through the text field, which closes after Enter")


def check_rotation(browser, server, native):
    """A tablet in landscape, a phone turned: the controls beside the picture, following at once."""
    w, h, scale = TABLET
    game = Game(browser, server.base + "index.html?" + START,
                setup=lambda page: page.emulate(w, h, scale))
    check_layout(game.page, "a tablet in landscape", True)
    screenshot(game.page, os.path.join(native.scratch, "tablet-landscape.png"))
    w, h, scale = PHONE
    game.page.emulate(w, h, scale)
    deadline = time.monotonic() + 2
    while game.page.evaluate("document.body.dataset.orientation") != "portrait":
        check(time.monotonic() < deadline, "the layout did not follow the turn to portrait")
        time.sleep(0.05)
    check_layout(game.page, "the phone in portrait", False)
    game.page.emulate(h, w, scale)
    deadline = time.monotonic() + 2
    while game.page.evaluate("document.body.dataset.orientation") != "landscape":
        check(time.monotonic() < deadline, "the layout did not follow the turn to landscape")
        time.sleep(0.05)
    box = check_layout(game.page, "the phone in landscape", True)
    check(box["height"] >= box["viewH"] - 1 and box["viewH"] == w,
          "a phone in landscape: the picture is not the screen's height: %s" % box)
    game.page.close()
    print("ok: a tablet in landscape and a phone turned both ways: the picture whole, the controls "
          "beside it or below it at once")


# A controller, as the Gamepad API gives one: the page reads what getGamepads() says.
GAMEPAD_JS = """
window.fakePad = {index: 0, id: 'test pad', connected: true, mapping: 'standard',
                  timestamp: performance.now(),
                  buttons: Array.from({length: 17}, () => ({pressed: false, value: 0})),
                  axes: [0, 0, 0, 0]};
navigator.getGamepads = () => [window.fakePad.connected ? window.fakePad : null];
window.padButton = (i, on) => { fakePad.buttons[i] = {pressed: on, value: on ? 1 : 0}; };
const e = new Event('gamepadconnected'); e.gamepad = fakePad; dispatchEvent(e);
true
"""


def check_controller(browser, server):
    """A controller through the Gamepad API, mapped as the window maps one, its keys in the
    session as the keyboard's; taken away, what it held comes up."""
    game = Game(browser, server.base + "index.html?%s&%s" % (CANVAS, START))
    game.page.wait_for("Module.delvorixPage.question === 'goon'", 20, "the prompt to begin the level")
    game.page.evaluate(GAMEPAD_JS)

    def hold(action, release, seconds=0.15):
        game.page.evaluate(action)
        time.sleep(seconds)
        game.page.evaluate(release)
        time.sleep(0.15)

    hold("padButton(0, true)", "padButton(0, false)")  # A: Enter
    game.page.wait_for("Module.delvorixPage.question === ''", 5, "the level after A")
    hold("fakePad.axes[0] = -0.9", "fakePad.axes[0] = 0.2")  # the stick left, back to the middle
    hold("fakePad.axes[1] = 0.6; fakePad.axes[0] = 0.25", "fakePad.axes[1] = 0.05")  # down, near it
    hold("padButton(9, true)", "padButton(9, false)")  # Start: P
    game.page.wait_for("Module.delvorixPage.question === 'goon'", 5, "the pause after Start")
    hold("padButton(2, true)", "padButton(2, false)")  # X: N ends the pause
    hold("padButton(15, true)", "(fakePad.connected = false, dispatchEvent(Object.assign("
         "new Event('gamepaddisconnected'), {gamepad: fakePad})))")  # the d-pad right, unplugged
    keys = session_keys(game)
    check(keys == [["press", "enter"], ["release", "enter"], ["press", "left"], ["release", "left"],
                   ["press", "down"], ["release", "down"], ["press", "p"], ["release", "p"],
                   ["press", "n"], ["release", "n"], ["press", "right"], ["release", "right"]],
          "the controller's keys: %s" % keys)
    game.page.close()
    print("ok: a controller: A, the stick, Start, X and the d-pad as the window maps them; "
          "unplugged, its held key comes up")


def dialogs(browser, page):
    return [e["params"]["type"] for e in browser.take_events("Page.javascriptDialogOpening", page.session)]


def check_offline(browser, site):
    """Installable with no error; leaving asks first while a game runs and not at the title;
    after one visit the page starts and plays with the server gone, its top ten still there."""
    server = Server(site)
    game = Game(browser, server.base + "index.html?%s&%s" % (CANVAS, START))
    errors = game.page.call("Page.getInstallabilityErrors")["installabilityErrors"]
    check(errors == [], "the page cannot be installed: %s" % errors)
    manifest = game.page.call("Page.getAppManifest")
    check(manifest.get("errors") == [], "the manifest has errors: %s" % manifest.get("errors"))
    game.page.wait_for("navigator.serviceWorker.controller !== null", 20, "the service worker")
    deadline = time.monotonic() + 20
    while game.page.evaluate("caches.keys().then(k => Promise.all(k.map(n => caches.open(n)"
                             ".then(c => c.keys())))).then(l => l.flat().length)", True) < 9:
        check(time.monotonic() < deadline, "the service worker never kept the page's files")
        time.sleep(0.2)
    print("ok: the page is installable, and its service worker keeps it")

    # At the title nothing is lost: a reload goes at once.
    game.page.evaluate("window.marked = true")
    game.page.call("Page.reload")
    game.page.wait_for("window.Module && Module.delvorixPage && Module.delvorixPage.ready && "
                       "!window.marked", 20, "the reload at the title")
    check(dialogs(browser, game.page) == [], "leaving the title asked first")
    game.page.wait_for("Module.delvorixPage.question === 'goon'", 20, "the prompt to begin the level")
    game.page.evaluate("Module.delvorix.writeFile('/game/DELVORIX.SCR', %s)" % json.dumps(TABLE))
    game.page.press("Enter")
    game.page.wait_for("Module.delvorixPage.question === ''", 5, "the level")
    game.page.press("KeyH")  # the table goes into storage
    game.page.wait_for("Module.delvorixPage.question === 'goon'", 5, "the top ten")
    game.page.press("Space")
    # In a game a reload asks first; kept, the game goes on.
    game.page.evaluate("window.marked = true; setTimeout(() => location.reload(), 0); true")
    deadline = time.monotonic() + 10
    while "beforeunload" not in dialogs(browser, game.page):
        check(time.monotonic() < deadline, "a reload in a game did not ask first")
        browser.call("Target.getTargets")  # reads the events meanwhile; the tab is in its dialog
        time.sleep(0.1)
    game.page.call("Page.handleJavaScriptDialog", accept=False)
    check(game.page.evaluate("window.marked === true && !Module.delvorixPage.over"),
          "the game went though the question was answered no")
    print("ok: leaving the page asks first in a game, and not at the title")

    server.close()
    game.page.evaluate("setTimeout(() => location.reload(), 0); true")
    deadline = time.monotonic() + 10
    while "beforeunload" not in dialogs(browser, game.page):
        check(time.monotonic() < deadline, "the second reload did not ask first")
        browser.call("Target.getTargets")
        time.sleep(0.1)
    game.page.call("Page.handleJavaScriptDialog", accept=True)
    game.page.wait_for("window.Module && Module.delvorixPage && Module.delvorixPage.ready && "
                       "!window.marked", 20, "the page to start with the server gone")
    check(game.file("/game/DELVORIX.SCR") == TABLE, "the top ten is not there offline")
    game.page.wait_for("Module.delvorixPage.question === 'goon'", 20, "the prompt offline")
    game.page.press("Enter")
    deadline = time.monotonic() + 10
    while dump_fields(game.dump_now())["Time"] == "0:00":
        check(time.monotonic() < deadline, "the level never began offline")
        time.sleep(0.2)
    game.page.close()
    print("ok: with the server gone the page starts from its service worker, plays, and its top "
          "ten is there")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", required=True, help="the project's folder")
    parser.add_argument("--native", required=True, help="the delvorix binary, for headless runs")
    parser.add_argument("--build", required=True, help="where to build the web version")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    parser.add_argument("--werror", type=int, default=0, help="1: warnings stop the web build")
    args = parser.parse_args()

    chromium = devtools.find_browser()
    missing = [name for name, found in (("chromium", chromium), ("emscripten", shutil.which("emcmake")))
               if not found]
    if missing:
        print("SKIP: the browser test needs %s (tools/setup.sh installs the web packages)"
              % " and ".join(missing))
        return SKIPPED

    web = build_web(os.path.abspath(args.source), os.path.abspath(args.build), args.werror == 1)
    scratch = tempfile.mkdtemp(prefix="delvorix-web-")
    site = os.path.join(scratch, "site")
    shutil.copytree(web, site)
    native = Native(os.path.abspath(args.native), os.path.abspath(args.build), scratch)
    server = Server(site)
    server.folder = site
    failed = 0
    try:
        # Each with a browser of its own: a fresh profile, so storage starts empty.
        for check_one in (lambda b: check_play(b, server, native),
                          lambda b: check_scripts(b, server, native, args.source),
                          lambda b: check_tabs(b, server, native, args.source),
                          lambda b: check_comforts(b, server, native),
                          lambda b: check_touch(b, server, native),
                          lambda b: check_initials(b, server, native, args.source),
                          lambda b: check_rotation(b, server, native),
                          lambda b: check_controller(b, server),
                          lambda b: check_offline(b, site)):
            browser = devtools.Browser(chromium)
            try:
                # The browser downloads into its own profile's folder, in the scratch folder.
                check_one(browser)
            except (Failure, RuntimeError, ConnectionError, OSError) as failure:
                failed += 1
                print("FAIL:", failure)
            finally:
                browser.close()
    finally:
        server.close()
        if not args.keep:
            shutil.rmtree(scratch, ignore_errors=True)
    print("browser test: %s" % ("failed" if failed else "passed"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
