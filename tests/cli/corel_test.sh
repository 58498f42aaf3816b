#!/usr/bin/env bash
# The drawing-host integration test through the real executable, plain and with every variant, and the
# read-only benchmark of a selected drawing: SUCCESS line, CR LF log, exit code, job file.
set -u
exe=$1
src=$2
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

for variant in "" hole-fixtures multi-sheet-fixtures rotate-fixtures diagonal-fixtures; do
    log="$work/corel-${variant:-plain}.log"
    if [ -n "$variant" ]; then "$exe" -corel-test "$log" "-$variant"; else "$exe" -corel-test "$log"; fi
    rc=$?
    [ $rc -eq 0 ] || fail "exit code $rc for '${variant:-plain}': $(tail -n 1 "$log" 2>/dev/null)"
    last=$(tail -n 1 "$log")
    [[ $last =~ ^SUCCESS:\ ([0-9]+)\ Corel\ integration\ checks\ passed\.$'\r'$ ]] || fail "last line '$last' (${variant:-plain})"
    passes=$(grep -c '^PASS: ' "$log")
    [ "${BASH_REMATCH[1]}" -eq "$passes" ] || fail "count ${BASH_REMATCH[1]} against $passes PASS lines (${variant:-plain})"
    [ "$(grep -c $'\r$' "$log")" -eq "$(wc -l < "$log")" ] || fail "a line without CR LF (${variant:-plain})"
    head -n 1 "$log" | grep -q $'^Connecting to CorelDRAW (STA)...\r$' || fail "first line (${variant:-plain})"
    [ "$(grep -c '^Transform PHASE3_' "$log")" -eq 4 ] || fail "four transform lines expected (${variant:-plain})"
done
grep -q '^PASS: Compound host imports with its hole' "$work/corel-hole-fixtures.log" || fail "hole check missing"
grep -q '^PASS: Overflow spans multiple sheets' "$work/corel-multi-sheet-fixtures.log" || fail "overflow check missing"
grep -q '^PASS: Fixture layout rotation validated' "$work/corel-diagonal-fixtures.log" || fail "rotation check missing"
# The first frame stands 20 mm right of the A4 page (210 mm wide): sheet 230 in the transform lines.
grep -q 'sheet 230[.,]000,0[.,]000' "$work/corel-plain.log" || fail "first sheet not at 230 mm"

# A combination that cannot be placed fails with one exception line and exit code 1.
"$exe" -corel-test "$work/bad.log" -hole-fixtures -multi-sheet-fixtures && fail "unplaceable fixtures reported success"
tail -n 1 "$work/bad.log" | grep -q $'^Exception: FAIL: All imported parts placed\r$' || fail "failure line: $(tail -n 1 "$work/bad.log")"

# The benchmark of a selected drawing writes its lines and LOG.job and leaves the drawing alone.
sample="$src/samples/brackets.svg"
cp "$sample" "$work/drawing.svg"
"$exe" -corel-test "$work/bench.log" -benchmark-selection "$work/drawing.svg"; rc=$?
[ $rc -eq 0 ] || fail "benchmark exit code $rc: $(tail -n 1 "$work/bench.log")"
grep -q $'^Read-only active selection: 10 shapes.\r$' "$work/bench.log" || fail "benchmark selection line"
grep -q $'^Placed: 10/10\r$' "$work/bench.log" || fail "benchmark placed line"
tail -n 1 "$work/bench.log" | grep -q $'^Read-only benchmark complete; no shapes or documents modified.\r$' || fail "benchmark last line"
[ -s "$work/bench.log.job" ] || fail "no job file"
cmp -s "$sample" "$work/drawing.svg" || fail "the benchmark changed the drawing"
[ -e "$work/drawing.nested.svg" ] && fail "the benchmark wrote beside the drawing"
# The job file replays without the host.
"$exe" -job-test "$work/replay.log" "$work/bench.log.job" || fail "job replay: $(tail -n 1 "$work/replay.log")"
grep -q $'^Placed: 10/10\r$' "$work/replay.log" || fail "replay placed line"
# A drawing that does not exist is reported, exit code 1.
"$exe" -corel-test "$work/bench2.log" -benchmark-selection "$work/none.svg" && fail "missing drawing reported success"
grep -q '^ESvgError: SVG: ".*" bulunamadı\.' "$work/bench2.log" || fail "missing drawing line: $(cat "$work/bench2.log")"
echo OK
