"""Saves the README's pictures of the dashboard, light and dark, taken from
the real app under the whole-app harness:

    cd tests/e2e && dbus-run-session -- /usr/bin/python3 make_screenshots.py ../../docs
"""

import sys
from pathlib import Path

from harness import Desktop, wait_until
from stories import start_set_up

# A plausible afternoon: a few reminders answered, one snoozed.
ACTIVITY = {"water_streak": "4", "stand_streak": "2", "water_snooze_count": "1"}


def main(folder):
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    with Desktop() as desktop:
        _app, page = start_set_up(desktop, water_interval=45, stand_interval=60)
        item = desktop.tray.wait_for_item("main-tray")
        desktop.tray.click(item, "⚙️ Settings...")
        wait_until(lambda: page.invoke("plugin:window|is_visible"), message="the settings window")
        for key, value in ACTIVITY.items():
            page.execute("localStorage.setItem(arguments[0], arguments[1])", key, value)
        for theme in ("light", "dark"):
            page.execute("localStorage.setItem('quorvil-theme', arguments[0]); location.reload();", theme)
            wait_until(lambda: page.execute("return document.readyState === 'complete' && "
                                            "document.documentElement.classList.contains(arguments[0]) && "
                                            "!!document.querySelector('nav.sidebar')", theme),
                       30, 0.2, f"the {theme} dashboard")
            page.execute("return new Promise(r => setTimeout(r, 1500))")  # entrance animations
            target = folder / f"dashboard-{theme}.png"
            target.write_bytes(page.screenshot())
            print(f"saved {target}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "screenshots")
