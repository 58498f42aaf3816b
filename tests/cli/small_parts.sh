#!/usr/bin/env bash
# A job of many small parts through the real executable: 1500 filled rectangles, circles and notched
# plates of about 290 mm^2 (bench/make_small_parts.py) land on one 1000 x 1000 sheet, and 4000 of
# them on two, every part placed; the written drawings are checked by an independent reader
# (tests/cli/svg_check.py: xml.etree and shapely) for the copies, the sheets, the border and the gap.
set -u
exe=$1
src=$2
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
py=python3
[ -x /usr/bin/python3 ] && py=/usr/bin/python3
"$py" -c 'import shapely' || fail "python3-shapely is needed (scripts/install-deps)"

for case in "1500 1" "4000 2"; do
    set -- $case
    n=$1 sheets=$2
    "$py" "$src/bench/make_small_parts.py" "$n" "$work/in-$n.svg" || fail "generator"
    "$exe" -nest "$work/in-$n.svg" "$work/out-$n.svg" sheet=1000x1000 gap=2 border=5 time=5 improve=no \
        >"$work/stdout" 2>"$work/stderr"; rc=$?
    [ $rc -eq 0 ] || fail "$n parts: exit code $rc: $(tail -n 3 "$work/stderr")"
    summary=$(sed -n 1p "$work/stdout")
    # The sheet count is what the parts need when the search has its time; a run that reports the
    # time limit (a slow or loaded machine, the sanitizer build) may spill onto more sheets, which
    # is a figure for the benchmarks, not a fault. Every part must be placed either way.
    got=$(printf '%s\n' "$summary" | sed -n "s/^$n \/ $n parça \([0-9]*\) levhaya yerleşti\. Yerleşmeyen: 0\..*/\1/p")
    [ -n "$got" ] || fail "$n parts: $summary"
    if printf '%s\n' "$summary" | grep -q "süre sınırına ulaştı"; then
        [ "$got" -ge "$sheets" ] || fail "$n parts: $summary"
        sheets=$got
    else
        [ "$got" -eq "$sheets" ] || fail "$n parts on $got sheets, expected $sheets: $summary"
    fi
    "$py" "$src/tests/cli/svg_check.py" "$work/out-$n.svg" --copies "$n" --sheets "$sheets" --sheet 1000x1000 \
        --border 5 --gap 2 >"$work/check" 2>&1 || fail "$n parts: $(head -n 5 "$work/check")"
done
echo OK
