"""Drives a running NEF (a data file named on its command line) from outside:
closes the map and the tree view with the window manager's close button,
brings both back from the main window's Window menu and finds them drawn;
Ctrl+A in a parameter field selects its text and asks nothing; a feed whose
names match no terminal says so and leaves its records in side files, and a
second such feed keeps the first one's; a bad iteration count keeps the
search dialog open with the line that says what it accepts. Keeps
screenshots. Usage: python3 drive_windows.py PID ARTEFACT_DIR WORK_DIR
(WORK_DIR: the program's working folder, where a feed writes its side files)"""
import os
import subprocess
import sys

import pyatspi

from atspi_driver import (answer_question, app, choose_file, click, fail, find, keys, log_text,
                          menu_item, press, show_log_page, start, wait_focus, wait_for, window)

pid, artefacts, work = int(sys.argv[1]), sys.argv[2], os.path.realpath(sys.argv[3])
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


def colours(title):
    shot = subprocess.run(["import", "-window", x_window(title), "-format", "%k", "info:"],
                          capture_output=True, text=True).stdout.strip()
    return int(shot) if shot.isdigit() else 0


# Drawn: the tree view's canvas comes to hold the tree's lines, not only white.
wait_for("the tree view drawn again", lambda: colours(trees_title) >= 2)
subprocess.run(["import", "-window", "root", artefacts + "/windows-back.png"], check=True)

# Ctrl+A in a parameter field: its text selected, no grid question.
click(wait_for("the Parameters tab", lambda: find(main, pyatspi.ROLE_PAGE_TAB, "Parameters")))
field = wait_for("a parameter field", lambda: find(main, pyatspi.ROLE_TEXT, showing=True))
click(field)
wait_focus(field)
text = field.queryText()
if text.getNSelections():
    fail("the field's text was selected before Ctrl+A")
keys(field, "ctrl+a")
# The key is the entry's or an accelerator's, not both: once the text shows
# selected the key has been handled, and a question it opened would be up.
wait_for("Ctrl+A to select the field's text", lambda: text.getNSelections() == 1
         and text.getSelection(0) == (0, text.characterCount))
if find(app(), pyatspi.ROLE_ALERT):
    fail("Ctrl+A in a field opened a question")

# A feed whose names match no terminal: the log says so, the records and the
# names go to side files; a second such feed writes new ones beside them.
records = os.path.join(work, "nobody.txt")
with open(records, "w") as out:
    out.write("Scientific name\tLatitude\tLongitude\nNobody\t1\t2\nNemo\t3\t4\nNobody\t5\t6\n")
head = "File %s read\n3 records read, none matched a terminal\n2 names matched no terminal: " % records


def contents(paths):
    missing = [path for path in paths if not os.path.isfile(path)]
    if missing:
        fail("the feed wrote no %s" % ", ".join(missing))
    found = []
    for path in paths:
        with open(path, "rb") as f:
            found.append(f.read())
    return found


def feed(times, suffix):
    """Feeds the records, waits for the feed's report (one flush writes it
    whole) and checks it names the side files; gives their contents."""
    menu_item("File", "Feed records...")
    choose_file("Feed records from file", records)
    wait_for("report %d of the feed" % times, lambda: log_text().count(head) == times)
    log = log_text()
    report = log[log.rindex(head):]
    files = [os.path.join(work, "%s%s.xml" % (kind, suffix)) for kind in ("unfeed", "unmatch")]
    where = "\nTheir records are in %s, the names in %s" % tuple(files)
    if '"Nobody"' not in report or '"Nemo"' not in report or where not in report:
        fail("the feed's report lacks the names or %r:\n%s" % (where, report))
    return files, contents(files)


first, kept = feed(1, "")
if b"Nemo" not in kept[0] or b"Nemo" not in kept[1]:
    fail("the side files lack the unmatched name: %r" % kept)
_, written = feed(2, "-2")
if contents(first) != kept:
    fail("the second feed changed the first feed's side files")
if written != kept:
    fail("the second feed's side files differ from the first's: %r" % written)
show_log_page()
subprocess.run(["import", "-window", "root", artefacts + "/windows-feed.png"], check=True)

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
press(dialog, "Cancel")

menu_item("File", "Quit...")
answer_question("Yes")
print("e2e: windows driven")
