#!/usr/bin/env python3
"""Writes the sample diagnostic job files of this folder.

An encoder of its own, independent of the program's writer, so that reading these files also checks
the reader against a second implementation of the format. Run it from any folder; it writes beside
itself.
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def tag_int(v):
    if -128 <= v <= 127:
        return bytes([2]) + struct.pack('<b', v)
    if -32768 <= v <= 32767:
        return bytes([3]) + struct.pack('<h', v)
    return bytes([4]) + struct.pack('<i', v)


def extended(x):
    """80-bit extended bytes of a finite, normal Python float (exact)."""
    if x == 0:
        return bytes(10) if math.copysign(1, x) > 0 else bytes(9) + b'\x80'
    sign = 0x8000 if x < 0 else 0
    m, e = math.frexp(abs(x))           # abs(x) = m * 2**e, 0.5 <= m < 1
    significand = int(m * 2 ** 64)      # exact: m has at most 53 significant bits
    exponent = e - 1 + 16383
    return struct.pack('<QH', significand, sign | exponent)


def tag_float(x):
    return bytes([5]) + extended(x)


def tag_bool(b):
    return bytes([9 if b else 8])


def tag_str(s):
    utf8 = s.encode('utf-8')
    utf16 = s.encode('utf-16-le')
    units = len(utf16) // 2
    if len(utf8) < 2 * units:
        if any(c >= 128 for c in utf8):
            return bytes([20]) + struct.pack('<i', len(utf8)) + utf8
        if len(utf8) >= 256:
            return bytes([12]) + struct.pack('<i', len(utf8)) + utf8
        return bytes([6, len(utf8)]) + utf8
    return bytes([18]) + struct.pack('<i', units) + utf16


def settings(width, height, clearance, border, rotation, search, seconds, flatten, holes):
    out = b''.join(tag_float(v) for v in (width, height, clearance, border, rotation, search, seconds, flatten))
    return out + tag_bool(holes)


def rect(x0, y0, x1, y1, clockwise=False):
    pts = [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
    return list(reversed(pts)) if clockwise else pts


def part(version, index, shape_id, name, origin, contours, linear=True, tolerance=0.0):
    out = tag_int(index) + tag_int(shape_id) + tag_str(name) + tag_float(origin[0]) + tag_float(origin[1])
    if version == 2:
        out += tag_bool(linear) + tag_float(tolerance)
    out += tag_int(len(contours))
    for contour in contours:
        out += tag_int(len(contour))
        for x, y in contour:
            out += tag_float(x) + tag_float(y)
    return out


def write(name, data):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(data)


# Three parts that all fit on a 200 x 100 sheet: a frame with a hole (non-ASCII name), a rectangle
# and a triangle with an empty name (stored as UTF-16 with count 0).
small = tag_str('TessarantJob2') + settings(200, 100, 2, 2, 90, 10, 1, 0.1, True) + tag_int(3)
small += part(2, 0, 101, 'Çerçeve', (10.5, 20.25), [rect(0, 0, 40, 30), rect(10, 10, 30, 20, clockwise=True)])
small += part(2, 1, 102, 'Rect', (0.1, 0.2), [rect(0, 0, 15, 8)])
small += part(2, 2, 103, '', (-5, 1e-3), [[(0, 0), (12, 0), (0, 9)]], linear=False, tolerance=0.05)
write('small.job', small)

# A first-version job (no LinearContours / ContourTolerance): one part fits, the 150 mm one cannot
# fit a 100 x 100 sheet in any rotation.
oversized = tag_str('TessarantJob1') + settings(100, 100, 2, 2, 90, 10, 1, 0.1, False) + tag_int(2)
oversized += part(1, 0, 7, 'Small', (0, 0), [rect(0, 0, 10, 10)])
oversized += part(1, 1, 8, 'Long', (0, 0), [rect(0, 0, 150, 10)])
write('oversized.job', oversized)

# Hostile: a part count of 2^31 - 1 with nothing behind it.
write('hostile_count.job',
      tag_str('TessarantJob2') + settings(200, 100, 2, 2, 90, 10, 1, 0.1, True) + bytes([4]) + struct.pack('<i', 2 ** 31 - 1))

# Hostile: a header string that claims almost 2 GiB of text in a file of a few bytes.
write('hostile_string.job', bytes([20]) + struct.pack('<i', 2 ** 31 - 16) + b'Tessarant')
