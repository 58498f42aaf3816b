#!/usr/bin/env bash
# The headless nest through the real executable: the sample drawing is nested and saved to OUT, OUT
# opens again and holds the frame and the copies, and every refusal ends with "Hata: ..." and exit 1.
set -u
exe=$1
src=$2
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
sample="$src/samples/brackets.svg"
cp "$sample" "$work/in.svg"

# The sample: completion messages and OUT's path on standard output, progress on standard error.
"$exe" -nest "$work/in.svg" "$work/out.svg" time=2 >"$work/stdout" 2>"$work/stderr"; rc=$?
[ $rc -eq 0 ] || fail "exit code $rc: $(cat "$work/stderr")"
[ "$(wc -l < "$work/stdout")" -eq 4 ] || fail "four lines expected on standard output: $(cat "$work/stdout")"
sed -n 1p "$work/stdout" | grep -q '^10 / 10 parça 1 levhaya yerleşti. Yerleşmeyen: 0. Ortalama doluluk: .*Toplam: .* sn\.' \
    || fail "nest message: $(sed -n 1p "$work/stdout")"
sed -n 2p "$work/stdout" | grep -Eq '^Levha doluluğu: [0-9]+[.,][0-9]%\. Son levhada kullanılan boy: [0-9]+[.,][0-9] / 2000 mm\.$' \
    || fail "job line: $(sed -n 2p "$work/stdout")"
sed -n 3p "$work/stdout" | grep -q '^10 vektör kopyası 1 levhayla YERLESTIRME_[0-9_]* katmanına aktarıldı\.' \
    || fail "export message: $(sed -n 3p "$work/stdout")"
[ "$(sed -n 4p "$work/stdout")" = "$work/out.svg" ] || fail "OUT path line: $(sed -n 4p "$work/stdout")"
grep -q '^10 nesne okundu\.$' "$work/stderr" || fail "selection line on standard error"
grep -q 'Hata' "$work/stderr" && fail "an error line in a successful run"
cmp -s "$sample" "$work/in.svg" || fail "IN was changed"
[ -e "$work/in.nested.svg" ] && fail "a file was written beside IN"
[ -e "$work/out.svg.partial" ] && fail "the working copy was left beside OUT"

# OUT holds the result layer with the frame and a copy of every part next to the source layers ...
grep -q 'inkscape:label="YERLESTIRME_[0-9_]*"' "$work/out.svg" || fail "no result layer in OUT"
grep -q 'inkscape:label="LEVHA_1"' "$work/out.svg" || fail "no sheet frame in OUT"
for part in bracket-L bracket-U gusset slot-plate tab-pair flange-round flange-square ring-with-washer washer oval-plate; do
    grep -q "inkscape:label=\"$part\"" "$work/out.svg" || fail "no copy of $part in OUT"
done
# ... and opens again: its source layers nest once more, alone, and its result layer holds 11 shapes
# (frame and copies nest again too, as 11 parts).
"$exe" -nest "$work/out.svg" "$work/again.svg" layer=brackets time=1 >"$work/stdout" 2>"$work/stderr" \
    || fail "OUT does not nest again: $(cat "$work/stderr")"
grep -q '^5 / 5 parça' "$work/stdout" || fail "the brackets layer of OUT: $(head -n 1 "$work/stdout")"
result_layer=$(grep -o 'inkscape:label="YERLESTIRME_[0-9_]*"' "$work/out.svg" | head -n 1 | cut -d'"' -f2)
"$exe" -nest "$work/out.svg" "$work/again2.svg" "layer=$result_layer" sheet=3000x3000 time=1 >"$work/stdout" 2>"$work/stderr" \
    || fail "the result layer of OUT does not nest: $(cat "$work/stderr")"
grep -q '^11 / 11 parça' "$work/stdout" || fail "result layer of OUT: $(head -n 1 "$work/stdout")"

# Refusals: the window's messages after "Hata: ", exit code 1, nothing written.
refused() {  # expected message start, then the arguments
    local want=$1; shift
    rm -f "$work/r.svg"
    "$exe" -nest "$@" >"$work/stdout" 2>"$work/stderr"; local rc=$?
    [ $rc -eq 1 ] || fail "exit code $rc for $*"
    grep -qF -- "Hata: $want" "$work/stderr" || fail "for $*: $(cat "$work/stderr")"
    [ -e "$work/r.svg" ] && fail "OUT written for $*"
    return 0
}
refused "Toplam aralık (mm): geçerli bir sayı girin." "$work/in.svg" "$work/r.svg" gap=abc
refused "Levha ölçüleri 0..100.000 mm aralığında olmalıdır." "$work/in.svg" "$work/r.svg" sheet=0x100
refused "Süre 1..3600 saniye olmalıdır." "$work/in.svg" "$work/r.svg" time=0
refused "Bilinmeyen ayar: speed." "$work/in.svg" "$work/r.svg" speed=2
refused "Kullanım: tessarant -nest" "$work/in.svg"
refused "Çıktı dosyası girdi çizimiyle aynı olamaz" "$work/in.svg" "$work/in.svg"
refused "Çıktı dosyası girdi çizimiyle aynı olamaz" "$work/in.svg" "$work/./../$(basename "$work")/in.svg"
cmp -s "$sample" "$work/in.svg" || fail "IN was changed by a refused run"

# Hostile or unusable drawings.
cat >"$work/bomb.svg" <<'SVG'
<?xml version="1.0"?>
<!DOCTYPE svg [<!ENTITY a "1234567890"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]>
<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100"><rect width="&c;" height="5"/></svg>
SVG
refused "SVG:" "$work/bomb.svg" "$work/r.svg"
printf '<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm"><rect x="1e308" width="5" height="5"/></svg>' >"$work/far.svg"
refused "SVG: bir koordinat desteklenen" "$work/far.svg" "$work/r.svg"
printf '<svg><g>' >"$work/broken.svg"
refused "SVG: XML okunamadı" "$work/broken.svg" "$work/r.svg"
printf '<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm"><text x="5" y="5">A</text></svg>' >"$work/text.svg"
# A text never refuses a job, but a drawing of a text alone has nothing to nest.
refused "Seçimde parça olacak kapalı bölge yok" "$work/text.svg" "$work/r.svg"
refused "SVG: \"$work/missing.svg\" bulunamadı." "$work/missing.svg" "$work/r.svg"
mkdir "$work/folder.svg"
refused "SVG: \"$work/folder.svg\" bir klasör; bir SVG dosyası verin." "$work/folder.svg" "$work/r.svg"

# A partial result: exit code 2, OUT written, the leftover named on standard error.
printf '<svg xmlns="http://www.w3.org/2000/svg" width="300mm" height="300mm" viewBox="0 0 300 300"><g id="Cut"><rect id="small" width="10" height="10"/><rect id="huge" x="20" width="200" height="200"/></g></svg>' >"$work/partial.svg"
"$exe" -nest "$work/partial.svg" "$work/p.svg" sheet=100x100 time=1 >"$work/stdout" 2>"$work/stderr"; rc=$?
[ $rc -eq 2 ] || fail "exit code $rc for a partial result: $(cat "$work/stderr")"
[ -s "$work/p.svg" ] || fail "OUT not written for a partial result"
grep -qx 'Yerleşmeyen parçalar (1):' "$work/stderr" || fail "no leftover header: $(cat "$work/stderr")"
grep -qx '  "huge" (katman Cut)' "$work/stderr" || fail "leftover not named: $(cat "$work/stderr")"
xmllint --noout "$work/p.svg" || fail "OUT of the partial result is not well-formed XML"

# The usage needs no display: no QApplication is made for it.
for switch in --help -h; do
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" $switch >"$work/stdout" 2>"$work/stderr"; rc=$?
    [ $rc -eq 0 ] || fail "$switch: exit code $rc: $(cat "$work/stderr")"
    grep -q '^Kullanım:' "$work/stdout" || fail "$switch: no usage"
    grep -q 'sheet=ENxBOY' "$work/stdout" || fail "$switch: no settings"
done
echo OK
