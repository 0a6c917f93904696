"""Drives a running NEF as a user does: real mouse clicks and keys, widgets
found through the accessibility tree. Opens a data file through the chooser,
creates the grid answering its question Yes, reads the log back, keeps
screenshots of the main window, and quits answering Yes.
Usage: python3 drive_open_grid.py PID DATA_FILE ARTEFACT_DIR"""
import sys
import time

import pyatspi

from atspi_driver import (answer_question, choose_file, click, fail, find, log_text, menu_item,
                          screenshot, show_log_page, start, wait_for, window)

pid, data_file, artefacts = int(sys.argv[1]), sys.argv[2], sys.argv[3]
start(pid, artefacts)


window("NEF: Main Window")
screenshot("e2e-start.png")

# File > Open..., the chooser answered with a typed path.
menu_item("File", "Open...")
choose_file("Open File", data_file)
wait_for("the read report", lambda: "new records added" in log_text())
show_log_page()
time.sleep(0.5)
screenshot("e2e-opened.png")

# Grid > Create grid, Yes.
menu_item("Grid", "Create grid")
answer_question("Yes")
wait_for("the grid report", lambda: "Effective cells" in log_text())
time.sleep(0.5)
screenshot("e2e-grid.png")
log = log_text()
for expected in ["File %s read\n\n7 new terminals added (6 with records)\n9 new records added"
                 % data_file,
                 "Partial elimination set to 1.0000",
                 "Grid created, 2.0000 size, 1 maximum fill",
                 "Original records: 9\nEffective cells: 51\nTerms with records: 6 of 7"]:
    if expected not in log:
        fail("the log lacks %r:\n%s" % (expected, log))

# The navigator shows the OR cost with a decimal point.
main = window("NEF: Main Window")
click(wait_for("the Reconstruction tab", lambda: find(main, pyatspi.ROLE_PAGE_TAB, "Reconstruction")))


def navigator_texts():
    return [acc.queryText().getText(0, -1) for acc in pyatspi.findAllDescendants(
        main, lambda acc: acc.getRole() == pyatspi.ROLE_TEXT
        and acc.getState().contains(pyatspi.STATE_SHOWING))]


# The page shows its navigators once the toolkit has switched to it, whenever that is.
wanted = ["0 of 3", "first", "0.0000"]
wait_for("the navigators to show %r" % wanted, lambda: all(w in navigator_texts() for w in wanted))
screenshot("e2e-navigator.png")

# File > Quit..., Yes.
menu_item("File", "Quit...")
answer_question("Yes")
print("e2e: driven")
