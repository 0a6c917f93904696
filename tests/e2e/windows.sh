#!/bin/sh
# Runs the real program on a data file under a window manager with the
# accessibility bus and drives its windows from outside (drive_windows.py):
# closed windows come back from the Window menu, a field keeps Ctrl+A, feeds
# that match nothing keep each other's side files, a bad value keeps its
# dialog open. Screenshots go to the artefact folder.
# Usage: sh windows.sh NEF_BINARY ARTEFACT_DIR   (DISPLAY must be set)
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/session.sh"
e2e_start windows "$1" "$2"

start_desktop_session

cd "$work" || fail "no work folder"
GTK_MODULES=gail:atk-bridge HOME="$work" XDG_DATA_HOME="$work" XDG_CONFIG_HOME="$work/config" \
  "$nef" "$data" >>"$log" 2>&1 &
nefpid=$!
pids="$pids $nefpid"

/usr/bin/python3 "$here/drive_windows.py" "$nefpid" "$artefacts" "$work" >>"$log" 2>&1 ||
  fail "driving the program failed"

expect_clean_end "$nefpid" "Quit was answered Yes"
echo "windows: ok"
