"""Reminders the desktop can place and keep: they name the app's desktop
entry and the reminder category, stay on screen until answered when the user
asks for that, and a reminder replaces the one of its kind still on screen."""

import json

from harness import Desktop, bin_dir, wait_until
from stories import click_button, seed_settings, start_set_up, wait_for_notification

HYDRATE = "💧 Time to Hydrate"
KEEP_SWITCH = "document.querySelector('[role=\"switch\"][aria-labelledby=\"keep-reminders-title\"]')"


def hydrate_reminders(desktop, after=0):
    return [n for n in desktop.notifications.shown()[after:] if n.summary == HYDRATE]


def water_reminders_fall_due(desktop, page, count):
    """Lets water reminders fall due (interval 0 makes every tick one) until
    `count` more were shown, then puts the interval back; answers them."""
    before = len(desktop.notifications.shown())
    page.invoke("set_water_interval", {"minutes": 0})
    try:
        return wait_until(lambda: (lambda shown: shown if len(shown) >= count else None)(
            hydrate_reminders(desktop, before)), 30, 0.1, f"{count} water reminders")
    finally:
        page.invoke("set_water_interval", {"minutes": 30})


def stored_settings(desktop):
    return json.loads((desktop.data_dir / "settings.json").read_text())


def test_a_pages_reminders_carry_the_hints_replace_the_open_one_and_stay_when_asked():
    with Desktop() as desktop:
        app, page = start_set_up(desktop, quiet_hours_enabled=False, stand_enabled=False)

        # The setting is off: the server decides how long they stay.
        first, second = water_reminders_fall_due(desktop, page, 2)[:2]
        assert first.hints["desktop-entry"] == "com.quorvil.app"
        assert first.hints["category"] == "x-quorvil.reminder"
        assert "resident" not in first.hints and "urgency" not in first.hints
        assert first.expire_timeout == -1
        assert first.replaces_id == 0
        # The first is still open, so the second takes its place.
        assert second.replaces_id == first.id and second.id == first.id
        assert "Water reminder triggered: handed to the page" in app.output.snapshot()

        # The user turns "Keep reminders on screen until I answer" on.
        click_button(page, "Settings")
        wait_until(lambda: page.execute(f"return !!{KEEP_SWITCH}"), message="the keep-on-screen switch")
        assert page.execute(f"return {KEEP_SWITCH}.getAttribute('aria-checked')") == "false"
        page.execute(f"{KEEP_SWITCH}.click()")
        wait_until(lambda: stored_settings(desktop).get("keep_reminders_on_screen") is True,
                   message="the setting stored")

        # The open one is dismissed: the next stands alone, and is kept.
        desktop.notifications.dismiss(first.id)
        kept = water_reminders_fall_due(desktop, page, 1)[0]
        assert kept.replaces_id == 0
        assert kept.hints["resident"] is True
        assert kept.expire_timeout == 0
        assert kept.hints["category"] == "x-quorvil.reminder"
        assert kept.hints["desktop-entry"] == "com.quorvil.app"

        # Answered: the server keeps a resident notification, so the app closes it.
        desktop.notifications.invoke_action(kept.id, "done")
        wait_until(lambda: all(n.closed for n in desktop.notifications.shown() if n.id == kept.id),
                   message="the answered reminder closed by the app")


def test_the_back_ends_reminders_are_kept_and_replace_the_open_one():
    with Desktop() as desktop:
        # No page: the shipped app's returning-user start, a reminder a minute.
        seed_settings(desktop, {"onboarding_completed": True, "first_launch": False, "quiet_hours_enabled": False,
                                "stand_enabled": False, "auto_update_enabled": False, "water_interval": 0,
                                "keep_reminders_on_screen": True})
        app, _attach = desktop.launch_attachable(bin_dir() / "Quorvia-e2e", {"QUORVIL_TEST_PAGE_ON_DEMAND": "1"})
        first = wait_for_notification(desktop, HYDRATE, timeout=75)
        assert "Water reminder triggered: shown by the back end" in app.output.snapshot()
        assert first.hints["desktop-entry"] == "com.quorvil.app"
        assert first.hints["category"] == "x-quorvil.reminder"
        assert first.hints["resident"] is True
        assert first.expire_timeout == 0
        assert first.replaces_id == 0

        # Left open: the next minute's reminder takes its place.
        second = wait_for_notification(desktop, HYDRATE, after=len(desktop.notifications.shown()), timeout=75)
        assert second.replaces_id == first.id
        assert len(hydrate_reminders(desktop)) == 2

        desktop.notifications.invoke_action(second.id, "done")
        app.output.wait_for_line("💧 Water timer reset - great job staying hydrated!")
        wait_until(lambda: all(n.closed for n in desktop.notifications.shown() if n.id == second.id),
                   message="the answered reminder closed by the app")
        assert desktop.viewable_windows() == []
