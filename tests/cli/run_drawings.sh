#!/usr/bin/env bash
# bench/run-drawings over a folder of small drawings made here (two SVGs, a DXF, a drawing that is
# refused): its table names the writer, the parts, the result and the checks' verdicts. Then the SVG
# check itself (tests/cli/svg_check.py) on a kept result and on copies of it made faulty on purpose.
set -u
exe=$1
src=$2
work=$(mktemp -d); trap "rm -rf \"$work\"" EXIT
fail() { echo "FAIL: $*"; exit 1; }
# Debian's python3 holds ezdxf and shapely (python3-ezdxf, python3-shapely).
py=/usr/bin/python3
[ -x "$py" ] || py=python3
"$py" -c 'import ezdxf, shapely' || fail "python3-ezdxf and python3-shapely are needed (scripts/install-deps)"
mkdir -p "$work/drawings/svg" "$work/drawings/dxf" "$work/kept"

# An Inkscape drawing: a rounded rectangle, a flange of arcs with its hole (even-odd), a tab of lines
# and a cubic in a turned group, a triangle.
cat >"$work/drawings/svg/plates.svg" <<'SVG'
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"
     inkscape:version="1.2.2 (b0a8486541, 2022-12-01)" width="200mm" height="150mm" viewBox="0 0 200 150">
  <g inkscape:groupmode="layer" inkscape:label="Cut" id="layer1" style="fill:none;stroke:#000;stroke-width:0.2">
    <rect id="rounded" x="10" y="10" width="60" height="30" rx="6"/>
    <path id="flange" fill-rule="evenodd"
          d="M 100 30 A 20 20 0 1 1 140 30 A 20 20 0 1 1 100 30 Z M 112 30 a 8 8 0 1 0 16 0 a 8 8 0 1 0 -16 0 Z"/>
    <g id="turned" transform="rotate(30 50 100)"><path id="tab" d="M 20 80 h 40 v 10 c 0 10 -40 10 -40 0 z"/></g>
    <polygon id="tri" points="150,100 190,100 170,140"/>
  </g>
</svg>
SVG
# A drawing from another program, in centimetres: a part longer than the sheet, quadratic curves,
# an ellipse stretched by its transform.
cat >"$work/drawings/svg/other.svg" <<'SVG'
<?xml version="1.0" encoding="UTF-8"?>
<!-- Generator: Fixture Writer 2.1 -->
<svg xmlns="http://www.w3.org/2000/svg" width="50cm" height="20cm" viewBox="0 0 50 20">
  <rect id="rail" x="1" y="1" width="40" height="2" fill="none" stroke="#000" stroke-width="0.02"/>
  <path id="leaf" d="M 2 6 Q 5 3 8 6 T 14 6 L 14 9 L 2 9 Z" fill="none" stroke="#000" stroke-width="0.02"/>
  <ellipse id="oval" cx="5" cy="5" rx="2" ry="1" transform="translate(15 8) scale(1.5 1)"
           fill="none" stroke="#000" stroke-width="0.02"/>
</svg>
SVG
# Nothing in it can be cut: refused.
cat >"$work/drawings/svg/words.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100"><text x="5" y="5">A</text></svg>
SVG
# A DXF as CAD writes it: a plate of loose lines with a hole and a bulged slot, a bulged polyline, a
# disc, a bar longer than the sheet.
"$py" - "$work/drawings/dxf/ezdxf_parts.dxf" <<'PY' || fail "could not write the DXF fixture"
import sys, ezdxf
doc = ezdxf.new("R2000"); doc.header["$INSUNITS"] = 4; msp = doc.modelspace()
for a, b in [((0, 0), (60, 0)), ((60, 0), (60, 40)), ((60, 40), (0, 40)), ((0, 40), (0, 0))]:
    msp.add_line(a, b, dxfattribs={"layer": "CUT"})
msp.add_circle((15, 20), 5, dxfattribs={"layer": "HOLES"})
msp.add_lwpolyline([(35, 15, 1), (45, 15, 0), (45, 25, 1), (35, 25, 0)], format="xyb", close=True,
                   dxfattribs={"layer": "HOLES"})
msp.add_lwpolyline([(80, 0, 0), (120, 0, 0.4), (120, 30, 0), (80, 30, 0)], format="xyb", close=True,
                   dxfattribs={"layer": "CUT"})
msp.add_circle((150, 20), 12, dxfattribs={"layer": "CUT"})
msp.add_lwpolyline([(0, 60), (350, 60), (350, 70), (0, 70)], close=True, dxfattribs={"layer": "CUT"})
doc.saveas(sys.argv[1])
PY

bench="$src/bench/run-drawings"
[ -x "$bench" ] || fail "bench/run-drawings is not executable"
"$bench" --exe "$exe" --out "$work/kept" "$work/drawings" sheet=300x200 gap=3 border=5 time=1 \
    >"$work/table" 2>"$work/progress" || fail "run-drawings exit code $?: $(cat "$work/progress")"
cat "$work/table"
row() { grep -F "| $1 |" "$work/table" || fail "no row for $1"; }
# Each row: | file | writer | parts | result | time | check |
expect() {  # file, writer, parts, result (start), check (start)
    local line; line=$(row "$1")
    "$py" - "$line" "$2" "$3" "$4" "$5" <<'PY' || fail "row of $1: $line"
import sys
line, writer, parts, result, check = sys.argv[1:]
cells = [c.strip() for c in line.strip().strip("|").split(" | ")]
assert len(cells) == 6, cells
assert cells[1] == writer, ("writer", cells[1])
assert cells[2] == parts, ("parts", cells[2])
assert cells[3].startswith(result), ("result", cells[3])
assert float(cells[4]) >= 0, ("time", cells[4])
assert cells[5].startswith(check), ("check", cells[5])
PY
}
expect svg/plates.svg "Inkscape 1.2.2" 4 nested ok
expect svg/other.svg "Fixture Writer 2.1" 3 "1 left over" ok
expect svg/words.svg "not said" "–" "refused: Seçimde parça olacak kapalı bölge yok" "–"
expect dxf/ezdxf_parts.dxf "AC1015 (R2000); EZDXF" 4 "1 left over" ok
[ "$(grep -c '^| [sd][vx][gf]/' "$work/table")" -eq 4 ] || fail "four rows expected"
grep -qx 'Settings: sheet=300x200 gap=3 border=5 rotation=90 time=1 improve=no' "$work/table" \
    || fail "settings line: $(head -n 1 "$work/table")"
"$bench" --exe "$work/missing" "$work/drawings" >/dev/null 2>&1 && fail "a missing executable was accepted"

# The SVG check on the kept result, then on copies with one fault each: a copy moved onto another,
# one moved off the sheets, one moved to 1 mm from its sheet's edge, one moved to 1 mm from another,
# one copy removed.
plates=$(ls "$work"/kept/*-plates-nested.svg) || fail "the plates result was not kept"
"$py" "$src/tests/cli/svg_check.py" "$plates" --copies 4 --sheets 1 --sheet 300x200 --border 5 --gap 3 \
    || fail "svg_check refuses a good result"
"$py" - "$src/tests/cli" "$plates" "$work" <<'PY' || fail "could not prepare the faulty copies"
import copy, sys, xml.etree.ElementTree as ET
sys.dont_write_bytecode = True  # nothing is written beside the sources
sys.path.insert(0, sys.argv[1])
import svg_check as S
ET.register_namespace("", "http://www.w3.org/2000/svg")
ET.register_namespace("inkscape", "http://www.inkscape.org/namespaces/inkscape")
path, work = sys.argv[2], sys.argv[3]

def load():
    tree = ET.parse(path)
    root = tree.getroot()
    layer = [g for g in root.iter(S.SVG + "g") if S.name_of(g).startswith("YERLESTIRME_")][-1]
    frame = next(e for e in layer if S.name_of(e).startswith("LEVHA_"))
    copies = [e for e in layer if e is not frame]
    return tree, root, layer, frame, copies

def bounds(root, e):
    return S.region(S.Flattener(root, 0.001).element(e, S.IDENTITY)).bounds

def move(e, dx, dy):
    e.set("transform", f"translate({dx} {dy}) " + (e.get("transform") or ""))

tree, root, layer, frame, copies = load()
assert S.user_unit_mm(root) == 1.0, "the fixture is drawn in millimetres"
a, b = bounds(root, copies[0]), bounds(root, copies[1])
move(copies[0], b[0] - a[0], b[1] - a[1]); tree.write(f"{work}/onto.svg")
tree, root, layer, frame, copies = load()
move(copies[0], 5000, 0); tree.write(f"{work}/off.svg")
tree, root, layer, frame, copies = load()
a, f = bounds(root, copies[0]), bounds(root, frame)
move(copies[0], f[0] + 1 - a[0], 0); tree.write(f"{work}/edge.svg")
tree, root, layer, frame, copies = load()
# Beside another copy, 1 mm apart, level with its top; then the sheets must still hold it.
a, b = bounds(root, copies[0]), bounds(root, copies[1])
move(copies[0], b[2] + 1 - a[0], b[1] - a[1]); tree.write(f"{work}/close.svg")
tree, root, layer, frame, copies = load()
layer.remove(copies[2]); tree.write(f"{work}/fewer.svg")
PY
faulty() {  # file, expected start of the first failure
    "$py" "$src/tests/cli/svg_check.py" "$work/$1" --copies 4 --sheets 1 --sheet 300x200 --border 5 --gap 3 \
        >"$work/check"; local rc=$?
    [ $rc -eq 1 ] || fail "svg_check exit code $rc on $1: $(cat "$work/check")"
    grep -q "$2" "$work/check" || fail "svg_check on $1: $(cat "$work/check")"
}
faulty onto.svg "overlap by"
faulty off.svg "lies on no sheet"
faulty edge.svg "closer than 5 mm to the edge of LEVHA_1"
faulty close.svg " mm apart$"
faulty fewer.svg "^3 copies in the layer, the summary says 4"
echo OK
