"""Drives a running NEF (a data file named on its command line) from outside:
closes the map and the tree view with the window manager's close button,
brings both back from the main window's Window menu and finds them drawn;
Ctrl+A in a parameter field selects its text and asks nothing; a bad
iteration count keeps the search dialog open with the line that says what it
accepts. Keeps screenshots. Usage: python3 drive_windows.py PID ARTEFACT_DIR"""
import subprocess
import sys
import time

import pyatspi

from atspi_driver import (answer_question, app, click, fail, find, keys, menu_item, start,
                          wait_for, window)

pid, artefacts = int(sys.argv[1]), sys.argv[2]
start(pid, artefacts)
here = sys.path[0]

MAP, TREE = "NEF: MapWindow", "NEF: Tree view window"


def x_window(title):
    ids = subprocess.run(["xdotool", "search", "--all", "--pid", str(pid), "--name", "^%s$" % title],
                         capture_output=True, text=True).stdout.split()
    return ids[0] if ids else None


def viewable(title):
    wid = x_window(title)
    if not wid:
        return False
    info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
    return "IsViewable" in info


main = window("NEF: Main Window")
window(MAP)
# The tree view takes the first tree's name once the data are read.
wait_for("the tree view", lambda: x_window("first"))
trees_title = "first"
for title in [MAP, trees_title]:
    wait_for(title + " on screen", lambda: viewable(title))
    subprocess.run(["/usr/bin/python3", here + "/wmclose.py", x_window(title)], check=True)
    wait_for(title + " closed", lambda: not viewable(title))
    if not x_window(title):
        fail("closing %s destroyed it" % title)
subprocess.run(["import", "-window", "root", artefacts + "/windows-closed.png"], check=True)

menu_item("Window", "Map")
wait_for("the map back", lambda: viewable(MAP))
menu_item("Window", "Tree view")
wait_for("the tree view back", lambda: viewable(trees_title))
time.sleep(1)
subprocess.run(["import", "-window", "root", artefacts + "/windows-back.png"], check=True)
# Drawn: the tree view's canvas holds the tree's lines, not only white.
shot = subprocess.run(["import", "-window", x_window(trees_title), "-format", "%k", "info:"],
                      capture_output=True, text=True).stdout.strip()
if not shot or int(shot) < 2:
    fail("the tree view came back blank (%s colours)" % shot)

# Ctrl+A in a parameter field: its text selected, no grid question.
click(wait_for("the Parameters tab", lambda: find(main, pyatspi.ROLE_PAGE_TAB, "Parameters")))
field = wait_for("a parameter field", lambda: find(main, pyatspi.ROLE_TEXT, showing=True))
click(field)
keys("ctrl+a")
time.sleep(1)
if find(app(), pyatspi.ROLE_ALERT):
    fail("Ctrl+A in a field opened a question")
text = field.queryText()
if text.getNSelections() != 1 or text.getSelection(0) != (0, text.characterCount):
    fail("Ctrl+A did not select the field's text")

# A bad iteration count keeps the search dialog open and says what is accepted.
menu_item("Grid", "Create grid")
answer_question("Yes")
menu_item("Search", "Heuristic search...")
dialog = window("Search")
iterations = wait_for("the iterations field", lambda: find(dialog, pyatspi.ROLE_TEXT))
iterations.queryEditableText().setTextContents("0")
click(wait_for("OK", lambda: find(dialog, pyatspi.ROLE_PUSH_BUTTON, "OK")))
wait_for("the line under the field",
         lambda: find(dialog, pyatspi.ROLE_LABEL, "Iterations: a whole number of 1 or more"))
if not find(app(), pyatspi.ROLE_DIALOG, "Search"):
    fail("the search dialog closed on a bad iteration count")
subprocess.run(["import", "-window", "root", artefacts + "/windows-bad-iterations.png"], check=True)
click(wait_for("Cancel", lambda: find(dialog, pyatspi.ROLE_PUSH_BUTTON, "Cancel")))

menu_item("File", "Quit...")
answer_question("Yes")
print("e2e: windows driven")
