"""One GLib main loop thread for the fixtures' D-Bus objects."""

import threading

from gi.repository import Gio, GLib

_lock = threading.Lock()
_loop = None
_connection = None


def session_bus():
    """The session bus connection, with a main loop thread serving exported objects."""
    global _loop, _connection
    with _lock:
        if _connection is None:
            _connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
            _loop = GLib.MainLoop()
            threading.Thread(target=_loop.run, name="fixture-bus", daemon=True).start()
        return _connection


def own_name(connection, name):
    """Takes a well-known name synchronously; raises when someone else has it."""
    reply = connection.call_sync(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        GLib.Variant("(su)", (name, 4)),  # DBUS_NAME_FLAG_DO_NOT_QUEUE
        GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 5000, None)
    if reply.unpack()[0] not in (1, 4):  # primary owner / already owner
        raise RuntimeError(f"cannot own the bus name {name}")


def release_name(connection, name):
    connection.call_sync(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        GLib.Variant("(s)", (name,)), None, Gio.DBusCallFlags.NONE, 5000, None)


def export(connection, path, xml, methods, properties=None):
    """Exports the one interface in `xml` at `path`.

    `methods` maps method names to functions taking (sender, *args) and
    returning a GLib.Variant tuple or None; `properties` maps property names
    to functions returning a GLib.Variant.
    """
    info = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
    properties = properties or {}

    def on_call(conn, sender, object_path, interface, method, parameters, invocation):
        try:
            result = methods[method](sender, *parameters.unpack())
            invocation.return_value(result)
        except Exception as error:  # reported to the caller as a D-Bus error
            invocation.return_dbus_error("org.quorvil.Fixture.Error", str(error))

    def on_get(conn, sender, object_path, interface, name):
        return properties[name]()

    registration = connection.register_object(path, info, on_call, on_get, None)
    return info.name, registration
