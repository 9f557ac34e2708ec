#!/usr/bin/env bash
# Builds the Debian package from this build tree, unpacks it and checks what
# an operator gets: the console, which starts and says why it cannot run
# without a terminal, and its manual page, which renders without warnings;
# nothing of the stand-ins.
#
# Usage: deb_test.sh CPACK CPACK_CONFIG
set -euo pipefail
cpack=$1
config=$2

for tool in dpkg-deb dpkg-shlibdeps file man lexgrog setsid; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup installs it)"; exit 1; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vx-deb-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! "$cpack" -G DEB --config "$config" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  echo "FAIL: cpack could not build the package"
  exit 1
fi
debs=("$tmp"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { ls -l "$tmp/out"; echo "FAIL: want one .deb"; exit 1; }
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = vantorix-tui ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
for field in Version Maintainer Description Section Architecture Depends; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "no $field"
done
# The stand-ins' libraries (OpenSSL, zlib, brotli) are none of the console's.
depends=$(dpkg-deb -f "$deb" Depends)
case "$depends" in
  *libc6*) ;;
  *) fail "Depends lacks libc6: $depends" ;;
esac
case "$depends" in
  *libcurl4*) ;;
  *) fail "Depends lacks libcurl4, which the console opens for its requests: $depends" ;;
esac
case "$depends" in
  *libssl* | *zlib* | *brotli*) fail "Depends names a stand-in's library: $depends" ;;
esac

root=$tmp/root
dpkg-deb -x "$deb" "$root"
files=$(cd "$root" && find . -type f -o -type l | sort)
want=$'./usr/bin/vantorix-tui\n./usr/share/man/man1/vantorix-tui.1.gz'
[ "$files" = "$want" ] || fail $'files in the package:\n'"$files"$'\nwant:\n'"$want"
if find "$root" -name 'vantorix' -o -name 'vantorix-sim-server' | grep -q .; then
  fail "a stand-in is in the package"
fi

console=$root/usr/bin/vantorix-tui
if [ -x "$console" ]; then
  # A new session has no controlling terminal to fall back on.
  set +e
  setsid -w "$console" </dev/null >"$tmp/out.txt" 2>"$tmp/err.txt"
  status=$?
  set -e
  [ "$status" -eq 1 ] || fail "exit status without a terminal: $status, want 1"
  grep -q '^error: could not open a new TTY' "$tmp/err.txt" || fail "message without a terminal: $(cat "$tmp/err.txt")"
else
  fail "usr/bin/vantorix-tui is not an executable"
fi

page=$root/usr/share/man/man1/vantorix-tui.1.gz
if [ -f "$page" ]; then
  if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$tmp/man.txt" 2>"$tmp/man.err"; then
    fail "man -l failed: $(cat "$tmp/man.err")"
  fi
  [ ! -s "$tmp/man.err" ] || fail $'man -l warned:\n'"$(cat "$tmp/man.err")"
  grep -Eq 'vantorix-tui +- +full-screen terminal console' "$tmp/man.txt" || fail "the page's NAME did not render"
  grep -q 'EXIT STATUS' "$tmp/man.txt" || fail "the page has no EXIT STATUS"
  lexgrog "$page" >/dev/null || fail "lexgrog cannot read the page's NAME"
else
  fail "no manual page at usr/share/man/man1/vantorix-tui.1.gz"
fi

[ "$failures" -eq 0 ] || exit 1
echo "ok: $(basename "$deb"), Depends: $depends"
