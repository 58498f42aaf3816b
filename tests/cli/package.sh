#!/usr/bin/env bash
# The Debian package, built by CPack from this build tree and checked without installing it: its
# files, its computed dependencies, lintian finds no error, and the executable unpacked into a
# temporary folder prints its usage and nests the sample drawing with a report.
set -euo pipefail
exe=$1; src=$2
build=$(cd "$(dirname -- "$exe")" && pwd)
tmp=$(mktemp -d); trap 'rm -rf -- "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log" >&2; fail "cpack"; }
deb=$(find "$tmp/pkg" -maxdepth 1 -name 'tessarant_*_amd64.deb' -print -quit)
[ -n "$deb" ] || fail "no package in $tmp/pkg"
echo "package: $(basename -- "$deb"), $(stat -c %s "$deb") bytes"

dpkg-deb -c "$deb" | awk '{ print $6 }' >"$tmp/files"
for f in ./usr/bin/tessarant ./usr/share/inkscape/extensions/tessarant.inx ./usr/share/applications/tessarant.desktop \
         ./usr/share/icons/hicolor/scalable/apps/tessarant.svg ./usr/share/man/man1/tessarant.1.gz \
         ./usr/share/doc/tessarant/README.md ./usr/share/doc/tessarant/LICENSE ./usr/share/doc/tessarant/NOTICE \
         ./usr/share/doc/tessarant/copyright ./usr/share/doc/tessarant/changelog.gz; do
  grep -qxF -- "$f" "$tmp/files" || fail "$f is not in the package"
done
# Nothing outside /usr.
if grep -v '^\./usr/\|^\./$' "$tmp/files" | grep -q .; then fail "files outside /usr: $(grep -v '^\./usr/' "$tmp/files")"; fi

# Dependencies computed from the linked libraries (dpkg-shlibdeps), beside the run-time plugins.
depends=$(dpkg-deb -f "$deb" Depends)
for p in libqt6gui6 libgeos-c1v5 libpolyclipping22 libpugixml1v5 libdxflib3 libssl3 libc6 qt6-qpa-plugins; do
  grep -q "\\b$p\\b" <<<"$depends" || fail "Depends lacks $p: $depends"
done

# lintian: no error (warnings are printed for the log).
set +e
lintian --no-tag-display-limit "$deb" >"$tmp/lintian" 2>"$tmp/lintian.err"
lintian_rc=$?
set -e
cat "$tmp/lintian"
grep -q '^E:' "$tmp/lintian" && fail "lintian reports errors"
[ "$lintian_rc" -eq 0 ] || { cat "$tmp/lintian.err" >&2; fail "lintian exit code $lintian_rc"; }

# Unpacked, not installed.
dpkg-deb -x "$deb" "$tmp/root"
bin="$tmp/root/usr/bin/tessarant"
[ -x "$bin" ] || fail "no executable"
file "$bin" | grep -q 'ELF 64-bit' || fail "the executable is no ELF file: $(file "$bin")"
file "$bin" | grep -q 'not stripped' && fail "the executable is not stripped"
xmllint --noout "$tmp/root/usr/share/inkscape/extensions/tessarant.inx"
grep -qF '<command location="absolute">/usr/bin/tessarant</command>' "$tmp/root/usr/share/inkscape/extensions/tessarant.inx" \
  || fail "the .inx does not run /usr/bin/tessarant"
grep -qx 'Exec=tessarant %F' "$tmp/root/usr/share/applications/tessarant.desktop" || fail "desktop entry"
zcat "$tmp/root/usr/share/man/man1/tessarant.1.gz" | grep -q '^\.TH TESSARANT 1' || fail "man page"

env -u DISPLAY "$bin" --help >"$tmp/help" || fail "--help"
grep -q 'report=' "$tmp/help" && grep -q -- '-nest' "$tmp/help" || fail "usage text"

cd "$tmp"
set +e
env -u DISPLAY QT_QPA_PLATFORM= "$bin" -nest "$src/samples/brackets.svg" "$tmp/out.svg" sheet=500x300 improve=no \
  report="$tmp/report.pdf" >"$tmp/stdout" 2>"$tmp/stderr"
rc=$?
set -e
[ "$rc" -eq 0 ] || { cat "$tmp/stdout" "$tmp/stderr" >&2; fail "nest exit code $rc"; }
grep -q '^10 / 10 parça 1 levhaya yerleşti' "$tmp/stdout" || fail "summary: $(cat "$tmp/stdout")"
xmllint --noout "$tmp/out.svg"
[ "$(grep -c '<g[^>]*YERLESTIRME_' "$tmp/out.svg")" -ge 1 ] || fail "no result layer in OUT"
pages=$(pdfinfo "$tmp/report.pdf" | awk '/^Pages:/ { print $2 }')
[ "$pages" = 3 ] || fail "report pages: $pages"
echo "package checks passed"
