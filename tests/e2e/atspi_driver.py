"""What the end-to-end drivers share: the running NEF found through the
accessibility tree, real mouse clicks and keys (xdotool), the log read back,
screenshots. Call start(pid, artefacts) first.

Nothing here sleeps for the program: each step waits until the accessibility
tree or the X server shows that the program is ready for it (a menu popped
up under the item, a window holding the keyboard focus, a question gone)."""
import re
import subprocess
import sys
import time

import pyatspi

import xwin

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


# A bound for a program that never answers, not a guess at its speed.
def wait_for(what, find, seconds=60):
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


# Where the toolkit says a widget is not drawn it gives this x.
OFF_SCREEN = -2147483648


def centre(acc):
    """The middle of acc on the screen, or None while it is not drawn."""
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if box.x == OFF_SCREEN or box.width <= 0 or box.height <= 0:
        return None
    return box.x + box.width // 2, box.y + box.height // 2


def click_at(point):
    subprocess.run(["xdotool", "mousemove", str(point[0]), str(point[1]), "click", "1"], check=True)


def click(acc):
    """Clicks the middle of acc once a click there reaches its window: a new
    window is drawn, and put on the screen by the window manager, in their
    own time."""
    top = toplevel(acc)

    def reached():
        point = centre(acc)
        # The toolkit gives a window's place with the window manager's frame.
        box = top.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        shown = point and xwin.window_shown_at(pid, (box.x, box.y, box.width, box.height), *point)
        return point if shown else None
    click_at(wait_for("%s %r on the screen" % (acc.getRoleName(), acc.name), reached))


def toplevel(acc):
    """The window acc lies in: its ancestor just under the application."""
    while acc.parent is not None and acc.parent.getRole() != pyatspi.ROLE_APPLICATION:
        acc = acc.parent
    return acc


def wait_focus(target):
    """Waits until target (a widget or a window) holds the keyboard focus:
    the window manager hands it to a new or clicked window in its own time."""
    def ready():
        top = toplevel(target)
        if not top.getState().contains(pyatspi.STATE_ACTIVE):
            return False
        if top == target:
            return True
        state = target.getState()
        return not state.contains(pyatspi.STATE_FOCUSABLE) or state.contains(pyatspi.STATE_FOCUSED)
    wait_for("the focus in %s %r" % (target.getRoleName(), target.name), ready)


def keys(target, *names):
    """Types names into target once it holds the focus; keys sent before
    would go to another window."""
    wait_focus(target)
    subprocess.run(["xdotool", "key", "--delay", "50"] + list(names), check=True)


def menu_item(menu, item):
    main = window("NEF: Main Window")
    bar = wait_for("menu " + menu, lambda: find(main, pyatspi.ROLE_MENU, menu))
    entry = wait_for("item " + item, lambda: find(bar, pyatspi.ROLE_MENU_ITEM, item))
    if not entry.getState().contains(pyatspi.STATE_SENSITIVE):
        fail("%s is insensitive" % item)
    click(bar)
    # The menu pops up in its own time. Until then its items give no place,
    # or the place of the last time it was up, so a click there closes the
    # menu instead. Click once the X server shows the menu under the item.
    def shown():
        point = centre(entry)
        return point if point and xwin.menu_shown_at(pid, point[0], point[1]) else None
    click_at(wait_for("item %s popped up" % item, shown))


def choose_file(title, path):
    """Answers the file chooser of that title with a typed path and Return."""
    chooser = window(title)
    keys(chooser, "slash")
    location = wait_for("the location entry", lambda: find(chooser, pyatspi.ROLE_TEXT, showing=True))
    location.queryEditableText().setTextContents(path)
    # Return only once the entry holds the whole path, however long typing takes.
    wait_for("the path in the location entry", lambda: location.queryText().getText(0, -1) == path)
    keys(location, "Return")
    wait_for("the chooser %s to close" % title, lambda: gone(chooser))


def log_text():
    main = window("NEF: Main Window")
    # The entries are text too; the log is the one of many lines.
    view = pyatspi.findDescendant(main, lambda acc: acc.getRole() == pyatspi.ROLE_TEXT
                                  and acc.getState().contains(pyatspi.STATE_MULTI_LINE))
    text = view.queryText()
    return text.getText(0, text.characterCount)


def gone(acc):
    """True once a window is hidden or destroyed (or its program ended)."""
    try:
        state = acc.getState()
        return state.contains(pyatspi.STATE_DEFUNCT) or not state.contains(pyatspi.STATE_SHOWING)
    except Exception:
        return True


def press(box, button):
    """Clicks a button of a dialog and waits for the dialog to go: a modal
    dialog still up would swallow the next click."""
    what = "%s to close on %s" % (box.name or "the question", button)
    click(wait_for(button, lambda: find(box, pyatspi.ROLE_PUSH_BUTTON, button)))
    wait_for(what, lambda: gone(box))


def answer_question(button):
    box = wait_for("the question", lambda: find(app(), pyatspi.ROLE_ALERT)
                   or find(app(), pyatspi.ROLE_DIALOG))
    press(box, button)


def screenshot(name, title="NEF: Main Window"):
    ids = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                          "--name", "^%s$" % re.escape(title)], capture_output=True, text=True)
    wid = ids.stdout.split()[0] if ids.stdout.split() else "root"
    subprocess.run(["import", "-window", wid, "%s/%s" % (artefacts, name)], check=True)


def show_log_page():
    main = window("NEF: Main Window")
    click(wait_for("the Log tab", lambda: find(main, pyatspi.ROLE_PAGE_TAB, "Log")))
    wait_for("the log on screen", lambda: pyatspi.findDescendant(
        main, lambda acc: acc.getRole() == pyatspi.ROLE_TEXT
        and acc.getState().contains(pyatspi.STATE_MULTI_LINE)
        and acc.getState().contains(pyatspi.STATE_SHOWING)))
