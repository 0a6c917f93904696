"""Checks the first-start layout of a running NEF from outside: the three
windows, frames included, lie on the screen and overlap nowhere, and each tab
of the main window shows in full. Keeps a screenshot of the whole screen.
Usage: python3 drive_layout.py PID ARTEFACT_DIR NAME"""
import subprocess
import sys
import time

import pyatspi

from atspi_driver import fail, find, keys, start, wait_for, window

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


def frame_extents(wid):
    text = subprocess.run(["xprop", "-id", wid, "_NET_FRAME_EXTENTS"], capture_output=True,
                          text=True).stdout
    return "=" in text


def layout_problem(rects, width, height):
    for t, (x, y, w, h) in rects.items():
        if x < 0 or y < 0 or x + w > width or y + h > height:
            return "%s is not wholly on the %dx%d screen: %r" % (t, width, height, rects[t])
    for i, a in enumerate(TITLES):
        for b in TITLES[i + 1:]:
            (ax, ay, aw, ah), (bx, by, bw, bh) = rects[a], rects[b]
            if ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah:
                return "%s overlaps %s: %r %r" % (a, b, rects[a], rects[b])
    return None


for title in TITLES:
    window(title)
width, height = screen_size()
# The window manager frames and places the windows after they appear, and
# the program may place them again once framed: the layout is judged once
# all three are framed and it holds, else on what it was at the bound.
last = {"problem": "the three windows are not all on screen and framed"}


def laid_out():
    ids = {t: x_window(t) for t in TITLES}
    if not all(ids.values()) or not all(frame_extents(i) for i in ids.values()):
        return None
    rects = {t: outer(ids[t]) for t in TITLES}
    last["problem"] = layout_problem(rects, width, height)
    return rects if last["problem"] is None else None


end = time.time() + 60  # a bound for a window manager that never answers
rects = None
while rects is None and time.time() < end:
    rects = laid_out()
    if rects is None:
        time.sleep(0.2)
if rects is None:
    fail(last["problem"])
for t, (x, y, w, h) in rects.items():
    print("%s: %d,%d %dx%d" % (t, x, y, w, h))

main = window("NEF: Main Window")
box = main.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
for tab in ["Parameters", "Reconstruction", "Log"]:
    acc = wait_for("the %s tab" % tab, lambda: find(main, pyatspi.ROLE_PAGE_TAB, tab))
    t = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if t.width <= 0 or t.x < box.x or t.x + t.width > box.x + box.width:
        fail("the %s tab is cut: tab %r, window %r" % (tab, (t.x, t.width), (box.x, box.width)))

subprocess.run(["import", "-window", "root", "%s/%s.png" % (artefacts, name)], check=True)
# Quit: nothing is open, so nothing is asked.
keys(main, "ctrl+q")
print("e2e: layout checked")
