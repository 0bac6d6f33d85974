"""The tray and the window tell one story. A reminder switched in the tray
menu is stored under the page's own key, shows on the open dashboard at once
and is still off after a restart, in the tray and on the page. The menu's
first line says when each reminder comes next and follows snoozes, from the
tray and from a notification. A notification's snooze button names the
stored snooze length, whoever shows it. And switching from the tray writes
no GLib warnings."""

import json
import re
import time

from harness import Desktop, wait_until
from harness.desktop import bin_dir
from stories import click_button, page_text, seed_settings, start_set_up, wait_for_notification

HYDRATE = "💧 Time to Hydrate"
WATER = "💧 Water Reminder"
STAND = "🧍 Stand Reminder"


def entries(tray, item):
    return [e for e in tray.menu(item) if e.visible]


def checks(tray, item):
    found = {e.label: e.checked for e in entries(tray, item)}
    return found[WATER], found[STAND]


def first_line(tray, item):
    first = entries(tray, item)[0]
    assert first.kind == "standard" and not first.enabled, first
    return first.label


def stored(desktop):
    try:
        return json.loads((desktop.data_dir / "settings.json").read_text())
    except (OSError, ValueError):
        return {}


def short(hhmm):
    return hhmm[1:] if hhmm.startswith("0") else hhmm


def snoozed_until_one_of(minutes):
    """The local "H:MM" `minutes` from now, give or take a minute (the snooze
    was taken a moment ago, perhaps late in a minute)."""
    return {short(time.strftime("%H:%M", time.localtime(time.time() + (minutes + extra) * 60)))
            for extra in (-1, 0, 1)}


def glib_warnings(app):
    return [line for line in app.output.snapshot() if "GLib" in line and ("CRITICAL" in line or "WARNING" in line)]


def test_a_tray_toggle_is_stored_shows_on_the_dashboard_and_survives_a_restart():
    with Desktop() as desktop:
        # Stand every 5 minutes: a 10-minute snooze drops its next reminder.
        app, page = start_set_up(desktop, water_enabled=True, stand_enabled=True, quiet_hours_enabled=False,
                                 stand_interval=5, snooze_duration=10)
        item = desktop.tray.wait_for_item("main-tray")
        desktop.tray.click(item, "⚙️ Settings...")
        wait_until(lambda: page.invoke("plugin:window|is_visible"), message="the settings window")
        click_button(page, "Dashboard")
        status = 'section[aria-label="Schedule Status"]'
        water_card = 'section[aria-label="Water Reminder"]'
        wait_until(lambda: re.search(r"Active\s*Both", page_text(page, status)), message="Active: Both")
        wait_until(lambda: re.search(r"\d:\d\d", page_text(page, water_card)), message="water's next time")
        wait_until(lambda: re.fullmatch(r"Water \d{1,2}:\d\d · Stand \d{1,2}:\d\d", first_line(desktop.tray, item)),
                   message="both next times in the tray's first line")

        desktop.tray.click(item, WATER)
        wait_until(lambda: checks(desktop.tray, item) == (False, True), message="the water check to clear")
        # The open dashboard shows it without being reloaded.
        wait_until(lambda: re.search(r"Active\s*Stand", page_text(page, status)), message="Active: Stand")
        wait_until(lambda: "Paused" in page_text(page, water_card), message="the water card to say Paused")
        # Stored with the page's key, beside what was there.
        wait_until(lambda: stored(desktop).get("water_enabled") is False, message="water_enabled false on disk")
        assert stored(desktop)["onboarding_completed"] is True
        assert stored(desktop)["snooze_duration"] == 10
        wait_until(lambda: first_line(desktop.tray, item).startswith("Water paused · Stand "),
                   message="the first line to say water is paused")

        # A snooze from the tray shows in the first line, with its end.
        desktop.tray.click(item, "😴 Snooze Next Reminder")
        app.output.wait_for_line("Snooze clicked - next reminder will be snoozed")
        line = wait_until(lambda: re.fullmatch(r"Water paused · Stand snoozed until (\d{1,2}:\d\d)",
                                               first_line(desktop.tray, item)), message="stand snoozed in the tray")
        assert line.group(1) in snoozed_until_one_of(10), line.group(0)
        wait_until(lambda: "Snoozed until" in page_text(page, 'section[aria-label="Stand-Up Reminder"]'),
                   message="the dashboard to show the snooze")

        # The page switching a reminder shows in the tray too.
        page.invoke("set_stand_enabled", {"enabled": False})
        wait_until(lambda: checks(desktop.tray, item) == (False, False), message="the stand check to follow")
        page.invoke("set_stand_enabled", {"enabled": True})
        wait_until(lambda: checks(desktop.tray, item) == (False, True), message="the stand check back")

        assert glib_warnings(app) == []
        desktop.tray.click(item, "Quit Quorvil")
        assert app.wait_exit() == 0

        desktop.tray.forget_items()
        app, page = desktop.launch_driven()
        page.wait_for_engine_sync()
        item = desktop.tray.wait_for_item("main-tray")
        wait_until(lambda: checks(desktop.tray, item) == (False, True), message="the stored checks after a restart")
        assert page.invoke("get_reminder_state")["water_enabled"] is False
        click_button(page, "Water Reminder")
        switch = "document.querySelector('[role=\"switch\"][aria-label=\"Water Reminders\"]')"
        wait_until(lambda: page.execute(f"const s = {switch}; return s && s.getAttribute('aria-checked')") == "false",
                   message="the water page's switch to be off")
        assert glib_warnings(app) == []


def test_the_back_ends_notification_names_the_stored_snooze_and_its_snooze_shows_in_the_tray():
    with Desktop() as desktop:
        # No page: the shipped app's returning-user start. A stored interval
        # of 0 is read as 1 minute, so the first reminder comes within one.
        seed_settings(desktop, {"onboarding_completed": True, "first_launch": False, "quiet_hours_enabled": False,
                                "stand_enabled": False, "auto_update_enabled": False, "water_interval": 0,
                                "snooze_duration": 15})
        app, attach = desktop.launch_attachable(bin_dir() / "Quorvia-e2e", {"QUORVIL_TEST_PAGE_ON_DEMAND": "1"})
        item = desktop.tray.wait_for_item("main-tray")
        # The menu is read only afterwards: a panel opening it starts a page early.
        shown = wait_for_notification(desktop, HYDRATE, timeout=75)
        assert "Water reminder triggered: shown by the back end" in app.output.snapshot()
        assert shown.actions == {"done": "Done ✓", "snooze": "Snooze 15m"}
        desktop.notifications.invoke_action(shown.id, "snooze")
        app.output.wait_for_line("💧 Water reminder snoozed")
        line = wait_until(lambda: re.fullmatch(r"Water snoozed until (\d{1,2}:\d\d) · Stand paused",
                                               first_line(desktop.tray, item)), message="the snooze in the tray")
        assert line.group(1) in snoozed_until_one_of(15), line.group(0)
        assert desktop.viewable_windows() == []

        # Switched from the tray with no page loaded: stored all the same.
        desktop.tray.click(item, STAND)
        wait_until(lambda: stored(desktop).get("stand_enabled") is True, message="stand_enabled true on disk")
        wait_until(lambda: checks(desktop.tray, item) == (True, True), message="both checked")
        assert glib_warnings(app) == []


def test_the_pages_notification_names_the_stored_snooze():
    with Desktop() as desktop:
        app, page = start_set_up(desktop, quiet_hours_enabled=False, stand_enabled=False, snooze_duration=15)
        page.invoke("set_water_interval", {"minutes": 0})  # a reminder at every second
        shown = wait_for_notification(desktop, HYDRATE, timeout=30)
        page.invoke("set_water_interval", {"minutes": 30})
        assert "Water reminder triggered: handed to the page" in app.output.snapshot()
        assert shown.actions.get("snooze") == "Snooze 15m", shown.actions
