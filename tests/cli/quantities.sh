#!/usr/bin/env bash
# Quantities through the real executable: the quantities sample nested with copies from the drawing and
# the command line; OUT is well-formed XML (xmllint) whose result layer holds one copy per placement,
# each carrying its source's label but neither its id nor its data-copies, so that the result layer
# nests again as exactly the pieces it holds. A bad quantity writes nothing.
set -u
exe=$1
src=$2
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cp "$src/samples/quantities.svg" "$work/in.svg"

"$exe" -nest "$work/in.svg" "$work/out.svg" copies=plate:12,rail:2 sheet=300x200 time=1 improve=no \
    >"$work/stdout" 2>"$work/stderr"; rc=$?
[ $rc -eq 2 ] || fail "exit code $rc (the rails fit no sheet): $(cat "$work/stderr")"
sed -n 1p "$work/stdout" | grep -q '^18 / 20 parça 2 levhaya yerleşti\. Yerleşmeyen: 2\.' \
    || fail "nest message: $(sed -n 1p "$work/stdout")"
sed -n 2p "$work/stdout" | grep -Eq '^Levha doluluğu: [0-9]+[.,][0-9]% / [0-9]+[.,][0-9]%\. Son levhada kullanılan boy: [0-9.,]+ / 300 mm\.$' \
    || fail "job line (two sheets): $(sed -n 2p "$work/stdout")"
[ "$(sed -n 3p "$work/stdout")" = '  "rail" (katman Cut): 0 / 2 adet yerleşti, 2 adet yerleşmedi.' ] \
    || fail "per-shape count: $(sed -n 3p "$work/stdout")"
grep -qx '  "rail" (katman Cut): 2 adet' "$work/stderr" || fail "leftover not named once: $(cat "$work/stderr")"
xmllint --noout "$work/out.svg" || fail "OUT is not well-formed XML"

# The result layer, read by an independent XML reader: two frames, twelve plates, six flanges.
label='@*[local-name()="label"]'
layer="//*[local-name()=\"g\" and starts-with($label, \"YERLESTIRME_\")]"
count() { xmllint --xpath "count($layer//*[$1])" "$work/out.svg"; }
[ "$(count "$label=\"plate\"")" = 12 ] || fail "plates in the result: $(count "$label=\"plate\"")"
[ "$(count "$label=\"flange\"")" = 6 ] || fail "flanges in the result: $(count "$label=\"flange\"")"
[ "$(count "starts-with($label, \"LEVHA_\")")" = 2 ] || fail "sheet frames: $(count "starts-with($label, \"LEVHA_\")")"
[ "$(count '@data-copies')" = 0 ] || fail "a copy carries data-copies"
[ "$(count '@id="plate" or @id="flange"')" = 0 ] || fail "a copy carries its source's id"

# The result layer nests again as the 20 shapes it holds, not as 20 times their quantities.
result_layer=$(grep -o 'inkscape:label="YERLESTIRME_[0-9_]*"' "$work/out.svg" | head -n 1 | cut -d'"' -f2)
"$exe" -nest "$work/out.svg" "$work/again.svg" "layer=$result_layer" sheet=2000x2000 time=1 improve=no \
    >"$work/stdout" 2>"$work/stderr" || fail "the result layer does not nest: $(cat "$work/stderr")"
grep -q '^20 / 20 parça' "$work/stdout" || fail "result layer nested again: $(head -n 1 "$work/stdout")"

# A bad quantity: exit 1, the entry named, nothing written.
"$exe" -nest "$work/in.svg" "$work/bad.svg" copies=plate:2.5 >"$work/stdout" 2>"$work/stderr"; rc=$?
[ $rc -eq 1 ] || fail "exit code $rc for copies=plate:2.5"
grep -qx 'Hata: copies (plate): "2.5" geçersiz. Adet 1 ile 10000 arasında bir tam sayı olmalıdır.' "$work/stderr" \
    || fail "refusal: $(cat "$work/stderr")"
[ -e "$work/bad.svg" ] && fail "OUT written for a refused quantity"
echo OK
