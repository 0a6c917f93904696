#!/bin/sh
# Installs into a scratch DESTDIR and starts the installed nef as a desktop
# would: on an installed example file, under a window manager, read from
# outside through the accessibility tree. The file's report must reach the
# log and the tree view must draw the tree; a file that cannot be read must
# show the reader's error and leave an empty, working program.
# Usage: start_installed.sh BUILD_DIR ARTEFACTS_DIR   (DISPLAY must be set)
set -u
build=$1
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$2"
artefacts=$(cd "$2" && pwd)
root=$(mktemp -d)
log="$artefacts/start_installed.log"
: >"$log"
pids=""
. "$here/../e2e/lib/session.sh"
cleanup() {
  stop_desktop_session
  rm -rf "$root"
}
trap cleanup EXIT
fail() {
  echo "start_installed: $*" >&2
  cat "$log" >&2
  exit 1
}

DESTDIR=$root cmake --install "$build" --prefix /usr >>"$log" 2>&1 || fail "install"
nef=$root/usr/bin/nef
example=$root/usr/share/nef/examples/anolis.xml
start_desktop_session

run() {
  mode=$1
  shift
  (cd "$root" && GTK_MODULES=gail:atk-bridge HOME="$root" XDG_DATA_HOME="$root" \
    exec "$nef" "$@") >>"$log" 2>&1 &
  nefpid=$!
  pids="$pids $nefpid"
  /usr/bin/python3 "$here/drive_installed.py" "$nefpid" "$mode" "$artefacts" "$@" >>"$log" 2>&1 ||
    fail "$mode: driving the installed program failed"
  kill "$nefpid" 2>/dev/null
  wait "$nefpid" 2>/dev/null
}

run opened "$example"
run unreadable "$root/no-such-file.xml"
echo "start_installed: ok"
