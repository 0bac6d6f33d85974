"""The settings page exists only while someone looks at it: a returning user's
start runs no web engine, the tray's Settings entry brings the page, and a
while after the window is hidden the page and its processes are gone; the
next Settings opens the page afresh at the view the user left. While no page
runs, a spare window host waits (toolkit up, no web engine) and the next
page starts in it."""

import os
import signal

import gi
import pytest

gi.require_version("GLib", "2.0")
from gi.repository import GLib  # noqa: E402

from harness import (  # noqa: E402
    Desktop, bin_dir, page_processes, process_tree, spare_hosts, wait_until, web_engine_processes)
from harness.install import BUILD_DIR  # noqa: E402
from stories import click_button, wait_for_main_view  # noqa: E402

RETURNING_USER = {"onboarding_completed": True, "first_launch": False}
# The automation build reads this in place of the two minutes a page lives on hidden.
RELEASE_SECONDS = 3


def current_page(page):
    return page.execute("""
        const current = document.querySelector('nav.sidebar [aria-current="page"]');
        return current ? current.textContent.trim() : null;""")


def start_and_click_settings(desktop):
    """A returning user's app whose page stays while hidden; Settings clicked.
    Answers (app, attach, tray item)."""
    desktop.write_settings(RETURNING_USER)
    app, attach = desktop.launch_attachable(bin_dir() / "Quorvia-e2e",
                                            env={"QUORVIL_TEST_PAGE_RELEASE_SECONDS": "600"})
    item = desktop.tray.wait_for_item("main-tray")
    desktop.tray.click(item, "⚙️ Settings...")
    return app, attach, item


def gl_driver_mapped(pid):
    """Whether the process has a Mesa driver or libLLVM mapped (the GL stack GDK loads to pick its visuals)."""
    with open(f"/proc/{pid}/maps") as maps:
        return any("_dri.so" in line or "libLLVM" in line for line in maps)


def environment(pid):
    with open(f"/proc/{pid}/environ", "rb") as f:
        return dict(entry.split(b"=", 1) for entry in f.read().split(b"\0") if b"=" in entry)


def test_the_page_comes_with_the_window_and_goes_a_while_after_it_hides():
    with Desktop() as desktop:
        desktop.write_settings(RETURNING_USER)
        app, attach = desktop.launch_attachable(bin_dir() / "Quorvia-e2e",
                                                env={"QUORVIL_TEST_PAGE_RELEASE_SECONDS": str(RELEASE_SECONDS)})
        item = desktop.tray.wait_for_item("main-tray")
        # Only the tray and, a moment later, a spare host: no page, no web engine.
        assert page_processes(app.pid) == []
        spare = wait_until(lambda: spare_hosts(app.pid), message="a spare window host")[0]
        assert process_tree(app.pid) == [(spare, "Quorvil spare")]
        assert desktop.viewable_windows() == []
        # Neither the tray process nor the spare draws with GL, so neither loads a GL driver.
        assert not gl_driver_mapped(app.pid)
        assert not gl_driver_mapped(spare)

        desktop.tray.click(item, "⚙️ Settings...")
        wait_until(lambda: (1200, 800) in desktop.viewable_windows(), message="the settings window")
        page = attach()
        wait_for_main_view(page)
        assert web_engine_processes(app.pid)
        # The page started in the spare.
        assert (spare, "Quorvil window") in process_tree(app.pid)
        assert spare_hosts(app.pid) == []
        # Turning GDK's GL off is the tray's own business: the processes it starts do not inherit it.
        assert all(b"GDK_GL" not in environment(pid) for pid, _ in process_tree(app.pid))
        assert page.invoke("plugin:window|is_visible") is True
        assert page.invoke("get_reminder_state")["water_interval"] == 30
        click_button(page, "Schedule")
        wait_until(lambda: current_page(page) == "Schedule", message="the schedule page")
        background = page.execute(
            "return getComputedStyle(document.documentElement).getPropertyValue('--color-background').trim()")

        # Hidden, the page lives on for the release delay, then goes with its processes.
        page.invoke("plugin:window|close")
        wait_until(lambda: desktop.viewable_windows() == [], message="the window to hide")
        # The next window's frame takes the colour the page was in.
        remembered = desktop.data_dir / "window-background"
        wait_until(lambda: remembered.is_file() and remembered.read_text().strip() == background.lower(),
                   message="the page's background colour remembered")
        wait_until(lambda: page_processes(app.pid) == [], RELEASE_SECONDS + 20, 0.2,
                   "the window host and the web engine to end")
        assert app.is_running()
        # Once the page's host has gone, a new spare waits for the next page.
        new_spare = wait_until(lambda: spare_hosts(app.pid), message="a new spare window host")[0]
        assert new_spare != spare
        assert web_engine_processes(app.pid) == []

        # The next Settings loads the page again, where the user left it.
        desktop.tray.click(item, "⚙️ Settings...")
        wait_until(lambda: (1200, 800) in desktop.viewable_windows(), message="the settings window again")
        page = attach()
        wait_for_main_view(page)
        assert current_page(page) == "Schedule"

        desktop.tray.click(item, "Quit Quorvil")
        assert app.wait_exit() == 0
        wait_until(lambda: process_tree(app.pid) == [], message="nothing left behind")


def click_settings_with_the_spare_held(desktop):
    """A returning user's app whose spare host is stopped when Settings is
    clicked, so the page starts in a host that cannot answer; returns once the
    tray process's stand-in frame is on screen. Answers (app, attach, the
    stopped spare's process id)."""
    desktop.write_settings(RETURNING_USER)
    app, attach = desktop.launch_attachable(bin_dir() / "Quorvia-e2e",
                                            env={"QUORVIL_TEST_PAGE_RELEASE_SECONDS": "600"})
    item = desktop.tray.wait_for_item("main-tray")
    spare = wait_until(lambda: next(iter(spare_hosts(app.pid)), None), message="a spare window host")
    os.kill(spare, signal.SIGSTOP)
    desktop.tray.click(item, "⚙️ Settings...")
    try:
        wait_until(lambda: (app.pid, (1200, 800)) in desktop.viewable_window_owners(),
                   message="a frame of the settings window's size from the tray process")
    except BaseException:
        os.kill(spare, signal.SIGCONT)
        raise
    return app, attach, spare


def test_a_click_is_answered_by_a_frame_of_the_tray_process_until_the_hosts_window_comes():
    # The class a dock matches the windows to the app's desktop entry by.
    entry_class = GLib.KeyFile()
    entry_class.load_from_file(str(BUILD_DIR / "packaging" / "com.quorvil.app.desktop"), GLib.KeyFileFlags.NONE)
    entry_class = entry_class.get_string("Desktop Entry", "StartupWMClass")
    with Desktop() as desktop:
        app, attach, host = click_settings_with_the_spare_held(desktop)
        assert desktop.viewable_window_classes() == {entry_class}
        os.kill(host, signal.SIGCONT)
        page = attach()
        wait_for_main_view(page)
        # The host's window replaces the stand-in: one window, the host's.
        wait_until(lambda: desktop.viewable_window_owners() == [(host, (1200, 800))],
                   message="the host's window alone on screen")
        assert desktop.viewable_window_classes() == {entry_class}


def test_a_spare_that_dies_as_the_page_starts_in_it_is_replaced_and_the_click_still_brings_the_window():
    with Desktop() as desktop:
        app, attach, spare = click_settings_with_the_spare_held(desktop)
        os.kill(spare, signal.SIGKILL)

        page = attach()
        wait_for_main_view(page)
        assert page.invoke("plugin:window|is_visible") is True

        def new_hosts_window_alone():
            owners = desktop.viewable_window_owners()
            return owners if len(owners) == 1 and owners[0][0] not in (spare, app.pid) else None

        owners = wait_until(new_hosts_window_alone, message="the new host's window alone on screen")
        assert owners[0][1] == (1200, 800)


def test_a_crashed_window_host_is_forgotten_and_the_next_settings_starts_a_new_one():
    with Desktop() as desktop:
        app, attach, item = start_and_click_settings(desktop)
        page = attach()
        wait_for_main_view(page)
        hosts = [pid for pid, name in process_tree(app.pid) if name == "Quorvil window"]
        assert len(hosts) == 1

        os.kill(hosts[0], signal.SIGKILL)
        wait_until(lambda: desktop.viewable_windows() == [], message="the window to go with its host")
        wait_until(lambda: not any(name == "Quorvil window" for _, name in process_tree(app.pid)), 20, 0.2,
                   "the host to be reaped")
        assert app.is_running()
        # A spare that dies unused is not the end either: the click starts a host of its own.
        spare = wait_until(lambda: spare_hosts(app.pid), message="a spare after the crash")[0]
        os.kill(spare, signal.SIGKILL)
        wait_until(lambda: spare not in [pid for pid, _ in process_tree(app.pid)], 20, 0.2, "the spare to be reaped")

        desktop.tray.click(item, "⚙️ Settings...")
        wait_until(lambda: (1200, 800) in desktop.viewable_windows(), message="a new settings window")
        page = attach()
        wait_for_main_view(page)
        assert page.invoke("plugin:window|is_visible") is True


@pytest.mark.parametrize("setup_done", [True, False], ids=["returning user", "setup unfinished"])
def test_opening_the_tray_menu_starts_the_page_early_and_an_unused_one_is_released(setup_done):
    with Desktop() as desktop:
        desktop.write_settings(RETURNING_USER if setup_done else {})
        app, attach = desktop.launch_attachable(bin_dir() / "Quorvia-e2e",
                                                env={"QUORVIL_TEST_PAGE_RELEASE_SECONDS": str(RELEASE_SECONDS)})
        item = desktop.tray.wait_for_item("main-tray")
        if not setup_done:
            # The setup window comes at a first start; closed, its page goes.
            wait_until(lambda: (1200, 800) in desktop.viewable_windows(), message="the setup window")
            attach().invoke("plugin:window|close")
            wait_until(lambda: page_processes(app.pid) == [], RELEASE_SECONDS + 20, 0.2, "the setup's page to go")
        assert page_processes(app.pid) == []
        desktop.tray.menu(item)  # a panel asks AboutToShow before it draws the menu
        wait_until(lambda: web_engine_processes(app.pid), message="the page to start early")
        # Loaded, also with the setup in it, the page leaves its window hidden.
        page = attach()
        wait_until(lambda: page.execute("return document.querySelector('button') !== null"),
                   message="the page drawn")
        # Asked after anything the page asked of its window while it started.
        assert page.invoke("plugin:window|is_visible") is False
        assert desktop.viewable_windows() == []
        wait_until(lambda: page_processes(app.pid) == [], RELEASE_SECONDS + 20, 0.2,
                   "the unused page to be released")
        assert desktop.viewable_windows() == []
        assert app.is_running()
