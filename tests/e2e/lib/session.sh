# Sourced by the end-to-end scripts: a private session bus with the
# accessibility bus and registry on it, and a window manager, on $DISPLAY.
# Appends what it starts to $pids and its output to $log; calls fail().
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
