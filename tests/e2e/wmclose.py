"""Asks an X window to close, as a window manager's close button does:
sends it WM_PROTOCOLS / WM_DELETE_WINDOW. With --until-iconified, returns
once the program has asked for the window to be iconified (the request goes
to the root window, whether a window manager runs or not) and fails if the
window is destroyed first, so no sleep has to guess when the close was handled.
Usage: python3 wmclose.py WINDOW_ID [--until-iconified]"""
import ctypes
import sys
import time

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                           ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("l", ctypes.c_long * 5)]


class XDestroyWindowEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", XClientMessageEvent),
                ("xdestroywindow", XDestroyWindowEvent), ("pad", ctypes.c_long * 24)]


DESTROY_NOTIFY = 17
CLIENT_MESSAGE = 33
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
ICONIC_STATE = 3
until_iconified = "--until-iconified" in sys.argv[2:]
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("wmclose: cannot open display")
if until_iconified:
    x11.XSelectInput(display, x11.XDefaultRootWindow(display), SUBSTRUCTURE_NOTIFY_MASK)
    x11.XSync(display, 0)
event = XEvent()
event.xclient.type = CLIENT_MESSAGE
event.xclient.window = int(sys.argv[1], 0)
event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.l[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
event.xclient.l[1] = 0  # CurrentTime
if not x11.XSendEvent(display, event.xclient.window, 0, 0, ctypes.byref(event)):
    sys.exit("wmclose: XSendEvent failed")
x11.XFlush(display)
if until_iconified:
    target = event.xclient.window
    change_state = x11.XInternAtom(display, b"WM_CHANGE_STATE", 0)
    # A bound for a program that never answers, not a guess at its speed.
    deadline = time.time() + 60
    seen = XEvent()
    while True:
        if not x11.XPending(display):
            if time.time() > deadline:
                sys.exit("wmclose: no iconify request for window %#x within 60 s" % target)
            time.sleep(0.02)
            continue
        x11.XNextEvent(display, ctypes.byref(seen))
        if seen.type == DESTROY_NOTIFY and seen.xdestroywindow.window == target:
            sys.exit("wmclose: window %#x was destroyed" % target)
        if (seen.type == CLIENT_MESSAGE and seen.xclient.window == target
                and seen.xclient.message_type == change_state and seen.xclient.l[0] == ICONIC_STATE):
            break
x11.XCloseDisplay(display)
