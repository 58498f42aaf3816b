#!/usr/bin/env python3
"""Writes an SVG drawing of N small filled parts for the scale benchmark of the nest.

Each part is a filled rectangle, circle or notched plate (a rectangle with a rectangular notch cut
into one side) of 8 to 30 mm and about 290 mm^2, every one with its own random size, drawn in
millimetres on a page large enough to hold them side by side without touching.

    bench/make_small_parts.py N OUT.svg [--seed S]
"""

import argparse
import math
import random
import sys

TARGET_AREA = 290.0


def rect_part(rng):
    w = rng.uniform(10.0, 29.0)
    h = TARGET_AREA / w
    return w, h, lambda x, y: f'<rect x="{x:.3f}" y="{y:.3f}" width="{w:.3f}" height="{h:.3f}"/>'


def circle_part(rng):
    r = math.sqrt(rng.uniform(0.9, 1.1) * TARGET_AREA / math.pi)
    return 2 * r, 2 * r, lambda x, y: f'<circle cx="{x + r:.3f}" cy="{y + r:.3f}" r="{r:.3f}"/>'


def notched_part(rng):
    # Outer w x h, notch a x b cut into the middle of the top side; area w*h - a*b.
    w = rng.uniform(14.0, 28.0)
    fa = rng.uniform(0.25, 0.45)
    fb = rng.uniform(0.3, 0.5)
    h = TARGET_AREA / (w * (1.0 - fa * fb))
    a, b = fa * w, fb * h
    l = (w - a) / 2

    def draw(x, y):
        pts = [(x, y), (x + l, y), (x + l, y + b), (x + l + a, y + b), (x + l + a, y), (x + w, y),
               (x + w, y + h), (x, y + h)]
        d = "M " + " L ".join(f"{px:.3f} {py:.3f}" for px, py in pts) + " Z"
        return f'<path d="{d}"/>'

    return w, h, draw


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("count", type=int)
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args(argv)
    if args.count < 1:
        ap.error("count must be at least 1")
    rng = random.Random(args.seed)
    makers = [rect_part, circle_part, notched_part]
    parts = [makers[i % 3](rng) for i in range(args.count)]
    cols = max(1, math.ceil(math.sqrt(args.count)))
    pitch = 34.0
    rows = math.ceil(args.count / cols)
    width, height = cols * pitch + 4, rows * pitch + 4
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"',
        f'     width="{width:.0f}mm" height="{height:.0f}mm" viewBox="0 0 {width:.0f} {height:.0f}" version="1.1">',
        f'  <title>{args.count} small parts</title>',
        '  <g id="parts" inkscape:groupmode="layer" inkscape:label="parts" style="fill:#c8d2dc;stroke:none">',
    ]
    for i, (w, h, draw) in enumerate(parts):
        x = 2 + (i % cols) * pitch + (pitch - 2 - w) / 2
        y = 2 + (i // cols) * pitch + (pitch - 2 - h) / 2
        lines.append("    " + draw(x, y))
    lines += ["  </g>", "</svg>", ""]
    with open(args.out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
