#!/usr/bin/env bash
# Drawings as users bring them, nested by the real executable and checked with independent readers:
# xmllint reads every OUT, and librsvg draws the copies: the copy of a frame whose CSS class says
# fill-rule: evenodd keeps its window open and its colour, like the source in a browser.
set -u
exe=$1
src=$2
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
command -v xmllint >/dev/null || fail "xmllint is missing (scripts/install-deps)"
command -v rsvg-convert >/dev/null || fail "rsvg-convert is missing (scripts/install-deps)"

for name in inkscape css hand; do
    cp "$src/tests/headless/roundtrip/$name.svg" "$work/$name.svg"
    "$exe" -nest "$work/$name.svg" "$work/$name-out.svg" sheet=600x400 gap=2 border=2 time=1 holes=no \
        >"$work/stdout" 2>"$work/stderr" || fail "$name: exit code $?: $(cat "$work/stderr")"
    xmllint --noout "$work/$name-out.svg" || fail "$name: OUT is not well-formed"
    rsvg-convert "$work/$name-out.svg" -o "$work/$name.png" || fail "$name: librsvg cannot draw OUT"
done

# The frame's copy, drawn: open window, red ring. The copy is the only path with two sub-paths in the
# result layer; the probe points come from its outline.
box=$("$src/scripts/widen-canvas" "$work/css-out.svg" "$work/css-view.svg") || fail "widen-canvas"
rsvg-convert -w 2000 -b white "$work/css-view.svg" -o "$work/css-view.png" || fail "librsvg cannot draw the widened copy"
python3 - "$work/css-view.svg" "$work/css-view.png" "$box" <<'PY' || fail "the frame's copy does not look like its source"
import re, struct, sys, zlib
import xml.etree.ElementTree as ET

def read_png(path):
    data = open(path, "rb").read()
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and color in (2, 6), (depth, color)
            channels = 4 if color == 6 else 3
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, rows, prev = zlib.decompress(idat), width * channels, [], bytearray(width * channels)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            p = a + b - c
            pred = a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else (b if abs(p - b) <= abs(p - c) else c)
            line[i] = (line[i] + [0, a, b, (a + b) // 2, pred][f]) & 255
        rows.append(line)
        prev = line
    return width, channels, rows

svg, png, box = sys.argv[1], sys.argv[2], [float(v) for v in sys.argv[3].split()]
root = ET.fromstring(open(svg, encoding="utf-8").read())
ns = "{http://www.w3.org/2000/svg}"
label = "{http://www.inkscape.org/namespaces/inkscape}label"
layer = next(g for g in root.iter(ns + "g") if (g.get(label) or "").startswith("YERLESTIRME_"))
frames = [p for p in layer.iter(ns + "path") if len(re.findall(r"[Mm]", p.get("d"))) == 2]
assert len(frames) == 1, "one frame copy expected"
frame = frames[0]
assert "fill-rule:evenodd" in frame.get("style"), frame.get("style")
assert "fill:#E30613" in frame.get("style"), frame.get("style")
xs = [float(v) for v in re.findall(r"-?[\d.]+(?:e-?\d+)?", frame.get("d"))]
px, py = xs[0::2], xs[1::2]
minx, maxx, miny, maxy = min(px), max(px), min(py), max(py)
width, channels, rows = read_png(png)
scale = width / box[2]
def pixel(x, y):
    row = rows[int((y - box[1]) * scale)]
    i = int((x - box[0]) * scale) * channels
    return tuple(row[i:i + 3])
cx, cy = (minx + maxx) / 2, (miny + maxy) / 2
ring = 0.06 * (maxx - minx)  # inside the 10 mm ring of the 80 mm frame
window, band = pixel(cx, cy), pixel(cx, miny + ring)
assert window == (255, 255, 255), f"the window is drawn filled: {window}"
assert band == (0xE3, 0x06, 0x13), f"the ring is not the source's red: {band}"
PY
echo OK
