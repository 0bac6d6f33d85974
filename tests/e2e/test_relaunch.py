"""Quitting and starting again keeps everything the user set and did."""

from harness import Desktop, wait_until
from stories import start_set_up

CHANGES = {"water_interval": 45, "stand_interval": 90, "snooze_duration": 10, "quiet_hours_enabled": False}


def store_settings(page, values):
    """Stores settings the way the interface's settings module does."""
    rid = page.invoke("plugin:store|load", {"path": "settings.json"})
    for key, value in values.items():
        page.invoke("plugin:store|set", {"rid": rid, "key": key, "value": value})
    page.invoke("plugin:store|save", {"rid": rid})


def test_settings_statistics_and_theme_survive_quit_and_the_engine_starts_with_them():
    with Desktop() as desktop:
        app, page = start_set_up(desktop)
        store_settings(page, CHANGES)
        page.execute("""
            localStorage.setItem('water_streak', '3');
            localStorage.setItem('stand_snooze_count', '2');
            localStorage.setItem('quorvil-theme', 'dark');
        """)
        item = desktop.tray.wait_for_item("main-tray")
        desktop.tray.click(item, "Quit Quorvil")
        assert app.wait_exit() == 0

        desktop.tray.forget_items()
        app, page = desktop.launch_driven()
        # The engine gets the stored intervals from the start; the window stays hidden.
        wait_until(lambda: all(page.invoke("get_reminder_state")[k] == v for k, v in CHANGES.items()), 30,
                   0.2, "the engine to run with the stored settings")
        assert page.invoke("plugin:window|is_visible") is False
        assert desktop.viewable_windows() == []
        assert page.execute("""return [localStorage.getItem('water_streak'),
                                       localStorage.getItem('stand_snooze_count'),
                                       localStorage.getItem('quorvil-theme')]""") == ["3", "2", "dark"]
        wait_until(lambda: page.execute("return document.documentElement.classList.contains('dark')"),
                   message="the dark theme")
