"""Reads a freshly started installed NEF from outside. Mode "opened": the
file given at start is reported in the log and the tree view draws a tree.
Mode "unreadable": the reader's error box shows, and after Close the program
is empty and working (Open is sensitive, no tree is shown).
Usage: python3 drive_installed.py PID MODE ARTEFACT_DIR FILE"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import pyatspi  # noqa: E402

from atspi_driver import (answer_question, app, click, fail, find, log_text,  # noqa: E402
                          screenshot, show_log_page, start, wait_for, window)

pid, mode, artefacts, data_file = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
start(pid, artefacts)


def window_names():
    ids = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                          "--name", "."], capture_output=True, text=True).stdout.split()
    return [subprocess.run(["xdotool", "getwindowname", w], capture_output=True,
                           text=True).stdout.strip() for w in ids]


def tree_view_title():
    # The tree view is titled after the tree it shows.
    others = [n for n in window_names() if n and n not in ("NEF: Main Window", "NEF: MapWindow")]
    return others[0] if others else None


def inked_pixels(title, name):
    """Pixels of the window below its menu bar that are neither white nor the
    toolkit's grey."""
    # The windows overlap: bring this one to the front first.
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name",
                          "^%s$" % re.escape(title)], capture_output=True, text=True).stdout.split()
    for wid in ids[:1]:
        subprocess.run(["xdotool", "windowactivate", "--sync", wid])
        time.sleep(0.5)
    screenshot(name, title)
    out = subprocess.run(["convert", "%s/%s" % (artefacts, name), "-chop", "0x40",
                          "-fuzz", "10%", "-fill", "white",
                          "-opaque", "#dcdad5", "-negate", "-threshold", "5%",
                          "-format", "%[fx:mean*w*h]", "info:"],
                         capture_output=True, text=True, check=True)
    return float(out.stdout or 0)


if mode == "opened":
    window("NEF: Main Window")
    wait_for("the read report", lambda: "File %s read" % data_file in log_text())
    show_log_page()
    time.sleep(0.5)
    screenshot("installed-main.png")
    tree_title = wait_for("the tree view", tree_view_title)
    # Looked at until it has drawn, however long the repaint takes.
    wait_for("the tree view %r to draw its tree" % tree_title,
             lambda: inked_pixels(tree_title, "installed-tree-view.png") >= 200)
elif mode == "unreadable":
    box = wait_for("the error box", lambda: find(app(), pyatspi.ROLE_ALERT))
    text = " ".join(acc.name for acc in pyatspi.findAllDescendants(
        box, lambda acc: acc.getRole() == pyatspi.ROLE_LABEL))
    if "Unable to open file %s" % data_file not in text:
        fail("the error box says %r" % text)
    answer_question("Close")
    main = window("NEF: Main Window")
    bar = wait_for("menu File", lambda: find(main, pyatspi.ROLE_MENU, "File"))
    click(bar)
    entry = wait_for("item Open...", lambda: find(bar, pyatspi.ROLE_MENU_ITEM, "Open..."))
    if not entry.getState().contains(pyatspi.STATE_SENSITIVE):
        fail("Open... is not sensitive after the failed start")
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    if "read" in log_text().split("\n")[-1]:
        fail("the log reports a read")
else:
    fail("unknown mode " + mode)
print("installed: %s ok" % mode)
