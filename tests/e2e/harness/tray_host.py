"""A StatusNotifierWatcher and host, as a panel would run them.

It owns org.kde.StatusNotifierWatcher, takes the registration of the app's
StatusNotifierItem, reads the item's properties and its menu over the
com.canonical.dbusmenu interface, and activates entries by sending them a
"clicked" event, exactly as a panel does when the user picks one.
"""

import dataclasses
import threading
import time

from gi.repository import Gio, GLib

from . import bus

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
DBUSMENU = "com.canonical.dbusmenu"

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>
"""


@dataclasses.dataclass
class MenuEntry:
    id: int
    kind: str  # "standard", "checkmark" or "separator"
    label: str
    checked: bool
    enabled: bool
    visible: bool
    shortcut: list

    @staticmethod
    def from_layout(node):
        item_id, props, _children = node
        toggle = props.get("toggle-type", "")
        kind = "separator" if props.get("type") == "separator" else ("checkmark" if toggle == "checkmark" else "standard")
        return MenuEntry(
            id=item_id,
            kind=kind,
            label=props.get("label", ""),
            checked=props.get("toggle-state", 0) == 1,
            enabled=props.get("enabled", True),
            visible=props.get("visible", True),
            shortcut=[list(keys) for keys in props.get("shortcut", [])],
        )


class TrayHost:
    """With host=False only the watcher is on the bus, as on a desktop whose
    panel has not come up (yet); register_host() brings the host."""

    def __init__(self, host=True):
        self.connection = bus.session_bus()
        self._lock = threading.Lock()
        self._items = []  # (bus name, object path)
        self._host = host
        bus.own_name(self.connection, WATCHER)
        _, self._registration = bus.export(
            self.connection, "/StatusNotifierWatcher", WATCHER_XML,
            {"RegisterStatusNotifierItem": self._register_item, "RegisterStatusNotifierHost": lambda sender, name: None},
            {
                "RegisteredStatusNotifierItems": lambda: GLib.Variant("as", [n + p for n, p in self.items()]),
                "IsStatusNotifierHostRegistered": lambda: GLib.Variant("b", self._host),
                "ProtocolVersion": lambda: GLib.Variant("i", 0),
            })

    def close(self):
        self.connection.unregister_object(self._registration)
        bus.release_name(self.connection, WATCHER)

    def register_host(self):
        """A host registers, announced as a watcher does: the signal, then the property's change."""
        self._host = True
        self.connection.emit_signal(None, "/StatusNotifierWatcher", WATCHER, "StatusNotifierHostRegistered", None)
        self.connection.emit_signal(
            None, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "PropertiesChanged",
            GLib.Variant("(sa{sv}as)", (WATCHER, {"IsStatusNotifierHostRegistered": GLib.Variant("b", True)}, [])))

    def _register_item(self, sender, service):
        if service.startswith("/"):
            name, path = sender, service
        else:
            name, path = service, "/StatusNotifierItem"
        with self._lock:
            if (name, path) not in self._items:
                self._items.append((name, path))
        self.connection.emit_signal(None, "/StatusNotifierWatcher", WATCHER, "StatusNotifierItemRegistered",
                                    GLib.Variant("(s)", (name + path,)))
        return None

    def items(self):
        with self._lock:
            return list(self._items)

    def forget_items(self):
        with self._lock:
            self._items.clear()

    def _call(self, name, path, interface, method, args, reply_type):
        reply = self.connection.call_sync(name, path, interface, method, args,
                                          GLib.VariantType(reply_type) if reply_type else None,
                                          Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack() if reply is not None else None

    def item_property(self, item, prop):
        name, path = item
        return self._call(name, path, "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", (ITEM, prop)), "(v)")[0]

    def wait_for_item(self, item_id, timeout=20.0):
        """The registered item whose Id is `item_id`."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for item in self.items():
                try:
                    if self.item_property(item, "Id") == item_id:
                        return item
                except GLib.Error:
                    pass
            time.sleep(0.1)
        raise TimeoutError(f"no tray item {item_id!r} registered (items: {self.items()})")

    def menu(self, item, about_to_show=True):
        """The entries of the item's menu, top to bottom (the root's children),
        asked for as a panel does before it draws the menu (AboutToShow first)
        or, with about_to_show=False, without telling the item."""
        name, _ = item
        menu_path = self.item_property(item, "Menu")
        if about_to_show:
            self._call(name, menu_path, DBUSMENU, "AboutToShow", GLib.Variant("(i)", (0,)), "(b)")
        _revision, layout = self._call(name, menu_path, DBUSMENU, "GetLayout",
                                       GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        return [MenuEntry.from_layout(child) for child in layout[2]]

    def click(self, item, label):
        """Activates the entry with the given label, as a panel does."""
        name, _ = item
        menu_path = self.item_property(item, "Menu")
        entries = [e for e in self.menu(item) if e.label == label]
        if not entries:
            raise LookupError(f"no menu entry {label!r}")
        self._call(name, menu_path, DBUSMENU, "Event",
                   GLib.Variant("(isvu)", (entries[0].id, "clicked", GLib.Variant("i", 0), int(time.time()))), None)
