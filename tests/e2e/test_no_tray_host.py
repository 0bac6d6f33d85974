"""Life without a tray: on a desktop whose panel shows no tray icons the
settings window comes up by itself with a notice saying how to come back,
and a panel that turns up later gets the icon and the notice goes."""

import subprocess
import sys
import time

import pytest

from harness import Desktop, wait_until
from stories import page_text, seed_settings, wait_for_main_view, wait_for_text

NOTICE = "No tray icon on this desktop"
NO_HOST_LINE = "No tray host found: showing the settings window"
RETURNING = {"onboarding_completed": True, "first_launch": False}
# Start-up waits this long for a panel before it shows the window (a login's race).
HOST_WAIT_S = 3

# An X11 system tray of the older kind: it owns the tray selection of screen 0.
XEMBED_TRAY = """
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk
owner = Gtk.Invisible()
owner.show()
taken = Gtk.selection_owner_set(owner, Gdk.atom_intern("_NET_SYSTEM_TRAY_S0", False), Gdk.CURRENT_TIME)
print("owner" if taken else "refused", flush=True)
Gtk.main()
"""


def start_without_a_panel(desktop):
    """Starts a returning user's app; answers (app, page) once the window is
    on screen with the notice."""
    seed_settings(desktop, RETURNING)
    app, page = desktop.launch_driven()
    wait_for_main_view(page)
    wait_until(lambda: (1200, 800) in desktop.viewable_windows(), 30, message="the settings window")
    wait_for_text(page, NOTICE)
    assert "open Quorvil again from your applications menu" in page_text(page, ".tray-notice")
    assert page.invoke("get_tray_status") == {"host": False}
    wait_until(lambda: app.output.snapshot().count(NO_HOST_LINE) == 1, message="the no-host line")
    return app, page


def test_no_tray_at_all_then_a_panel_comes():
    with Desktop(tray=False) as desktop:
        app, page = start_without_a_panel(desktop)

        # The panel comes up: the icon registers with it by itself, the notice goes.
        tray = desktop.start_tray()
        item = tray.wait_for_item("main-tray")
        wait_until(lambda: NOTICE not in page_text(page), message="the notice to go")
        assert page.invoke("get_tray_status") == {"host": True}
        # The icon is the app's, and its menu works.
        tray.click(item, "Quit Quorvil")
        assert app.wait_exit() == 0
        assert app.output.snapshot().count(NO_HOST_LINE) == 1


def test_a_watcher_whose_host_registers_later():
    with Desktop(tray=False) as desktop:
        tray = desktop.start_tray(host=False)
        app, page = start_without_a_panel(desktop)
        item = tray.wait_for_item("main-tray")  # registered with the watcher all along

        tray.register_host()
        wait_until(lambda: NOTICE not in page_text(page), message="the notice to go")
        assert page.invoke("get_tray_status") == {"host": True}
        tray.click(item, "Quit Quorvil")
        assert app.wait_exit() == 0


@pytest.mark.parametrize("panel", ["status notifier host", "xembed tray"])
def test_with_a_panel_a_returning_user_gets_no_window(panel):
    with Desktop(tray=panel == "status notifier host") as desktop:
        if panel == "xembed tray":
            tray = desktop._start([sys.executable, "-c", XEMBED_TRAY], stdout=subprocess.PIPE, text=True)
            assert tray.stdout.readline().strip() == "owner"
        before = desktop.viewable_windows()  # the tray's own (an off-screen input window)
        seed_settings(desktop, RETURNING)
        app = desktop.launch()
        if desktop.tray:
            desktop.tray.wait_for_item("main-tray")
        started = time.monotonic()
        # Past the start-up wait, with room for a busy machine: still only the tray.
        while time.monotonic() - started < HOST_WAIT_S + 2:
            assert desktop.viewable_windows() == before
            time.sleep(0.5)
        assert NO_HOST_LINE not in app.output.snapshot()
        assert app.is_running()
