"""Runs Quorvil on a machine without a display (used by scripts/run).

The app runs on a private Xvfb display and session bus with the user's own
HOME, so its settings are the user's. Notifications are printed here; the
tray menu is driven by typing an entry's name; `shot` saves a screenshot of
the display (for example of the settings window after `settings`).

    python3 -m harness.headless <path to Quorvia>
"""

import os
import signal
import subprocess
import sys
from pathlib import Path

from .notification_server import NotificationServer
from .tray_host import TrayHost

COMMANDS = {
    "water": "💧 Water Reminder",
    "stand": "🧍 Stand Reminder",
    "snooze": "😴 Snooze Next Reminder",
    "pause30": "⏸️ Pause for 30 minutes",
    "pause60": "⏸️ Pause for 1 hour",
    "tomorrow": "🌙 Pause until tomorrow",
    "resume": "▶️ Resume",
    "settings": "⚙️ Settings...",
    "quit": "Quit Quorvil",
}

HELP = """Type a tray entry to pick it: water, stand, snooze, pause30, pause60,
tomorrow, resume, settings, quit.
  menu          show the tray menu with its check marks
  shot [FILE]   save a screenshot of the display (default quorvil-screen.png)
  action ID KEY pick action KEY (e.g. done, snooze) on notification ID
Ctrl-D or quit ends the app."""


def start_display():
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-nolisten", "tcp", "-screen", "0", "1920x1080x24"],
                            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as pipe:
        number = pipe.readline().strip()
    return xvfb, f":{number}"


def screenshot(display, path):
    script = ("import gi; gi.require_version('Gdk', '3.0'); from gi.repository import Gdk; import sys;"
              "w = Gdk.get_default_root_window();"
              "Gdk.pixbuf_get_from_window(w, 0, 0, w.get_width(), w.get_height()).savev(sys.argv[1], 'png', [], [])")
    subprocess.run([sys.executable, "-c", script, path], env=dict(os.environ, DISPLAY=display), check=True)


def print_notification(n):
    actions = ", ".join(f"{key}={label!r}" for key, label in n.actions.items()) or "none"
    print(f"\n[notification {n.id}] {n.summary} | {n.body} | actions: {actions}", flush=True)


def main():
    binary = sys.argv[1]
    xvfb, display = start_display()
    tray = TrayHost()
    notifications = NotificationServer(on_notify=print_notification)
    env = dict(os.environ, DISPLAY=display, NO_AT_BRIDGE="1")
    env.pop("WAYLAND_DISPLAY", None)
    app = subprocess.Popen([binary], env=env)
    try:
        item = tray.wait_for_item("main-tray", timeout=60)
        print(f"Quorvil is running on the private display {display}.\n{HELP}", flush=True)
        for line in sys.stdin:
            words = line.split()
            if not words:
                continue
            if app.poll() is not None:
                break
            try:
                if words[0] in COMMANDS:
                    tray.click(item, COMMANDS[words[0]])
                    if words[0] == "quit":
                        break
                elif words[0] == "menu":
                    for e in tray.menu(item):
                        mark = "[x] " if e.checked else ("[ ] " if e.kind == "checkmark" else "    ")
                        print("  " + (mark + e.label if e.kind != "separator" else "  ----"))
                elif words[0] == "shot":
                    here = Path(os.environ.get("QUORVIL_RUN_FROM", "."))
                    path = str((here / (words[1] if len(words) > 1 else "quorvil-screen.png")).resolve())
                    screenshot(display, path)
                    print(f"saved {path}")
                elif words[0] == "action" and len(words) == 3:
                    notifications.invoke_action(int(words[1]), words[2])
                else:
                    print(HELP)
            except Exception as error:
                print(f"error: {error}")
        else:
            tray.click(item, COMMANDS["quit"])
        app.wait(20)
    except (KeyboardInterrupt, subprocess.TimeoutExpired):
        pass
    finally:
        if app.poll() is None:
            app.send_signal(signal.SIGTERM)
            try:
                app.wait(10)
            except subprocess.TimeoutExpired:
                app.kill()
        xvfb.terminate()
        xvfb.wait()
    return app.returncode if app.returncode is not None else 0


if __name__ == "__main__":
    sys.exit(main())
