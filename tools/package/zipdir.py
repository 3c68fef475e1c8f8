#!/usr/bin/env python3
"""Zips a folder so that the same files give the same bytes: names in sorted order under one
top folder, every entry dated SOURCE_DATE_EPOCH (or the date given), no owners, fixed modes.

usage: zipdir.py FOLDER OUT.zip TOP [EPOCH]"""
import os
import sys
import time
import zipfile


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__, file=sys.stderr)
        return 2
    folder, out, top = sys.argv[1:4]
    epoch = int(sys.argv[4] if len(sys.argv) == 5 else os.environ.get("SOURCE_DATE_EPOCH", "0"))
    # A zip's dates are local, two-second and from 1980 on: the epoch's, in UTC.
    date = time.gmtime(max(epoch, 315532800))[:6]
    files = []
    for root, dirs, names in os.walk(folder):
        dirs.sort()
        for name in names:
            files.append(os.path.relpath(os.path.join(root, name), folder))
    with zipfile.ZipFile(out + ".part", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name in sorted(files):
            entry = zipfile.ZipInfo(top + "/" + name.replace(os.sep, "/"), date)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 3  # Unix, so that the mode below is read
            entry.external_attr = 0o100644 << 16
            with open(os.path.join(folder, name), "rb") as f:
                z.writestr(entry, f.read(), compresslevel=9)
    os.replace(out + ".part", out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
