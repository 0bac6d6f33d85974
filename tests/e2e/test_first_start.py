"""A first start: the setup greets the user, and reminders wait for it."""

import json
import stat

import gi

gi.require_version("GLib", "2.0")
from gi.repository import GLib  # noqa: E402

from harness import Desktop, wait_until  # noqa: E402
from stories import assert_due_reminders_show_nothing, click_button, wait_for_text  # noqa: E402

WELCOME = "🎉 Welcome to Quorvil!"


def test_setup_with_45_and_90_minutes_and_start_at_login():
    with Desktop() as desktop:
        app, page = desktop.launch_driven()
        wait_for_text(page, "Welcome to Quorvil", timeout=60)
        wait_until(lambda: page.invoke("plugin:window|is_visible"), message="the window to show itself")
        # The data folder is private although the web engine was first to write into it.
        assert stat.S_IMODE(desktop.data_dir.stat().st_mode) == 0o700

        # Reminders falling due while the setup is on screen show nothing.
        page.invoke("set_quiet_hours_enabled", {"enabled": False})
        assert_due_reminders_show_nothing(desktop, page)

        click_button(page, "Get Started")
        click_button(page, "Enable Notifications")
        wait_for_text(page, "Notifications enabled!")
        click_button(page, "Continue")
        click_button(page, "45 min", group="Water Reminder")
        click_button(page, "1.5 hours", group="Stand Reminder")
        assert page.execute("return document.querySelector('[aria-labelledby=\"wizard-login-title\"]')"
                            ".getAttribute('aria-checked')") == "true"
        click_button(page, "Continue")
        click_button(page, "Start Using Quorvil")

        wait_for_text(page, "Every 45 minutes", selector='section[aria-label="Water Reminder"]', timeout=30)
        stored = json.loads((desktop.data_dir / "settings.json").read_text())
        assert (stored["water_interval"], stored["stand_interval"]) == (45, 90)
        assert stored["onboarding_completed"] is True
        state = page.invoke("get_reminder_state")
        assert (state["water_interval"], state["stand_interval"]) == (45, 90)
        assert (desktop.home / ".config" / "autostart" / "Quorvil.desktop").is_file()
        assert page.invoke("plugin:autostart|is_enabled") is True

        wait_until(lambda: [n.summary for n in desktop.notifications.shown()] == [WELCOME],
                   message="the welcome notification")
        assert app.is_running()

        # At the next login the desktop runs the entry's command line: the app starts.
        entry = GLib.KeyFile()
        entry.load_from_file(str(desktop.home / ".config" / "autostart" / "Quorvil.desktop"), GLib.KeyFileFlags.NONE)
        login_command = GLib.shell_parse_argv(entry.get_string("Desktop Entry", "Exec"))[1]
        assert len(login_command) > 1, "the entry names its launch arguments"
        desktop.tray.click(desktop.tray.wait_for_item("main-tray"), "Quit Quorvil")
        assert app.wait_exit() == 0
        desktop.tray.forget_items()
        at_login = desktop.launch_command(login_command)
        desktop.tray.wait_for_item("main-tray", timeout=30)
        assert at_login.is_running()


def test_setup_with_notifications_skipped_sends_no_welcome():
    with Desktop() as desktop:
        app, page = desktop.launch_driven()
        wait_for_text(page, "Welcome to Quorvil", timeout=60)
        click_button(page, "Get Started")
        click_button(page, "Skip for now")
        click_button(page, "Use Defaults")
        wait_for_text(page, "Every 30 minutes", selector='section[aria-label="Water Reminder"]', timeout=30)
        stored = json.loads((desktop.data_dir / "settings.json").read_text())
        assert stored["onboarding_completed"] is True
        # The welcome is sent before the dashboard shows, when it is sent at all.
        assert desktop.notifications.shown() == []
        assert app.is_running()
