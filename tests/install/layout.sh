#!/bin/sh
# Installs into a scratch DESTDIR and checks what lands there: the programs,
# the menu entry, the icon, the man pages, the examples and the world base
# map, and nothing else.
# Usage: layout.sh BUILD_DIR ARTEFACTS_DIR
set -u
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail=0
problem() { echo "FAIL: $*"; fail=1; }

DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null || { echo "FAIL: install"; exit 1; }
usr=$root/usr

# Every installed file, relative to the prefix; examples by folder.
found=$(cd "$usr" && find . -type f | sed 's|^\./||' | grep -v '^share/nef/examples/' | sort)
expected=$(printf '%s\n' bin/nef bin/nef-batch share/applications/nef.desktop \
  share/icons/hicolor/scalable/apps/nef.svg share/man/man1/nef-batch.1 share/man/man1/nef.1 \
  share/nef/world-110m.nefmap share/nef/world-50m.nefmap share/nef/world-map-sources.md | sort)
[ "$found" = "$expected" ] || problem "installed files differ:
$(printf '%s\n' "$found" | diff - /dev/fd/3 3<<E
$expected
E
)"
[ -f "$usr/share/nef/examples/anolis.xml" ] || problem "examples missing"
grep -rl "$build" "$usr/share" >/dev/null 2>&1 && problem "a file names the build folder"

out=$(desktop-file-validate "$usr/share/applications/nef.desktop" 2>&1) || problem "desktop-file-validate: $out"
[ -z "$out" ] || problem "desktop-file-validate: $out"

for program in nef nef-batch; do
  page=$usr/share/man/man1/$program.1
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || problem "man --warnings $program: $warnings"
  # The page's options, as man shows them, are those --help lists, in order.
  from_help=$("$usr/bin/$program" --help | sed -n 's/^  \(--[^ ]*\).*/\1/p')
  from_page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null | col -b |
    sed -n '/^OPTIONS/,/^[A-Z]/s/^       \(--[^ ]*\).*/\1/p')
  [ "$from_help" = "$from_page" ] || problem "$program: man page options differ from --help"
  version=$("$usr/bin/$program" --version) || problem "$program --version failed"
  case $version in "$program "[0-9]*) ;; *) problem "$program --version: $version" ;; esac
  LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null | col -b | grep -q "NEF ${version#* }" ||
    problem "$program: man page and --version disagree"
done

[ $fail = 0 ] && echo "install layout: ok"
exit $fail
