"""Pausing from the tray with no page loaded: "Pause for 30 minutes" silences
a reminder due every minute, the status line and the stored settings show the
pause, and "Resume" brings the reminders back; a pause that runs out leaves
the status line when it ends."""

import json
import time

from harness import Desktop, wait_until
from harness.desktop import bin_dir
from stories import seed_settings, wait_for_notification

HYDRATE = "💧 Time to Hydrate"
RETURNING_USER = {"onboarding_completed": True, "first_launch": False, "quiet_hours_enabled": False,
                  "stand_enabled": False, "auto_update_enabled": False, "water_interval": 1}


def stored(desktop):
    return json.loads((desktop.data_dir / "settings.json").read_text())


def entry(tray, item, label):
    return next((e for e in tray.menu(item) if e.label == label), None)


def status_line(tray, item):
    return tray.menu(item)[0].label


def test_pause_from_the_tray_silences_a_minute_reminder_and_resume_brings_it_back():
    with Desktop() as desktop:
        seed_settings(desktop, RETURNING_USER)
        app, _attach = desktop.launch_attachable(bin_dir() / "Quorvia-e2e", {"QUORVIL_TEST_PAGE_ON_DEMAND": "1"})
        item = desktop.tray.wait_for_item("main-tray")
        assert entry(desktop.tray, item, "▶️ Resume").enabled is False

        desktop.tray.click(item, "⏸️ Pause for 30 minutes")
        app.output.wait_for_line("Reminders paused for 30 minutes")
        wait_until(lambda: status_line(desktop.tray, item).startswith("Paused until "), message="the status line")
        assert entry(desktop.tray, item, "▶️ Resume").enabled is True
        # The back end stores the pause's end where the pages keep their settings.
        wait_until(lambda: isinstance(stored(desktop).get("paused_until"), int), message="the stored pause")

        # The minute's reminder falls due and is skipped, not shown.
        app.output.wait_for_line("Water reminder skipped: paused", 75)
        assert desktop.notifications.shown() == []

        desktop.tray.click(item, "▶️ Resume")
        app.output.wait_for_line("Reminders resumed")
        wait_until(lambda: stored(desktop).get("paused_until", 0) is None, message="the pause cleared in the file")
        wait_until(lambda: not status_line(desktop.tray, item).startswith("Paused"), message="the status line")
        assert entry(desktop.tray, item, "▶️ Resume").enabled is False

        wait_for_notification(desktop, HYDRATE, timeout=75)
        assert app.is_running()


def test_a_pause_that_runs_out_clears_the_status_line_and_resume_at_once():
    """Nothing is due when the pause ends (water every hour), yet the tray stops
    saying "Paused until" and offering Resume right then."""
    with Desktop() as desktop:
        ends = int(time.time() * 1000) + 8_000
        seed_settings(desktop, {**RETURNING_USER, "water_interval": 60, "paused_until": ends})
        app, _attach = desktop.launch_attachable(bin_dir() / "Quorvia-e2e", {"QUORVIL_TEST_PAGE_ON_DEMAND": "1"})
        item = desktop.tray.wait_for_item("main-tray")
        wait_until(lambda: status_line(desktop.tray, item).startswith("Paused until "), message="the restored pause")
        assert entry(desktop.tray, item, "▶️ Resume").enabled is True

        wait_until(lambda: status_line(desktop.tray, item).startswith("Water "), 20,
                   message="the status line after the pause")
        assert time.time() * 1000 >= ends
        assert entry(desktop.tray, item, "▶️ Resume").enabled is False
        assert app.is_running()
