#!/usr/bin/env python3
"""Draws the Quenmoor mark and writes the icon files into app/icons/: the source image
icon.png (512 pixels), from which the build makes the window icon and the desktop's icons,
and the packaging icons icon.ico and icon.icns of other platforms.

The mark is a casement window on a rounded tile: two panes either side of a
mullion, with a short amber stroke through the lower-right corner that turns
the window into a Q. Shapes are signed-distance functions; pixels near an edge
are supersampled, the rest take the colour at their centre. Standard library
only, so it runs anywhere Python 3 does.

    tools/make-icons.py [OUTPUT_DIR]    (default: app/icons next to this script)

After writing, every file is read back and checked; a failed check raises.
"""

import math
import os
import struct
import sys
import zlib

TILE = (0x1D, 0x44, 0x5C)   # deep slate teal
GLASS = (0xF3, 0xEC, 0xDA)  # warm off-white
ACCENT = (0xF0, 0xA2, 0x3A)  # amber

SUPERSAMPLE = 8  # samples per axis on edge pixels


# ---------------------------------------------------------------- shapes

def rounded_rect(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def sdf(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - r
    return sdf


def capsule(ax, ay, bx, by, r):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def sdf(x, y):
        t = ((x - ax) * dx + (y - ay) * dy) / length2
        t = min(max(t, 0.0), 1.0)
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - r
    return sdf


def mark_layers(size):
    """The mark as (sdf, rgb) layers, bottom first, in pixel units for `size`.

    Straight edges land on whole pixels, and the thin parts have a minimum
    width in pixels so the mullion and the gap round the stroke stay visible
    at 16 and 32 pixels.
    """
    s = float(size)

    def clipped(shape, limit):  # intersection of two shapes
        return lambda x, y: max(shape(x, y), limit(x, y))

    def px(v):  # a unit coordinate snapped to the pixel grid
        return round(v * s)

    # Tile: nearly full bleed, generous corners.
    tile = rounded_rect(px(0.03), px(0.03), s - px(0.03), s - px(0.03), 0.21 * s)

    # Window: a rounded square of glass, the Q's bowl, split by the mullion.
    left, top, right, bottom = px(0.20), px(0.18), s - px(0.26), s - px(0.28)
    mullion = max(round(0.055 * s), 2)
    if (right - left - mullion) % 2:  # keep both panes the same width
        mullion += 1
    mid_l = left + (right - left - mullion) / 2
    mid_r = mid_l + mullion
    glass = rounded_rect(left, top, right, bottom, 0.16 * s)
    pane_left = clipped(glass, lambda x, y: x - mid_l)
    pane_right = clipped(glass, lambda x, y: mid_r - x)

    # The Q's tail: from inside the right pane out past its corner.
    half = max(0.05 * s, 1.3)
    gap = max(0.035 * s, 1.0)
    ax, ay = 0.60 * s, 0.56 * s
    bx, by = 0.80 * s, 0.76 * s
    cut = capsule(ax, ay, bx, by, half + gap)
    tail = capsule(ax, ay, bx, by, half)

    return [
        (tile, TILE),
        (pane_left, GLASS),
        (pane_right, GLASS),
        (clipped(cut, tile), TILE),
        (clipped(tail, tile), ACCENT),
    ]


# ---------------------------------------------------------------- raster

def render(size):
    """Returns the mark as straight-alpha RGBA bytes, rows top to bottom."""
    layers = mark_layers(size)
    n = SUPERSAMPLE
    offsets = [(i + 0.5) / n for i in range(n)]
    near = math.sqrt(0.5)  # half a pixel diagonal

    def colour_at(x, y):
        found = None
        for sdf, rgb in layers:
            if sdf(x, y) < 0.0:
                found = rgb
        return found

    out = bytearray(size * size * 4)
    for j in range(size):
        for i in range(size):
            cx, cy = i + 0.5, j + 0.5
            if all(abs(sdf(cx, cy)) > near for sdf, _ in layers):
                rgb = colour_at(cx, cy)
                if rgb is None:
                    continue
                r, g, b, a = rgb[0], rgb[1], rgb[2], 255
            else:
                sr = sg = sb = covered = 0
                for oy in offsets:
                    for ox in offsets:
                        rgb = colour_at(i + ox, j + oy)
                        if rgb is not None:
                            sr += rgb[0]
                            sg += rgb[1]
                            sb += rgb[2]
                            covered += 1
                if not covered:
                    continue
                r = round(sr / covered)
                g = round(sg / covered)
                b = round(sb / covered)
                a = round(255 * covered / (n * n))
                if not a:
                    continue
            k = (j * size + i) * 4
            out[k:k + 4] = bytes((r, g, b, a))
    return bytes(out)


# ---------------------------------------------------------------- formats

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def encode_png(rgba, size):
    stride = size * 4
    raw = bytearray()
    prev = bytes(stride)
    for y in range(size):
        row = rgba[y * stride:(y + 1) * stride]
        # Filter 2 (Up) suits flat artwork: most rows repeat the one above.
        raw.append(2)
        raw += bytes((row[k] - prev[k]) & 0xFF for k in range(stride))
        prev = row
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (PNG_SIGNATURE + png_chunk(b"IHDR", ihdr)
            + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + png_chunk(b"IEND", b""))


def encode_ico(pngs):
    """pngs: list of (size, png bytes); each image is stored as PNG."""
    header = struct.pack("<HHH", 0, 1, len(pngs))
    offset = len(header) + 16 * len(pngs)
    entries, blobs = b"", b""
    for size, png in pngs:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(png), offset)
        blobs += png
        offset += len(png)
    return header + entries + blobs


def encode_icns(entries):
    """entries: list of (four-char type, png bytes)."""
    body = b"".join(kind + struct.pack(">I", len(png) + 8) + png for kind, png in entries)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


# ---------------------------------------------------------------- checks

def decode_png(data):
    """Decodes the 8-bit RGBA PNGs written above; returns (width, height, rgba)."""
    assert data[:8] == PNG_SIGNATURE, "bad PNG signature"
    pos, idat, width = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        assert zlib.crc32(kind + body) == crc, "bad CRC in %r" % kind
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 6, 0), "not 8-bit RGBA"
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    assert width is not None and pos + 12 == len(data), "truncated or trailing data"
    raw = zlib.decompress(idat)
    stride = width * 4
    assert len(raw) == height * (stride + 1), "wrong amount of pixel data"
    out, prev = bytearray(), bytearray(stride)
    for y in range(height):
        ftype = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for k in range(stride):
            a = line[k - 4] if k >= 4 else 0
            b = prev[k]
            c = prev[k - 4] if k >= 4 else 0
            if ftype == 0:
                p = 0
            elif ftype == 1:
                p = a
            elif ftype == 2:
                p = b
            elif ftype == 3:
                p = (a + b) // 2
            elif ftype == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            else:
                raise AssertionError("bad filter type %d" % ftype)
            line[k] = (line[k] + p) & 0xFF
        out += line
        prev = line
    return width, height, bytes(out)


def check_png(data, size, rgba):
    w, h, pixels = decode_png(data)
    assert (w, h) == (size, size), "PNG is %dx%d, expected %d" % (w, h, size)
    assert pixels == rgba, "PNG pixels differ from the rendering"


def check_mark(rgba, size):
    """The mark itself: transparent corners; across the upper window, tile, pane,
    mullion, pane, tile; the amber tail where it should be."""
    def at(x, y):
        k = (y * size + x) * 4
        return tuple(rgba[k:k + 4])
    assert at(0, 0)[3] == 0 and at(size - 1, size - 1)[3] == 0, "corners not transparent"
    runs = []
    y = round(0.35 * size)
    for x in range(size):
        pixel = at(x, y)
        if pixel[3] == 255 and pixel[:3] in (TILE, GLASS) and (not runs or runs[-1] != pixel[:3]):
            runs.append(pixel[:3])
    assert runs == [TILE, GLASS, TILE, GLASS, TILE], "window row reads %r" % runs
    assert at(round(0.72 * size), round(0.68 * size)) == ACCENT + (255,), "tail missing"
    if size >= 64:  # smaller sizes blur the gap into its neighbours
        gap = at(round(0.545 * size), round(0.505 * size))
        assert gap == TILE + (255,), "no gap round the tail"


def check_ico(data, images):
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    assert (reserved, kind, count) == (0, 1, len(images)), "bad ICO header"
    for n, (size, png) in enumerate(images):
        w, h, _, _, planes, bpp, length, offset = struct.unpack(
            "<BBBBHHII", data[6 + 16 * n:22 + 16 * n])
        assert (w or 256, h or 256, planes, bpp) == (size, size, 1, 32), "bad ICO entry"
        assert data[offset:offset + length] == png, "ICO image %d differs" % size


def check_icns(data, entries):
    assert data[:4] == b"icns", "bad ICNS magic"
    (total,) = struct.unpack(">I", data[4:8])
    assert total == len(data), "ICNS length field wrong"
    pos, found = 8, []
    while pos < total:
        kind = data[pos:pos + 4]
        (length,) = struct.unpack(">I", data[pos + 4:pos + 8])
        assert length > 8 and pos + length <= total, "bad ICNS entry length"
        found.append((kind, data[pos + 8:pos + length]))
        pos += length
    assert found == entries, "ICNS entries differ"


# ---------------------------------------------------------------- main

def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out_dir = argv[1] if len(argv) > 1 else os.path.join(root, "app", "icons")
    os.makedirs(out_dir, exist_ok=True)

    sizes = (16, 24, 32, 48, 64, 128, 256, 512)
    rgba = {size: render(size) for size in sizes}
    png = {size: encode_png(rgba[size], size) for size in sizes}
    for size in sizes:
        check_png(png[size], size, rgba[size])
        check_mark(rgba[size], size)

    ico_images = [(s, png[s]) for s in (16, 24, 32, 48, 64, 256)]
    icns_entries = [(b"ic11", png[32]), (b"ic12", png[64]), (b"ic07", png[128]),
                    (b"ic13", png[256]), (b"ic08", png[256]), (b"ic14", png[512]),
                    (b"ic09", png[512])]
    files = {
        "icon.png": png[512],
        "icon.ico": encode_ico(ico_images),
        "icon.icns": encode_icns(icns_entries),
    }
    for name, data in files.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)

    # Read back what landed on disk.
    def read(name):
        with open(os.path.join(out_dir, name), "rb") as f:
            return f.read()
    check_png(read("icon.png"), 512, rgba[512])
    check_ico(read("icon.ico"), ico_images)
    check_icns(read("icon.icns"), icns_entries)

    for name in files:
        print("%-16s %7d bytes" % (name, len(files[name])))


if __name__ == "__main__":
    main(sys.argv)
