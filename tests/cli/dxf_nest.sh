#!/usr/bin/env bash
# The DXF nest through the real executable, checked by an independent reader (ezdxf and shapely in
# tests/cli/dxf_check.py): the sample of shop parts in one file and one file per sheet, and a refusal
# that writes nothing.
set -u
exe=$1
src=$2
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# Debian's python3 holds ezdxf and shapely (python3-ezdxf, python3-shapely).
py=python3
[ -x /usr/bin/python3 ] && py=/usr/bin/python3
"$py" -c 'import ezdxf, shapely' || fail "python3-ezdxf and python3-shapely are needed (scripts/install-deps)"
sample="$src/samples/shop-parts.dxf"
cp "$sample" "$work/in.dxf"
settings=(sheet=300x200 gap=3 border=5 rotation=90 time=2 improve=no)

"$exe" -nest "$work/in.dxf" "$work/out.dxf" "${settings[@]}" >"$work/stdout" 2>"$work/stderr"; rc=$?
[ $rc -eq 0 ] || fail "exit code $rc: $(cat "$work/stderr")"
grep -q '^5 parça okundu (.* birim inç)\.$' "$work/stdout" || fail "parts line: $(cat "$work/stdout")"
grep -q "^$work/out.dxf\$" "$work/stdout" || fail "OUT path line: $(cat "$work/stdout")"
cmp -s "$sample" "$work/in.dxf" || fail "IN was changed"
"$py" "$src/tests/cli/dxf_check.py" "$work/in.dxf" "$work/out.dxf" 3 5 90 LEVHA || fail "result check"
# The check itself notices a hole moved by a hundredth of an inch and an arc turned into lines.
"$py" - "$work/out.dxf" "$work/moved.dxf" "$work/exploded.dxf" <<'PY' || fail "could not prepare the faulty copies"
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
c = doc.modelspace().query("CIRCLE")[0]
c.dxf.center = (c.dxf.center[0] + 0.01, c.dxf.center[1])
doc.saveas(sys.argv[2])
doc = ezdxf.readfile(sys.argv[1])
a = doc.modelspace().query("ARC")[0]
pts = list(a.flattening(0.0001))
for p, q in zip(pts, pts[1:]):
    doc.modelspace().add_line(p, q, dxfattribs={"layer": a.dxf.layer})
doc.modelspace().delete_entity(a)
doc.saveas(sys.argv[3])
PY
for bad in moved exploded; do
  "$py" "$src/tests/cli/dxf_check.py" "$work/in.dxf" "$work/$bad.dxf" 3 5 90 LEVHA >"$work/check" \
      && fail "the check passed a faulty result ($bad)"
done

# Entities in a reversed object frame (normal 0,0,-1), as CAD programs write mirrored arcs and ellipses.
"$py" - "$work/mirror.dxf" <<'PY' || fail "could not write the mirrored drawing"
import sys, ezdxf
doc = ezdxf.new("R2000"); msp = doc.modelspace(); doc.header["$INSUNITS"] = 4
msp.add_line((0, 0), (40, 0), dxfattribs={"layer": "K"})
msp.add_line((40, 20), (0, 20), dxfattribs={"layer": "K"})
msp.add_line((0, 20), (0, 0), dxfattribs={"layer": "K"})
# World centre (40, 10) is (-40, 10) in the reversed frame; the right half circle runs from 90 to 270 there.
# The open elliptic arc is a marking on the plate and travels with it.
msp.add_arc((-40, 10), 10, 90, 270, dxfattribs={"layer": "K", "extrusion": (0, 0, -1)})
msp.add_ellipse((15, 10), major_axis=(5, 0), ratio=0.5, start_param=0.3, end_param=5.5,
                dxfattribs={"layer": "H", "extrusion": (0, 0, -1)})
doc.saveas(sys.argv[1])
PY
"$exe" -nest "$work/mirror.dxf" "$work/mirror-out.dxf" sheet=200x200 gap=2 border=2 time=1 improve=no \
    >"$work/stdout" 2>"$work/stderr"; rc=$?
[ $rc -eq 0 ] || fail "mirrored drawing exit code $rc: $(cat "$work/stderr")"
"$py" "$src/tests/cli/dxf_check.py" "$work/mirror.dxf" "$work/mirror-out.dxf" 2 2 90 LEVHA || fail "mirrored drawing"

# Every kind of 2D entity in the mirrored object frame (normal 0,0,-1), as ezdxf reads it; and what
# a flat sheet cannot give (tilted planes, a 3D polyline through two heights, meshes, a 3DFACE, a
# rising line, a tilted insert) left out and counted, while a 3D polyline at one height is a part.
"$py" - "$work/ocs.dxf" <<'PY' || fail "could not write the drawing of object frames"
import sys, ezdxf
doc = ezdxf.new("R2000"); msp = doc.modelspace(); doc.header["$INSUNITS"] = 4
M = {"extrusion": (0, 0, -1)}
def at(layer, **extra):
    return dict(layer=layer, **M, **extra)
# A plate 0..100 x 0..60 (object frame x = -world x), one bulged side, holes of every kind, marks.
msp.add_lwpolyline([(0, 0, 0), (-100, 0, 0.3), (-100, 60, 0), (0, 60, 0)], format="xyb", close=True,
                   dxfattribs=at("K", elevation=2))
msp.add_circle((-20, 30), 8, dxfattribs=at("H"))
msp.add_polyline2d([(-40, 20), (-55, 20), (-55, 40), (-40, 40)], close=True, dxfattribs=at("H"))
p = msp.query("POLYLINE")[0]
p.vertices[0].dxf.bulge = -1
msp.add_ellipse((70, 45), major_axis=(8, 0), ratio=0.5, dxfattribs=at("H"))
msp.add_arc((-70, 15), 5, 0, 180, dxfattribs=at("GRAVUR"))
msp.add_text("P-1", dxfattribs=at("GRAVUR", insert=(-10, 50), height=3))
msp.add_open_spline([(30, 50), (40, 56), (50, 50)], degree=2, dxfattribs=at("GRAVUR"))
# A block of a tab with a hole, inserted in the mirrored frame.
tab = doc.blocks.new("TAB")
tab.add_lwpolyline([(0, 0), (20, 0), (20, 10), (0, 10)], close=True, dxfattribs={"layer": "0"})
tab.add_circle((5, 3), 2, dxfattribs={"layer": "H"})  # off the middle: a mirror is no turn
msp.add_blockref("TAB", (-150, 0), dxfattribs=at("K"))
# A part closed by a spline whose normal is reversed (its control points are world points anyway).
msp.add_line((250, 100), (290, 100), dxfattribs={"layer": "K"})
msp.add_open_spline([(290, 100), (280, 140), (250, 100)], degree=2, dxfattribs=at("K"))
# Flat in space: a 3D polyline at height 2.
msp.add_polyline3d([(200, 0, 2), (230, 0, 2), (230, 20, 2), (200, 20, 2)], close=True, dxfattribs={"layer": "K"})
# Flat shapes on tilted planes: read in their own plane.
T = {"extrusion": (0, 0.6, 0.8)}
msp.add_circle((500, 0), 5, dxfattribs={"layer": "K", **T})
msp.add_lwpolyline([(520, 0), (530, 0), (530, 10)], close=True, dxfattribs={"layer": "K", "extrusion": (0.6, 0, -0.8)})
# Not flat.
msp.add_polyline3d([(300, 0, 0), (310, 0, 5), (310, 10, 0)], dxfattribs={"layer": "K"})
msp.add_line((300, 50, 0), (320, 50, 3), dxfattribs={"layer": "K"})
msp.add_blockref("TAB", (400, 0), dxfattribs={"layer": "K", **T})
face = msp.add_polyface()
face.append_face([(0, 0, 0), (1, 0, 0), (1, 1, 1)])
mesh = msp.add_polymesh(size=(2, 2))
for m in range(2):
    for n in range(2):
        mesh.set_mesh_vertex((m, n), (m, n, m * n))
msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 1), (0, 1, 1)])
doc.saveas(sys.argv[1])
PY
"$exe" -nest "$work/ocs.dxf" "$work/ocs-out.dxf" sheet=400x200 gap=2 border=2 time=1 improve=no \
    >"$work/stdout" 2>"$work/stderr"; rc=$?
[ $rc -eq 0 ] || fail "object frames exit code $rc: $(cat "$work/stderr")"
grep -q '^6 parça okundu' "$work/stdout" || fail "object frames parts: $(cat "$work/stdout")"
for line in "1 CIRCLE" "1 LWPOLYLINE"; do
  grep -qF "$line nesnesi eğik bir düzlemde çizilmiş; kendi düzleminde, gerçek biçimiyle okundu." "$work/stdout" ||
    fail "no summary line for the tilted $line: $(cat "$work/stdout")"
done
for line in "1 POLYLINE (3B)" "1 LINE (3B)" \
            "1 INSERT (eğik düzlemde)" "1 POLYLINE (çok yüzlü ağ)" "1 POLYLINE (3B ağ)" "1 3DFACE"; do
  grep -qF "$line nesnesi okunmadı." "$work/stdout" || fail "no summary line for $line: $(cat "$work/stdout")"
done
"$py" "$src/tests/cli/dxf_check.py" "$work/ocs.dxf" "$work/ocs-out.dxf" 2 2 90 LEVHA || fail "object frames"

# A drawing whose parts are all on one tilted plane (and a 3DFACE): the parts in their plane.
"$py" - "$work/tilted.dxf" <<'PY' || fail "could not write the tilted drawing"
import sys, ezdxf
doc = ezdxf.new("R12"); msp = doc.modelspace()
for i in range(3):
    msp.add_polyline2d([(i * 20, 0), (i * 20 + 10, 0), (i * 20 + 10, 10)], close=True,
                       dxfattribs={"layer": "T", "extrusion": (0.02, 0.32, 0.95)})
msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 1), (0, 1, 1)])
doc.saveas(sys.argv[1])
PY
"$exe" -nest "$work/tilted.dxf" "$work/tilted-out.dxf" time=1 >"$work/stdout" 2>"$work/stderr"; rc=$?
[ $rc -eq 0 ] || fail "tilted drawing: exit code $rc: $(cat "$work/stderr")"
grep -q '^3 parça okundu' "$work/stdout" || fail "tilted drawing parts: $(cat "$work/stdout")"
"$py" "$src/tests/cli/dxf_check.py" "$work/tilted.dxf" "$work/tilted-out.dxf" 9 9 90 LEVHA || fail "tilted drawing"

# A layout drawn with common cut lines (one outline, a line across it and a T-junction onto that
# line), a branching engraving on one of its parts, and a plate whose outline is an open polyline
# closed by a line shorter than join=: five parts, each where the check finds its source.
"$py" - "$work/shared.dxf" <<'PY' || fail "could not write the drawing of shared lines"
import sys, ezdxf
doc = ezdxf.new("R2000"); msp = doc.modelspace(); doc.header["$INSUNITS"] = 4
K = {"layer": "KESIM"}
msp.add_lwpolyline([(0, 0), (90, 0), (90, 60), (0, 60)], close=True, dxfattribs=K)
msp.add_line((45, 0), (45, 60), dxfattribs=K)
msp.add_line((45, 30), (90, 30), dxfattribs=K)
msp.add_line((60, 30), (60, 0), dxfattribs=K)
for a, b in [((10, 10), (20, 20)), ((20, 20), (30, 10)), ((20, 20), (20, 35))]:
    msp.add_line(a, b, dxfattribs={"layer": "GRAVUR"})
msp.add_lwpolyline([(120.0112, 0), (220, 0), (220, 50), (120, 50), (120, 0)], dxfattribs=K)
msp.add_line((120, 0), (120.0112, 0), dxfattribs=K)
msp.add_circle((170, 25), 10, dxfattribs={"layer": "DELIK"})
doc.saveas(sys.argv[1])
PY
"$exe" -nest "$work/shared.dxf" "$work/shared-out.dxf" sheet=300x200 gap=3 border=5 time=1 improve=no \
    >"$work/stdout" 2>"$work/stderr"; rc=$?
[ $rc -eq 0 ] || fail "shared lines exit code $rc: $(cat "$work/stderr")"
grep -q '^5 parça okundu' "$work/stdout" || fail "shared lines parts: $(cat "$work/stdout")"
grep -q 'tekrar nesne' "$work/stdout" && fail "shared lines: something taken for a duplicate: $(cat "$work/stdout")"
"$py" "$src/tests/cli/dxf_check.py" "$work/shared.dxf" "$work/shared-out.dxf" 3 5 90 LEVHA || fail "shared lines"
# The check notices parts of a shared layout written as the source's entities instead of outlines.
"$py" - "$work/shared.dxf" "$work/shared-out.dxf" "$work/shared-bad.dxf" <<'PY' || fail "could not prepare the faulty copy"
import sys, ezdxf
src = ezdxf.readfile(sys.argv[1]); doc = ezdxf.readfile(sys.argv[2]); msp = doc.modelspace()
for e in list(msp):
    if e.dxftype() == "LWPOLYLINE" and e.dxf.layer == "KESIM" and e.closed:
        msp.delete_entity(e)
for e in list(src.modelspace())[:4]:
    c = e.copy(); c.translate(0, 120, 0); msp.add_entity(c)
doc.saveas(sys.argv[3])
PY
"$py" "$src/tests/cli/dxf_check.py" "$work/shared.dxf" "$work/shared-bad.dxf" 3 5 90 LEVHA >"$work/check" \
    && fail "the check passed shared lines written as entities"

# Small sheets: several of them, one file each, every one at the origin.
"$exe" -nest "$work/in.dxf" "$work/sheet.dxf" sheet=140x110 gap=3 border=5 rotation=90 time=1 improve=no \
    per-sheet=yes >"$work/stdout" 2>"$work/stderr"; rc=$?
[ $rc -eq 0 ] || fail "per-sheet exit code $rc: $(cat "$work/stderr")"
[ -e "$work/sheet.dxf" ] && fail "per-sheet=yes wrote OUT itself"
sheets=("$work"/sheet-*.dxf)
[ ${#sheets[@]} -ge 2 ] || fail "per-sheet=yes wrote ${#sheets[@]} files"
"$py" "$src/tests/cli/dxf_check.py" "$work/in.dxf" "${sheets[@]:0:1}" 3 5 90 LEVHA "${sheets[@]:1}" \
    || fail "per-sheet result check"
"$py" - "${sheets[@]}" <<'PY' || fail "a sheet is not at the origin"
import sys, ezdxf
for p in sys.argv[1:]:
    frames = [e for e in ezdxf.readfile(p).modelspace() if e.dxf.layer == "LEVHA"]
    assert len(frames) == 1, p
    xs = [v[0] for v in frames[0].get_points("xy")]
    assert abs(min(xs)) < 1e-12, (p, min(xs))
PY

# An SVG drawing nested into DXF: millimetres, and ezdxf's audit finds nothing to mend.
"$exe" -nest "$src/samples/brackets.svg" "$work/from-svg.dxf" sheet=500x300 time=1 improve=no \
    >"$work/stdout" 2>"$work/stderr"; rc=$?
[ $rc -eq 0 ] || fail "SVG to DXF exit code $rc: $(cat "$work/stderr")"
"$py" - "$work/from-svg.dxf" <<'PY' || fail "SVG to DXF result"
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
audit = doc.audit()
assert not audit.has_errors, [e.message for e in audit.errors]
assert not audit.fixes, [e.message for e in audit.fixes]
assert doc.header["$INSUNITS"] == 4
assert len(doc.modelspace().query("LWPOLYLINE[layer=='LEVHA']")) == 1
PY
# SVG layer names hold what a DXF name may not (a slash, a colon, a line end) and differ only in
# letter case once that is replaced: every layer still gets a name of its own that DXF takes.
cat >"$work/names.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"
     width="200mm" height="100mm" viewBox="0 0 200 100">
  <g inkscape:groupmode="layer" inkscape:label="Cut/Outer: 1"><rect width="20" height="20"/></g>
  <g inkscape:groupmode="layer" inkscape:label="cut_outer_ 1"><rect x="40" width="20" height="20"/></g>
  <g inkscape:groupmode="layer" inkscape:label="Holes
two"><rect x="80" width="20" height="20"/></g>
</svg>
SVG
"$exe" -nest "$work/names.svg" "$work/names.dxf" sheet=300x200 time=1 improve=no >"$work/stdout" 2>"$work/stderr"; rc=$?
[ $rc -eq 0 ] || fail "layer names: exit code $rc: $(cat "$work/stderr")"
"$py" - "$work/names.dxf" <<'PY' || fail "layer names"
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
audit = doc.audit()
assert not audit.has_errors and not audit.fixes, [e.message for e in audit.errors + audit.fixes]
used = sorted(set(e.dxf.layer for e in doc.modelspace()))
assert used == ["Cut_Outer_ 1", "Holes two", "LEVHA", "cut_outer_ 1_2"], used
assert all(doc.layers.has_entry(n) for n in used), used
PY

# The DXF drawing nested into SVG: sizes in millimetres, as an independent reader measures them
# (rsvg-convert renders the page size; the sheet is 300 x 200 mm, so 1134 x 756 px at 96 px per inch
# with the frame's stroke), and circles keep their radii (0.1875 in = 4.7625 mm).
"$exe" -nest "$work/in.dxf" "$work/nest.svg" "${settings[@]}" >"$work/stdout" 2>"$work/stderr"; rc=$?
[ $rc -eq 0 ] || fail "DXF to SVG exit code $rc: $(cat "$work/stderr")"
xmllint --noout "$work/nest.svg" || fail "DXF to SVG: not well-formed"
grep -q 'width="300mm" height="200mm" viewBox="0 0 300 200"' "$work/nest.svg" || fail "DXF to SVG: page size"
[ "$(grep -c '<circle [^>]*r="4.7625"' "$work/nest.svg")" -eq 2 ] || fail "DXF to SVG: hole radii"
rsvg-convert -d 96 -p 96 "$work/nest.svg" -o "$work/nest.png" || fail "DXF to SVG: rsvg-convert"
"$py" - "$work/nest.png" <<'PY' || fail "DXF to SVG: rendered size"
import struct, sys
w, h = struct.unpack(">II", open(sys.argv[1], "rb").read()[16:24])
assert (w, h) == (1134, 756), (w, h)
PY

# A drawing that is not DXF: exit 1, a Turkish message, nothing written.
printf 'not a drawing\n' >"$work/bad.dxf"
"$exe" -nest "$work/bad.dxf" "$work/bad-out.dxf" >"$work/stdout" 2>"$work/stderr"; rc=$?
[ $rc -eq 1 ] || fail "bad DXF: exit code $rc"
grep -q '^Hata: DXF okunamadı' "$work/stderr" || fail "bad DXF message: $(cat "$work/stderr")"
[ -e "$work/bad-out.dxf" ] && fail "a file was written for a bad DXF"
echo "ok"
