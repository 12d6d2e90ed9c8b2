#!/usr/bin/env python3
"""Draws the Velqor Path Diagnostic Tool icon and writes it as a Windows .ico file.

The picture: a blue rounded tile holding a path of hop nodes that rises to a brighter destination
node, and a magnifier whose lens shows a pulse line.

Usage: make_icon.py OUTPUT.ico [--png DIR]

Standard library only, and the output is the same bytes on every run: the shapes are drawn with
plain float arithmetic (no randomness, no clock) and rounded the same way each time.
"""

import argparse
import math
import os
import struct
import sys
import tempfile
import zlib

SIZES = (16, 32, 48, 64, 128, 256)

# The window's label blue; the tile is shaded around it so the icon sits well beside the labels.
BRAND = (21, 90, 150)
TILE_TOP = (47, 128, 196)
TILE_BOTTOM = (16, 72, 124)
RIM = (10, 50, 88)
WHITE = (255, 255, 255)
ACCENT = (128, 220, 255)
SHADOW = (8, 30, 56)


def _rgb(c):
    return (c[0] / 255.0, c[1] / 255.0, c[2] / 255.0)


def _clamp01(v):
    return 0.0 if v < 0.0 else (1.0 if v > 1.0 else v)


# Signed distance functions: negative inside, in canvas pixels.

def sd_round_rect(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) * 0.5, (y0 + y1) * 0.5
    hx, hy = (x1 - x0) * 0.5 - r, (y1 - y0) * 0.5 - r

    def f(x, y):
        qx = abs(x - cx) - hx
        qy = abs(y - cy) - hy
        ox, oy = max(qx, 0.0), max(qy, 0.0)
        return math.sqrt(ox * ox + oy * oy) + min(max(qx, qy), 0.0) - r

    return f


def sd_circle(cx, cy, r):
    def f(x, y):
        dx, dy = x - cx, y - cy
        return math.sqrt(dx * dx + dy * dy) - r

    return f


def sd_ring(cx, cy, r, half_width):
    def f(x, y):
        dx, dy = x - cx, y - cy
        return abs(math.sqrt(dx * dx + dy * dy) - r) - half_width

    return f


def _seg_dist(x, y, ax, ay, bx, by):
    px, py = x - ax, y - ay
    vx, vy = bx - ax, by - ay
    vv = vx * vx + vy * vy
    t = 0.0 if vv == 0.0 else _clamp01((px * vx + py * vy) / vv)
    dx, dy = px - vx * t, py - vy * t
    return math.sqrt(dx * dx + dy * dy)


def sd_polyline(points, half_width):
    """One stroke for the whole line, so joints are not painted twice."""
    segs = list(zip(points, points[1:]))

    def f(x, y):
        return min(_seg_dist(x, y, a[0], a[1], b[0], b[1]) for a, b in segs) - half_width

    return f


def _bbox_circle(cx, cy, r):
    return (cx - r, cy - r, cx + r, cy + r)


def _bbox_points(points, pad):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return (min(xs) - pad, min(ys) - pad, max(xs) + pad, max(ys) + pad)


class Canvas:
    """Premultiplied RGBA floats; pixel (i, j) covers [i, i+1) x [j, j+1)."""

    def __init__(self, size):
        self.size = size
        self.px = [0.0] * (size * size * 4)

    def paint(self, sdf, color, bbox, opacity=1.0, soft=0.0, clip=None):
        """Composites a shape over the canvas.

        The edge is anti-aliased over one canvas pixel; `soft` widens it into a blur (for the
        shadow). `color` is an RGB tuple or a function of y for a vertical gradient. `clip` is a
        second distance function the shape is limited to.
        """
        n = self.size
        pad = 1.0 + soft
        i0 = max(0, int(math.floor(bbox[0] - pad)))
        j0 = max(0, int(math.floor(bbox[1] - pad)))
        i1 = min(n, int(math.ceil(bbox[2] + pad)))
        j1 = min(n, int(math.ceil(bbox[3] + pad)))
        px = self.px
        for j in range(j0, j1):
            y = j + 0.5
            if callable(color):
                r, g, b = color(y)
            else:
                r, g, b = color
            for i in range(i0, i1):
                x = i + 0.5
                d = sdf(x, y)
                if soft > 0.0:
                    cov = _clamp01((soft * 0.5 - d) / soft)
                    cov = cov * cov * (3.0 - 2.0 * cov)
                else:
                    cov = _clamp01(0.5 - d)
                if clip is not None and cov > 0.0:
                    cov *= _clamp01(0.5 - clip(x, y))
                a = cov * opacity
                if a <= 0.0:
                    continue
                k = (j * n + i) * 4
                keep = 1.0 - a
                px[k] = r * a + px[k] * keep
                px[k + 1] = g * a + px[k + 1] * keep
                px[k + 2] = b * a + px[k + 2] * keep
                px[k + 3] = a + px[k + 3] * keep

    def downsample(self, factor):
        """Box filter in premultiplied space, then straight 8-bit RGBA rows, top row first."""
        n = self.size // factor
        src = self.px
        big = self.size
        inv = 1.0 / (factor * factor)
        out = bytearray(n * n * 4)
        for j in range(n):
            for i in range(n):
                acc = [0.0, 0.0, 0.0, 0.0]
                for sj in range(factor):
                    row = ((j * factor + sj) * big + i * factor) * 4
                    for si in range(factor):
                        k = row + si * 4
                        acc[0] += src[k]
                        acc[1] += src[k + 1]
                        acc[2] += src[k + 2]
                        acc[3] += src[k + 3]
                a = acc[3] * inv
                o = (j * n + i) * 4
                a8 = int(round(_clamp01(a) * 255.0))
                if a8 == 0:
                    continue  # fully transparent pixels stay 0,0,0,0
                for c in range(3):
                    out[o + c] = int(round(_clamp01(acc[c] * inv / a) * 255.0))
                out[o + 3] = a8
        return bytes(out)


def _layout(size):
    """Shape positions in icon pixels for one size.

    The large sizes scale one drawing; 16 and 32 get their own positions on whole and half
    pixels and thicker relative strokes so they stay sharp instead of blurring into the tile.
    """
    s = float(size)
    if size <= 16:
        return {
            "tile": (0.0, 0.0, 16.0, 16.0, 3.0),
            "rim": 1.0,
            "path": [(3.5, 9.5), (6.5, 5.5), (12.0, 3.5)],
            "line": 0.6,
            "hop_r": 1.3,
            "hop_hole": 0.0,
            "dest_r": 2.0,
            "lens": (10.0, 10.0, 2.5, 0.7),
            "handle": ((12.1, 12.1), (13.6, 13.6), 0.9),
            "pulse": None,
            "shadow": None,
            "highlight": 0.0,
        }
    if size <= 32:
        return {
            "tile": (1.0, 1.0, 31.0, 31.0, 6.0),
            "rim": 1.0,
            "path": [(6.5, 20.5), (11.5, 12.5), (16.5, 14.5), (24.5, 7.5)],
            "line": 1.1,
            "hop_r": 2.2,
            "hop_hole": 0.0,
            "dest_r": 3.5,
            "lens": (21.5, 22.0, 4.5, 1.1),
            "handle": ((24.9, 25.4), (26.6, 27.1), 1.6),
            "pulse": None,  # a pulse this small is only a smudge inside the lens
            "shadow": None,
            "highlight": 0.0,
        }
    u = s / 256.0  # the drawing below is made on a 256 grid
    scale = lambda pts: [(x * u, y * u) for x, y in pts]
    lx, ly, lr = 168.0, 172.0, 35.0
    return {
        "tile": (14 * u, 12 * u, 242 * u, 240 * u, 50 * u),
        "rim": max(1.0, 3.0 * u),
        "path": scale([(48, 164), (90, 102), (128, 114), (192, 56)]),
        "line": 7.0 * u,
        "hop_r": 17.0 * u,
        "hop_hole": 7.5 * u,
        "dest_r": 23.0 * u,
        "lens": (lx * u, ly * u, lr * u, 9.0 * u),
        "handle": (((lx + 31) * u, (ly + 31) * u), (210 * u, 214 * u), 12.0 * u),
        "pulse": scale([(lx - 27, ly), (lx - 13, ly), (lx - 5, ly - 16), (lx + 6, ly + 16),
                        (lx + 13, ly), (lx + 27, ly)]),
        "pulse_w": 4.2 * u,
        "shadow": (4.0 * u, 9.0 * u),
        "highlight": 2.0 * u,
    }


def render(size):
    """Straight 8-bit RGBA rows (top row first) of the icon at `size` pixels."""
    # Drawn larger and reduced: a finer grid for the small sizes, where each edge pixel counts.
    ss = 8 if size <= 32 else (4 if size <= 64 else 2)
    c = Canvas(size * ss)
    L = _layout(size)

    def P(v):
        return v * ss

    def PP(pt):
        return (pt[0] * ss, pt[1] * ss)

    x0, y0, x1, y1, rad = (P(v) for v in L["tile"])
    tile = sd_round_rect(x0, y0, x1, y1, rad)

    if L["shadow"]:
        dy, blur = (P(v) for v in L["shadow"])
        shadow = sd_round_rect(x0, y0 + dy, x1, y1 + dy, rad)
        c.paint(shadow, _rgb(SHADOW), (x0, y0 + dy, x1, y1 + dy), opacity=0.35, soft=blur)

    top, bottom = _rgb(TILE_TOP), _rgb(TILE_BOTTOM)
    brand = _rgb(BRAND)

    def gradient(y):
        # Top colour to the label blue at 55 % of the height, then a little darker to the foot.
        t = _clamp01((y - y0) / (y1 - y0))
        if t < 0.55:
            k = t / 0.55
            return tuple(top[i] + (brand[i] - top[i]) * k for i in range(3))
        k = (t - 0.55) / 0.45
        return tuple(brand[i] + (bottom[i] - brand[i]) * k for i in range(3))

    c.paint(tile, gradient, (x0, y0, x1, y1))
    rim_w = P(L["rim"])
    rim = lambda x, y: abs(tile(x, y) + rim_w * 0.5) - rim_w * 0.5
    c.paint(rim, _rgb(RIM), (x0, y0, x1, y1), opacity=0.85)
    if L["highlight"]:
        # A faint light edge along the top gives the flat tile a little depth at large sizes.
        hw = P(L["highlight"])
        inner = sd_round_rect(x0 + rim_w, y0 + rim_w, x1 - rim_w, y1 - rim_w, rad - rim_w)
        edge = lambda x, y: abs(inner(x, y) + hw * 0.5) - hw * 0.5
        top_half = lambda x, y: y - (y0 + (y1 - y0) * 0.30)
        c.paint(edge, _rgb(WHITE), (x0, y0, x1, y0 + (y1 - y0) * 0.35), opacity=0.28,
                clip=top_half)

    white = _rgb(WHITE)
    path = [PP(p) for p in L["path"]]
    lw = P(L["line"])
    c.paint(sd_polyline(path, lw), white, _bbox_points(path, lw), opacity=0.92)

    hop_r, hole = P(L["hop_r"]), P(L["hop_hole"])
    for (hx, hy) in path[:-1]:
        c.paint(sd_circle(hx, hy, hop_r), white, _bbox_circle(hx, hy, hop_r))
        if hole > 0.0:
            # The hollow centre reads as a hop, not a blob, and shows the tile colour through it.
            c.paint(sd_circle(hx, hy, hole), gradient(hy), _bbox_circle(hx, hy, hole))

    dest_x, dest_y = path[-1]
    dr = P(L["dest_r"])
    c.paint(sd_circle(dest_x, dest_y, dr), white, _bbox_circle(dest_x, dest_y, dr))
    inner_r = dr - max(P(L["rim"]) * 1.6, dr * 0.28)
    c.paint(sd_circle(dest_x, dest_y, inner_r), _rgb(ACCENT),
            _bbox_circle(dest_x, dest_y, inner_r))

    lx, ly, lr, lw2 = (P(v) for v in L["lens"])
    (hx0, hy0), (hx1, hy1), hw = L["handle"]
    hx0, hy0, hx1, hy1, hw = P(hx0), P(hy0), P(hx1), P(hy1), P(hw)
    # The lens covers whatever lies under it, like glass tinted by the tile.
    glass = sd_circle(lx, ly, lr)
    c.paint(glass, gradient(ly), _bbox_circle(lx, ly, lr))
    c.paint(glass, white, _bbox_circle(lx, ly, lr), opacity=0.16)
    if L.get("pulse"):
        pulse = [PP(p) for p in L["pulse"]]
        pw = P(L["pulse_w"])
        c.paint(sd_polyline(pulse, pw), _rgb(ACCENT), _bbox_points(pulse, pw), clip=glass)
    c.paint(sd_ring(lx, ly, lr, lw2), white, _bbox_circle(lx, ly, lr + lw2))
    handle = sd_polyline([(hx0, hy0), (hx1, hy1)], hw)
    c.paint(handle, white, _bbox_points([(hx0, hy0), (hx1, hy1)], hw))

    return c.downsample(ss)


def png_bytes(size, rgba):
    """A plain RGBA PNG: 8 bits per channel, no filters, fixed compression level."""

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    stride = size * 4
    raw = b"".join(b"\x00" + rgba[j * stride:(j + 1) * stride] for j in range(size))
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def dib_bytes(size, rgba):
    """A 32-bpp icon image: header with doubled height, BGRA rows bottom-up, then the AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    stride = size * 4
    rows = []
    for j in range(size - 1, -1, -1):
        row = bytearray(rgba[j * stride:(j + 1) * stride])
        row[0::4], row[2::4] = row[2::4], row[0::4]  # RGBA to BGRA
        rows.append(bytes(row))
    # The mask marks fully transparent pixels, for the old code paths that ignore alpha.
    mask_stride = ((size + 31) // 32) * 4
    mask_rows = []
    for j in range(size - 1, -1, -1):
        bits = bytearray(mask_stride)
        for i in range(size):
            if rgba[(j * size + i) * 4 + 3] == 0:
                bits[i >> 3] |= 0x80 >> (i & 7)
        mask_rows.append(bytes(bits))
    body = b"".join(rows) + b"".join(mask_rows)
    header = header[:20] + struct.pack("<I", len(body)) + header[24:]
    return header + body


def ico_bytes(images):
    """images: list of (size, rgba). The 256 px image is PNG (as Windows itself stores it, and
    a quarter of the bytes); the others are DIBs, which every loader reads."""
    blobs = [(size, png_bytes(size, rgba) if size >= 256 else dib_bytes(size, rgba))
             for size, rgba in images]
    out = [struct.pack("<HHH", 0, 1, len(blobs))]
    offset = 6 + 16 * len(blobs)
    for size, blob in blobs:
        dim = 0 if size >= 256 else size  # 0 means 256 in the directory
        out.append(struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset))
        offset += len(blob)
    out.extend(blob for _, blob in blobs)
    return b"".join(out)


def _write_atomically(path, data):
    # A half-written icon left behind by an interrupted run would look up to date to the build.
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".make_icon-")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        # mkstemp makes the file private; give it the usual permissions of a new file instead.
        mask = os.umask(0)
        os.umask(mask)
        os.chmod(tmp, 0o666 & ~mask)
        os.replace(tmp, path)
    except BaseException:
        if os.path.exists(tmp):
            os.unlink(tmp)
        raise


def main(argv):
    ap = argparse.ArgumentParser(description="Draw the Velqor Path Diagnostic Tool icon.")
    ap.add_argument("output", nargs="?", help="the .ico file to write")
    ap.add_argument("--png", metavar="DIR", help="also write each size as DIR/velqor-N.png")
    args = ap.parse_args(argv)
    if not args.output and not args.png:
        ap.error("give an output .ico file, --png DIR, or both")

    images = [(size, render(size)) for size in SIZES]
    if args.output:
        _write_atomically(args.output, ico_bytes(images))
    if args.png:
        for size, rgba in images:
            _write_atomically(os.path.join(args.png, "velqor-%d.png" % size), png_bytes(size, rgba))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
