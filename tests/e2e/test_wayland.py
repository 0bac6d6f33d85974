"""The whole app on a Wayland desktop: a headless weston compositor, GTK's
Wayland backend and no X server at all. The tray registers and its menu
works, Settings starts the window host whose window the compositor shows
with the page painted in it, start at login writes its entry, a 1-minute
reminder reaches the notification server and its Done button is counted,
and Quit ends everything."""

import os
import shutil

import pytest
from gi.repository import GLib

from harness import Desktop, bin_dir, page_processes, process_tree, wait_until
from stories import click_button, wait_for_main_view, wait_for_notification

pytestmark = pytest.mark.skipif(shutil.which("weston") is None,
                                reason="weston is not installed (scripts/install-deps installs it)")

HYDRATE = "💧 Time to Hydrate"
DESKTOP_ID = "com.quorvil.app"

CLICK_SWITCH = """
const switchControl = document.querySelector('[role="switch"][aria-label="' + arguments[0] + '"]');
if (!switchControl) return null;
switchControl.click();
return true;
"""


def window_hosts(app):
    return [pid for pid, name in process_tree(app.pid) if name == "Quorvil window"]


def host_window(desktop, app):
    """The compositor's view of the window host's top-level window, once it is on screen."""
    hosts = window_hosts(app)
    return next((w for w in desktop.toplevels() if w["pid"] in hosts and w["size"]), None)


def colours_in(png, box):
    """How many different colours the screenshot `png` has inside `box` (x, y, width, height)."""
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf

    shot = GdkPixbuf.Pixbuf.new_from_file(str(png))
    x, y, width, height = box
    x, y = max(x, 0), max(y, 0)
    width, height = min(width, shot.get_width() - x), min(height, shot.get_height() - y)
    region = shot.new_subpixbuf(x, y, width, height)
    pixels = region.get_pixels()
    stride, channels = region.get_rowstride(), region.get_n_channels()
    return len({bytes(pixels[row * stride + col * channels:row * stride + col * channels + 3])
                for row in range(0, height, 4) for col in range(0, width, 4)})


def test_tray_window_start_at_login_and_a_reminder_under_a_wayland_compositor():
    with Desktop(display="wayland") as desktop:
        assert "DISPLAY" not in desktop.env
        # A returning user with a water reminder every minute; start at login off.
        desktop.write_settings({"onboarding_completed": True, "first_launch": False, "water_interval": 1,
                                "stand_enabled": False, "quiet_hours_enabled": False, "start_at_login": False})
        app, attach = desktop.launch_attachable(bin_dir() / "Quorvia-e2e",
                                                env={"QUORVIL_TEST_PAGE_RELEASE_SECONDS": "600"})

        # The tray: registered over D-Bus, its menu read and clicked as a panel does.
        item = desktop.tray.wait_for_item("main-tray")
        assert page_processes(app.pid) == []
        assert desktop.toplevels() == []
        labels = [e.label for e in desktop.tray.menu(item) if e.visible]
        assert labels[1:] == ["💧 Water Reminder", "🧍 Stand Reminder", "", "😴 Snooze Next Reminder",
                              "⏸️ Pause for 30 minutes", "⏸️ Pause for 1 hour", "🌙 Pause until tomorrow",
                              "▶️ Resume", "", "⚙️ Settings...", "", "Quit Quorvil"]

        # Settings starts the window host; the compositor maps its window,
        # which it knows by the desktop entry's name. The tray process shows
        # no stand-in: the compositor would place it elsewhere than the real one.
        desktop.tray.click(item, "⚙️ Settings...")
        owners = set()

        def the_hosts_window():
            owners.update(w["pid"] for w in desktop.toplevels())
            return host_window(desktop, app)

        window = wait_until(the_hosts_window, 30, 0.05, "the window host's window on screen")
        assert app.pid not in owners
        assert window["app_id"] == DESKTOP_ID
        # 1200 wide; 800 high plus the title bar the toolkit draws on Wayland.
        assert window["size"][0] == 1200 and window["size"][1] >= 800, window
        page = attach()
        wait_for_main_view(page)
        assert page.invoke("plugin:window|is_visible") is True
        assert page.invoke("plugin:window|inner_size") == {"width": 1200, "height": 800}

        # The page is painted on screen: the window's content is more than its background.
        x, y = window["position"]
        width, height = window["size"]
        wait_until(lambda: colours_in(desktop.screenshot(), (x, y + height - 800, width, 800)) > 20, 20, 0.5,
                   "the page painted in the window")

        # Start at login, switched on from the settings page.
        autostart = desktop.home / ".config" / "autostart" / "Quorvil.desktop"
        assert not autostart.exists()
        click_button(page, "Settings")
        wait_until(lambda: page.execute("return !!document.querySelector('[role=\"tablist\"]')"),
                   message="the settings page")
        page.execute("[...document.querySelectorAll('[role=\"tab\"]')]"
                     ".find(t => t.textContent.includes('Schedule')).click()")
        wait_until(lambda: page.execute(CLICK_SWITCH, "Toggle start at login"), message="the start at login switch")
        wait_until(autostart.is_file, message="the autostart entry")
        entry = GLib.KeyFile()
        entry.load_from_file(str(autostart), GLib.KeyFileFlags.NONE)
        command = GLib.shell_parse_argv(entry.get_string("Desktop Entry", "Exec"))[1]
        assert command[0] == os.path.realpath(bin_dir() / "Quorvia-e2e")

        # Closing hides the window: the compositor no longer shows it, the page lives on.
        page.invoke("plugin:window|close")
        wait_until(lambda: host_window(desktop, app) is None, message="the window to leave the screen")
        assert window_hosts(app)

        # The minute's water reminder reaches the notification server; Done is counted.
        reminder = wait_for_notification(desktop, HYDRATE, timeout=75)
        done = next(key for key, label in reminder.actions.items() if label == "Done ✓")
        desktop.notifications.invoke_action(reminder.id, done)
        wait_until(lambda: page.execute("return localStorage.getItem('water_streak')") == "1",
                   message="the water streak to count")

        desktop.tray.click(item, "Quit Quorvil")
        assert app.wait_exit() == 0
        wait_until(lambda: process_tree(app.pid) == [], message="nothing left behind")
