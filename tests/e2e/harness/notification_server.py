"""A notification server on org.freedesktop.Notifications that records what
it is asked to show, and can invoke an action or close a notification as if
the user had clicked it."""

import dataclasses
import itertools
import threading

from gi.repository import GLib

from . import bus

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"

XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg name="app_name" type="s" direction="in"/>
      <arg name="replaces_id" type="u" direction="in"/>
      <arg name="app_icon" type="s" direction="in"/>
      <arg name="summary" type="s" direction="in"/>
      <arg name="body" type="s" direction="in"/>
      <arg name="actions" type="as" direction="in"/>
      <arg name="hints" type="a{sv}" direction="in"/>
      <arg name="expire_timeout" type="i" direction="in"/>
      <arg name="id" type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg name="id" type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>
"""


@dataclasses.dataclass
class Notification:
    id: int
    app_name: str
    summary: str
    body: str
    actions: dict  # action key -> label, in order
    hints: dict
    expire_timeout: int
    sender: str
    replaces_id: int = 0  # the notification this one replaced (it keeps its id), or 0
    closed: bool = False


class NotificationServer:
    def __init__(self, supports_actions=True, extra_capabilities=("body",), on_notify=None):
        self.connection = bus.session_bus()
        self._on_notify = on_notify
        self.capabilities = list(extra_capabilities) + (["actions"] if supports_actions else [])
        self._lock = threading.Lock()
        self._ids = itertools.count(1)
        self.notifications = []
        bus.own_name(self.connection, NAME)
        _, self._registration = bus.export(self.connection, PATH, XML, {
            "GetCapabilities": lambda sender: GLib.Variant("(as)", (self.capabilities,)),
            "Notify": self._notify,
            "CloseNotification": self._close,
            "GetServerInformation": lambda sender: GLib.Variant("(ssss)", ("quorvil-test", "quorvil", "1.0", "1.2")),
        })

    def close(self):
        self.connection.unregister_object(self._registration)
        bus.release_name(self.connection, NAME)

    def _notify(self, sender, app_name, replaces_id, icon, summary, body, actions, hints, expire_timeout):
        pairs = dict(zip(actions[0::2], actions[1::2]))
        with self._lock:
            nid = replaces_id or next(self._ids)
            notification = Notification(nid, app_name, summary, body, pairs, hints, expire_timeout, sender,
                                        replaces_id=replaces_id)
            self.notifications.append(notification)
        if self._on_notify:
            self._on_notify(notification)
        return GLib.Variant("(u)", (nid,))

    def _close(self, sender, nid):
        self._closed(nid, 3)
        return None

    def _closed(self, nid, reason):
        with self._lock:
            for n in self.notifications:
                if n.id == nid:
                    n.closed = True
        self.connection.emit_signal(None, PATH, NAME, "NotificationClosed", GLib.Variant("(uu)", (nid, reason)))

    def shown(self):
        with self._lock:
            return list(self.notifications)

    def invoke_action(self, nid, action_key):
        """Emits ActionInvoked, then closes the notification as servers do,
        unless it is resident: that one stays until its sender closes it."""
        with self._lock:
            target = next((n for n in reversed(self.notifications) if n.id == nid), None)
        if target is None:
            raise LookupError(f"no notification {nid}")
        if "actions" not in self.capabilities:
            raise RuntimeError("this server does not support actions")
        self.connection.emit_signal(None, PATH, NAME, "ActionInvoked", GLib.Variant("(us)", (nid, action_key)))
        if not target.hints.get("resident"):
            self._closed(nid, 2)

    def dismiss(self, nid):
        self._closed(nid, 2)
