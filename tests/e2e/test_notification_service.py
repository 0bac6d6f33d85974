"""Notifications as the page uses them, against the harness's notification server."""

import time

from harness import Desktop, wait_until

RETURNING_USER = {"onboarding_completed": True, "first_launch": False}

REMINDER_ACTION_TYPES = [
    {"id": "WATER_REMINDER", "actions": [{"id": "done", "title": "Done ✓"}, {"id": "snooze", "title": "Snooze 5m"}]},
    {"id": "STAND_REMINDER", "actions": [{"id": "done", "title": "Done ✓"}, {"id": "snooze", "title": "Snooze 5m"}]},
]

WATER = {
    "title": "💧 Time to Hydrate",
    "body": "Take a moment to drink some water. Your body will thank you!",
    "actionTypeId": "WATER_REMINDER",
    "silent": False,
    "sound": "default",
}

# Subscribes a page-side channel to "actionPerformed"; what it receives collects in window.__actions.
LISTEN_SCRIPT = """
const done = arguments[arguments.length - 1];
const bridge = window.__QUORVIL_BRIDGE__;
window.__actions = [];
const channel = bridge.channel(message => window.__actions.push(message));
bridge.invoke("plugin:notification|register_listener", {event: "actionPerformed", handler: channel})
  .then(() => done("ok"), error => done(String(error)));
"""


def test_water_reminder_shows_its_actions_and_snooze_reaches_the_page():
    with Desktop() as desktop:
        desktop.write_settings(RETURNING_USER)
        _, page = desktop.launch_driven()
        assert page.invoke("plugin:notification|permission_state") == "granted"
        assert page.invoke("plugin:notification|is_permission_granted") is True
        page.invoke("plugin:notification|register_action_types", {"types": REMINDER_ACTION_TYPES})
        assert page.execute_async(LISTEN_SCRIPT) == "ok"

        page.invoke("plugin:notification|notify", {"options": WATER})
        shown = wait_until(
            lambda: next((n for n in desktop.notifications.shown() if n.summary == WATER["title"]), None),
            message="the water notification")
        assert shown.app_name == "Quorvil"
        assert shown.body == WATER["body"]
        assert list(shown.actions.items()) == [("done", "Done ✓"), ("snooze", "Snooze 5m")]

        desktop.notifications.invoke_action(shown.id, "snooze")
        received = wait_until(lambda: page.execute("return window.__actions;") or None,
                              message="the chosen action in the page")
        assert received == [{"actionTypeId": "WATER_REMINDER", "action": "snooze"}]


def test_without_a_notification_server_permission_is_denied_at_once():
    with Desktop(notifications=False) as desktop:
        desktop.write_settings(RETURNING_USER)
        _, page = desktop.launch_driven()
        started = time.monotonic()
        assert page.invoke("plugin:notification|permission_state") == "denied"
        assert page.invoke("plugin:notification|is_permission_granted") is False
        assert page.invoke("plugin:notification|request_permission") == "denied"
        assert time.monotonic() - started < 10, "the permission checks must not hang"
