"""What the end-to-end drivers share: the running NEF found through the
accessibility tree, real mouse clicks and keys (xdotool), the log read back,
screenshots. Call start(pid, artefacts) first."""
import re
import subprocess
import sys
import time

import pyatspi

pid = None
artefacts = None


def start(process, folder):
    global pid, artefacts
    pid, artefacts = process, folder


def fail(message):
    subprocess.run(["import", "-window", "root", "%s/e2e-failure.png" % artefacts])
    desktop = pyatspi.Registry.getDesktop(0)
    seen = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
    sys.exit("e2e: %s\n(applications: %s)" % (
        message, ", ".join("%s pid %s" % (a.name, a.get_process_id()) for a in seen if a)))


def wait_for(what, find, seconds=30):
    end = time.time() + seconds
    while time.time() < end:
        try:
            found = find()
        except Exception:  # the tree changes under us while windows come and go
            found = None
        if found:
            return found
        time.sleep(0.2)
    fail("gave up waiting for " + what)


def app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        child = desktop.getChildAtIndex(i)
        if child is not None and child.get_process_id() == pid:
            return child
    return None


def find(root, role, name=None, showing=False):
    def match(acc):
        if acc.getRole() != role:
            return False
        if name is not None and acc.name != name:
            return False
        return not showing or acc.getState().contains(pyatspi.STATE_SHOWING)
    return pyatspi.findDescendant(root, match, breadth_first=True)


def window(title):
    return wait_for("window " + title, lambda: find(app(), pyatspi.ROLE_FRAME, title)
                    or find(app(), pyatspi.ROLE_DIALOG, title))


def click(acc):
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if box.width <= 0 or box.height <= 0:
        fail("%s has no place on the screen" % acc.name)
    x, y = box.x + box.width // 2, box.y + box.height // 2
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)
    time.sleep(0.3)


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "50"] + list(names), check=True)


def menu_item(menu, item):
    main = window("NEF: Main Window")
    bar = wait_for("menu " + menu, lambda: find(main, pyatspi.ROLE_MENU, menu))
    click(bar)
    # Items of a popped-up menu do not report "showing"; their extents are right.
    entry = wait_for("item " + item, lambda: find(bar, pyatspi.ROLE_MENU_ITEM, item))
    if not entry.getState().contains(pyatspi.STATE_SENSITIVE):
        fail("%s is insensitive" % item)
    click(entry)


def log_text():
    main = window("NEF: Main Window")
    # The entries are text too; the log is the one of many lines.
    view = pyatspi.findDescendant(main, lambda acc: acc.getRole() == pyatspi.ROLE_TEXT
                                  and acc.getState().contains(pyatspi.STATE_MULTI_LINE))
    text = view.queryText()
    return text.getText(0, text.characterCount)


def answer_question(button):
    box = wait_for("the question", lambda: find(app(), pyatspi.ROLE_ALERT)
                   or find(app(), pyatspi.ROLE_DIALOG))
    click(wait_for(button, lambda: find(box, pyatspi.ROLE_PUSH_BUTTON, button)))


def screenshot(name, title="NEF: Main Window"):
    ids = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                          "--name", "^%s$" % re.escape(title)], capture_output=True, text=True)
    wid = ids.stdout.split()[0] if ids.stdout.split() else "root"
    subprocess.run(["import", "-window", wid, "%s/%s" % (artefacts, name)], check=True)


def show_log_page():
    main = window("NEF: Main Window")
    click(wait_for("the Log tab", lambda: find(main, pyatspi.ROLE_PAGE_TAB, "Log")))
