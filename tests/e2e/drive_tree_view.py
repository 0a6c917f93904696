"""Drives the tree view of a running NEF as a user does: the real mouse on a
node of the first tree, whose name the main window's node navigator then
shows, and Space, which shows the next tree. The first tree of
three-trees.xml is ((alpha,beta),gamma): laid out aligned in the drawing
area's W x H, alpha sits at (5 + 2 (W - 60) / 3, 10), above where the map
window may overlap the tree view.
Usage: python3 drive_tree_view.py PID ARTEFACT_DIR"""
import subprocess
import sys
import time

import pyatspi

from atspi_driver import (answer_question, click, fail, find, keys, menu_item, screenshot, start,
                          wait_for, window)

pid, artefacts = int(sys.argv[1]), sys.argv[2]
start(pid, artefacts)


def active_window():
    return subprocess.run(["xdotool", "getactivewindow", "getwindowname"], capture_output=True,
                          text=True).stdout.strip()


def navigator_texts():
    main = window("NEF: Main Window")
    return [acc.queryText().getText(0, -1) for acc in pyatspi.findAllDescendants(
        main, lambda acc: acc.getRole() == pyatspi.ROLE_TEXT
        and acc.getState().contains(pyatspi.STATE_SHOWING))]


main = window("NEF: Main Window")
click(wait_for("the Reconstruction tab", lambda: find(main, pyatspi.ROLE_PAGE_TAB, "Reconstruction")))
wait_for("the root in the node navigator", lambda: "root one" in navigator_texts())

tree = window("first")
# GAIL gives a drawing area no role of its own.
area = wait_for("the drawing area", lambda: find(tree, pyatspi.ROLE_UNKNOWN))
box = area.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
x = box.x + int(5 + 2 * (box.width - 60) / 3.0)
y = box.y + 10
subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)
wait_for("alpha in the node navigator", lambda: "alpha" in navigator_texts())
# The click went to the tree view, which the window manager then focused.
wait_for("the tree view focused", lambda: active_window() == "first")
time.sleep(0.5)
screenshot("treeview-e2e.png", "first")

keys(tree, "space")
window("second")
wait_for("the second tree in the tree navigator", lambda: "second" in navigator_texts())

menu_item("File", "Quit...")
answer_question("Yes")
print("e2e: driven")
