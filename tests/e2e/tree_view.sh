#!/bin/sh
# Runs the real program on a data file named on its command line, under a
# window manager with the accessibility bus, and drives the tree view from
# outside (drive_tree_view.py): a click on a node, Space to the next tree.
# Keeps a screenshot of the tree view in the artefact folder.
# Usage: sh tree_view.sh NEF_BINARY ARTEFACT_DIR   (DISPLAY must be set)
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/session.sh"
e2e_start tree_view "$1" "$2"

start_desktop_session

cd "$work" || fail "no work folder"
GTK_MODULES=gail:atk-bridge HOME="$work" XDG_DATA_HOME="$work" \
  "$nef" "$data" >>"$log" 2>&1 &
nefpid=$!
pids="$pids $nefpid"

/usr/bin/python3 "$here/drive_tree_view.py" "$nefpid" "$artefacts" >>"$log" 2>&1 ||
  fail "driving the program failed"

expect_clean_end "$nefpid" "Quit was answered Yes"
echo "tree_view: ok"
