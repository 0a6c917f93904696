# Sourced by the end-to-end scripts: a private session bus with the
# accessibility bus and registry on it, and a window manager, on $DISPLAY.
# Appends what it starts to $pids and its output to $log; calls fail().

# e2e_start NAME NEF_BINARY ARTEFACT_DIR: what a driven session needs (nef,
# artefacts, the data file, a work folder, the log, pids), fail() and
# cleanup() under NAME, the cleanup at exit. Needs $here.
e2e_start() {
  name=$1
  nef=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
  mkdir -p "$3"
  artefacts=$(cd "$3" && pwd)
  data=$(cd "$here/../data/gui" && pwd)/three-trees.xml
  work=$(mktemp -d)
  log="$artefacts/$name.log"
  : >"$log"
  pids=""
  trap cleanup EXIT
}

cleanup() {
  stop_desktop_session
  rm -rf "$work"
}

fail() {
  echo "$name: $*" >&2
  cat "$log" >&2
  exit 1
}

# expect_clean_end PID WHAT: the process ends within 20 s of WHAT, with status 0.
expect_clean_end() {
  tries=0
  while kill -0 "$1" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -le 200 ] || fail "still running 20 s after $2"
    sleep 0.1
  done
  wait "$1"
  status=$?
  [ "$status" -eq 0 ] || fail "ended with status $status"
}
start_desktop_session() {
  eval "$(dbus-launch --sh-syntax)" || fail "no dbus-launch"
  /usr/libexec/at-spi-bus-launcher --launch-immediately >>"$log" 2>&1 &
  pids="$pids $!"
  sleep 1
  /usr/libexec/at-spi2-registryd >>"$log" 2>&1 &
  pids="$pids $!"
  openbox >>"$log" 2>&1 &
  pids="$pids $!"
  sleep 1
}

# Stops what start_desktop_session started.
stop_desktop_session() {
  for p in $pids; do kill "$p" 2>/dev/null; done
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null
}
