"""The desktop stand-ins behave as the real services do, for later stories."""

from gi.repository import Gio, GLib

from harness import Desktop, wait_until


def call(desktop, method, args, reply):
    return desktop.notifications.connection.call_sync(
        "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
        method, args, GLib.VariantType(reply), Gio.DBusCallFlags.NONE, 5000, None).unpack()


def test_notification_server_records_and_invokes_actions():
    with Desktop(tray=False) as desktop:
        assert "actions" in call(desktop, "GetCapabilities", None, "(as)")[0]
        invoked = []
        connection = desktop.notifications.connection
        subscription = connection.signal_subscribe(
            None, "org.freedesktop.Notifications", "ActionInvoked", "/org/freedesktop/Notifications", None,
            Gio.DBusSignalFlags.NONE, lambda *a: invoked.append(a[5].unpack()))
        nid = call(desktop, "Notify", GLib.Variant("(susssasa{sv}i)", (
            "Quorvil", 0, "", "💧 Time to Hydrate", "body", ["done", "Done ✓", "snooze", "Snooze 5m"], {}, -1)), "(u)")[0]
        shown = desktop.notifications.shown()
        assert [(n.summary, n.actions) for n in shown] == [
            ("💧 Time to Hydrate", {"done": "Done ✓", "snooze": "Snooze 5m"})]
        desktop.notifications.invoke_action(nid, "done")
        wait_until(lambda: invoked == [(nid, "done")], message="the ActionInvoked signal")
        assert desktop.notifications.shown()[0].closed
        connection.signal_unsubscribe(subscription)


def test_notification_server_without_actions():
    with Desktop(tray=False, notification_actions=False) as desktop:
        assert "actions" not in call(desktop, "GetCapabilities", None, "(as)")[0]
