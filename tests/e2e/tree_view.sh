#!/bin/sh
# Runs the real program on a data file named on its command line, under a
# window manager with the accessibility bus, and drives the tree view from
# outside (drive_tree_view.py): a click on a node, Space to the next tree.
# Keeps a screenshot of the tree view in the artefact folder.
# Usage: sh tree_view.sh NEF_BINARY ARTEFACT_DIR   (DISPLAY must be set)
set -u
here=$(cd "$(dirname "$0")" && pwd)
nef=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
mkdir -p "$2"
artefacts=$(cd "$2" && pwd)
data=$(cd "$here/../data/gui" && pwd)/three-trees.xml
work=$(mktemp -d)
log="$artefacts/tree_view.log"
: >"$log"
pids=""

. "$here/lib/session.sh"

cleanup() {
  stop_desktop_session
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "tree_view: $*" >&2
  cat "$log" >&2
  exit 1
}

start_desktop_session

cd "$work" || fail "no work folder"
GTK_MODULES=gail:atk-bridge HOME="$work" XDG_DATA_HOME="$work" \
  "$nef" "$data" >>"$log" 2>&1 &
nefpid=$!
pids="$pids $nefpid"

/usr/bin/python3 "$here/drive_tree_view.py" "$nefpid" "$artefacts" >>"$log" 2>&1 ||
  fail "driving the program failed"

tries=0
while kill -0 "$nefpid" 2>/dev/null; do
  tries=$((tries + 1))
  [ "$tries" -le 200 ] || fail "still running 20 s after Quit was answered Yes"
  sleep 0.1
done
wait "$nefpid"
status=$?
[ "$status" -eq 0 ] || fail "ended with status $status"
echo "tree_view: ok"
