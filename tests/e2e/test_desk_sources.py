"""get_desk_sources tells the page what this desktop lets Quorvil notice:
a screen saver or idle monitor (away), a Do Not Disturb setting, a window
manager that keeps the full-screen state."""

import ctypes
import ctypes.util

from gi.repository import Gio

from harness import Desktop, ScreenSaver

RETURNING_USER = {"onboarding_completed": True, "first_launch": False}


def gnome_notification_schema_installed():
    schemas = Gio.SettingsSchemaSource.get_default()
    return bool(schemas and schemas.lookup("org.gnome.desktop.notifications", True))


def claim_full_screen_support(display):
    """Plays a window manager that keeps _NET_ACTIVE_WINDOW and _NET_WM_STATE_FULLSCREEN:
    sets the root window's _NET_SUPPORTED to those atoms (xprop sets only one)."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    assert connection, f"cannot open the display {display}"
    names = [b"_NET_ACTIVE_WINDOW", b"_NET_WM_STATE", b"_NET_WM_STATE_FULLSCREEN"]
    # Xlib hands format-32 data over as C longs.
    atoms = (ctypes.c_ulong * len(names))(*(x11.XInternAtom(connection, name, 0) for name in names))
    supported = x11.XInternAtom(connection, b"_NET_SUPPORTED", 0)
    atom_type = 4  # XA_ATOM
    x11.XChangeProperty(connection, x11.XDefaultRootWindow(connection), supported, atom_type, 32, 0,
                        ctypes.cast(atoms, ctypes.c_void_p), len(names))
    x11.XSync(connection, 0)
    x11.XCloseDisplay(connection)


def test_desk_sources_follow_what_the_desktop_offers():
    with Desktop() as desktop:
        # No logind here, whatever machine runs the test.
        desktop.env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=/nonexistent/quorvil-test-system-bus"
        desktop.write_settings(RETURNING_USER)
        app, page = desktop.launch_driven()
        page.wait_for_engine_sync()
        dnd = gnome_notification_schema_installed()

        # A bare X server and a notification server without Do Not Disturb.
        assert page.invoke("get_desk_sources") == {"away": False, "dnd": dnd, "fullscreen": False}

        saver = ScreenSaver()
        try:
            claim_full_screen_support(desktop.env["DISPLAY"])
            assert page.invoke("get_desk_sources") == {"away": True, "dnd": dnd, "fullscreen": True}
            # Asking is all: with smart pausing off nothing watches the screen saver.
            assert set(saver.asked()) <= {"GetActive", "GetSessionIdleTime"}
        finally:
            saver.close()
        assert app.is_running()
