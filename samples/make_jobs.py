#!/usr/bin/env python3
"""Writes the three generated multi-sheet jobs the job benchmark nests (bench/run-jobs):

  mixed-60.svg    60 mixed parts: plates with bolt holes, brackets with an arc, rings, discs and
                  strips of many sizes, for 1000 x 500 mm sheets at a 9 mm gap: grown by half
                  the gap they cover 2.1 usable sheets, so three sheets;
  mixed-60-large.svg the same parts 1.17 times larger: 2.9 usable sheets grown, so four sheets;
  small-6x200.svg six small parts (a tag with a hole, a washer, a notched plate, a triangle, a
                  slot, a clip) asking for 200 copies each, for 2500 x 1250 mm sheets at 5 mm.

The shapes come from a fixed seed, so the files are the same on every run.

    python3 samples/make_jobs.py [FOLDER]      (default: the folder of this script)
"""
import math
import os
import random
import sys

HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n'
        '<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"'
        ' width="{w}mm" height="{h}mm" viewBox="0 0 {w} {h}">\n'
        '  <title>{title}</title>\n'
        '  <g id="cut" inkscape:groupmode="layer" inkscape:label="cut" fill="#c8d2dc" stroke="#1e2a36"'
        ' stroke-width="0.35" fill-rule="evenodd">\n')
TAIL = '  </g>\n</svg>\n'


def f(v):
    return ('%.3f' % v).rstrip('0').rstrip('.')


def circle(cx, cy, r):
    return 'M %s %s a %s %s 0 1 0 %s 0 a %s %s 0 1 0 %s 0 Z' % (
        f(cx - r), f(cy), f(r), f(r), f(2 * r), f(r), f(r), f(-2 * r))


def rect(x, y, w, h):
    return 'M %s %s h %s v %s h %s Z' % (f(x), f(y), f(w), f(h), f(-w))


def plate(x, y, w, h, hole):
    d = rect(x, y, w, h)
    m = hole * 2
    for cx, cy in ((x + m, y + m), (x + w - m, y + m), (x + w - m, y + h - m), (x + m, y + h - m)):
        d += ' ' + circle(cx, cy, hole / 2)
    return d


def bracket(x, y, w, h, t):
    # An L with a quarter arc on its inner corner and one hole in each leg.
    r = min(w, h) / 3
    d = ('M %s %s H %s V %s H %s A %s %s 0 0 0 %s %s V %s H %s Z' %
         (f(x), f(y), f(x + w), f(y + t), f(x + t + r), f(r), f(r), f(x + t), f(y + t + r), f(y + h), f(x)))
    d += ' ' + circle(x + w - t, y + t / 2, t / 4) + ' ' + circle(x + t / 2, y + h - t, t / 4)
    return d


def ring(cx, cy, r, inner):
    return circle(cx, cy, r) + ' ' + circle(cx, cy, inner)


def mixed(rng, scale=1.0):
    parts = []
    x = y = 10.0
    row = 0.0
    for k in range(60):
        kind = k % 5
        if kind == 0:
            w, h = rng.uniform(120, 320) * scale, rng.uniform(80, 200) * scale
            d = lambda x, y: plate(x, y, w, h, rng.choice((8, 10, 12)))
        elif kind == 1:
            w, h = rng.uniform(100, 240) * scale, rng.uniform(100, 240) * scale
            t = rng.uniform(28, 45) * scale
            d = lambda x, y: bracket(x, y, w, h, t)
        elif kind == 2:
            r = rng.uniform(40, 110) * scale
            w = h = 2 * r
            d = lambda x, y: ring(x + r, y + r, r, r * rng.uniform(0.35, 0.6))
        elif kind == 3:
            r = rng.uniform(20, 60) * scale
            w = h = 2 * r
            d = lambda x, y: circle(x + r, y + r, r)
        else:
            w, h = rng.uniform(200, 450) * scale, rng.uniform(25, 60) * scale
            d = lambda x, y: rect(x, y, w, h)
        if x + w > 1990:
            x, y, row = 10.0, y + row + 10, 0.0
        parts.append('    <path id="p%02d" d="%s"/>\n' % (k + 1, d(x, y)))
        x += w + 10
        row = max(row, h)
    return parts, 2000, y + row + 10


def small():
    shapes = [
        ('tag', rect(10, 10, 40, 20) + ' ' + circle(16, 20, 3)),
        ('washer', ring(80, 25, 15, 6)),
        ('notch', 'M 110 10 H 150 V 40 H 138 V 28 H 122 V 40 H 110 Z'),
        ('triangle', 'M 170 10 L 210 10 L 190 45 Z'),
        ('slot', 'M 235 10 H 265 A 10 10 0 0 1 265 30 H 235 A 10 10 0 0 1 235 10 Z'),
        ('clip', 'M 290 10 H 330 V 35 H 320 V 20 H 300 V 35 H 290 Z'),
    ]
    parts = ['    <path id="%s" data-copies="200" d="%s"/>\n' % (n, d) for n, d in shapes]
    return parts, 350, 60


def write(path, title, parts, w, h):
    with open(path, 'w', encoding='utf-8', newline='\n') as out:
        out.write(HEAD.format(w=f(w), h=f(h), title=title))
        out.writelines(parts)
        out.write(TAIL)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    parts, w, h = mixed(random.Random(60))
    write(os.path.join(folder, 'mixed-60.svg'), '60 mixed parts for 1000 x 500 sheets', parts, w, h)
    parts, w, h = mixed(random.Random(60), 1.17)
    write(os.path.join(folder, 'mixed-60-large.svg'), '60 larger mixed parts for 1000 x 500 sheets', parts, w, h)
    parts, w, h = small()
    write(os.path.join(folder, 'small-6x200.svg'), 'six small parts, 200 copies each', parts, w, h)


if __name__ == '__main__':
    main()
