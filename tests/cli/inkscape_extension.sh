#!/usr/bin/env bash
# The Inkscape extension as a user installs it: the .inx validates against the schema Inkscape ships,
# and scripts/install-inkscape-extension installs it (only under $HOME/.config/inkscape/extensions/)
# pointing at the executable, again without harm, and removes it with --uninstall.
set -u
exe=$1
src=$2
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
command -v xmllint >/dev/null || fail "xmllint is missing (scripts/install-deps)"
rng=/usr/share/inkscape/extensions/inkscape.extension.rng
inx="$src/inkscape/tessarant.inx"

if [ -f "$rng" ]; then
    xmllint --noout --relaxng "$rng" "$inx" 2>"$work/xmllint" || fail "the .inx does not validate: $(cat "$work/xmllint")"
else
    echo "SKIPPED: $rng is missing (inkscape is not installed; scripts/install-deps installs it)"
fi

param() { xmllint --xpath "string(//*[local-name()='param'][@name='$1'])" "$inx"; }
names=$(xmllint --xpath "//*[local-name()='param']/@name" "$inx" | sed 's/ name="\([^"]*\)"/\1\n/g')

# Every setting of the headless nest is in the dialog, with the window's default; the hidden switch too.
for pair in "sheet_width:1000" "sheet_height:2000" "gap:9" "border:9" "rotation:90" "search:10" "time:30" \
            "tolerance:0.1" "holes:true" "drawn_holes:false" "improve:true" "report:false" "inkscape-effect:true"; do
    name=${pair%%:*}; value=${pair#*:}
    [ "$(param "$name")" = "$value" ] || fail "the .inx lacks $name with the default $value"
done
grep -q 'gui-text="Kalan süreyle yerleşimi iyileştir"' "$inx" || fail "the improvement switch lacks its caption"

# The executable the extension will run understands the dialog's defaults: every parameter of the
# .inx, as Inkscape passes it, on a drawing with one small part.
args=()
for name in $names; do args+=("--$name=$(param "$name")"); done
[ ${#args[@]} -eq 13 ] || fail "expected 13 parameters in the .inx, found ${#args[@]}: ${args[*]}"
printf '<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100"><rect id="r" width="10" height="10"/></svg>' > "$work/ink_ext_doc"
# One second per sheet instead of the default thirty keeps the run short.
args=("${args[@]/--time=30/--time=1}")
"$exe" --id=r "${args[@]}" "$work/ink_ext_doc" >"$work/out" 2>"$work/err" || fail "the dialog's defaults are refused: $(cat "$work/err")"
[ -s "$work/err" ] && fail "a success wrote to standard error: $(cat "$work/err")"
grep -q 'YERLESTIRME_' "$work/out" || fail "no result layer on standard output"

# Installing: twice, then removing; nothing outside the extensions folder of the temporary HOME.
home="$work/home"
mkdir -p "$home"
fake="$work/bin dir & more/tessarant"
mkdir -p "$(dirname "$fake")"; cp "$exe" "$fake"
for run in 1 2; do
    HOME="$home" TESSARANT_EXE="$fake" "$src/scripts/install-inkscape-extension" >"$work/install" 2>&1 \
        || fail "install run $run: $(cat "$work/install")"
done
installed="$home/.config/inkscape/extensions/tessarant.inx"
[ -f "$installed" ] || fail "no .inx in the extensions folder"
[ "$(find "$home" -type f | wc -l)" -eq 1 ] || fail "install left other files: $(find "$home" -type f)"
grep -q '<command location="absolute">'"$work"'/bin dir &amp; more/tessarant</command>' "$installed" \
    || fail "the installed .inx does not point at the executable: $(grep command "$installed")"
[ -f "$rng" ] && { xmllint --noout --relaxng "$rng" "$installed" 2>/dev/null || fail "the installed .inx does not validate"; }
diff <(grep -v '<command' "$inx") <(grep -v '<command' "$installed") >/dev/null || fail "install changed more than the command"
# The executable it names runs the effect.
cmd=$(xmllint --xpath 'string(//*[local-name()="command"])' "$installed")
"$cmd" --id=r "${args[@]}" "$work/ink_ext_doc" >"$work/out" 2>"$work/err" || fail "the installed command fails: $(cat "$work/err")"

HOME="$home" TESSARANT_EXE="/nonexistent/tessarant" "$src/scripts/install-inkscape-extension" >"$work/install" 2>&1 \
    && fail "a missing executable was installed"
[ -f "$installed" ] || fail "a refused install removed the earlier one"

# Inkscape itself runs the installed effect (its menu entry, with the dialog's defaults) on a
# selection of the Inkscape-style drawing and keeps the result in the document it saves.
if command -v inkscape >/dev/null && command -v xvfb-run >/dev/null; then
    HOME="$home" TESSARANT_EXE="$exe" "$src/scripts/install-inkscape-extension" >/dev/null 2>&1 || fail "install of $exe"
    cp "$src/tests/headless/inkscape/drawing.svg" "$work/drawing.svg"
    HOME="$home" timeout 300 xvfb-run -a inkscape --with-gui --batch-process \
        --actions="select-by-id:plate,dee,tab,bracket;org.tessarant.nest.noprefs;export-filename:$work/saved.svg;export-do" \
        "$work/drawing.svg" >"$work/inkscape.log" 2>&1 || fail "inkscape: $(tail -5 "$work/inkscape.log")"
    for id in plate dee tab bracket; do
        grep -q "id=\"$id-yerlesim1\"" "$work/saved.svg" || fail "Inkscape's saved document lacks the copy of $id"
    done
    grep -q 'inkscape:label="YERLESTIRME_' "$work/saved.svg" || fail "Inkscape's saved document lacks the result layer"
    grep -q 'inkscape:label="LEVHA_1"' "$work/saved.svg" || fail "Inkscape's saved document lacks the frame"
    [ -e "$work/drawing.report.pdf" ] && fail "a report was written without being asked for"

    # With the dialog's report switch on, the report lands beside the drawing Inkscape has open (it
    # names it in DOCUMENT_PATH), and the result still comes back without a message box in the way.
    sed -i '/<param name="report"/,/<\/param>/s|>false</param>|>true</param>|' "$installed"
    [ "$(xmllint --xpath "string(//*[local-name()='param'][@name='report'])" "$installed")" = true ] \
        || fail "could not switch the report on in the installed .inx"
    rm -f "$work/saved.svg"
    HOME="$home" timeout 300 xvfb-run -a inkscape --with-gui --batch-process \
        --actions="select-by-id:plate,dee,tab,bracket;org.tessarant.nest.noprefs;export-filename:$work/saved.svg;export-do" \
        "$work/drawing.svg" >"$work/inkscape.log" 2>&1 || fail "inkscape with the report: $(tail -5 "$work/inkscape.log")"
    grep -q 'inkscape:label="YERLESTIRME_' "$work/saved.svg" || fail "with the report, the saved document lacks the result"
    [ "$(pdfinfo "$work/drawing.report.pdf" | awk '/^Pages:/ { print $2 }')" = 3 ] \
        || fail "no three-page report beside the drawing: $(ls "$work")"
else
    echo "SKIPPED: inkscape or xvfb-run is missing (scripts/install-deps installs them); Inkscape did not run the effect"
fi

HOME="$home" "$src/scripts/install-inkscape-extension" --uninstall >/dev/null || fail "uninstall failed"
[ -e "$installed" ] && fail "uninstall left the .inx"
HOME="$home" "$src/scripts/install-inkscape-extension" --uninstall >/dev/null || fail "a second uninstall failed"
echo "inkscape extension: ok"
