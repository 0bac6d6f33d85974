"""Runs Quorvil on a machine without a display (used by scripts/run).

The app runs on a private Xvfb display and session bus with the user's own
HOME, so its settings are the user's. Notifications are printed here; the
tray menu is driven by typing an entry's name; `shot` saves a screenshot of
the display (for example of the settings window after `settings`) and
`click X Y` clicks on it. Where x11vnc is installed the display is also
offered to VNC viewers on this machine's loopback interface.

    python3 -m harness.headless <path to Quorvia> [log file]

The app's own warnings and the session's messages go to the log file (or
nowhere), so this terminal shows only what the user asked for.
"""

import os
import select
import shutil
import signal
import subprocess
import sys
import threading
import time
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
  click X Y     click at X, Y on the display (pixels from the top left; see a shot)
  action ID KEY pick action KEY (e.g. done, snooze) on notification ID
Ctrl-D or quit ends the app."""

VNC_FIRST_PORT = 5900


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


def shot_path(name=None):
    """Where `shot [FILE]` writes: FILE (default quorvil-screen.png) taken
    from the folder scripts/run was started in."""
    here = Path(os.environ.get("QUORVIL_RUN_FROM", "."))
    return str((here / (name or "quorvil-screen.png")).resolve())


def click(display, x, y):
    """Clicks the first button at (x, y) on `display`, as a mouse would."""
    if x < 0 or y < 0:
        raise ValueError("X and Y are pixels from the top left, 0 or more")
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"],
                   env=dict(os.environ, DISPLAY=display), check=True, capture_output=True)


def start_vnc(display, log=subprocess.DEVNULL, timeout=20.0):
    """Offers `display` to VNC viewers on the loopback interface only (the
    first free port from 5900), without a password: only this machine can
    reach it. Answers (process, port), or None when x11vnc is not installed
    or did not come up."""
    if shutil.which("x11vnc") is None:
        return None
    process = subprocess.Popen(
        ["x11vnc", "-display", display, "-localhost", "-nopw", "-forever", "-shared",
         "-autoport", str(VNC_FIRST_PORT), "-quiet"],
        stdout=subprocess.PIPE, stderr=log, stdin=subprocess.DEVNULL, text=True)
    # x11vnc says "PORT=5900" once it listens.
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ready, _, _ = select.select([process.stdout], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        line = process.stdout.readline()
        if not line:
            break
        if line.startswith("PORT="):
            # Whatever it says later is drained, so a full pipe never stops it.
            threading.Thread(target=lambda: [None for _ in process.stdout], daemon=True).start()
            return process, int(line.strip().split("=", 1)[1])
    stop_vnc(process)
    return None


def stop_vnc(process, grace=5.0):
    """Ends x11vnc: it is asked first, and killed if it has not gone after
    `grace` seconds (it can stay busy with a viewer that just left)."""
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def vnc_text(port):
    hint = f"ssh -L {port}:localhost:{port} YOU@THIS-MACHINE"
    return (f"See and click the virtual screen with a VNC viewer: vnc://localhost:{port}\n"
            f"  (it listens on this machine's loopback only, with no password; from another\n"
            f"  computer, tunnel it first: {hint}, then open vnc://localhost:{port} there)")


def print_notification(n):
    actions = ", ".join(f"{key}={label!r}" for key, label in n.actions.items()) or "none"
    print(f"\n[notification {n.id}] {n.summary} | {n.body} | actions: {actions}", flush=True)


def main():
    binary = sys.argv[1]
    log = open(sys.argv[2], "a") if len(sys.argv) > 2 else subprocess.DEVNULL
    xvfb, display = start_display()
    vnc = start_vnc(display, log)
    tray = TrayHost()
    notifications = NotificationServer(on_notify=print_notification)
    env = dict(os.environ, DISPLAY=display, NO_AT_BRIDGE="1")
    env.pop("WAYLAND_DISPLAY", None)
    app = subprocess.Popen([binary], env=env, stderr=log)
    try:
        item = tray.wait_for_item("main-tray", timeout=60)
        print(f"Quorvil is running on the private display {display}.", flush=True)
        if vnc:
            print(vnc_text(vnc[1]), flush=True)
        else:
            print("(Install x11vnc to see and click the virtual screen with a VNC viewer.)", flush=True)
        print(HELP, flush=True)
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
                    path = shot_path(words[1] if len(words) > 1 else None)
                    screenshot(display, path)
                    print(f"saved {path}")
                elif words[0] == "click" and len(words) == 3:
                    click(display, int(words[1]), int(words[2]))
                    print(f"clicked at {words[1]}, {words[2]}")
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
        if vnc:
            stop_vnc(vnc[0])
        xvfb.terminate()
        xvfb.wait()
    return app.returncode if app.returncode is not None else 0


if __name__ == "__main__":
    sys.exit(main())
