"""Restart Setup: back to the wizard; reminders wait for it; afterwards each
reminder shows exactly once."""

import json
import time

from harness import Desktop, wait_until
from stories import (assert_due_reminders_show_nothing, click_button, recorded_events, page_text, start_set_up,
                     wait_for_main_view, wait_for_text)

HYDRATE = "💧 Time to Hydrate"


def test_restart_setup_returns_to_the_wizard_and_then_one_notification_per_reminder():
    with Desktop() as desktop:
        app, page = start_set_up(desktop, quiet_hours_enabled=False, stand_enabled=False)
        desktop.tray.click(desktop.tray.wait_for_item("main-tray"), "⚙️ Settings...")
        wait_until(lambda: page.invoke("plugin:window|is_visible"), message="the settings window")
        click_button(page, "Settings")
        click_button(page, "About")
        click_button(page, "Restart Setup")
        wait_for_text(page, "Welcome to Quorvil")
        assert json.loads((desktop.data_dir / "settings.json").read_text())["onboarding_completed"] is False

        # Due while the wizard is on screen: nothing is shown.
        assert_due_reminders_show_nothing(desktop, page)

        click_button(page, "Get Started")
        click_button(page, "Enable Notifications")
        wait_for_text(page, "Notifications enabled!")
        click_button(page, "Continue")
        wait_for_text(page, "Your Preferences")
        wait_until(lambda: "Notifications enabled!" not in page_text(page), message="the preferences step alone")
        click_button(page, "Continue")
        click_button(page, "Start Using Quorvil")
        wait_for_main_view(page)
        wait_until(lambda: [n.summary for n in desktop.notifications.shown()] == ["🎉 Welcome to Quorvil!"],
                   message="the welcome notification")

        # Each reminder from now on is one notification, not one per time the view was set up.
        page.invoke("set_quiet_hours_enabled", {"enabled": False})
        events_before, shown_before = len(recorded_events(page)), len(desktop.notifications.shown())
        page.invoke("set_water_interval", {"minutes": 0})
        wait_until(lambda: len(recorded_events(page)) > events_before, 15, message="a water reminder")
        page.invoke("set_water_interval", {"minutes": 30})
        events = len(recorded_events(page)) - events_before
        time.sleep(2)  # the notifications of those reminders arrive
        shown = [n.summary for n in desktop.notifications.shown()[shown_before:]]
        assert shown == [HYDRATE] * (len(recorded_events(page)) - events_before)
        assert events >= 1
        assert app.is_running()
