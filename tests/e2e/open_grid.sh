#!/bin/sh
# Runs the real program as a user would, in a locale that writes decimal
# commas, under a window manager with the accessibility bus, and drives it
# from outside (drive_open_grid.py): open a file through the chooser, create
# the grid, read the log, quit. Keeps screenshots in the artefact folder.
# Usage: sh open_grid.sh NEF_BINARY ARTEFACT_DIR   (DISPLAY must be set)
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/session.sh"
e2e_start open_grid "$1" "$2"
rm -f "$artefacts"/e2e-*.png

# A decimal-comma locale of our own, whatever the machine has installed.
localedef -i de_DE -f UTF-8 "$work/de_DE.UTF-8" >>"$log" 2>&1 ||
  fail "localedef could not build de_DE.UTF-8 (package locales)"
export LOCPATH="$work"
export LC_NUMERIC=de_DE.UTF-8
[ "$(LC_ALL= locale -k decimal_point 2>/dev/null)" = 'decimal_point=","' ] ||
  fail "the comma locale does not work"

start_desktop_session

cd "$work" || fail "no work folder"
GTK_MODULES=gail:atk-bridge HOME="$work" XDG_DATA_HOME="$work" \
  "$nef" >>"$log" 2>&1 &
nefpid=$!
pids="$pids $nefpid"

/usr/bin/python3 "$here/drive_open_grid.py" "$nefpid" "$data" "$artefacts" >>"$log" 2>&1 ||
  fail "driving the program failed"

expect_clean_end "$nefpid" "Quit was answered Yes"
echo "open_grid: ok"
