"""Runs Quorvil where there is no display: a private Xvfb screen, and on the
session bus (start this under dbus-run-session) a tray host and a notification
server that print what the app shows. Commands typed on standard input reach
the tray menu, the notifications and the screen.

    python3 scripts/lib/headless_session.py build/bin/Quorvia
"""

import os
import shlex
import signal
import subprocess
import sys
import threading
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from harness import NotificationServer, TrayHost  # noqa: E402

HELP = """Commands (one per line):
  settings             open the settings window (the tray's "⚙️ Settings...")
  screenshot [FILE]    save the screen as a PNG (default: quorvil-screen.png)
  menu                 list the tray menu
  click LABEL          pick a tray menu entry, e.g. click 😴 Snooze Next Reminder
  done ID | snooze ID  answer notification ID as its buttons would
  quit                 quit Quorvil (the tray's "Quit Quorvil")
  help                 this list
Ctrl-C also ends it."""

SCREENSHOT = """
import sys
import gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
root = Gdk.get_default_root_window()
picture = Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height())
picture.savev(sys.argv[1], "png", [], [])
"""


def say(text):
    print(text, flush=True)


def start_display():
    """Starts Xvfb on a free display number; answers (process, ":N")."""
    read_fd, write_fd = os.pipe()
    process = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-nolisten", "tcp", "-screen", "0", "1600x1000x24"],
                               pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as pipe:
        number = pipe.readline().strip()
    if not number:
        raise SystemExit("headless: Xvfb did not start")
    return process, f":{number}"


def describe(notification):
    text = f"🔔 notification {notification.id}: {notification.summary}"
    if notification.body:
        text += f" — {notification.body}"
    if notification.actions:
        buttons = ", ".join(f"[{label}] ({key} {notification.id})" for key, label in notification.actions.items())
        text += f"\n   buttons: {buttons}"
    return text


class Session:
    def __init__(self, app_path):
        self.app_path = app_path
        self.display_process, self.display = start_display()
        self.tray = TrayHost()
        self.notifications = NotificationServer(on_notify=lambda n: say(describe(n)))
        env = dict(os.environ, DISPLAY=self.display, NO_AT_BRIDGE="1", GTK_A11Y="none")
        env.pop("WAYLAND_DISPLAY", None)
        self.env = env
        self.app = subprocess.Popen([app_path], env=env)
        self.item = None

    def tray_item(self):
        if self.item is None:
            self.item = self.tray.wait_for_item("main-tray", timeout=60)
        return self.item

    def run_command(self, line):
        words = shlex.split(line) if line.strip() else []
        if not words:
            return
        command, rest = words[0].lower(), words[1:]
        if command == "help":
            say(HELP)
        elif command == "settings":
            self.tray.click(self.tray_item(), "⚙️ Settings...")
            say("settings window opened; `screenshot` saves what it shows")
        elif command == "screenshot":
            target = Path(rest[0] if rest else "quorvil-screen.png").resolve()
            subprocess.run([sys.executable, "-c", SCREENSHOT, str(target)], env=self.env, check=True)
            say(f"saved {target}")
        elif command == "menu":
            for entry in self.tray.menu(self.tray_item()):
                if not entry.visible:
                    continue
                if entry.kind == "separator":
                    say("   ────")
                else:
                    mark = ("[x] " if entry.checked else "[ ] ") if entry.kind == "checkmark" else ""
                    say(f"   {mark}{entry.label}")
        elif command == "click":
            self.tray.click(self.tray_item(), " ".join(rest))
        elif command in ("done", "snooze"):
            if len(rest) != 1 or not rest[0].isdigit():
                say(f"usage: {command} ID (the number after 'notification')")
                return
            self.notifications.invoke_action(int(rest[0]), command)
        elif command == "quit":
            self.tray.click(self.tray_item(), "Quit Quorvil")
        else:
            say(f"unknown command {command!r}; type help")

    def read_commands(self):
        for line in sys.stdin:
            try:
                self.run_command(line)
            except Exception as error:  # a bad command never ends the session
                say(f"could not do that: {error}")
            if self.app.poll() is not None:
                return

    def close(self):
        if self.app.poll() is None:
            self.app.terminate()
            try:
                self.app.wait(10)
            except subprocess.TimeoutExpired:
                self.app.kill()
                self.app.wait()
        self.tray.close()
        self.notifications.close()
        self.display_process.terminate()
        self.display_process.wait()


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: headless_session.py PATH/TO/Quorvia")
    session = Session(sys.argv[1])
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        session.tray_item()
        say(f"Quorvil is running on the private display {session.display}; its tray menu is here:")
        session.run_command("menu")
        say(HELP)
        threading.Thread(target=session.read_commands, daemon=True).start()
        status = session.app.wait()
        say(f"Quorvil exited with status {status}")
        return status
    except KeyboardInterrupt:
        return 130
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main())
