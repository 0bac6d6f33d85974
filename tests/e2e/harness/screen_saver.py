"""A screen saver on org.freedesktop.ScreenSaver, as KDE and Xfce offer it:
GetActive and the ActiveChanged signal, and GetSessionIdleTime in seconds.
A test turns it on (the screen locks, the person is away) and off."""

import threading

from gi.repository import GLib

from . import bus

NAME = "org.freedesktop.ScreenSaver"
PATH = "/org/freedesktop/ScreenSaver"

XML = """
<node>
  <interface name="org.freedesktop.ScreenSaver">
    <method name="GetActive"><arg type="b" direction="out"/></method>
    <method name="GetSessionIdleTime"><arg type="u" direction="out"/></method>
    <signal name="ActiveChanged"><arg type="b"/></signal>
  </interface>
</node>
"""


class ScreenSaver:
    def __init__(self, active=False, idle_seconds=0):
        self.connection = bus.session_bus()
        self._lock = threading.Lock()
        self.active = active
        self.idle_seconds = idle_seconds
        self.calls = []
        bus.own_name(self.connection, NAME)
        _, self._registration = bus.export(self.connection, PATH, XML, {
            "GetActive": lambda sender: self._answer("GetActive", GLib.Variant("(b)", (self.active,))),
            "GetSessionIdleTime": lambda sender: self._answer(
                "GetSessionIdleTime", GLib.Variant("(u)", (self.idle_seconds,))),
        })

    def _answer(self, method, value):
        with self._lock:
            self.calls.append(method)
        return value

    def asked(self):
        """The methods called so far, in order."""
        with self._lock:
            return list(self.calls)

    def set_active(self, active):
        """Turns the screen saver on or off and announces it."""
        self.active = active
        self.connection.emit_signal(None, PATH, NAME, "ActiveChanged", GLib.Variant("(b)", (active,)))

    def close(self):
        self.connection.unregister_object(self._registration)
        bus.release_name(self.connection, NAME)
