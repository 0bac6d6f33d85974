"""Watching top-level X windows from the outside, through libX11 with ctypes:
which are on screen, whether one shows more than a single colour, and asking
one to close as a window manager's close button does.

Only the calling thread may use a Screen. X errors (a window that went away
between two requests) are ignored instead of ending the process.
"""

import ctypes
import ctypes.util

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")

Window = ctypes.c_ulong
Atom = ctypes.c_ulong

IS_VIEWABLE = 2
Z_PIXMAP = 2
CLIENT_MESSAGE = 33
NO_EVENT_MASK = 0


class XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
        ("root", Window), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p),
    ]


class XImage(ctypes.Structure):
    # Only the leading fields are read; the structure is never allocated here.
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_char)), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
    ]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom), ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)

_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XDefaultRootWindow.restype = Window
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                            ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
_x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XGetImage.restype = ctypes.POINTER(XImage)
_x11.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                           ctypes.c_ulong, ctypes.c_int]
_x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
_x11.XInternAtom.restype = Atom
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XSetErrorHandler.restype = ctypes.c_void_p
_x11.XSetErrorHandler.argtypes = [ERROR_HANDLER]


@ERROR_HANDLER
def _ignore_error(display, event):
    return 0


_x11.XSetErrorHandler(_ignore_error)


class Screen:
    """One connection to the X server named by `display` (":N")."""

    def __init__(self, display):
        self._display = _x11.XOpenDisplay(display.encode())
        if not self._display:
            raise RuntimeError(f"cannot open the X display {display}")
        self._root = _x11.XDefaultRootWindow(self._display)

    def close(self):
        if self._display:
            _x11.XCloseDisplay(self._display)
            self._display = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def viewable(self, min_size=100):
        """{window id: (x, y, width, height)} of the top-level windows on screen
        at least `min_size` pixels wide and high."""
        root, parent = Window(), Window()
        children = ctypes.POINTER(Window)()
        count = ctypes.c_uint()
        if not _x11.XQueryTree(self._display, self._root, ctypes.byref(root), ctypes.byref(parent),
                               ctypes.byref(children), ctypes.byref(count)):
            return {}
        found = {}
        try:
            for i in range(count.value):
                attributes = XWindowAttributes()
                if not _x11.XGetWindowAttributes(self._display, children[i], ctypes.byref(attributes)):
                    continue
                if (attributes.map_state == IS_VIEWABLE and attributes.width >= min_size
                        and attributes.height >= min_size):
                    found[children[i]] = (attributes.x, attributes.y, attributes.width, attributes.height)
        finally:
            if children:
                _x11.XFree(children)
        return found

    def inner_rows(self, window, size, rows=16):
        """The pixels of `rows` evenly spread one-pixel rows of the window's
        inner part (leaving out a title bar and the edges), as one bytes
        object of 32-bit pixels; None when they cannot be read. Rows, not the
        whole area: this is read every few milliseconds while the program
        being measured starts, and reading megabytes each time would take a
        core of the machine's two from it (and from the X server)."""
        width, height = size
        x, top = width // 50, height // 8
        w, h = width - 2 * x, height - top - height // 20
        parts = []
        for i in range(rows):
            y = top + (h - 1) * i // max(rows - 1, 1)
            image = _x11.XGetImage(self._display, window, x, y, w, 1, 0x00FFFFFF, Z_PIXMAP)
            if not image:
                return None
            try:
                img = image.contents
                if img.bits_per_pixel != 32:
                    raise RuntimeError(f"unexpected {img.bits_per_pixel}-bit image")
                parts.append(ctypes.string_at(img.data, img.width * 4))
            finally:
                _x11.XDestroyImage(image)
        return b"".join(parts)

    def request_close(self, window):
        """Sends WM_DELETE_WINDOW, which a toolkit treats as its close button."""
        event = XEvent()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = _x11.XInternAtom(self._display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = _x11.XInternAtom(self._display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        _x11.XSendEvent(self._display, window, 0, NO_EVENT_MASK, ctypes.byref(event))
        _x11.XFlush(self._display)


def has_content(pixels):
    """Whether 32-bit pixels hold more than one colour."""
    # Every pixel equal to the first is exactly len/4 aligned repeats.
    return pixels.count(pixels[:4]) != len(pixels) // 4


def likeness(a, b):
    """The share of pixels two equally long pixel strings have in common."""
    if len(a) != len(b) or not a:
        return 0.0
    same = sum(1 for i in range(0, len(a), 4) if a[i:i + 4] == b[i:i + 4])
    return same / (len(a) // 4)
