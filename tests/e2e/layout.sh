#!/bin/sh
# The first-start layout at 1280 x 1024 and 1920 x 1080, each on a display of
# its own under a window manager: no window overlaps another or leaves the
# screen, every tab of the main window shows in full, and the same holds when
# the program starts again from the places it kept. Screenshots of each go
# to the artefact folder (layout-WxH-first.png, layout-WxH-again.png).
# Usage: sh layout.sh NEF_BINARY ARTEFACT_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
for size in 1280x1024 1920x1080; do
  xvfb-run -a -s "-screen 0 ${size}x24" env size="$size" here="$here" nef="$1" artefacts="$2" \
    sh -c '. "$here/lib/session.sh"; . "$here/lib/layout_run.sh"' || exit 1
done
echo "layout: ok"
