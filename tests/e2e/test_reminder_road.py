"""The reminder road without a page: a returning user's start loads no page,
the back end shows each reminder and counts what is done on it, and a page
that loads later shows those counts. Reminders due while a page comes and
goes each reach the user exactly once.

These stories start the automation build directly with
QUORVIL_TEST_PAGE_ON_DEMAND, so it behaves like the shipped app (no page
until the settings window is opened from the tray), and attach a WebDriver
session once the window is open."""

import json
import re
import time

from harness import Desktop, page_processes, wait_until
from harness.desktop import bin_dir
from stories import page_text, seed_settings, wait_for_main_view, wait_for_notification

HYDRATE = "💧 Time to Hydrate"
RETURNING_USER = {"onboarding_completed": True, "first_launch": False, "quiet_hours_enabled": False,
                  "stand_enabled": False, "auto_update_enabled": False}
BACK_END_LINE = "Water reminder triggered: shown by the back end"
PAGE_LINE = "Water reminder triggered: handed to the page"


def start_without_page(desktop, **settings):
    seed_settings(desktop, {**RETURNING_USER, **settings})
    return desktop.launch_attachable(bin_dir() / "Quorvia-e2e", {"QUORVIL_TEST_PAGE_ON_DEMAND": "1"})


def open_settings(desktop, attach):
    desktop.tray.click(desktop.tray.wait_for_item("main-tray"), "⚙️ Settings...")
    page = wait_until(attach, 30, 0.5, "a session on the settings page")
    wait_for_main_view(page)
    return page


def page_showing_reminders(desktop):
    """Starts the app with a one-second release delay (the page goes a second
    after its window hides), opens the window and makes every second a water
    due point; answers (app, attach, page) once the page has shown one."""
    seed_settings(desktop, RETURNING_USER)
    app, attach = desktop.launch_attachable(bin_dir() / "Quorvia-e2e", {"QUORVIL_TEST_PAGE_RELEASE_SECONDS": "1"})
    page = open_settings(desktop, attach)
    page.invoke("set_water_interval", {"minutes": 0})
    wait_until(lambda: PAGE_LINE in app.output.snapshot(), 15, message="the page to show a reminder")
    return app, attach, page


def wait_for_water_streak_of_one(page):
    wait_until(lambda: re.search(r"Water\s*1", page_text(page, 'section[aria-label="Streaks"]')), 30, 0.5,
               "the dashboard's Streaks card to show 1")


def journal_records(desktop):
    path = desktop.data_dir / "activity_journal.jsonl"
    if not path.exists():
        return []
    lines = [json.loads(line) for line in path.read_text().splitlines() if line]
    return [line for line in lines if "seq" in line]


def test_a_reminder_answered_without_a_page_counts_on_the_dashboard():
    with Desktop() as desktop:
        # A stored interval of 0 would be a reminder every second: it is read as 1 minute.
        app, attach = start_without_page(desktop, water_interval=0)
        item = desktop.tray.wait_for_item("main-tray")
        app.output.wait_for_line("settings.json: water_interval 0 is below 1 minute; using 1", 20)
        assert desktop.viewable_windows() == []

        shown = wait_for_notification(desktop, HYDRATE, timeout=75)
        assert BACK_END_LINE in app.output.snapshot()
        assert shown.body == "Take a moment to drink some water. Your body will thank you!"
        assert shown.actions == {"done": "Done ✓", "snooze": "Snooze 5m"}
        assert desktop.viewable_windows() == []
        assert len(desktop.notifications.shown()) == 1  # one minute, one reminder

        desktop.notifications.invoke_action(shown.id, "done")
        app.output.wait_for_line("💧 Water timer reset - great job staying hydrated!")
        records = wait_until(lambda: journal_records(desktop) or None, message="the journalled completion")
        assert [(r["kind"], r["action"]) for r in records] == [("water", "done")]

        # The page loads when the window opens, merges the completion once and drops it from the journal.
        page = open_settings(desktop, attach)
        assert page.execute("return localStorage.getItem('water_streak')") == "1"
        wait_for_water_streak_of_one(page)
        wait_until(lambda: journal_records(desktop) == [], message="the merged record to be dropped")
        assert app.is_running()


def test_a_reminder_the_page_showed_is_answered_after_its_page_is_released():
    with Desktop() as desktop:
        app, attach, page = page_showing_reminders(desktop)
        page.invoke("set_water_interval", {"minutes": 30})
        wait_for_notification(desktop, HYDRATE, timeout=15)
        time.sleep(1)  # the last due points' notifications on their way
        shown = [n for n in desktop.notifications.shown() if n.summary == HYDRATE][-1]
        assert BACK_END_LINE not in app.output.snapshot()

        # The window hides and its page goes; the reminder stays on screen and the user answers it.
        page.invoke("plugin:window|close")
        wait_until(lambda: page_processes(app.pid) == [], 30, 0.2, "the released window host to end")
        desktop.notifications.invoke_action(shown.id, "done")
        app.output.wait_for_line("💧 Water timer reset - great job staying hydrated!")
        records = wait_until(lambda: journal_records(desktop) or None, message="the journalled completion")
        assert [(r["kind"], r["action"]) for r in records] == [("water", "done")]

        page = open_settings(desktop, attach)
        wait_for_water_streak_of_one(page)
        assert app.is_running()


def test_reminders_due_while_a_page_comes_and_goes_reach_the_user_once_each():
    with Desktop() as desktop:
        app, attach, page = page_showing_reminders(desktop)

        # The window hides and its page is released while reminders fall due:
        # the back end takes over.
        page.invoke("plugin:window|close")
        wait_until(lambda: BACK_END_LINE in app.output.snapshot(), 30, message="the back end to show a reminder")
        # The released page had a moment to finish what it was handed; then its host went.
        wait_until(lambda: page_processes(app.pid) == [], 30, 0.2, "the released window host to end")

        # A new page loads while reminders fall due, and takes over again.
        page = open_settings(desktop, attach)
        page.invoke("set_water_interval", {"minutes": 0})  # the new page sent the stored 30
        handed = app.output.snapshot().count(PAGE_LINE)
        wait_until(lambda: app.output.snapshot().count(PAGE_LINE) > handed, 15,
                   message="the new page to show a reminder")
        page.invoke("set_water_interval", {"minutes": 30})
        time.sleep(2)  # notifications of the last due points on their way

        def triggered():
            return sum(1 for line in app.output.snapshot() if line in (BACK_END_LINE, PAGE_LINE))

        def hydrate_count():
            return len([n for n in desktop.notifications.shown() if n.summary == HYDRATE])

        try:
            wait_until(lambda: hydrate_count() == triggered(), 15, 0.2, "one notification per due reminder")
        except TimeoutError:
            road = [line for line in app.output.snapshot() if "Water" in line or "page" in line.lower()]
            raise AssertionError(f"{hydrate_count()} notifications for {triggered()} reminders; the road:\n"
                                 + "\n".join(road[-40:]))
        assert len(desktop.notifications.shown()) == triggered()
        assert app.is_running()
