"""Checks the first-start layout of a running NEF from outside: the three
windows, frames included, lie on the screen and overlap nowhere, and each tab
of the main window shows in full. Keeps a screenshot of the whole screen.
Usage: python3 drive_layout.py PID ARTEFACT_DIR NAME"""
import subprocess
import sys
import time

import pyatspi

from atspi_driver import fail, find, start, wait_for, window

pid, artefacts, name = int(sys.argv[1]), sys.argv[2], sys.argv[3]
start(pid, artefacts)

TITLES = ["NEF: Main Window", "NEF: Tree view window", "NEF: MapWindow"]


def x_window(title):
    ids = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                          "--name", "^%s$" % title], capture_output=True, text=True).stdout.split()
    return ids[0] if ids else None


def outer(wid):
    """The window's rectangle on the screen with the frame the window manager gave it."""
    info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
    values = {}
    for line in info.splitlines():
        if ":" in line:
            key, _, value = line.strip().partition(":")
            values[key.strip()] = value.strip()
    x, y = int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])
    w, h = int(values["Width"]), int(values["Height"])
    extents = subprocess.run(["xprop", "-id", wid, "_NET_FRAME_EXTENTS"], capture_output=True,
                             text=True).stdout
    left = right = top = bottom = 0
    if "=" in extents:
        left, right, top, bottom = [int(v) for v in extents.split("=")[1].split(",")]
    return (x - left, y - top, w + left + right, h + top + bottom)


def screen_size():
    info = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True).stdout
    w = [l for l in info.splitlines() if "Width:" in l][0].split(":")[1]
    h = [l for l in info.splitlines() if "Height:" in l][0].split(":")[1]
    return int(w), int(h)


for title in TITLES:
    window(title)
wait_for("the three windows on screen", lambda: all(x_window(t) for t in TITLES))
# The window manager places and frames them after they appear.
time.sleep(2)
width, height = screen_size()
rects = {t: outer(x_window(t)) for t in TITLES}
for t, (x, y, w, h) in rects.items():
    print("%s: %d,%d %dx%d" % (t, x, y, w, h))
    if x < 0 or y < 0 or x + w > width or y + h > height:
        fail("%s is not wholly on the %dx%d screen: %r" % (t, width, height, rects[t]))
for i, a in enumerate(TITLES):
    for b in TITLES[i + 1:]:
        (ax, ay, aw, ah), (bx, by, bw, bh) = rects[a], rects[b]
        if ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah:
            fail("%s overlaps %s: %r %r" % (a, b, rects[a], rects[b]))

main = window("NEF: Main Window")
box = main.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
for tab in ["Parameters", "Reconstruction", "Log"]:
    acc = wait_for("the %s tab" % tab, lambda: find(main, pyatspi.ROLE_PAGE_TAB, tab))
    t = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if t.width <= 0 or t.x < box.x or t.x + t.width > box.x + box.width:
        fail("the %s tab is cut: tab %r, window %r" % (tab, (t.x, t.width), (box.x, box.width)))

subprocess.run(["import", "-window", "root", "%s/%s.png" % (artefacts, name)], check=True)
# Quit: nothing is open, so nothing is asked.
subprocess.run(["xdotool", "key", "ctrl+q"], check=True)
print("e2e: layout checked")
