#!/usr/bin/env bash
# SVG drawings as drawing programs write them, nested by the executable and each result checked by the
# independent reader (tests/cli/svg_check.py: xml.etree and shapely; a placed part is one element of the
# result layer): outlines drawn as loose strokes, a shared cut line, a hole drawn as an element of its
# own with a part nested in it, a living hinge with an engraving, a label and a picture, float noise and
# a spike on filled outlines. Besides svg_check's verdict, the area of every placed part, the lines
# drawn with it lying in its material, and the summary's lines are checked. Every case runs; the
# failures are listed at the end.
set -u
exe=$1
src=$2
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Debian's python3 holds shapely (python3-shapely).
py=/usr/bin/python3
[ -x "$py" ] || py=python3
"$py" -c 'import shapely' || { echo "FAIL: python3-shapely is needed (scripts/install-deps)"; exit 1; }

S='fill="none" stroke="#000" stroke-width="0.2"'
# A drawing in millimetres: the layer Cut, then further layers as they are given.
drawing() {  # name, Cut's elements, [other layers]
    printf '%s' '<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"' \
        ' xmlns:xlink="http://www.w3.org/1999/xlink" width="200mm" height="200mm" viewBox="0 0 200 200">' \
        '<g inkscape:groupmode="layer" inkscape:label="Cut">' "$2" '</g>' "${3:-}" '</svg>' >"$work/$1.svg"
}

# Nests NAME.svg and checks the result: every part placed on one sheet, svg_check's verdict, the
# areas of the placed parts (mm², comma-separated, smallest first) and, when given, the texts that
# placed parts must carry (comma-separated) and the number of lines (sub-paths) drawn in the result
# layer's parts. The remaining arguments are settings.
nest() {  # name, parts, areas, sheet, border, gap, texts, lines, settings...
    local name=$1 parts=$2 areas=$3 sheet=$4 border=$5 gap=$6 texts=$7 lines=$8
    shift 8
    local out="$work/$name-out.svg"
    "$exe" -nest "$work/$name.svg" "$out" "sheet=$sheet" "border=$border" "gap=$gap" time=1 improve=no "$@" \
        >"$work/$name.stdout" 2>"$work/$name.stderr"
    local rc=$?
    [ $rc -eq 0 ] || { fail "$name: exit code $rc: $(tail -n 3 "$work/$name.stderr")"; return; }
    grep -q "^$parts / $parts parça 1 levhaya yerleşti" "$work/$name.stdout" \
        || fail "$name: $(head -n 1 "$work/$name.stdout")"
    "$py" "$src/tests/cli/svg_check.py" "$out" --copies "$parts" --sheets 1 --sheet "$sheet" --border "$border" \
        --gap "$gap" >"$work/$name.check" || fail "$name: svg_check: $(cat "$work/$name.check")"
    "$py" - "$src/tests/cli" "$out" "$areas" "$texts" "$lines" >"$work/$name.parts" <<'PY' || fail "$name: $(cat "$work/$name.parts")"
import sys
import xml.etree.ElementTree as ET
sys.dont_write_bytecode = True  # nothing is written beside the sources
sys.path.insert(0, sys.argv[1])
import svg_check as S
from shapely.geometry import LineString

path, want, text, lines = sys.argv[2], sorted(float(a) for a in sys.argv[3].split(",")), sys.argv[4], sys.argv[5]
root = ET.parse(path).getroot()
parents = {c: p for p in root.iter() for c in p}
layer = [g for g in root.iter(S.SVG + "g") if S.name_of(g).startswith("YERLESTIRME_")][-1]
m, node = S.IDENTITY, parents.get(layer)
while node is not None:
    m = S.compose(S.parse_transform(node.get("transform")), m)
    node = parents.get(node)
mm = S.user_unit_mm(root)
flat = S.Flattener(root, S.SAMPLE_MM / mm)
copies = [e for e in layer if isinstance(e.tag, str) and not S.name_of(e).startswith("LEVHA_")]
failures, areas, carried, drawn = [], [], set(), 0
for e in copies:
    subs = flat.element(e, m)
    drawn += len(subs)
    r = S.region(subs)
    areas.append(r.area * mm * mm)
    # Every open line drawn with the part (slits, engravings) lies in its material.
    grown = r.buffer(0.01 / mm)
    for s in subs:
        if len(s) > 1 and s[0] != s[-1] and not grown.contains(LineString(s)):
            failures.append(f"a line of {S.name_of(e) or e.tag} at {s[0][0] * mm:.2f}, {s[0][1] * mm:.2f} mm lies off its part")
    carried |= {"".join(t.itertext()) for t in e.iter() if t.tag == S.SVG + "text"}
areas.sort()
if len(areas) != len(want) or any(abs(a - w) > 0.003 * w for a, w in zip(areas, want)):
    failures.append("areas " + ", ".join(f"{a:.2f}" for a in areas) + " mm², not " + ", ".join(f"{w:g}" for w in want))
if lines and drawn != int(lines):
    failures.append(f"{drawn} lines drawn with the placed parts, not {lines}")
for t in text.split(",") if text else []:
    if t not in carried:
        failures.append(f"no placed part carries the text {t}")
print("\n".join(failures) if failures else "ok")
sys.exit(1 if failures else 0)
PY
}

says() {  # name, a line the summary must hold
    grep -qxF -- "$2" "$work/$1.stdout" || fail "$1: the summary does not say \"$2\": $(cat "$work/$1.stdout")"
}

# A rectangle of four line paths, and the same as one path of four sub-paths.
drawing loose "<path d=\"M0,0 L40,0\" $S/><path d=\"M40,0 L40,30\" $S/><path d=\"M40,30 L0,30\" $S/><path d=\"M0,30 L0,0\" $S/>"
nest loose 1 1200 100x100 5 2 "" 4
says loose "4 şekil kesim çizgisi olarak okundu (dolgusuz konturlar); 1 parça bulundu."
drawing subpaths "<path d=\"M0,0 L40,0 M40,0 L40,30 M40,30 L0,30 M0,30 L0,0\" $S/>"
nest subpaths 1 1200 100x100 5 2 "" 4

# Two panels sharing a cut line (a T-junction at each end of it), the line written as CAD exports
# write lines, without fill="none".
drawing shared "<rect width=\"80\" height=\"30\" $S/><line x1=\"40\" y1=\"0\" x2=\"40\" y2=\"30\" stroke=\"#000\"/>"
nest shared 2 1200,1200 100x100 5 2 "" 2
says shared "2 şekil kesim çizgisi olarak okundu (dolgusuz konturlar); 2 parça bulundu."

# A plate with a circle drawn over it as its hole, and a small part: the plate fills the sheet, so
# the small part can only go into the hole.
drawing hole "<rect width=\"100\" height=\"60\" $S/><circle cx=\"30\" cy=\"30\" r=\"20\" $S/><rect x=\"120\" width=\"12\" height=\"12\" $S/>"
nest hole 2 144,4743.363 102x62 0 2 "" 3

# A living hinge: slits inside a panel, an engraved mark and line on an engraving layer, a line on no part.
slits=""
for x in 20 30 40 50 60 70 80; do slits="$slits<path d=\"M$x,15 L$x,45\" $S/>"; done
drawing hinge "<rect x=\"10\" y=\"10\" width=\"80\" height=\"40\" $S/>$slits<path d=\"M150,150 L180,150\" $S/>" \
    "<g inkscape:groupmode=\"layer\" inkscape:label=\"Gravür\"><path d=\"M13,20 L15,30 L17,20\" $S/><path d=\"M20,12 L80,12\" $S/></g>"
# The panel, its seven slits and the engraved mark and line travel together; the line on no part stays.
nest hinge 1 3200 120x80 5 2 "" 10
says hinge "1 açık çizgi hiçbir parçanın üzerinde değil, dışarıda bırakıldı (katman Cut)."

# A label on a stroked panel and one on a filled panel, a text on no part, an embedded picture: each
# panel is one group with its label.
png="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg=="
drawing label "<rect x=\"10\" y=\"10\" width=\"60\" height=\"30\" $S/><text x=\"20\" y=\"28\" font-size=\"6\">A-12</text><text x=\"120\" y=\"150\" font-size=\"6\">not cut</text><image x=\"120\" y=\"100\" width=\"5\" height=\"5\" xlink:href=\"$png\"/><rect x=\"100\" y=\"10\" width=\"30\" height=\"20\"/><text x=\"105\" y=\"22\" font-size=\"5\">B-7</text>"
nest label 2 600,1800 100x60 5 2 "A-12,B-7" 2
says label "2 yazı üzerinde durduğu parçayla taşındı."
says label "1 yazı hiçbir parçanın üzerinde değil, dışarıda bırakıldı (katman Cut)."
says label "1 resim ya da konturu olmayan nesne dışarıda bırakıldı."

# Filled outlines: a square whose last node lands on its first edge 0.0004 mm from the start, a square
# with a 0.7 mm spike.
drawing noise '<path d="M0,0 L40,0 L40,40 L0,40 L0.0004,0 Z"/><path d="M60,0 L100,0 L100,20 L100.7,20 L100,20 L100,40 L60,40 Z"/>'
nest noise 2 1600,1600 120x60 5 2 "" 2
# Both are repaired for the nest; the copies keep what was drawn.
says noise "2 şekilde eğri toleransından küçük kusur (yakın düğüm, diken, ilmek, taşma) yerleşim için düzeltildi; kopyalar çizildiği gibi yazılır."

[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo OK
