#!/usr/bin/env bash
# The self-test run through the real executable: log path rules, CR LF lines, SUCCESS lines, exit code.
set -u
exe=$1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$exe" -self-test "$work/a.log"; rc=$?
[ $rc -eq 0 ] || fail "exit code $rc"
grep -q $'^SUCCESS: [0-9]* geometry checks passed.\r$' "$work/a.log" || fail "no geometry SUCCESS line"
tail -n 1 "$work/a.log" | grep -q $'^SUCCESS: [0-9]* nesting checks passed.\r$' || fail "nesting line is not last"
[ "$(grep -c $'\r$' "$work/a.log")" -eq "$(wc -l < "$work/a.log")" ] || fail "a line without CR LF"
geo=$(grep -c '^PASS: ' <(sed -n '1,/geometry checks passed/p' "$work/a.log"))
[ "$geo" -eq 158 ] || fail "$geo geometry PASS lines, expected 158"
grep -q $'^SUCCESS: 158 geometry checks passed.\r$' "$work/a.log" || fail "geometry SUCCESS line"
nest=$(grep -c '^PASS: ' <(sed -n '/geometry checks passed/,$p' "$work/a.log"))
[ "$nest" -eq 62 ] || fail "$nest nesting PASS lines, expected 62"
grep -q $'^SUCCESS: 62 nesting checks passed.\r$' "$work/a.log" || fail "nesting SUCCESS line"
# The dense job's elapsed line comes right before the last nesting check's PASS line.
tail -n 3 "$work/a.log" | head -n 1 | grep -q '^Dense contour job elapsed seconds: ' || fail "elapsed line not before the last check"

# An existing log is truncated; /Self-Test in another case and position selects the run.
printf 'old content that must vanish\r\n%.0s' {1..500} > "$work/b.log"
(cd "$work" && "$exe" "$work/b.log" -Self-Test) ; rc=$?
[ $rc -eq 0 ] || fail "exit code $rc with the switch second"
[ -f "$work/-Self-Test" ] || fail "log not named after the second parameter"
"$exe" /SELF-TEST "$work/b.log" >/dev/null
grep -q 'old content' "$work/b.log" && fail "log not truncated"

# A log that cannot be created ends the process with a non-zero code.
"$exe" -self-test "$work/no/such/dir/x.log" 2>"$work/stderr"; rc=$?
[ $rc -eq 1 ] || fail "exit code $rc for a log that cannot be created (1 is a failure, 2 a nest with parts left over)"
echo OK
