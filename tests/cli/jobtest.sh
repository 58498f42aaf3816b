#!/usr/bin/env bash
# The job replay through the real executable: log lines and CR LF ends, exit codes, the default log
# beside the executable, and hostile job files that must end with one clear line and exit code 1.
set -u
exe=$1
src=$2
jobs=$src/samples/jobs
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
crlf_only() { [ "$(grep -c $'\r$' "$1")" -eq "$(wc -l < "$1")" ] || fail "$1: a line without CR LF"; }
num='[0-9]+[.,][0-9]{3}'

# A job whose three parts all fit: the engine's search lines, then the report, no unplaced line.
"$exe" -job-test "$work/small.log" "$jobs/small.job" >/dev/null; rc=$?
[ $rc -eq 0 ] || fail "small job: exit code $rc"
crlf_only "$work/small.log"
tr -d '\r' < "$work/small.log" > "$work/small.txt"
[ "$(head -n 1 "$work/small.txt")" = "Saved job parts: 3" ] || fail "small job: first line $(head -n 1 "$work/small.txt")"
sed -n 2p "$work/small.txt" | grep -Eq "^Search 1: [0-3]/3; seconds $num\$" || fail "small job: no search line"
grep -qx 'Placed: 3/3' "$work/small.txt" || fail "small job: not all placed"
for prefix in 'Nesting seconds' 'Usage'; do
  grep -Eq "^$prefix: $num\$" "$work/small.txt" || fail "small job: no '$prefix' line"
done
tail -n 1 "$work/small.txt" | grep -Eq "^Used bounds: $num x $num\$" || fail "small job: report does not end with the bounds"
grep -q 'Unplaced' "$work/small.txt" && fail "small job: an unplaced line although all fit"

# The same job improved: the switch is announced, every part stays placed, and the used length along
# the sheet's longer side (x: the job's sheet is 200 x 100) is no longer than the passes left it.
"$exe" -job-test "$work/improved.log" "$jobs/small.job" -improve >/dev/null; rc=$?
[ $rc -eq 0 ] || fail "improved job: exit code $rc"
tr -d '\r' < "$work/improved.log" > "$work/improved.txt"
[ "$(sed -n 2p "$work/improved.txt")" = "Improvement: on" ] || fail "improved job: no switch line"
grep -qx 'Placed: 3/3' "$work/improved.txt" || fail "improved job: not all placed"
grep -q 'Improvement' "$work/small.txt" && fail "plain job: improvement announced without the switch"
used_x() { tail -n 1 "$1" | sed -E 's/^Used bounds: ([0-9]+)[.,]([0-9]+) x .*$/\1.\2/'; }
awk -v a="$(used_x "$work/improved.txt")" -v b="$(used_x "$work/small.txt")" 'BEGIN { exit !(a + 0 <= b + 1e-6) }' ||
  fail "improved job: used length $(used_x "$work/improved.txt") beyond the plain $(used_x "$work/small.txt")"

# A first-version job with a part too long for the sheet; the switch in another case and position.
"$exe" "/JOB-TEST" "$work/over.log" "$jobs/oversized.job" >/dev/null; rc=$?
[ $rc -eq 0 ] || fail "oversized job: exit code $rc"
tr -d '\r' < "$work/over.log" > "$work/over.txt"
grep -qx 'Placed: 1/2' "$work/over.txt" || fail "oversized job: placed count"
tail -n 1 "$work/over.txt" | grep -Eq '^Unplaced source 8: 150[.,]000 x 10[.,]000$' || fail "oversized job: unplaced line"

# Hostile files end with exactly one line naming the error, exit code 1.
check_failure() {  # log job expected-line
  "$exe" -job-test "$work/$1" "$2" >/dev/null; local rc=$?
  [ $rc -eq 1 ] || fail "$2: exit code $rc"
  crlf_only "$work/$1"
  [ "$(wc -l < "$work/$1")" -eq 1 ] || fail "$2: more than one log line"
  [ "$(tr -d '\r' < "$work/$1")" = "$3" ] || fail "$2: logged '$(tr -d '\r' < "$work/$1")'"
}
check_failure count.log "$jobs/hostile_count.job" 'EReadError: Invalid diagnostic job count'
check_failure string.log "$jobs/hostile_string.job" 'EReadError: Stream read error'
check_failure missing.log "$work/no-such.job" "EFOpenError: Cannot open file \"$work/no-such.job\". No such file or directory"
head -c 2000 /dev/urandom > "$work/random.job"
"$exe" -job-test "$work/random.log" "$work/random.job" >/dev/null; rc=$?
[ $rc -eq 1 ] || fail "random bytes: exit code $rc"
grep -Eq $'^E[A-Za-z]+: .+\r$' "$work/random.log" || fail "random bytes: no error line"

# The switch alone: CorelTests.log beside the executable reports the empty file name.
cp "$exe" "$work/tessarant"
(cd / && "$work/tessarant" -job-test >/dev/null); rc=$?
[ $rc -eq 1 ] || fail "switch alone: exit code $rc"
[ "$(tr -d '\r' < "$work/CorelTests.log")" = 'EFOpenError: Cannot open file "". No such file or directory' ] ||
  fail "switch alone: logged '$(cat "$work/CorelTests.log")'"

# "job-test" is acted on before the self-test switch is looked at.
"$exe" -self-test "$work/both.log" "$jobs/hostile_count.job" -job-test >/dev/null; rc=$?
[ $rc -eq 1 ] || fail "job-test with self-test: exit code $rc"
[ "$(wc -l < "$work/both.log")" -eq 1 ] || fail "job-test with self-test: the self-test ran"
echo OK
