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

# wait_until WHAT COMMAND...: polls COMMAND until it succeeds; fails after
# 60 s, a bound for a service that never comes up, not a guess at its speed.
wait_until() {
  what=$1
  shift
  tries=0
  until "$@" >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -le 600 ] || fail "gave up waiting for $what"
    sleep 0.1
  done
}

has_name() { # BUS_ADDRESS NAME
  dbus-send --bus="$1" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$2" | grep -q "boolean true"
}

# The registry answers a call. On a loaded machine the registry can end at
# its start when it fails to open the display; the call then has the
# accessibility bus start another one, as the program's own call would.
a11y_registry_up() {
  address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress) || return 1
  dbus-send --bus="$(echo $address)" --print-reply --dest=org.a11y.atspi.Registry \
    /org/a11y/atspi/registry org.freedesktop.DBus.Peer.Ping
}

# Openbox names itself on the root window once it redirects the root's
# windows to itself: from then on every window it is given is managed.
openbox_manages() { # PID
  xprop -root _OPENBOX_PID | grep -q "= $1\$"
}

# The program is started only once each service answers: a program that
# comes first finds no accessibility registry, or maps windows unmanaged.
start_desktop_session() {
  eval "$(dbus-launch --sh-syntax)" || fail "no dbus-launch"
  /usr/libexec/at-spi-bus-launcher --launch-immediately >>"$log" 2>&1 &
  pids="$pids $!"
  wait_until "the accessibility bus" has_name "$DBUS_SESSION_BUS_ADDRESS" org.a11y.Bus
  /usr/libexec/at-spi2-registryd >>"$log" 2>&1 &
  pids="$pids $!"
  wait_until "the accessibility registry" a11y_registry_up
  openbox >>"$log" 2>&1 &
  openbox=$!
  pids="$pids $openbox"
  wait_until "openbox to manage windows" openbox_manages "$openbox"
}

# Stops what start_desktop_session started and waits for it to end, so that
# the next session on this display meets no window manager still leaving.
stop_desktop_session() {
  for p in $pids; do kill "$p" 2>/dev/null; done
  for p in $pids; do wait "$p" 2>/dev/null; done
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null
}
