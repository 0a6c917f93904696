# Sourced by layout.sh on its own display: starts NEF at a first start (an
# empty configuration folder), checks the layout, quits, checks the places
# were kept, starts it again and checks the kept layout the same way.
# Needs $here, $nef, $artefacts, $size; defines fail().
name=layout_$size
e2e_start "$name" "$nef" "$artefacts"
start_desktop_session
config="$work/config"
for run in first again; do
  GTK_MODULES=gail:atk-bridge HOME="$work" XDG_DATA_HOME="$work" XDG_CONFIG_HOME="$config" \
    "$nef" >>"$log" 2>&1 &
  nefpid=$!
  pids="$pids $nefpid"
  /usr/bin/python3 "$here/drive_layout.py" "$nefpid" "$artefacts" "layout-$size-$run" >>"$log" 2>&1 ||
    fail "the $run layout is wrong"
  expect_clean_end "$nefpid" "Ctrl+Q"
  [ -s "$config/nef/windows.ini" ] || fail "no places kept after the $run run"
done
