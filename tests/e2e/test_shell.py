"""The desktop shell as a user meets it: launch, tray menu, settings window, quit."""

import pytest

from harness import BridgeError, Desktop, wait_until

# After the first line, which says when each reminder comes next.
EXPECTED_MENU = [
    ("checkmark", "💧 Water Reminder"),
    ("checkmark", "🧍 Stand Reminder"),
    ("separator", ""),
    ("standard", "😴 Snooze Next Reminder"),
    ("standard", "⏸️ Pause for 30 minutes"),
    ("standard", "⏸️ Pause for 1 hour"),
    ("standard", "🌙 Pause until tomorrow"),
    ("standard", "▶️ Resume"),
    ("separator", ""),
    ("standard", "⚙️ Settings..."),
    ("separator", ""),
    ("standard", "Quit Quorvil"),
]


# A user who has been through setup: the page keeps its window hidden at start.
RETURNING_USER = {"onboarding_completed": True, "first_launch": False}


def visible_entries(tray, item):
    return [e for e in tray.menu(item) if e.visible]


def checks(tray, item):
    entries = {e.label: e.checked for e in visible_entries(tray, item)}
    return entries["💧 Water Reminder"], entries["🧍 Stand Reminder"]


def test_launch_shows_only_the_tray_and_water_toggle_reaches_the_engine():
    with Desktop() as desktop:
        desktop.write_settings(RETURNING_USER)
        app, page = desktop.launch_driven()
        page.wait_for_engine_sync()
        item = desktop.tray.wait_for_item("main-tray")
        assert app.is_running()
        assert desktop.viewable_windows() == []

        entries = visible_entries(desktop.tray, item)
        first, entries = entries[0], entries[1:]
        assert first.kind == "standard" and not first.enabled
        assert first.label.startswith("Water ") and " · Stand " in first.label
        assert [(e.kind, e.label) for e in entries] == EXPECTED_MENU
        # Every entry can be used, but "Resume" while nothing is paused.
        assert [e.label for e in entries if not e.enabled] == ["▶️ Resume"]
        assert checks(desktop.tray, item) == (True, True)
        shortcuts = {e.label: e.shortcut for e in entries}
        assert shortcuts["⚙️ Settings..."] == [["Control", "comma"]]
        assert shortcuts["Quit Quorvil"] == [["Control", "q"]]

        assert page.invoke("get_reminder_state")["water_enabled"] is True
        desktop.tray.click(item, "💧 Water Reminder")
        wait_until(lambda: checks(desktop.tray, item) == (False, True), message="the water check to clear")
        state = page.invoke("get_reminder_state")
        assert state["water_enabled"] is False
        assert state["stand_enabled"] is True

        # The interface changing a flag shows in the menu too: one source of on and off.
        page.invoke("set_stand_enabled", {"enabled": False})
        wait_until(lambda: checks(desktop.tray, item) == (False, False), message="the stand check to clear")
        desktop.tray.click(item, "💧 Water Reminder")
        wait_until(lambda: checks(desktop.tray, item) == (True, False), message="the water check back")
        assert desktop.viewable_windows() == []


def test_settings_window_opens_hides_on_close_and_keeps_its_page_then_quit_exits_zero():
    with Desktop() as desktop:
        desktop.write_settings(RETURNING_USER)
        app, page = desktop.launch_driven()
        item = desktop.tray.wait_for_item("main-tray")
        assert page.invoke("plugin:window|is_visible") is False
        page.execute("window.__quorvilMarker = 'kept'; document.body.dataset.mark = 'kept';")
        loaded_at = page.execute("return performance.timeOrigin")

        desktop.tray.click(item, "⚙️ Settings...")
        wait_until(lambda: page.invoke("plugin:window|is_visible"), message="the settings window to show")
        assert page.invoke("plugin:window|inner_size") == {"width": 1200, "height": 800}
        assert page.invoke("plugin:window|title") == ""
        wait_until(lambda: (1200, 800) in desktop.viewable_windows(), message="a 1200 x 800 window on screen")

        # A close request hides the window; the process and its tray stay.
        page.invoke("plugin:window|close")
        wait_until(lambda: page.invoke("plugin:window|is_visible") is False, message="the window to hide")
        wait_until(lambda: desktop.viewable_windows() == [], message="no window on screen")
        assert app.is_running()
        assert desktop.tray.menu(item)

        desktop.tray.click(item, "⚙️ Settings...")
        wait_until(lambda: page.invoke("plugin:window|is_visible"), message="the window to show again")
        assert page.execute("return [window.__quorvilMarker, document.body.dataset.mark]") == ["kept", "kept"]
        assert page.execute("return performance.timeOrigin") == loaded_at

        desktop.tray.click(item, "Quit Quorvil")
        assert app.wait_exit() == 0


def test_snooze_prints_its_line_and_snoozes_without_showing_anything():
    with Desktop() as desktop:
        desktop.write_settings(RETURNING_USER)
        app, page = desktop.launch_driven()
        item = desktop.tray.wait_for_item("main-tray")
        desktop.tray.click(item, "😴 Snooze Next Reminder")
        app.output.wait_for_line("Snooze clicked - next reminder will be snoozed")
        assert desktop.viewable_windows() == []
        assert desktop.notifications.shown() == []
        assert app.is_running()


def test_bridge_guards_service_calls_and_navigation():
    with Desktop() as desktop:
        desktop.write_settings(RETURNING_USER)
        app, page = desktop.launch_driven()
        page.wait_for_engine_sync()
        assert page.url() == "quorvil://localhost/index.html"

        with pytest.raises(BridgeError, match="command no_such_command not found"):
            page.invoke("no_such_command")
        with pytest.raises(BridgeError, match="Not allowed to open url"):
            page.invoke("plugin:opener|open_url", {"url": "file:///etc/passwd"})
        with pytest.raises(BridgeError, match="not allowed"):
            page.invoke("plugin:fs|read_file", {"path": "/etc/passwd"})
        with pytest.raises(BridgeError, match="expected an object|missing|invalid"):
            page.invoke("set_water_interval", {"minutes": "ten"})
        assert page.invoke("set_water_interval", {"minutes": 45}) is None
        assert page.invoke("get_reminder_state")["water_interval"] == 45
        # Task commands answer once each, whatever order they finish in.
        results = page.execute_async("""
            const done = arguments[0];
            const b = window.__QUORVIL_BRIDGE__;
            Promise.all(["snooze_water", "snooze_stand", "reset_water", "reset_stand", "snooze_next"]
                        .map(c => b.invoke(c))).then(done, e => done(String(e)));
        """)
        assert results == [None] * 5

        # Events reach every listener of the page, in order.
        received = page.execute_async("""
            const done = arguments[0];
            const b = window.__QUORVIL_BRIDGE__;
            const seen = [];
            b.listen("test:ping", e => { seen.push(e.payload); if (seen.length === 3) done(seen); })
              .then(() => Promise.all([1, 2, 3].map(n => b.invoke("plugin:event|emit", {event: "test:ping", payload: n}))));
        """)
        assert received == [1, 2, 3]

        # Other origins are refused: the page stays where it is.
        page.execute("location.href = 'https://example.com/'")
        wait_until(lambda: page.execute("return document.readyState") == "complete", message="the page to settle")
        assert page.url() == "quorvil://localhost/index.html"
        assert "navigation to https://example.com/ refused" in app.output.snapshot()
        assert app.is_running()


def test_shipped_binary_runs_with_tray_and_quits_with_zero():
    with Desktop() as desktop:
        desktop.write_settings(RETURNING_USER)
        app = desktop.launch("Quorvia")
        item = desktop.tray.wait_for_item("main-tray")
        assert [e.label for e in visible_entries(desktop.tray, item)][1] == "💧 Water Reminder"
        assert desktop.viewable_windows() == []
        # The page, and with it the webview's storage, comes with the window.
        desktop.tray.click(item, "⚙️ Settings...")
        wait_until(lambda: (1200, 800) in desktop.viewable_windows(), message="the settings window")
        wait_until(lambda: (desktop.data_dir / "webview").is_dir(), message="the webview's storage")
        desktop.tray.click(item, "Quit Quorvil")
        assert app.wait_exit() == 0


def test_start_up_failure_prints_one_line_and_exits_101():
    with Desktop(tray=False, notifications=False) as desktop:
        app = desktop.launch("Quorvia", without=("DISPLAY", "WAYLAND_DISPLAY"))
        assert app.wait_exit() == 101
        wait_until(lambda: any("error while running" in line for line in app.output.snapshot()),
                   message="the error line")
        errors = [line for line in app.output.snapshot() if "error while running the application" in line]
        assert len(errors) == 1, app.output.snapshot()
        assert "display" in errors[0]
