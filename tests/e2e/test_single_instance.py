"""One Quorvil per desktop session: launching it again shows the running
copy's settings window and ends, so no second engine reminds a second time."""

import time

from gi.repository import GLib

from harness import Desktop, process_tree, wait_until
from harness import bus
from stories import seed_settings, wait_for_notification

HYDRATE = "💧 Time to Hydrate"
APP_NAME = "com.quorvil.app"
# A returning user with a water reminder every minute (a stored 0 is read as
# 1 minute) and nothing else that could show a notification.
EVERY_MINUTE = {"onboarding_completed": True, "first_launch": False, "quiet_hours_enabled": False,
                "stand_enabled": False, "auto_update_enabled": False, "water_interval": 0}

APP_XML = """
<node>
  <interface name="com.quorvil.App">
    <method name="ShowSettings"/>
  </interface>
</node>
"""


def settings_window_owners(desktop):
    return [pid for pid, size in desktop.viewable_window_owners() if size == (1200, 800)]


def test_a_second_launch_shows_the_first_ones_window_and_exits_0_and_a_due_reminder_comes_once():
    with Desktop() as desktop:
        seed_settings(desktop, {**EVERY_MINUTE, "keep_reminders_on_screen": True})
        first = desktop.launch("Quorvia")
        desktop.tray.wait_for_item("main-tray")
        assert desktop.viewable_windows() == []

        second = desktop.launch("Quorvia")
        launched_again = time.monotonic()
        assert second.wait_exit(30) == 0, second.output.snapshot()
        assert "Quorvil is already running: its settings window is shown" in second.output.snapshot()
        first.output.wait_for_line("Quorvil was launched again: showing the settings window")
        owners = wait_until(lambda: settings_window_owners(desktop), 30, 0.2, "the settings window")
        first_tree = {first.pid} | {pid for pid, _ in process_tree(first.pid)}
        assert set(owners) <= first_tree, (owners, first_tree)
        assert len(desktop.tray.items()) == 1

        # The first copy's reminder comes once a minute after it started; a
        # second engine would have reminded a minute after the second launch.
        shown = wait_for_notification(desktop, HYDRATE, timeout=75)
        time.sleep(max(0.0, launched_again + 66 - time.monotonic()))
        reminders = [n for n in desktop.notifications.shown() if n.summary == HYDRATE]
        assert len(reminders) == 1, reminders
        # The window's page showed it, kept on screen as the stored setting asks.
        assert "Water reminder triggered: handed to the page" in first.output.snapshot()
        assert shown.hints["category"] == "x-quorvil.reminder"
        assert shown.hints["resident"] is True
        assert shown.expire_timeout == 0
        assert first.is_running()


def test_a_launch_that_cannot_reach_the_running_copy_says_so_and_starts_nothing():
    with Desktop() as desktop:
        seed_settings(desktop, EVERY_MINUTE)
        # Something holds the app's name but answers no ShowSettings.
        connection = bus.session_bus()
        bus.own_name(connection, APP_NAME)
        try:
            app = desktop.launch("Quorvia")
            status = app.wait_exit(30)
            assert status not in (0, None)
            lines = app.output.snapshot()
            errors = [line for line in lines if "Quorvil is already running but did not answer" in line]
            assert len(errors) == 1, lines
            assert desktop.tray.items() == []
        finally:
            bus.release_name(connection, APP_NAME)


def test_a_launch_whose_running_copy_ends_meanwhile_becomes_the_instance():
    with Desktop() as desktop:
        seed_settings(desktop, EVERY_MINUTE)
        connection = bus.session_bus()
        asked = []

        def ending_copy(sender):
            # The running copy quits just as it is asked.
            asked.append(sender)
            bus.release_name(connection, APP_NAME)
            raise RuntimeError("quitting")

        bus.own_name(connection, APP_NAME)
        _, registration = bus.export(connection, "/com/quorvil/app", APP_XML, {"ShowSettings": ending_copy})
        try:
            app = desktop.launch("Quorvia")
            item = desktop.tray.wait_for_item("main-tray", 30)
            assert len(asked) == 1
            assert app.is_running()
            # It holds the name now: a copy started after it would ask it.
            owner = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                         "GetConnectionUnixProcessID", GLib.Variant("(s)", (APP_NAME,)),
                                         GLib.VariantType("(u)"), 0, 5000, None).unpack()[0]
            assert owner == app.pid
            desktop.tray.click(item, "Quit Quorvil")
            assert app.wait_exit() == 0
        finally:
            connection.unregister_object(registration)
