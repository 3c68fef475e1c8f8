"""Pictures for the browser test: PNG files as the headless runner writes them, and the
canvas as the page shows it, both read as 640 x 200 colour numbers of the EGA palette."""

import struct
import zlib

WIDTH, HEIGHT = 640, 200
PALETTE = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
]
COLOUR_NUMBER = {rgb: n for n, rgb in enumerate(PALETTE)}
DIGITS = "0123456789abcdef"


def read_png_rgb(path):
    """(width, height, rows of RGB bytes) of an 8-bit RGB or RGBA PNG without interlacing."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + " is no PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at : at + 8])
        body = data[at + 8 : at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(path + ": only 8-bit RGB(A) without interlacing")
    pixel = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * pixel
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - pixel] if i >= pixel else 0
            b = previous[i]
            c = previous[i - pixel] if i >= pixel else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                predictor = a if pa <= pb and pa <= pc else b if pb <= pc else c
                line[i] = (line[i] + predictor) & 0xFF
        if pixel == 4:
            rows.append(bytes(v for i, v in enumerate(line) if i % 4 != 3))
        else:
            rows.append(bytes(line))
        previous = line
    return width, height, rows


def shot_colours(path):
    """A 640 x 200 shot as a string of colour numbers in hex, '?' for colours not in the palette."""
    width, height, rows = read_png_rgb(path)
    if (width, height) != (WIDTH, HEIGHT):
        raise ValueError("%s is %dx%d, not a shot of the screen" % (path, width, height))
    out = []
    for row in rows:
        for x in range(WIDTH):
            rgb = row[3 * x] << 16 | row[3 * x + 1] << 8 | row[3 * x + 2]
            n = COLOUR_NUMBER.get(rgb)
            out.append(DIGITS[n] if n is not None else "?")
    return "".join(out)


# Reads the canvas back as colour numbers: the middle of each picture pixel in the 4:3
# rectangle the program draws in. At 1280 x 960 that middle is never a blend.
CANVAS_COLOURS_JS = """
(() => {
  const c = document.getElementById('screen');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  const palette = %s;
  const number = new Map(palette.map((rgb, n) => [rgb, n.toString(16)]));
  let w, h;
  if (c.width * 3 > c.height * 4) { h = c.height; w = Math.floor((h * 4 + 1) / 3); }
  else { w = c.width; h = Math.floor((w * 3 + 2) / 4); }
  const x0 = Math.floor((c.width - w) / 2), y0 = Math.floor((c.height - h) / 2);
  const out = [];
  for (let y = 0; y < 200; ++y) {
    const oy = y0 + Math.floor(((y + 0.5) * h) / 200);
    for (let x = 0; x < 640; ++x) {
      const ox = x0 + Math.floor(((x + 0.5) * w) / 640);
      const i = (oy * c.width + ox) * 4;
      out.push(number.get(d[i] << 16 | d[i + 1] << 8 | d[i + 2]) || '?');
    }
  }
  return out.join('');
})()
""" % (PALETTE,)


def probe_board(colours):
    """The Board as a dump writes it, from the colour of each Cell's top-left pixel."""
    kinds = {0: ".", 1: "M", 2: "G", 4: "X", 6: "E", 11: "B", 14: "$"}
    rows = []
    for row in range(12):
        line = ""
        for col in range(20):
            x, y = 14 + 30 * col, 10 + 14 * row
            c = colours[y * WIDTH + x]
            line += kinds.get(int(c, 16), "?") if c != "?" else "?"
        rows.append(line)
    return rows


def agreeing(a, b):
    """The pixels where two pictures agree, as {index: colour}."""
    return {i: ca for i, (ca, cb) in enumerate(zip(a, b)) if ca == cb}


def matches(colours, mask):
    return all(colours[i] == c for i, c in mask.items())
