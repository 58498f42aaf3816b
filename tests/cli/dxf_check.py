#!/usr/bin/python3
"""Checks a nested DXF against its source with ezdxf and shapely, independently of Tessarant's code.

    dxf_check.py SOURCE.dxf RESULT.dxf GAP_MM BORDER_MM ROTATION_STEP FRAME_LAYER [RESULT2.dxf ...]
                 [--partial]

Several result files are the sheets of one per-sheet run. SOURCE is read as CAD programs write it
(ezdxf's recover mode when the strict reader refuses it), each result strictly; of the source, only
the entities the nest reads count (the rest, e.g. HATCH, MTEXT, DIMENSION, is left out by the nest, as
are entities not drawn flat: on a tilted plane, through several heights, meshes).

The parts are the faces of the linework (ends closer than join=0.01 mm meet; lines on engraving,
marking and text layers bound nothing) at even depth, with their holes. What the result must hold,
per source part: the entities bounding it or lying on it; a contour drawn with a line that also bounds
another part and is not covered by the entities lying wholly on the part, is one closed LWPOLYLINE
instead of its entities (an entity lying wholly on two parts is written with each). Entities
on no part, and lines lying along another of their kind over their whole length (drawn twice), are
not written. A 2D POLYLINE is written as an LWPOLYLINE.

Checks: ezdxf's audit finds no errors and nothing to mend; the unit is kept; the (layer, entity type) counts of the
result are those (--partial, for a nest that left parts over: no more than those, and no more parts);
arcs keep their radii; every placed part is a source part turned by a multiple of the rotation step
and moved; open lines and texts lie on a part; parts keep the gap between them and the border to their
sheet's frame. Exit code 0 when everything holds, 1 with the failures listed otherwise.
"""
import collections
import math
import sys
import warnings

import ezdxf
from ezdxf import recover
from ezdxf.math import Vec3
from shapely import affinity
from shapely.geometry import LineString, MultiLineString, Point, Polygon, box
from shapely.ops import polygonize, unary_union
from shapely.strtree import STRtree

MM = {0: 1.0, 1: 25.4, 2: 304.8, 4: 1.0, 5: 10.0, 6: 1000.0}
FLAT = 1e-5  # drawing units
JOIN_MM = 0.01  # ends this close meet
DUPLICATE_MM = 0.001  # a line this close along another over its whole length is drawn twice
# Layers whose lines are marked, not cut: they never bound a part.
MARK_WORDS = ("engrav", "grav", "etch", "score", "scoring", "mark", "scribe", "text", "kazı", "kazi", "yazı",
              "yazi", "işaret", "isaret")
failures = []
warnings.filterwarnings("ignore", message="STRtree will be changed")


def fail(text):
    failures.append(text)


READ = {"LINE", "ARC", "CIRCLE", "ELLIPSE", "LWPOLYLINE", "POLYLINE", "SPLINE", "TEXT"}


def is_mark_layer(layer):
    name = "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in layer)
    return any(w in name for w in MARK_WORDS)


def level(zs, xys):
    """Heights that are one height, relative to the size of the entity."""
    size = max([1.0] + [abs(c) for p in xys for c in (p[0], p[1])])
    return not zs or max(zs) - min(zs) <= 1e-6 * size


def flat(e):
    """Drawn flat, so a flat sheet can give it: 2D entities in any plane (one on a tilted plane is read
    in that plane); lines, splines and 3D polylines at one height; no meshes, no tilted inserts."""
    t = e.dxftype()
    if t == "LINE":
        return level([e.dxf.start[2], e.dxf.end[2]], [e.dxf.start, e.dxf.end])
    if t == "SPLINE":
        cps = list(e.control_points)
        return level([p[2] for p in cps], cps)
    if t == "POLYLINE":
        if e.is_poly_face_mesh or e.is_polygon_mesh:
            return False
        if e.is_3d_polyline:
            locs = [v.dxf.location for v in e.vertices]
            return level([p[2] for p in locs], locs)
    if t == "INSERT" and tilted(e):
        return False
    return True


def tilted(e):
    """A 2D entity whose plane is tilted (its normal is not along z)."""
    if not e.dxf.is_supported("extrusion"):
        return False
    n = Vec3(e.dxf.get("extrusion", (0, 0, 1)))
    return n.magnitude > 0 and abs(abs(n.z) / n.magnitude - 1) > 1e-9


def in_own_plane(e):
    """A 2D entity on a tilted plane as the shape it is in that plane: its own coordinates in XY."""
    if e.dxftype() in ("LINE", "SPLINE", "INSERT") or not tilted(e):
        return e
    c = e.copy()
    c.dxf.extrusion = (0, 0, 1)
    if c.dxftype() == "POLYLINE":
        for v in c.vertices:
            v.dxf.location = (v.dxf.location[0], v.dxf.location[1], 0)
    return c


def expanded(layout, only=None):
    """Model-space entities with every INSERT expanded; layer 0 inside a block takes the insert's layer.
    With only, just the entities of those types that are drawn flat."""
    out = []

    def walk(entities, insert_layer):
        for e in entities:
            layer = e.dxf.layer
            if insert_layer is not None and layer == "0":
                layer = insert_layer
            if e.dxftype() == "INSERT":
                if only is None or flat(e):
                    walk(list(e.virtual_entities()), layer)
            elif only is None or (e.dxftype() in only and flat(e)):
                out.append((layer, in_own_plane(e)))

    walk(list(layout), None)
    return out


def pieces(e):
    """The entity as lists of points on its exact curve (a polyline piece by piece)."""
    t = e.dxftype()
    if t == "LINE":
        raw = [[e.dxf.start, e.dxf.end]]
    elif t == "TEXT":
        raw = [[e.ocs().to_wcs(e.dxf.insert)]]
    elif t in ("LWPOLYLINE", "POLYLINE"):
        return [p for v in e.virtual_entities() for p in pieces(v)]
    else:
        raw = [list(e.flattening(FLAT))]
    return [[(round(v[0], 6), round(v[1], 6)) for v in r] for r in raw]


def points(e):
    return [p for r in pieces(e) for p in r]


class Index:
    """Geometries found by their boxes: near(g) gives the positions of those whose box meets g's."""

    def __init__(self, geoms):
        self.geoms = list(geoms)
        self.tree = STRtree(self.geoms) if self.geoms else None
        self.pos = {id(g): n for n, g in enumerate(self.geoms)}

    def near(self, g):
        if self.tree is None:
            return []
        return [self.pos[id(x)] if hasattr(x, "geom_type") else int(x) for x in self.tree.query(g)]


def snapped_lines(entities, join):
    """(entity index, LineString) of every piece that can bound a part: not a TEXT, not on a mark
    layer; ends closer than join meet at the first of them."""
    lines = []
    for i, (layer, e) in enumerate(entities):
        if e.dxftype() == "TEXT" or is_mark_layer(layer):
            continue
        for p in pieces(e):
            if len(p) >= 2:
                lines.append((i, list(p)))
    cells, reps = {}, []
    for _, p in lines:
        for k in (0, -1):
            q = p[k]
            cx, cy = math.floor(q[0] / join), math.floor(q[1] / join)
            found = None
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    for r in cells.get((cx + dx, cy + dy), ()):
                        if math.dist(r, q) <= join and (found is None or math.dist(r, q) < math.dist(found, q)):
                            found = r
            if found is None:
                found = q
                cells.setdefault((cx, cy), []).append(q)
            p[k] = found
    return [(i, LineString(p)) for i, p in lines if len(set(p)) >= 2]


def parts_of(entities, join):
    """Faces of the linework at even depth, with their holes."""
    lines = [l for _, l in snapped_lines(entities, join)]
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


def kind(e):
    t = e.dxftype()
    return "LWPOLYLINE" if t == "POLYLINE" else t


def expected_entities(entities, parts, join, k):
    """The source entities the nest writes with the parts (indices), and the number of contours it
    writes as closed LWPOLYLINEs (drawn with shared lines)."""
    tol = 1e-6 + 2e-6 / k
    lines = snapped_lines(entities, join)
    rings = [(i, r) for i, p in enumerate(parts) for r in [p.exterior, *p.interiors]]
    ring_index = Index([LineString(r.coords) for _, r in rings])
    line_index = Index([l for _, l in lines])
    # Every edge of the noded linework lies along one piece (or pieces drawn twice) and bounds the
    # rings that pass through its middle.
    bounds = collections.defaultdict(set)  # entity -> (part, ring)
    noded = unary_union([l for _, l in lines])
    edges = list(getattr(noded, "geoms", [noded])) if not noded.is_empty else []
    for edge in edges:
        m = edge.interpolate(0.5, normalized=True)
        near = m.buffer(tol)
        on = [r for r in ring_index.near(near) if ring_index.geoms[r].distance(m) <= tol]
        for n in line_index.near(near):
            if lines[n][1].distance(m) <= tol:
                for r in on:
                    bounds[lines[n][0]].add(r)
    part_index = Index(parts)
    cut = collections.defaultdict(list)
    for i, l in lines:
        cut[i].append(l.coords)
    grown = {}

    def grow(n):
        if n not in grown:
            grown[n] = parts[n].buffer(tol)
        return grown[n]

    # A part is drawn with the entities lying wholly on it when they cover its rings; a ring they
    # leave uncovered (a line shared with another part, drawn as part of a longer one) is written as
    # one closed LWPOLYLINE, and the entities on it are not written with that part.
    whole = collections.defaultdict(list)  # part -> entities lying wholly on it
    for i, b in bounds.items():
        for n in {rings[r][0] for r in b}:
            if grow(n).contains(MultiLineString(cut[i])):
                whole[n].append(i)
    shared = set()
    for r, (n, ring) in enumerate(rings):
        cover = unary_union([MultiLineString(cut[i]) for i in whole[n]]).buffer(tol) if whole[n] else None
        if cover is None or not cover.contains(LineString(ring.coords)):
            shared.add(r)
    own = collections.Counter()  # entity -> parts it is written with as itself
    for n, members in whole.items():
        for i in members:
            if not any(rings[r][0] == n and r in shared for r in bounds[i]):
                own[i] += 1
    # Lines drawn twice: along another of their kind (cut or mark) over their whole length, once the
    # ends of cut lines have met.
    geoms = {}
    for i, (layer, e) in enumerate(entities):
        if i in cut:
            geoms[i] = MultiLineString(cut[i])
        elif e.dxftype() != "TEXT" and is_mark_layer(layer):
            ps = [p for p in pieces(e) if len(p) >= 2]
            if ps:
                geoms[i] = MultiLineString(ps)
    order = sorted(geoms, key=lambda i: (-geoms[i].length, i))
    dup_index = Index([geoms[i] for i in order])
    twice = set()
    dtol = DUPLICATE_MM / k
    for n, i in enumerate(order):
        g = geoms[i]
        for m in dup_index.near(g.buffer(dtol)):
            h = dup_index.geoms[m]
            j = order[m]
            if m >= n or j in twice or is_mark_layer(entities[j][0]) != is_mark_layer(entities[i][0]):
                continue
            if h.buffer(dtol).contains(g):
                twice.add(i)
                break
    kept = []
    for i, (layer, e) in enumerate(entities):
        if i in twice:
            continue
        if bounds.get(i):
            kept += [i] * own[i]
            continue
        if e.dxftype() == "TEXT":
            q = Point(points(e)[0])
            on = any(parts[n].contains(q) for n in part_index.near(q))
        elif i in bounds:
            on = True
        elif e.dxftype() != "TEXT":
            # A mark, or a line so short that its ends met: with the part it lies on.
            ps = [p for p in pieces(e) if len(set(p)) >= 2]
            g = MultiLineString(ps) if ps else Point(points(e)[0])
            on = any(grow(n).contains(g) for n in part_index.near(g))
        else:
            on = False
        if on:
            kept.append(i)
    return kept, len(shared)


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
    join = JOIN_MM / k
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
        files.append((sheet, frames, parts_of(sheet, join)))

    src_parts = parts_of(src_entities, join)
    kept, outlines = expected_entities(src_entities, src_parts, join, k)
    src_entities = [src_entities[i] for i in kept]
    want = collections.Counter((layer, kind(e)) for layer, e in src_entities)
    got = collections.Counter((layer, kind(e)) for layer, e in res_entities)
    extra, missing = got - want, want - got
    # The contours drawn with shared lines: closed LWPOLYLINEs beyond the entities.
    written = sum(n for (_, t), n in extra.items() if t == "LWPOLYLINE")
    if (any(t != "LWPOLYLINE" for _, t in extra) or written > outlines or
            (not partial and (missing or written != outlines))):
        fail(f"entities per layer and type differ: expected {dict(want)} and {outlines} outlines, "
             f"result {dict(got)}")
    radii = lambda ents, t: sorted(round(e.dxf.radius, 9) for _, e in ents if e.dxftype() == t)
    for t in ("ARC", "CIRCLE"):
        if (collections.Counter(radii(res_entities, t)) - collections.Counter(radii(src_entities, t)) if partial
                else radii(src_entities, t) != radii(res_entities, t)):
            fail(f"{t} radii differ")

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
        grown = Index([p.buffer(1e-6) for p in parts])
        for layer, e in sheet:
            if e.dxftype() == "LINE":
                ends = points(e)
                line = LineString(ends) if ends[0] != ends[1] else Point(ends[0])
                if not any(grown.geoms[n].contains(line) for n in grown.near(line)):
                    fail(f"line on layer {layer} at {points(e)[0]} lies on no part")
            if e.dxftype() == "TEXT":
                q = Point(points(e)[0])
                if not any(grown.geoms[n].contains(q) for n in grown.near(q)):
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
