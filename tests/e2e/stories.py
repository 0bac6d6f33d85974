"""Steps the whole-app stories share: waiting for the interface, recording
the events a page hears, and local times around now."""

import json
import time

from harness import wait_until

RECORD_EVENTS = """
const [names, done] = arguments;
const bridge = window.__QUORVIL_BRIDGE__;
window.__storyEvents = window.__storyEvents || [];
Promise.all(names.map(name => bridge.listen(name, e => window.__storyEvents.push(e.event))))
  .then(() => done(true), error => done(String(error)));
"""


# The engine command that sends each stored setting, and its argument name.
ENGINE_SETTERS = {
    "water_enabled": ("set_water_enabled", "enabled"),
    "stand_enabled": ("set_stand_enabled", "enabled"),
    "water_interval": ("set_water_interval", "minutes"),
    "stand_interval": ("set_stand_interval", "minutes"),
    "snooze_duration": ("set_snooze_duration", "minutes"),
    "quiet_hours_start": ("set_quiet_hours_start", "time"),
    "quiet_hours_end": ("set_quiet_hours_end", "time"),
    "quiet_hours_enabled": ("set_quiet_hours_enabled", "enabled"),
}


def seed_settings(desktop, settings):
    """Writes the interface's settings file before the app starts."""
    desktop.data_dir.mkdir(parents=True, exist_ok=True)
    (desktop.data_dir / "settings.json").write_text(json.dumps(settings))


def start_set_up(desktop, **settings):
    """Starts the automation build as a user who finished the setup, with the
    given reminder settings both stored and in the engine; answers (app, page)."""
    stored = {"onboarding_completed": True, "first_launch": False, **settings}
    seed_settings(desktop, stored)
    app, page = desktop.launch_driven()
    wait_for_main_view(page)
    # The interface sends the stored values itself; sending them here too makes
    # the engine's state certain whichever arrives last.
    for key, value in settings.items():
        command, arg = ENGINE_SETTERS[key]
        page.invoke(command, {arg: value})
    return app, page


def wait_for_main_view(page, timeout=60):
    """Waits until the interface shows its main view (sidebar), which is when it
    has brought the engine up to date with the stored settings."""
    wait_until(lambda: page.execute("return !!document.querySelector('nav.sidebar')"), timeout,
               0.2, "the main view")
    page.wait_for_engine_sync(timeout)


def record_events(page, *names):
    outcome = page.execute_async(RECORD_EVENTS, list(names))
    assert outcome is True, outcome


def recorded_events(page):
    return page.execute("return window.__storyEvents || []")


def local_hhmm(offset_minutes=0):
    """The local wall-clock time `offset_minutes` from now, as "HH:MM"."""
    return time.strftime("%H:%M", time.localtime(time.time() + offset_minutes * 60))


def set_quiet_hours(page, enabled, start, end):
    page.invoke("set_quiet_hours_start", {"time": start})
    page.invoke("set_quiet_hours_end", {"time": end})
    page.invoke("set_quiet_hours_enabled", {"enabled": enabled})


CLICK_BUTTON = """
const [text, group] = arguments;
const scope = group ? document.querySelector(`[role="group"][aria-label="${group}"]`) : document;
if (!scope) return false;
const button = [...scope.querySelectorAll('button')].find(b => b.textContent.trim() === text && !b.disabled);
if (!button) return false;
button.click();
return true;
"""


def click_button(page, text, group=None, timeout=20):
    """Clicks the enabled button whose text is `text` (inside the choice group
    labelled `group`, when given), waiting for it to appear."""
    wait_until(lambda: page.execute(CLICK_BUTTON, text, group), timeout, 0.1, f"the button {text!r}")


def page_text(page, selector="body"):
    return page.execute("const e = document.querySelector(arguments[0]); return e ? e.textContent : ''", selector)


def wait_for_text(page, text, selector="body", timeout=20):
    wait_until(lambda: text in page_text(page, selector), timeout, 0.1, f"the text {text!r}")


def wait_for_notification(desktop, summary, after=0, timeout=90):
    """The first notification titled `summary` among those shown after the first `after`."""
    return wait_until(lambda: next((n for n in desktop.notifications.shown()[after:] if n.summary == summary), None),
                      timeout, 0.1, f"a notification {summary!r}")


def assert_due_reminders_show_nothing(desktop, page):
    """Lets water reminders fall due (interval 0 makes every tick one), then
    puts the interval back and checks that no notification was shown."""
    record_events(page, "reminder:water")
    page.invoke("set_water_interval", {"minutes": 0})
    wait_until(lambda: len(recorded_events(page)) >= 2, 15, message="water reminders falling due")
    page.invoke("set_water_interval", {"minutes": 30})
    assert desktop.notifications.shown() == []
