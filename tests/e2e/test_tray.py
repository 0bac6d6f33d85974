"""The tray menu as the user's quick controls: each entry does its job on the
running engine, and a reminder switched there is stored as the page stores it."""

import json
import time

from harness import Desktop, wait_until
from stories import record_events, recorded_events, start_set_up


def checks(tray, item):
    entries = {e.label: e.checked for e in tray.menu(item) if e.visible}
    return entries["💧 Water Reminder"], entries["🧍 Stand Reminder"]


def test_toggles_flip_the_engine_and_store_the_switch_under_the_pages_key():
    with Desktop() as desktop:
        app, page = start_set_up(desktop, water_enabled=True, stand_enabled=True)
        item = desktop.tray.wait_for_item("main-tray")
        stored = (desktop.data_dir / "settings.json").read_bytes()

        desktop.tray.click(item, "🧍 Stand Reminder")
        wait_until(lambda: checks(desktop.tray, item) == (True, False), message="stand unchecked")
        state = page.invoke("get_reminder_state")
        assert (state["water_enabled"], state["stand_enabled"]) == (True, False)

        desktop.tray.click(item, "💧 Water Reminder")
        wait_until(lambda: checks(desktop.tray, item) == (False, False), message="both unchecked")
        desktop.tray.click(item, "💧 Water Reminder")
        desktop.tray.click(item, "🧍 Stand Reminder")
        wait_until(lambda: checks(desktop.tray, item) == (True, True), message="both checked again")
        state = page.invoke("get_reminder_state")
        assert (state["water_enabled"], state["stand_enabled"]) == (True, True)

        desktop.tray.click(item, "💧 Water Reminder")
        wait_until(lambda: page.invoke("get_reminder_state")["water_enabled"] is False, message="water off")
        # Only the switch changed in the file.
        expected = {**json.loads(stored), "water_enabled": False}
        wait_until(lambda: json.loads((desktop.data_dir / "settings.json").read_text()) == expected,
                   message="the stored switch")
        assert desktop.viewable_windows() == []
        assert app.is_running()


def test_snooze_silences_both_reminders_until_reset():
    with Desktop() as desktop:
        # Interval 0: a water reminder at every one-second tick.
        app, page = start_set_up(desktop, quiet_hours_enabled=False, stand_enabled=False, snooze_duration=5,
                                 water_interval=0)
        item = desktop.tray.wait_for_item("main-tray")
        record_events(page, "reminder:water")
        wait_until(lambda: len(recorded_events(page)) >= 2, 15, message="water reminders at every tick")

        desktop.tray.click(item, "😴 Snooze Next Reminder")
        app.output.wait_for_line("Snooze clicked - next reminder will be snoozed")
        time.sleep(1.5)  # a reminder already on its way may still arrive
        heard = len(recorded_events(page))
        time.sleep(3)
        assert len(recorded_events(page)) == heard
        assert desktop.viewable_windows() == []

        page.invoke("reset_water")
        wait_until(lambda: len(recorded_events(page)) > heard, 15, message="reminders after the reset")
        page.invoke("set_water_interval", {"minutes": 30})


def test_settings_entry_shows_the_window_and_quit_ends_with_it_open():
    with Desktop() as desktop:
        app, page = start_set_up(desktop)
        item = desktop.tray.wait_for_item("main-tray")
        desktop.tray.click(item, "⚙️ Settings...")
        wait_until(lambda: page.invoke("plugin:window|is_visible"), message="the settings window")
        desktop.tray.click(item, "⚙️ Settings...")  # brings the same window forward
        assert page.invoke("plugin:window|is_visible") is True
        desktop.tray.click(item, "Quit Quorvil")
        assert app.wait_exit() == 0
