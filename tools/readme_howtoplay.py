#!/usr/bin/env python3
"""Copies docs/howtoplay.txt, the text of the game's help page (F1), into README.md between its
two markers, so that the README's "How to play" and the help page never differ.

usage: tools/readme_howtoplay.py [--check]   (--check: only say whether they differ, exit 1 if so)
"""
import pathlib
import sys

BEGIN = "<!-- how to play: copied from docs/howtoplay.txt by tools/readme_howtoplay.py -->"
END = "<!-- end of how to play -->"


def main() -> int:
    root = pathlib.Path(__file__).resolve().parent.parent
    readme = root / "README.md"
    text = readme.read_text(encoding="utf-8")
    source = (root / "docs" / "howtoplay.txt").read_text(encoding="utf-8")
    start, end = text.find(BEGIN), text.find(END)
    if start < 0 or end < start:
        print("readme_howtoplay: README.md lacks the two markers", file=sys.stderr)
        return 2
    made = text[: start + len(BEGIN)] + "\n" + source.rstrip("\n") + "\n" + text[end:]
    if made == text:
        return 0
    if "--check" in sys.argv[1:]:
        print("readme_howtoplay: README.md's How to play differs from docs/howtoplay.txt",
              file=sys.stderr)
        return 1
    readme.write_text(made, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
