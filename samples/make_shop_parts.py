#!/usr/bin/env python3
"""Writes shop-parts.dxf, a drawing as a cutting shop gets it from CAD, in inches:

- a bracket drawn as loose lines and corner arcs, its two holes as separate circles and a part number
  engraving line and part number text on layer GRAVUR inside it;
- a flange plate as a closed polyline with bulged corners, a slot hole of loose lines and arcs and an
  elliptic hole;
- a cover whose top edge is a spline between two lines, with a round hole;
- a block TAB (lines, an arc and a hole) inserted twice, once turned by 30 degrees.

    /usr/bin/python3 samples/make_shop_parts.py    (needs the Debian package python3-ezdxf)
"""
import math
import os

import ezdxf

HERE = os.path.dirname(os.path.abspath(__file__))

doc = ezdxf.new("R2000", setup=False)
doc.header["$INSUNITS"] = 1  # inches
doc.header["$MEASUREMENT"] = 0
doc.layers.add("KESIM", color=1)
doc.layers.add("DELIK", color=3)
doc.layers.add("GRAVUR", color=5)
msp = doc.modelspace()
CUT = {"layer": "KESIM"}
HOLE = {"layer": "DELIK"}

# Bracket: 4 x 2.5 in, corner radius 0.25, drawn piece by piece.
x0, y0, w, h, r = 0.0, 0.0, 4.0, 2.5, 0.25
msp.add_line((x0 + r, y0), (x0 + w - r, y0), dxfattribs=CUT)
msp.add_line((x0 + w, y0 + r), (x0 + w, y0 + h - r), dxfattribs=CUT)
msp.add_line((x0 + w - r, y0 + h), (x0 + r, y0 + h), dxfattribs=CUT)
msp.add_line((x0, y0 + h - r), (x0, y0 + r), dxfattribs=CUT)
msp.add_arc((x0 + w - r, y0 + r), r, 270, 0, dxfattribs=CUT)
msp.add_arc((x0 + w - r, y0 + h - r), r, 0, 90, dxfattribs=CUT)
msp.add_arc((x0 + r, y0 + h - r), r, 90, 180, dxfattribs=CUT)
msp.add_arc((x0 + r, y0 + r), r, 180, 270, dxfattribs=CUT)
msp.add_circle((x0 + 0.75, y0 + 1.25), 0.1875, dxfattribs=HOLE)
msp.add_circle((x0 + 3.25, y0 + 1.25), 0.1875, dxfattribs=HOLE)
msp.add_line((x0 + 1.5, y0 + 0.5), (x0 + 2.5, y0 + 0.5), dxfattribs={"layer": "GRAVUR"})
msp.add_text("BR-40", dxfattribs={"layer": "GRAVUR", "height": 0.2, "insert": (x0 + 1.6, y0 + 1.8)})

# Flange: 3 x 3 in closed polyline, corners rounded by bulges, a slot and an elliptic hole.
fx, fy = 6.0, 0.0
b = math.tan(math.radians(90) / 4)  # a quarter circle
msp.add_lwpolyline([(fx + 0.5, fy, 0, 0, 0), (fx + 2.5, fy, 0, 0, b), (fx + 3.0, fy + 0.5, 0, 0, 0),
                    (fx + 3.0, fy + 2.5, 0, 0, b), (fx + 2.5, fy + 3.0, 0, 0, 0), (fx + 0.5, fy + 3.0, 0, 0, b),
                    (fx, fy + 2.5, 0, 0, 0), (fx, fy + 0.5, 0, 0, b)],
                   format="xyseb", close=True, dxfattribs=CUT)
sx, sy, sl, sr = fx + 1.0, fy + 2.2, 1.0, 0.2
msp.add_line((sx, sy - sr), (sx + sl, sy - sr), dxfattribs=HOLE)
msp.add_line((sx + sl, sy + sr), (sx, sy + sr), dxfattribs=HOLE)
msp.add_arc((sx + sl, sy), sr, 270, 90, dxfattribs=HOLE)
msp.add_arc((sx, sy), sr, 90, 270, dxfattribs=HOLE)
msp.add_ellipse((fx + 1.5, fy + 1.0), major_axis=(0.6, 0.0), ratio=0.5, dxfattribs=HOLE)

# Cover: 3 in wide, 1 in high sides, the top a spline.
cx, cy = 0.0, 4.0
msp.add_line((cx, cy), (cx + 3.0, cy), dxfattribs=CUT)
msp.add_line((cx + 3.0, cy), (cx + 3.0, cy + 1.0), dxfattribs=CUT)
msp.add_open_spline([(cx + 3.0, cy + 1.0), (cx + 2.2, cy + 1.9), (cx + 0.8, cy + 0.9), (cx, cy + 1.0)],
                             degree=3, dxfattribs=CUT)
msp.add_line((cx, cy + 1.0), (cx, cy), dxfattribs=CUT)
msp.add_circle((cx + 1.5, cy + 0.6), 0.25, dxfattribs=HOLE)

# Block TAB: a 1.5 x 1 in tab with a round end and a hole, inserted twice.
tab = doc.blocks.new("TAB", base_point=(0, 0))
tab.add_line((0, 0), (1.0, 0), dxfattribs=CUT)
tab.add_arc((1.0, 0.5), 0.5, 270, 90, dxfattribs=CUT)
tab.add_line((1.0, 1.0), (0, 1.0), dxfattribs=CUT)
tab.add_line((0, 1.0), (0, 0), dxfattribs=CUT)
tab.add_circle((1.0, 0.5), 0.2, dxfattribs=HOLE)
msp.add_blockref("TAB", (6.0, 4.0), dxfattribs={"layer": "KESIM"})
msp.add_blockref("TAB", (9.0, 4.5), dxfattribs={"layer": "KESIM", "rotation": 30})

doc.saveas(os.path.join(HERE, "shop-parts.dxf"))
