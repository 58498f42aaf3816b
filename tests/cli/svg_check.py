#!/usr/bin/python3
"""Checks a nested SVG with xml.etree and shapely, independently of Tessarant's code.

    svg_check.py RESULT.svg [--copies N] [--sheets N] [--sheet WxH] [--border MM] [--gap MM]
                 [--overlap MM] [--slack MM] [--layer NAME] [--per-sheet]

RESULT is a drawing written by the nest. The check reads its newest result layer (the last `g` whose
inkscape:label or id starts with "YERLESTIRME_", or the one named by --layer), the sheet frames in it
(elements labelled "LEVHA_n") and the placed copies (every other element directly in the layer). Each
copy is flattened with its transforms (path with every command, arcs and curves sampled within 0.005 mm;
rect with rounded corners, circle, ellipse, line, polyline, polygon, groups and use), its linework is
noded and polygonized with shapely, and the faces are taken even-odd: a face inside an even number of
other faces is material, as cut outlines are read. Checks: the layer has --copies copies and --sheets
frames; each frame measures --sheet (mm); every copy lies in one frame and keeps --border from its
edge; copies overlap one another by no more than --overlap mm on average along the shorter outline
(0.01 by default; the area in common divided by that outline's length), and with --gap they keep that
distance. --slack (0.01 mm by default) is what the border and gap may lose to the sampling. Lengths
on the command line are in millimetres; the drawing's own unit comes from its width and viewBox.
With --per-sheet, each sheet's copies and usage (their area over the frame's) follow the "ok" line.
Exit code 0 with "ok: ..." when everything holds, 1 with the failures listed (the first one first)
otherwise, 2 when RESULT cannot be read.
"""
import argparse
import math
import re
import sys
import warnings
import xml.etree.ElementTree as ET

from shapely.geometry import LineString, Polygon, box
from shapely.ops import polygonize, unary_union
from shapely.strtree import STRtree

SVG = "{http://www.w3.org/2000/svg}"
INKSCAPE_LABEL = "{http://www.inkscape.org/namespaces/inkscape}label"
XLINK_HREF = "{http://www.w3.org/1999/xlink}href"
SAMPLE_MM = 0.005
UNIT_MM = {"mm": 1.0, "cm": 10.0, "in": 25.4, "pt": 25.4 / 72, "pc": 25.4 / 6, "px": 25.4 / 96, "": 25.4 / 96}
NUMBER = r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?"


# ------------------------------------------------------------------ transforms (a, b, c, d, e, f)

IDENTITY = (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)


def compose(m, n):
    """m after n: the point n maps is then mapped by m."""
    a, b, c, d, e, f = m
    A, B, C, D, E, F = n
    return (a * A + c * B, b * A + d * B, a * C + c * D, b * C + d * D, a * E + c * F + e, b * E + d * F + f)


def apply(m, x, y):
    return (m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5])


def scale_of(m):
    """The largest stretch of the matrix, so that sampling in local units stays fine enough."""
    a, b, c, d = m[:4]
    s = (a * a + b * b + c * c + d * d) / 2
    t = math.sqrt(max(0.0, ((a * a + b * b - c * c - d * d) / 2) ** 2 + (a * c + b * d) ** 2))
    return math.sqrt(s + t) or 1.0


def parse_transform(text):
    m = IDENTITY
    for name, args in re.findall(r"([a-zA-Z]+)\s*\(([^)]*)\)", text or ""):
        v = [float(x) for x in re.findall(NUMBER, args)]
        if name == "matrix" and len(v) == 6:
            n = tuple(v)
        elif name == "translate" and v:
            n = (1, 0, 0, 1, v[0], v[1] if len(v) > 1 else 0.0)
        elif name == "scale" and v:
            n = (v[0], 0, 0, v[1] if len(v) > 1 else v[0], 0, 0)
        elif name == "rotate" and v:
            r = math.radians(v[0])
            n = (math.cos(r), math.sin(r), -math.sin(r), math.cos(r), 0, 0)
            if len(v) == 3:
                n = compose(compose((1, 0, 0, 1, v[1], v[2]), n), (1, 0, 0, 1, -v[1], -v[2]))
        elif name == "skewX" and v:
            n = (1, 0, math.tan(math.radians(v[0])), 1, 0, 0)
        elif name == "skewY" and v:
            n = (1, math.tan(math.radians(v[0])), 0, 1, 0, 0)
        else:
            raise ValueError(f"unknown transform {name}({args})")
        m = compose(m, n)
    return m


# ------------------------------------------------------------------ outlines as point lists


class Flattener:
    """Turns elements into lists of points (sub-paths) in the root's user units."""

    def __init__(self, root, tol):
        self.tol = tol  # user units
        self.ids = {e.get("id"): e for e in root.iter() if e.get("id")}

    def steps(self, length):
        return max(1, int(math.ceil(length)))

    def arc_points(self, m, cx, cy, rx, ry, phi, t0, dt):
        """Points of an elliptic arc in local units, mapped by m; the first point is left out."""
        r = max(rx, ry) * scale_of(m)
        step = 2 * math.acos(max(-1.0, 1 - self.tol / r)) if r > self.tol else math.pi / 2
        n = max(2, self.steps(abs(dt) / max(step, 1e-3)))
        cp, sp = math.cos(phi), math.sin(phi)
        out = []
        for i in range(1, n + 1):
            t = t0 + dt * i / n
            x, y = rx * math.cos(t), ry * math.sin(t)
            out.append(apply(m, cx + cp * x - sp * y, cy + sp * x + cp * y))
        return out

    def bezier_points(self, m, pts):
        """A quadratic or cubic curve mapped by m, sampled; the first point is left out."""
        q = [apply(m, x, y) for x, y in pts]
        deg = len(q) - 1
        second = max(math.hypot(q[i + 2][0] - 2 * q[i + 1][0] + q[i][0], q[i + 2][1] - 2 * q[i + 1][1] + q[i][1])
                     for i in range(deg - 1))
        n = max(1, self.steps(math.sqrt(deg * (deg - 1) * second / (8 * self.tol))))
        out = []
        for i in range(1, n + 1):
            t = i / n
            if deg == 2:
                w = ((1 - t) ** 2, 2 * t * (1 - t), t * t)
            else:
                w = ((1 - t) ** 3, 3 * t * (1 - t) ** 2, 3 * t * t * (1 - t), t ** 3)
            out.append((sum(k * p[0] for k, p in zip(w, q)), sum(k * p[1] for k, p in zip(w, q))))
        return out

    def path(self, d, m):
        tokens = re.findall(r"[MmLlHhVvCcSsQqTtAaZz]|" + NUMBER, d or "")
        subs, cur = [], None
        x = y = sx = sy = 0.0
        last_ctrl, last_cmd = None, ""
        i, cmd = 0, None

        def num():
            nonlocal i
            v = float(tokens[i])
            i += 1
            return v

        def flag():
            # Arc flags may be written without separators ("a5 5 0 011 1").
            nonlocal i
            t = tokens[i]
            if t in ("0", "1"):
                i += 1
                return int(t)
            tokens[i] = t[1:]
            return int(t[0])

        while i < len(tokens):
            if re.match(r"[A-Za-z]", tokens[i]):
                cmd = tokens[i]
                i += 1
                if cmd in "Zz":
                    if cur:
                        cur.append(cur[0])
                        subs.append(cur)
                        cur = None
                    x, y = sx, sy
                    last_cmd = cmd
                    continue
            elif cmd is None or cmd in "Zz":
                raise ValueError("path data starts with a number")
            rel = cmd.islower()
            ox, oy = (x, y) if rel else (0.0, 0.0)
            c = cmd.upper()
            if c == "M":
                if cur and len(cur) > 1:
                    subs.append(cur)
                x, y = ox + num(), oy + num()
                sx, sy = x, y
                cur = [apply(m, x, y)]
                cmd = "l" if rel else "L"
                last_ctrl = None
            else:
                if cur is None:
                    cur = [apply(m, x, y)]
                    sx, sy = x, y
                if c == "L":
                    x, y = ox + num(), oy + num()
                    cur.append(apply(m, x, y))
                    last_ctrl = None
                elif c == "H":
                    x = ox + num()
                    cur.append(apply(m, x, y))
                    last_ctrl = None
                elif c == "V":
                    y = oy + num()
                    cur.append(apply(m, x, y))
                    last_ctrl = None
                elif c in "CS":
                    if c == "C":
                        c1 = (ox + num(), oy + num())
                    else:
                        c1 = (2 * x - last_ctrl[0], 2 * y - last_ctrl[1]) if last_cmd in "CcSs" and last_ctrl else (x, y)
                    c2 = (ox + num(), oy + num())
                    end = (ox + num(), oy + num())
                    cur += self.bezier_points(m, [(x, y), c1, c2, end])
                    last_ctrl, (x, y) = c2, end
                elif c in "QT":
                    if c == "Q":
                        c1 = (ox + num(), oy + num())
                    else:
                        c1 = (2 * x - last_ctrl[0], 2 * y - last_ctrl[1]) if last_cmd in "QqTt" and last_ctrl else (x, y)
                    end = (ox + num(), oy + num())
                    cur += self.bezier_points(m, [(x, y), c1, end])
                    last_ctrl, (x, y) = c1, end
                elif c == "A":
                    rx, ry, phi = abs(num()), abs(num()), num()
                    large, sweep = flag(), flag()
                    end = (ox + num(), oy + num())
                    cur += self.endpoint_arc(m, (x, y), end, rx, ry, phi, large, sweep)
                    x, y = end
                    last_ctrl = None
            last_cmd = cmd
        if cur and len(cur) > 1:
            subs.append(cur)
        return subs

    def endpoint_arc(self, m, p0, p1, rx, ry, phi_deg, large, sweep):
        if p0 == p1:
            return []
        if rx == 0 or ry == 0:
            return [apply(m, *p1)]
        phi = math.radians(phi_deg)
        cp, sp = math.cos(phi), math.sin(phi)
        dx, dy = (p0[0] - p1[0]) / 2, (p0[1] - p1[1]) / 2
        x1, y1 = cp * dx + sp * dy, -sp * dx + cp * dy
        lam = (x1 / rx) ** 2 + (y1 / ry) ** 2
        if lam > 1:
            rx, ry = rx * math.sqrt(lam), ry * math.sqrt(lam)
        num_ = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1
        den = rx * rx * y1 * y1 + ry * ry * x1 * x1
        k = math.sqrt(max(0.0, num_ / den)) * (-1 if large == sweep else 1)
        cx1, cy1 = k * rx * y1 / ry, -k * ry * x1 / rx
        cx = cp * cx1 - sp * cy1 + (p0[0] + p1[0]) / 2
        cy = sp * cx1 + cp * cy1 + (p0[1] + p1[1]) / 2
        t0 = math.atan2((y1 - cy1) / ry, (x1 - cx1) / rx)
        t1 = math.atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx)
        dt = t1 - t0
        if sweep and dt < 0:
            dt += 2 * math.pi
        elif not sweep and dt > 0:
            dt -= 2 * math.pi
        pts = self.arc_points(m, cx, cy, rx, ry, phi, t0, dt)
        pts[-1] = apply(m, *p1)
        return pts

    def length(self, e, name, default=0.0):
        v = e.get(name)
        if v is None:
            return default
        found = re.match(NUMBER, v.strip())
        return float(found.group(0)) if found else default

    def element(self, e, m, depth=0):
        """The element's sub-paths in root user units; m maps the element's parent's units there."""
        style = (e.get("style") or "").replace(" ", "")
        if e.get("display") == "none" or "display:none" in style or depth > 32:
            return []
        m = compose(m, parse_transform(e.get("transform")))
        tag = e.tag[len(SVG):] if e.tag.startswith(SVG) else e.tag
        L = lambda n, dflt=0.0: self.length(e, n, dflt)
        if tag == "g" or tag == "a":
            return [s for child in e for s in self.element(child, m, depth + 1)]
        if tag == "use":
            target = self.ids.get((e.get(XLINK_HREF) or e.get("href") or "").lstrip("#"))
            if target is None:
                return []
            return self.element(target, compose(m, (1, 0, 0, 1, L("x"), L("y"))), depth + 1)
        if tag == "path":
            return self.path(e.get("d"), m)
        if tag == "rect":
            x, y, w, h = L("x"), L("y"), L("width"), L("height")
            rx, ry = e.get("rx"), e.get("ry")
            rx = L("rx") if rx is not None else (L("ry") if ry is not None else 0.0)
            ry = L("ry") if ry is not None else rx
            rx, ry = min(rx, w / 2), min(ry, h / 2)
            if w <= 0 or h <= 0:
                return []
            if rx <= 0 or ry <= 0:
                pts = [(x, y), (x + w, y), (x + w, y + h), (x, y + h), (x, y)]
                return [[apply(m, *p) for p in pts]]
            pts = [apply(m, x + rx, y)]
            corners = [(x + w - rx, y + ry, -math.pi / 2), (x + w - rx, y + h - ry, 0.0),
                       (x + rx, y + h - ry, math.pi / 2), (x + rx, y + ry, math.pi)]
            for cx, cy, t0 in corners:
                pts.append(apply(m, cx + rx * math.cos(t0), cy + ry * math.sin(t0)))
                pts += self.arc_points(m, cx, cy, rx, ry, 0.0, t0, math.pi / 2)
            pts.append(pts[0])
            return [pts]
        if tag in ("circle", "ellipse"):
            rx = L("r") if tag == "circle" else L("rx")
            ry = L("r") if tag == "circle" else L("ry")
            if rx <= 0 or ry <= 0:
                return []
            cx, cy = L("cx"), L("cy")
            pts = [apply(m, cx + rx, cy)] + self.arc_points(m, cx, cy, rx, ry, 0.0, 0.0, 2 * math.pi)
            pts[-1] = pts[0]
            return [pts]
        if tag == "line":
            return [[apply(m, L("x1"), L("y1")), apply(m, L("x2"), L("y2"))]]
        if tag in ("polyline", "polygon"):
            v = [float(t) for t in re.findall(NUMBER, e.get("points") or "")]
            pts = [apply(m, v[k], v[k + 1]) for k in range(0, len(v) - 1, 2)]
            if tag == "polygon" and pts:
                pts.append(pts[0])
            return [pts] if len(pts) > 1 else []
        return []  # text, images and anything without linework


def region(subpaths):
    """The material that the linework bounds: faces of the noded lines, taken even-odd."""
    lines = [LineString(s) for s in subpaths if len(s) > 1 and LineString(s).length > 0]
    if not lines:
        return Polygon()
    faces = list(polygonize(unary_union(lines)))
    outers = [Polygon(f.exterior) for f in faces]
    kept = []
    for i, f in enumerate(faces):
        probe = f.representative_point()
        depth = sum(1 for j, o in enumerate(outers) if j != i and o.area > f.area and o.contains(probe))
        if depth % 2 == 0:
            kept.append(f)
    return unary_union(kept) if kept else Polygon()


def user_unit_mm(root):
    """Millimetres per user unit of the root, from its width and viewBox (px when they say nothing)."""
    vb = [float(v) for v in re.findall(NUMBER, root.get("viewBox") or "")]
    width = root.get("width")
    if width:
        found = re.match(r"\s*(" + NUMBER + r")\s*([a-z%]*)", width)
        if found and found.group(2) in UNIT_MM and float(found.group(1)) > 0:
            w_mm = float(found.group(1)) * UNIT_MM[found.group(2)]
            return w_mm / vb[2] if len(vb) == 4 and vb[2] > 0 else UNIT_MM[found.group(2)]
    return UNIT_MM["px"]


def name_of(e):
    return e.get(INKSCAPE_LABEL) or e.get("id") or ""


def main():
    ap = argparse.ArgumentParser(description="Checks the result layer of a nested SVG drawing.")
    ap.add_argument("result")
    ap.add_argument("--copies", type=int)
    ap.add_argument("--sheets", type=int)
    ap.add_argument("--sheet", help="WxH in mm")
    ap.add_argument("--border", type=float, default=0.0)
    ap.add_argument("--gap", type=float)
    ap.add_argument("--overlap", type=float, default=0.01)
    ap.add_argument("--slack", type=float, default=0.01)
    ap.add_argument("--layer")
    ap.add_argument("--per-sheet", action="store_true", help="also print each sheet's copies and usage")
    a = ap.parse_args()

    try:
        root = ET.parse(a.result).getroot()
    except (OSError, ET.ParseError) as e:
        print(f"cannot read {a.result}: {e}")
        return 2
    parents = {c: p for p in root.iter() for c in p}
    layers = [g for g in root.iter(SVG + "g")
              if (a.layer is not None and name_of(g) == a.layer)
              or (a.layer is None and (g.get(INKSCAPE_LABEL) or g.get("id") or "").startswith("YERLESTIRME_"))]
    if not layers:
        print("no result layer (YERLESTIRME_...)" if a.layer is None else f"no layer {a.layer}")
        return 1
    layer = layers[-1]
    mm = user_unit_mm(root)
    m = IDENTITY
    node = parents.get(layer)
    while node is not None:
        m = compose(parse_transform(node.get("transform")), m)
        node = parents.get(node)
    flat = Flattener(root, SAMPLE_MM / mm)

    failures = []
    frames, copies = [], []
    for child in layer:
        if not isinstance(child.tag, str) or child.tag[len(SVG):] in ("title", "desc", "metadata", "defs"):
            continue
        subs = flat.element(child, m)
        if name_of(child).startswith("LEVHA_"):
            pts = [p for s in subs for p in s]
            if not pts:
                failures.append(f"frame {name_of(child)} has no outline")
                continue
            xs, ys = [p[0] for p in pts], [p[1] for p in pts]
            frames.append((name_of(child), box(min(xs), min(ys), max(xs), max(ys))))
        else:
            copies.append((name_of(child) or child.tag[len(SVG):], child, subs))

    if a.copies is not None and len(copies) != a.copies:
        failures.append(f"{len(copies)} copies in the layer, the summary says {a.copies}")
    if a.sheets is not None and len(frames) != a.sheets:
        failures.append(f"{len(frames)} sheet frames in the layer, the summary says {a.sheets}")
    if a.sheet:
        w, h = (float(v) for v in a.sheet.lower().split("x"))
        for name, f in frames:
            fw, fh = (f.bounds[2] - f.bounds[0]) * mm, (f.bounds[3] - f.bounds[1]) * mm
            if abs(fw - w) > 1e-3 or abs(fh - h) > 1e-3:
                failures.append(f"frame {name} is {fw:.3f} x {fh:.3f} mm, not {w:g} x {h:g}")

    regions = []
    for name, _, subs in copies:
        r = region(subs)
        if r.is_empty or r.area <= 0:
            failures.append(f"copy {name} has no closed outline")
        regions.append(r)

    slack = a.slack / mm
    inner = [(n, f.buffer(-a.border / mm + slack, join_style=2)) for n, f in frames]
    on_sheet = {n: [0, 0.0] for n, _ in frames}
    for (name, _, _), r in zip(copies, regions):
        if r.is_empty:
            continue
        where = [n for n, f in frames if f.buffer(slack, join_style=2).contains(r)]
        if where:
            on_sheet[where[0]][0] += 1
            on_sheet[where[0]][1] += r.area
        if not where:
            b = ", ".join(f"{v * mm:.1f}" for v in r.bounds)
            failures.append(f"copy {name} at ({b}) mm lies on no sheet")
        elif a.border > 0 and not dict(inner)[where[0]].contains(r):
            failures.append(f"copy {name} is closer than {a.border:g} mm to the edge of {where[0]}")

    valid = [(i, r) for i, r in enumerate(regions) if not r.is_empty]
    reach = max(a.gap or 0.0, 0.0) / mm
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # shapely 1.8 announces the STRtree of 2.0
        tree = STRtree([r for _, r in valid])
    index = {id(r): i for i, r in valid}
    for i, r in valid:
        for hit in tree.query(r.buffer(reach) if reach > 0 else r):
            # shapely 1.8 answers with the geometries, 2.0 with their positions.
            j = index[id(hit)] if hasattr(hit, "geom_type") else valid[int(hit)][0]
            if j <= i:
                continue
            other = regions[j]
            common = r.intersection(other).area
            outline = min(r.length, other.length)
            if common > 0 and common / outline > a.overlap / mm:
                failures.append(f"copies {copies[i][0]} and {copies[j][0]} overlap by {common * mm * mm:.3f} mm²")
            elif a.gap is not None and r.distance(other) < (a.gap - a.slack) / mm:
                failures.append(f"copies {copies[i][0]} and {copies[j][0]} are {r.distance(other) * mm:.3f} mm apart")

    if failures:
        print("\n".join(failures))
        return 1
    print(f"ok: {len(copies)} copies on {len(frames)} sheet{'' if len(frames) == 1 else 's'}")
    if a.per_sheet:
        for n, f in frames:
            count, area = on_sheet[n]
            print(f"{n}: {count} copies, usage {100.0 * area / f.area:.1f} %")
    return 0


if __name__ == "__main__":
    sys.exit(main())
