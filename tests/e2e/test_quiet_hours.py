"""Quiet hours: a reminder that falls due inside them shows nothing."""

import time

from harness import Desktop, wait_until
from stories import (local_hhmm, record_events, recorded_events, set_quiet_hours, start_set_up,
                     wait_for_notification)


def test_due_points_inside_quiet_hours_show_nothing_and_resume_after():
    with Desktop() as desktop:
        # Interval 0 makes every one-second tick a due point; each is dropped.
        app, page = start_set_up(desktop, stand_enabled=False, quiet_hours_enabled=True,
                                 quiet_hours_start=local_hhmm(-60), quiet_hours_end=local_hhmm(60), water_interval=0)
        record_events(page, "reminder:water", "reminder:stand")
        time.sleep(4)
        state = page.invoke("get_reminder_state")
        assert (state["water_interval"], state["quiet_hours_enabled"]) == (0, True)
        assert recorded_events(page) == []
        assert desktop.notifications.shown() == []

        # Quiet hours that end before now let the next tick through.
        set_quiet_hours(page, True, local_hhmm(-120), local_hhmm(-60))
        wait_until(lambda: "reminder:water" in recorded_events(page), 15, message="a water reminder")
        wait_for_notification(desktop, "💧 Time to Hydrate", timeout=15)
        page.invoke("set_water_interval", {"minutes": 30})
        assert "reminder:stand" not in recorded_events(page)
        assert app.is_running()
