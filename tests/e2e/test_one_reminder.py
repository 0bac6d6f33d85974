"""The road of one reminder: due in the engine, shown as a notification,
answered from its buttons, counted on the dashboard."""

import re
import time

from harness import Desktop, wait_until
from stories import page_text, start_set_up, wait_for_notification

HYDRATE = "💧 Time to Hydrate"


def test_done_counts_a_streak_and_snooze_drops_the_next_due_point():
    with Desktop() as desktop:
        # One real due point: a 1-minute interval falls due within the minute.
        app, page = start_set_up(desktop, quiet_hours_enabled=False, stand_enabled=False, snooze_duration=5,
                                 water_interval=1)
        first = wait_for_notification(desktop, HYDRATE, timeout=75)
        assert first.body == "Take a moment to drink some water. Your body will thank you!"
        assert list(first.actions.values())[-2:] == ["Done ✓", "Snooze 5m"]

        # Done: counted, and a snooze taken before is cleared.
        page.invoke("snooze_water")
        action_keys = {label: key for key, label in first.actions.items()}
        desktop.notifications.invoke_action(first.id, action_keys["Done ✓"])
        wait_until(lambda: page.execute("return localStorage.getItem('water_streak')") == "1",
                   message="the water streak to count")
        wait_until(lambda: re.search(r"Water\s*1", page_text(page, 'section[aria-label="Streaks"]')), 70, 0.5,
                   "the dashboard's Streaks card to show 1")

        # The next reminder (interval 0 makes the next tick due) shows again: the snooze is gone.
        shown = len(desktop.notifications.shown())
        page.invoke("set_water_interval", {"minutes": 0})
        second = wait_for_notification(desktop, HYDRATE, after=shown, timeout=15)
        desktop.notifications.invoke_action(second.id, action_keys["Snooze 5m"])
        wait_until(lambda: page.execute("return localStorage.getItem('water_snooze_count')") == "1",
                   message="the snooze to count")
        time.sleep(1.5)  # reminders already on their way may still arrive
        shown = len(desktop.notifications.shown())
        time.sleep(3)  # three due points, all inside the snooze
        page.invoke("set_water_interval", {"minutes": 30})
        assert [n.summary for n in desktop.notifications.shown()[shown:]] == []
        assert page.execute("return localStorage.getItem('water_streak')") == "1"
        assert app.is_running()
