#!/usr/bin/python3
"""Checks a nested DXF against its source with ezdxf and shapely, independently of Tessarant's code.

    dxf_check.py SOURCE.dxf RESULT.dxf GAP_MM BORDER_MM ROTATION_STEP FRAME_LAYER [RESULT2.dxf ...]
                 [--partial]

Several result files are the sheets of one per-sheet run. SOURCE is read as CAD programs write it
(ezdxf's recover mode when the strict reader refuses it), each result strictly; of the source, only
the entities the nest reads count (the rest, e.g. HATCH, MTEXT, DIMENSION, is left out by the nest).
Checks: ezdxf's audit finds no errors and
nothing to mend; the unit is kept; every (layer, entity type) count of the source
(blocks expanded) is in the result (--partial, for a nest that left parts over: no more than in the
source, and no more parts);
arcs keep their radii; every placed part is a source part turned by a multiple of the rotation step
and moved; open lines and texts lie on a part; parts keep the gap between them and the border to their
sheet's frame. Exit code 0 when everything holds, 1 with the failures listed otherwise.
"""
import collections
import math
import sys

import ezdxf
from ezdxf import recover
from shapely import affinity
from shapely.geometry import LineString, Point, Polygon, box
from shapely.ops import polygonize, unary_union

MM = {0: 1.0, 1: 25.4, 2: 304.8, 4: 1.0, 5: 10.0, 6: 1000.0}
FLAT = 1e-5  # drawing units
failures = []


def fail(text):
    failures.append(text)


READ = {"LINE", "ARC", "CIRCLE", "ELLIPSE", "LWPOLYLINE", "POLYLINE", "SPLINE", "TEXT"}


def expanded(layout, only=None):
    """Model-space entities with every INSERT expanded; layer 0 inside a block takes the insert's layer.
    With only, just the entities of those types."""
    out = []

    def walk(entities, insert_layer):
        for e in entities:
            layer = e.dxf.layer
            if insert_layer is not None and layer == "0":
                layer = insert_layer
            if e.dxftype() == "INSERT":
                walk(list(e.virtual_entities()), layer)
            elif only is None or e.dxftype() in only:
                out.append((layer, e))

    walk(list(layout), None)
    return out


def pieces(e):
    """The entity as lists of points on its exact curve (a polyline piece by piece)."""
    t = e.dxftype()
    if t == "LINE":
        raw = [[e.dxf.start, e.dxf.end]]
    elif t == "TEXT":
        raw = [[e.dxf.insert]]
    elif t in ("LWPOLYLINE", "POLYLINE"):
        return [p for v in e.virtual_entities() for p in pieces(v)]
    else:
        raw = [list(e.flattening(FLAT))]
    return [[(round(v[0], 6), round(v[1], 6)) for v in r] for r in raw]


def points(e):
    return [p for r in pieces(e) for p in r]


def parts_of(entities, skip_layers):
    """Closed outlines sorted by containment into polygons with holes, and the open lines."""
    lines = []
    for layer, e in entities:
        if layer in skip_layers:
            continue
        for p in pieces(e):
            if len(p) >= 2 and e.dxftype() != "TEXT":
                lines.append(LineString(p))
    faces = list(polygonize(unary_union(lines)))
    rings = sorted((Polygon(f.exterior) for f in faces), key=lambda r: -r.area)
    depth, parent = [], []
    for i, r in enumerate(rings):
        ps = [j for j in range(i) if rings[j].buffer(1e-7).contains(r)]
        p = min(ps, key=lambda j: rings[j].area) if ps else None
        parent.append(p)
        depth.append(0 if p is None else depth[p] + 1)
    parts = []
    for i, r in enumerate(rings):
        if depth[i] % 2 == 0:
            holes = [rings[j].exterior.coords for j in range(len(rings)) if parent[j] == i]
            parts.append(Polygon(r.exterior.coords, holes))
    return parts


def main():
    args = [a for a in sys.argv[1:] if a != "--partial"]
    partial = len(args) < len(sys.argv) - 1
    source_path, result_path, gap_mm, border_mm, step, frame_layer = args[:6]
    result_paths = [result_path] + args[6:]
    gap_mm, border_mm, step = float(gap_mm), float(border_mm), float(step)
    try:
        src = ezdxf.readfile(source_path)
    except ezdxf.DXFStructureError:
        src, _ = recover.readfile(source_path)
    units = src.header.get("$INSUNITS", 0)
    k = MM[units]
    src_entities = expanded(src.modelspace(), READ)

    # Each result file is drawn on its own: per-sheet files all start at the origin.
    res_entities, files = [], []
    for p in result_paths:
        doc = ezdxf.readfile(p)
        audit = doc.audit()
        if audit.has_errors:
            fail(f"{p}: ezdxf audit: " + "; ".join(str(e.message) for e in audit.errors))
        # A fix is a fault the audit mended on its own (an owner handle that points nowhere, say):
        # a reader that does not mend it may drop the entity.
        if audit.fixes:
            fail(f"{p}: ezdxf audit mended {len(audit.fixes)}: " + "; ".join(str(e.message) for e in audit.fixes))
        if doc.header.get("$INSUNITS", 0) != units:
            fail(f"{p}: $INSUNITS {doc.header.get('$INSUNITS', 0)} instead of {units}")
        sheet, frames = [], []
        for layer, e in expanded(doc.modelspace()):
            if layer == frame_layer:
                xs = [v[0] for v in e.get_points("xy")]
                ys = [v[1] for v in e.get_points("xy")]
                frames.append(box(min(xs), min(ys), max(xs), max(ys)))
            else:
                sheet.append((layer, e))
        res_entities += sheet
        files.append((sheet, frames, parts_of(sheet, set())))

    count = lambda ents: collections.Counter((layer, e.dxftype()) for layer, e in ents)
    if (count(res_entities) - count(src_entities) if partial else count(src_entities) != count(res_entities)):
        fail(f"entities per layer and type differ: source {dict(count(src_entities))}, "
             f"result {dict(count(res_entities))}")
    radii = lambda ents, t: sorted(round(e.dxf.radius, 9) for _, e in ents if e.dxftype() == t)
    for t in ("ARC", "CIRCLE"):
        if (collections.Counter(radii(res_entities, t)) - collections.Counter(radii(src_entities, t)) if partial
                else radii(src_entities, t) != radii(res_entities, t)):
            fail(f"{t} radii differ")

    src_parts = parts_of(src_entities, set())
    res_parts = [q for _, _, parts in files for q in parts]
    if len(src_parts) < len(res_parts) if partial else len(src_parts) != len(res_parts):
        fail(f"{len(src_parts)} parts in the source, {len(res_parts)} in the result")
    used = [False] * len(src_parts)
    for q in res_parts:
        found = False
        for i, s in enumerate(src_parts):
            if used[i] or abs(s.area - q.area) > 4 * FLAT * q.length:
                continue
            for n in range(int(round(360 / step))):
                r = affinity.rotate(s, n * step, origin=(0, 0))
                r = affinity.translate(r, q.bounds[0] - r.bounds[0], q.bounds[1] - r.bounds[1])
                # Flattened curves differ by their chords only: within FLAT along the whole boundary.
                if r.symmetric_difference(q).area < 4 * FLAT * q.length:
                    used[i] = found = True
                    break
            if found:
                break
        if not found:
            fail(f"placed part at {q.bounds} matches no source part (area {q.area:.6f})")

    gap, border = gap_mm / k, border_mm / k
    slack = 1e-4
    for sheet, frames, parts in files:
        # Open entities (lines that close no outline) lie on a part.
        for layer, e in sheet:
            if e.dxftype() == "LINE" and not any(p.buffer(1e-6).contains(LineString(points(e))) for p in parts):
                fail(f"line on layer {layer} at {points(e)[0]} lies on no part")
            if e.dxftype() == "TEXT" and not any(p.contains(Point(points(e)[0])) for p in parts):
                fail(f"text on layer {layer} at {points(e)[0]} stands on no part")
        sheet_of = []
        for q in parts:
            inside = [i for i, f in enumerate(frames) if f.buffer(1e-9).contains(q)]
            if not inside:
                fail(f"part at {q.bounds} lies on no sheet")
                sheet_of.append(None)
                continue
            sheet_of.append(inside[0])
            if not frames[inside[0]].buffer(-border + slack, join_style=2).contains(q):
                fail(f"part at {q.bounds} is closer than the border to its sheet edge")
        for i in range(len(parts)):
            for j in range(i + 1, len(parts)):
                if sheet_of[i] is not None and sheet_of[i] == sheet_of[j]:
                    # A part in another part's hole is measured to the hole's edge.
                    d = parts[i].distance(parts[j])
                    if d < gap - slack:
                        fail(f"parts at {parts[i].bounds} and {parts[j].bounds} are {d * k:.4f} mm apart")
    sheets = sum(len(f) for _, f, _ in files)
    if failures:
        print("\n".join(failures))
        return 1
    print(f"ok: {len(res_parts)} parts, {len(res_entities)} entities, {sheets} sheets")
    return 0


if __name__ == "__main__":
    sys.exit(main())
