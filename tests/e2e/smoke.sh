#!/bin/sh
# Starts the real program, waits for its three windows, keeps a screenshot,
# closes the tree view and the map (they only iconify), then closes the main
# window and expects the program to end with status 0.
# Usage: sh smoke.sh NEF_BINARY ARTEFACT_DIR   (DISPLAY must be set)
set -u
nef=$1
artefacts=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$artefacts"
log="$artefacts/smoke.log"

# The places it keeps at the end go to a folder of the test's own.
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
XDG_CONFIG_HOME="$config" "$nef" >"$log" 2>&1 &
pid=$!

. "$here/lib/session.sh"
# Its own: no desktop session, and the program is stopped on a failure.
fail() {
  echo "smoke: $*" >&2
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    wait "$pid" 2>/dev/null
  fi
  cat "$log" >&2
  exit 1
}

# The visible window of this process with exactly that title, waiting up to
# 30 s. xdotool gives up on a window that another client destroys while it
# walks the window tree, so a failed search is simply repeated.
find_window() {
  tries=0
  while [ "$tries" -lt 300 ]; do
    found=$(xdotool search --all --onlyvisible --pid "$pid" --name "^$1\$" 2>/dev/null | head -n 1)
    if [ -n "$found" ]; then
      echo "$found"
      return
    fi
    kill -0 "$pid" 2>/dev/null || return
    tries=$((tries + 1))
    sleep 0.1
  done
}

# Returns once the program has asked for the window to be iconified.
iconify_by_closing() {
  python3 "$here/wmclose.py" "$1" --until-iconified || fail "closing window $1 did not iconify it"
}

close_window() {
  python3 "$here/wmclose.py" "$1" || fail "could not ask window $1 to close"
}

tree=$(find_window "NEF: Tree view window")
[ -n "$tree" ] || fail "no tree view window"
map=$(find_window "NEF: MapWindow")
[ -n "$map" ] || fail "no map window"
main=$(find_window "NEF: Main Window")
[ -n "$main" ] || fail "no main window"

import -window root "$artefacts/smoke.png" || fail "no screenshot"

iconify_by_closing "$tree"
iconify_by_closing "$map"
kill -0 "$pid" 2>/dev/null || fail "closing the tree view or the map ended the program"
for window in "$tree" "$map"; do
  xdotool getwindowname "$window" >/dev/null 2>&1 || fail "window $window was destroyed"
done

close_window "$main"
expect_clean_end "$pid" "its main window was closed"
echo "smoke: ok"
