"""Saves the README's pictures of the dashboard, light and dark, taken from
the real app under the whole-app harness:

    cd tests/e2e && dbus-run-session -- /usr/bin/python3 make_screenshots.py ../../docs
"""

import os
import sys
from pathlib import Path

from harness import Desktop, wait_until
from stories import start_set_up

# A plausible week ending this afternoon: the daily history the chart and the
# streaks are drawn from, and the running counts that agree with it.
SEED_WEEK = """
const water = [6, 7, 5, 8, 6, 7, 4], stand = [3, 4, 2, 5, 4, 3, 2], snoozed = [1, 0, 2, 0, 1, 0, 1];
const history = {};
const now = new Date();
for (let back = 6; back >= 0; back--) {
  const day = new Date(now.getFullYear(), now.getMonth(), now.getDate() - back);
  const key = [day.getFullYear(), day.getMonth() + 1, day.getDate()].map(n => String(n).padStart(2, '0')).join('-');
  const at = (hour, minute) => new Date(day.getFullYear(), day.getMonth(), day.getDate(), hour, minute).getTime();
  const i = 6 - back;
  history[key] = {
    water: {done: water[i], snoozed: snoozed[i], first: at(9, 5), last: back ? at(17, 40) : at(14, 20)},
    stand: {done: stand[i], snoozed: 0, first: at(9, 30), last: back ? at(17, 10) : at(14, 5)},
  };
}
const sum = list => String(list.reduce((a, b) => a + b, 0));
localStorage.setItem('activity_history', JSON.stringify(history));
localStorage.setItem('water_streak', sum(water));
localStorage.setItem('stand_streak', sum(stand));
localStorage.setItem('water_snooze_count', sum(snoozed));
localStorage.setItem('stand_snooze_count', '0');
const today = new Date(now.getFullYear(), now.getMonth(), now.getDate(), 14, 20);
localStorage.setItem('last_water_completed', today.toISOString());
localStorage.setItem('last_stand_completed', new Date(today.getTime() - 15 * 60000).toISOString());
"""


# WebDriver's screenshots need the web engine's compositor, which the window
# host leaves off unless told otherwise.
os.environ["WEBKIT_DISABLE_COMPOSITING_MODE"] = "0"


def main(folder):
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    with Desktop() as desktop:
        _app, page = start_set_up(desktop, water_interval=45, stand_interval=60)
        item = desktop.tray.wait_for_item("main-tray")
        desktop.tray.click(item, "⚙️ Settings...")
        wait_until(lambda: page.invoke("plugin:window|is_visible"), message="the settings window")
        page.execute(SEED_WEEK)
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
