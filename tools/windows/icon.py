#!/usr/bin/env python3
"""icon.py DOCPICTURES DELVORIX.OVL OUT.ico: the program's icon at 16, 32, 48 and 64 pixels,
each drawn by docpictures as a PNG, which an .ico holds as it is (Windows Vista and later)."""
import os
import struct
import subprocess
import sys
import tempfile

SIZES = (16, 32, 48, 64)


def main():
    drawer, sheet, out = sys.argv[1:4]
    images = []
    with tempfile.TemporaryDirectory() as scratch:
        for size in SIZES:
            png = os.path.join(scratch, f"{size}.png")
            subprocess.run([drawer, "icon", sheet, str(size), png], check=True)
            with open(png, "rb") as f:
                images.append((size, f.read()))
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b"", b""
    for size, png in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
        data += png
    with open(out + ".new", "wb") as f:
        f.write(header + entries + data)
    os.replace(out + ".new", out)


main()
