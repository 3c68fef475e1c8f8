#!/usr/bin/env python3
"""The includes of src/ keep to the floors of docs/ARCHITECTURE.md, and the check that says so
finds each kind of fault in a small tree made for it."""

import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.dont_write_bytecode = True  # the checkout stays clean
import include_floors  # noqa: E402

FLOORS = {"platform": 0, "state": 1, "board": 2, "creatures": 3, "host": 4, "host/sdl": 5,
          "host/web": 5, "main.cpp": 6}

# A tree that keeps every rule; each case adds to it.
GOOD = {
    "platform/clock.h": "",
    "platform/clock.cpp": '#include "platform/clock.h"\n#include "platform/machine.h"\n',
    "platform/machine.h": '#include "platform/clock.h"\n',
    "state/game.h": '#include "platform/machine.h"\n',
    "board/cells.h": "",
    "board/cells.cpp": '#include "board/cells.h"\n#include "state/game.h"\n',
    "creatures/hazards.cpp": '#include "board/cells.h"\n#include <vector>\n',
    "host/pacing.h": "#include <cstdint>\n",
    "host/sdl/window.cpp": '#include <SDL.h>\n#include "host/pacing.h"\n',
    "host/web/page.cpp": '#include <emscripten.h>\n#include "host/pacing.h"\n',
    "main.cpp": '#include "host/pacing.h"\n#include "generated/version.h"\n',
}


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


class TheProjectsTree(unittest.TestCase):
    def test_keeps_to_the_floors_of_the_picture(self):
        floors = include_floors.read_floors(os.path.join(ROOT, "docs", "ARCHITECTURE.md"))
        self.assertIn("pc", floors)
        self.assertLess(floors["pc"], floors["runtime"])
        self.assertLess(floors["runtime"], floors["host/sdl"])
        faults = include_floors.check(os.path.join(ROOT, "src"), floors)
        self.assertEqual(faults, [], "\n".join(faults))

    def test_every_folder_of_src_is_in_the_picture(self):
        floors = include_floors.read_floors(os.path.join(ROOT, "docs", "ARCHITECTURE.md"))
        src = os.path.join(ROOT, "src")
        for name in sorted(os.listdir(src)):
            self.assertIn(name, floors)
        for name in sorted(os.listdir(os.path.join(src, "host"))):
            if os.path.isdir(os.path.join(src, "host", name)):
                self.assertIn("host/" + name, floors)


class TheCheck(unittest.TestCase):
    def faults(self, changes):
        files = dict(GOOD)
        files.update(changes)
        with tempfile.TemporaryDirectory(prefix="include-floors-") as root:
            write_tree(root, files)
            return include_floors.check(root, FLOORS)

    def test_a_tree_that_keeps_the_rules_passes(self):
        self.assertEqual(self.faults({}), [])

    def test_each_fault_is_found_and_named(self):
        cases = [
            ("an include up the floors",
             {"board/cells.cpp": '#include "creatures/hazards.h"\n', "creatures/hazards.h": ""},
             "board/cells.cpp:1: board (floor 2) includes creatures/hazards.h of creatures "
             "(floor 3): up the floors"),
            ("an include across one floor",
             {"host/web/page.cpp": '#include "host/sdl/scaler.h"\n', "host/sdl/scaler.h": ""},
             "host/web/page.cpp:1: host/web (floor 5) includes host/sdl/scaler.h of host/sdl "
             "(floor 5): across the floors"),
            ("two folders that include each other",
             {"board/cells.cpp": '#include "creatures/hazards.h"\n', "creatures/hazards.h": ""},
             "board and creatures include each other: board/cells.cpp:1 and "
             "creatures/hazards.cpp:1"),
            ("two modules that use each other",
             {"creatures/hazards.h": "", "creatures/loseman.h": "",
              "creatures/hazards.cpp": '#include "creatures/loseman.h"\n',
              "creatures/loseman.cpp": '#include "creatures/hazards.h"\n'},
             "modules that use each other: creatures/hazards -> creatures/loseman -> "
             "creatures/hazards"),
            ("three modules in a circle",
             {"board/a.h": "", "board/b.h": "", "board/c.h": "",
              "board/a.cpp": '#include "board/b.h"\n', "board/b.cpp": '#include "board/c.h"\n',
              "board/c.cpp": '#include "board/a.h"\n'},
             "modules that use each other: board/a -> board/b -> board/c -> board/a"),
            ("headers in a circle",
             {"board/a.h": '#include "board/b.h"\n', "board/b.h": '#include "board/a.h"\n'},
             "headers in a circle: board/a.h -> board/b.h -> board/a.h"),
            ("SDL outside its host",
             {"host/pacing.h": "#include <SDL.h>\n"}, "host/pacing.h:1: <SDL.h> belongs to "
             "host/sdl alone"),
            ("emscripten outside its host",
             {"host/sdl/window.cpp": "#include <emscripten/html5.h>\n"},
             "host/sdl/window.cpp:1: <emscripten/html5.h> belongs to host/web alone"),
            ("a folder with no floor",
             {"extras/thing.cpp": '#include "platform/clock.h"\n'},
             "extras/thing.cpp: its folder extras stands on no floor of the picture"),
        ]
        for name, changes, want in cases:
            with self.subTest(name):
                self.assertIn(want, self.faults(changes))

    def test_the_floors_come_from_the_picture_in_the_document(self):
        with tempfile.TemporaryDirectory(prefix="include-floors-") as root:
            doc = os.path.join(root, "ARCHITECTURE.md")
            with open(doc, "w", encoding="utf-8") as out:
                out.write("Text.\n\n```\nfloor 2  host/sdl  host/web\nfloor 1  host\n"
                          "floor 0  platform\n```\n\nfloor is a word here too.\n")
            self.assertEqual(include_floors.read_floors(doc),
                             {"host/sdl": 2, "host/web": 2, "host": 1, "platform": 0})
            self.assertEqual(include_floors.folder_of("host/sdl/x/y.cpp",
                                                      include_floors.read_floors(doc)), "host/sdl")


if __name__ == "__main__":
    unittest.main()
