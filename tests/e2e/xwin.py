"""What the X server itself says about windows, for the drivers to wait on:
which window a click at a point would reach. Plain Xlib through ctypes, one
connection per process."""
import ctypes

_x = ctypes.CDLL("libX11.so.6")
_x.XOpenDisplay.restype = ctypes.c_void_p
_x.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x.XDefaultRootWindow.restype = ctypes.c_ulong
_x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x.XInternAtom.restype = ctypes.c_ulong
_x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                          ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                          ctypes.POINTER(ctypes.c_uint)]
_x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
_x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                  ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                  ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                  ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                  ctypes.POINTER(ctypes.c_void_p)]
_x.XFree.argtypes = [ctypes.c_void_p]
_x.XSetErrorHandler.restype = ctypes.c_void_p
_x.XSetErrorHandler.argtypes = [ctypes.c_void_p]

# A window can vanish between listing and asking; Xlib's default handler
# would end the process on the BadWindow that follows.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
_x.XSetErrorHandler(_ERROR_HANDLER)

IS_VIEWABLE = 2


class _Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("klass", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


_display = None


def _dpy():
    global _display
    if _display is None:
        _display = _x.XOpenDisplay(None)
        if not _display:
            raise RuntimeError("cannot open the X display")
    return _display


def _atom(name):
    return _x.XInternAtom(_dpy(), name.encode(), 0)


def _cardinals(window, name):
    """The 32-bit values of a window's property, [] when it has none."""
    kind, size = ctypes.c_ulong(), ctypes.c_int()
    count, rest, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    if _x.XGetWindowProperty(_dpy(), window, _atom(name), 0, 64, 0, 0, ctypes.byref(kind),
                             ctypes.byref(size), ctypes.byref(count), ctypes.byref(rest),
                             ctypes.byref(data)) != 0 or not data.value:
        return []
    # Xlib hands 32-bit items over as longs.
    values = list(ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[:count.value]) if size.value == 32 else []
    _x.XFree(data)
    return values


def _text(window, name):
    """A window's string property, None when it has none."""
    kind, size = ctypes.c_ulong(), ctypes.c_int()
    count, rest, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    if _x.XGetWindowProperty(_dpy(), window, _atom(name), 0, 1024, 0, 0, ctypes.byref(kind),
                             ctypes.byref(size), ctypes.byref(count), ctypes.byref(rest),
                             ctypes.byref(data)) != 0 or not data.value:
        return None
    value = ctypes.string_at(data, count.value).decode("utf-8", "replace") if size.value == 8 else None
    _x.XFree(data)
    return value


def _children(window):
    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not _x.XQueryTree(_dpy(), window, ctypes.byref(root), ctypes.byref(parent),
                         ctypes.byref(children), ctypes.byref(count)):
        return []
    windows = [children[i] for i in range(count.value)]
    if children:
        _x.XFree(children)
    return windows


def _top_window_at(x, y):
    """The top-level window a click at (x, y) lands in: the highest viewable
    child of the root that holds the point (children come bottom first)."""
    for window in reversed(_children(_x.XDefaultRootWindow(_dpy()))):
        attributes = _Attributes()
        if not _x.XGetWindowAttributes(_dpy(), window, ctypes.byref(attributes)):
            continue
        if attributes.map_state != IS_VIEWABLE:
            continue
        if (attributes.x <= x < attributes.x + attributes.width
                and attributes.y <= y < attributes.y + attributes.height):
            return window, attributes
    return None, None


def menu_shown_at(pid, x, y):
    """True when a click at (x, y) reaches a menu that process pid has popped up."""
    window, attributes = _top_window_at(x, y)
    if not window or not attributes.override_redirect:
        return False
    if _cardinals(window, "_NET_WM_PID") != [pid]:
        return False
    menus = {_atom("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"), _atom("_NET_WM_WINDOW_TYPE_POPUP_MENU")}
    return bool(menus & set(_cardinals(window, "_NET_WM_WINDOW_TYPE")))


def window_shown_at(pid, box, x, y):
    """True when a click at (x, y) reaches a window of process pid that covers
    box (x, y, width, height) on the screen, frame included: the top-level
    window there is it, or the frame the window manager put around it."""
    top, attributes = _top_window_at(x, y)
    if not top or (attributes.x, attributes.y, attributes.width, attributes.height) != tuple(box):
        return False
    level = [top]
    # A frame holds the window within a level or two.
    for _ in range(3):
        if any(_cardinals(window, "_NET_WM_PID") == [pid] for window in level):
            return True
        level = [child for window in level for child in _children(window)]
    return False
