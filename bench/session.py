"""One measured run of one program, alone in a private desktop session.

Run under `dbus-run-session`; bench/run does that for every run. It sets up
the whole-app tests' desktop (own HOME and XDG folders, Xvfb, a stand-in
tray host and notification server), starts the program, measures, ends the
program and prints one JSON object on standard output.

    session.py '{"scenario": "idle", "command": [...], "window": 120, ...}'

Scenarios: "tray" (any tray program: the bare floor or a peer), "idle"
(Quorvil, returning user), "first" (Quorvil, first start), "window"
(Quorvil: the settings window opened cold, hidden, opened warm, then left
open idle, then hidden past the release delay), "bridge" (Quorvil's
automation build: bridge round trips from the page) and "reminder"
(Quorvil: when the first water reminders reach the notification server).
"""

import json
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))

from gi.repository import GLib  # noqa: E402

import harness.desktop as desktop_module  # noqa: E402
from harness import Desktop, NotificationServer, TrayHost, wait_until  # noqa: E402
import proctree  # noqa: E402
import xwindows  # noqa: E402

RETURNING_USER = {"onboarding_completed": True, "first_launch": False}
SETTINGS_ENTRY = "⚙️ Settings..."
# How long a person's tray menu is open before the click, in the usual-way measurement.
USUAL_MENU_SECONDS = 0.3
QUORVIL_ITEM = "main-tray"


class TimedTrayHost(TrayHost):
    """The test tray host, noting when each item registers."""

    def __init__(self):
        self.registrations = []
        super().__init__()

    def _register_item(self, sender, service):
        self.registrations.append(time.monotonic())
        return super()._register_item(sender, service)


class TimedNotificationServer(NotificationServer):
    """The test notification server, noting when each notification arrives."""

    def __init__(self, *args, **kwargs):
        self.arrivals = []
        super().__init__(*args, **kwargs)

    def _notify(self, sender, app_name, replaces_id, icon, summary, *rest):
        self.arrivals.append((time.monotonic(), summary))
        return super()._notify(sender, app_name, replaces_id, icon, summary, *rest)


desktop_module.TrayHost = TimedTrayHost
desktop_module.NotificationServer = TimedNotificationServer


def ms(seconds):
    return None if seconds is None else round(seconds * 1000.0, 1)


def loadavg():
    with open("/proc/loadavg") as f:
        return [float(x) for x in f.read().split()[:3]]


class Program:
    """A program started for measuring, ended with its whole tree. Its output
    goes to a file, read back only to explain a failed run."""

    def __init__(self, command, env, log):
        self.log = log
        with open(log, "wb") as output:
            self.started = time.monotonic()
            self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=output,
                                            stderr=subprocess.STDOUT)
        self.pid = self.process.pid

    def output_tail(self, lines=8):
        try:
            return " | ".join(Path(self.log).read_text(errors="replace").splitlines()[-lines:])
        except OSError:
            return ""

    def end(self):
        members = proctree.tree(self.pid)
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for pid in members:
            if pid != self.pid and proctree.command_name(pid) is not None:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass


def cpu_ns(root):
    total = 0
    for pid in proctree.tree(root):
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tids:
            try:
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    total += int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                pass
    return total


def wait_quiet(root, span=1.0, budget_ms=10.0, step=0.1, timeout=30.0):
    """The instant from which the tree used at most `budget_ms` of CPU over
    `span` seconds; None when that did not happen within `timeout`."""
    samples = []
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        samples.append((time.monotonic(), cpu_ns(root)))
        now, used = samples[-1]
        earlier = [s for s in samples if now - s[0] >= span]
        if earlier:
            start, used0 = earlier[-1]
            if (used - used0) / 1e6 <= budget_ms:
                return start
        time.sleep(step)
    return None


def idle_window(root, seconds, slice_seconds=10.0):
    """CPU and wake-ups of the tree over `seconds`, whole and in slices."""
    first = previous = proctree.Sample(root)
    slices = []
    end = first.at + seconds
    while True:
        now = time.monotonic()
        if now >= end:
            break
        time.sleep(min(slice_seconds, end - now))
        sample = proctree.Sample(root)
        slices.append(proctree.per_minute(proctree.usage(previous, sample)))
        previous = sample
    whole = proctree.usage(first, previous)
    return {**whole, **proctree.per_minute(whole), "slices": slices}


def registered_after(desktop, program, timeout, required=True):
    """Seconds from exec to the first tray item registering; None when none
    registered in time and `required` is false (a peer may use another kind
    of tray icon)."""
    try:
        wait_until(lambda: desktop.tray.registrations, timeout, 0.005, "a tray item")
    except TimeoutError:
        if required:
            raise RuntimeError(f"no tray item registered within {timeout} s "
                               f"(program {'running' if program.process.poll() is None else 'ended'}; "
                               f"output: {program.output_tail()})") from None
        return None
    return desktop.tray.registrations[0] - program.started


def click_entry(tray, item, label, menu_open_for=None):
    """Picks a menu entry; answers the instant the click was sent. With
    `menu_open_for` seconds, as a person does with a panel: the menu opens
    (AboutToShow, which lets Quorvil start its page early) and the click
    comes that long after; without, the click comes with no menu opened."""
    name, _ = item
    menu_path = tray.item_property(item, "Menu")
    entries = tray.menu(item, about_to_show=menu_open_for is not None)
    entry = next(e for e in entries if e.label == label)
    if menu_open_for:
        time.sleep(menu_open_for)
    clicked = time.monotonic()
    tray.connection.call_sync(name, menu_path, "com.canonical.dbusmenu", "Event",
                              GLib.Variant("(isvu)", (entry.id, "clicked", GLib.Variant("i", 0), int(time.time()))),
                              None, 0, 5000, None)
    return clicked


def wait_window(screen, since, known=(), timeout=30.0):
    """Waits for a window on screen that is not in `known`; answers
    (window, size, seconds since `since`) or None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for window, (x, y, w, h) in screen.viewable().items():
            if window not in known:
                return window, (w, h), time.monotonic() - since
        time.sleep(0.002)
    return None


# The share of the pixels looked at that must be as they are once the page
# has settled for it to count as complete.
COMPLETE_LIKENESS = 0.95


def watch_page(screen, since, known=(), timeout=30.0, settle=1.0, step=0.015):
    """Follows the topmost window on screen that is not in `known` from
    `since` until its inner part has stayed the same for `settle` seconds.
    Answers (painted, complete) in seconds from `since`, or Nones:
      painted   it first shows more than one colour, and still does at the
                next look (a window mapped before its toolkit has drawn it
                may show a moment of whatever was there; that does not count);
      complete  it first looks, and keeps looking, as it does once settled
                (COMPLETE_LIKENESS of the pixels looked at the same), so a
                placeholder such as "Loading..." or a bare background is not
                the page. A first frame may be a stand-in of one colour that
                the real window replaces; the topmost new window is the one
                looked at."""
    samples = []
    changed = None
    deadline = since + timeout
    while time.monotonic() < deadline:
        now = time.monotonic()
        new = [(window, size) for window, size in screen.viewable().items() if window not in known]
        pixels = None
        if new:
            window, (x, y, w, h) = new[-1]
            pixels = screen.inner_rows(window, (w, h))
        if pixels is not None:
            if not samples or samples[-1][1] != pixels:
                changed = now
            samples.append((now, pixels))
            if now - changed >= settle and xwindows.has_content(pixels):
                break
        time.sleep(step)
    painted = next((t for (t, a), (_, b) in zip(samples, samples[1:])
                    if xwindows.has_content(a) and xwindows.has_content(b)), None)
    complete = None
    if samples and xwindows.has_content(samples[-1][1]):
        final = samples[-1][1]
        complete = samples[-1][0]
        for t, pixels in reversed(samples):
            if pixels != final and xwindows.likeness(pixels, final) < COMPLETE_LIKENESS:
                break
            complete = t
    return (None if painted is None else painted - since, None if complete is None else complete - since)


def wait_gone(screen, window, timeout=10.0):
    wait_until(lambda: window not in screen.viewable(), timeout, 0.01, "the window to leave the screen")


def open_settings(desktop, screen, item, menu_open_for=None):
    """Clicks the settings entry; answers (window, frame seconds, (painted,
    complete) seconds)."""
    known = set(screen.viewable())
    clicked = click_entry(desktop.tray, item, SETTINGS_ENTRY, menu_open_for)
    shown = wait_window(screen, clicked, known)
    if shown is None:
        return None, None, (None, None)
    painted = watch_page(screen, clicked, known)
    return settings_window(screen, known), shown[2], painted


def settings_window(screen, known):
    """The new window on screen once only one is left (a stand-in frame goes
    when the real window arrives)."""
    def single():
        new = [window for window in screen.viewable() if window not in known]
        return new[0] if len(new) == 1 else None
    return wait_until(single, 10, 0.01, "a single settings window")


def settle_and_measure(program, settle, quiet_timeout=30.0):
    quiet = wait_quiet(program.pid, timeout=quiet_timeout)
    time.sleep(settle)
    return quiet, proctree.memory(program.pid)


def private_system_bus(desktop):
    """A second private bus, offered as the system bus to a peer that will not
    start without one (nothing on it answers; signals from it never come)."""
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"], env=desktop.env,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = daemon.stdout.readline().strip()
    if not address:
        daemon.kill()
        raise RuntimeError("the stand-in system bus did not start")
    return daemon, {**desktop.env, "DBUS_SYSTEM_BUS_ADDRESS": address}


def run_tray(desktop, spec, result):
    """A plain tray program (the floor or a peer), or Quorvil for a returning user."""
    system_bus, env = private_system_bus(desktop) if spec.get("system_bus") else (None, desktop.env)
    program = Program(spec["command"], env, desktop.root / "program.log")
    try:
        if spec.get("tray_required", True):
            result["startup_s"] = registered_after(desktop, program, spec.get("register_timeout", 30))
            quiet, result["memory"] = settle_and_measure(program, spec["settle"])
        else:
            # A peer may show its icon some other way: quiet counts from exec.
            quiet, result["memory"] = settle_and_measure(program, spec["settle"])
            registrations = desktop.tray.registrations
            result["startup_s"] = registrations[0] - program.started if registrations else None
            if spec.get("keep_output"):
                result["output"] = program.output_tail(20)
        if quiet is not None and desktop.tray.registrations:
            quiet = max(quiet, desktop.tray.registrations[0])
        result["quiet_s"] = quiet - program.started if quiet else None
        if spec.get("window"):
            result["idle"] = idle_window(program.pid, spec["window"])
            result["memory_after_window"] = proctree.memory(program.pid)
    finally:
        program.end()
        if system_bus:
            system_bus.terminate()
            system_bus.wait()


def run_first(desktop, spec, result):
    """Quorvil's first start: the settings window with the setup opens by itself."""
    with xwindows.Screen(desktop.env["DISPLAY"]) as screen:
        program = Program(spec["command"], desktop.env, desktop.root / "program.log")
        try:
            shown = wait_window(screen, program.started)
            result["startup_s"] = desktop.tray.registrations[0] - program.started if desktop.tray.registrations \
                else registered_after(desktop, program, 30)
            if shown:
                result["window_frame_s"] = shown[2]
                result["window_painted_s"], result["window_complete_s"] = watch_page(screen, program.started)
            quiet, result["memory"] = settle_and_measure(program, spec["settle"], quiet_timeout=10)
            result["quiet_s"] = quiet - program.started if quiet else None
        finally:
            program.end()


def run_window(desktop, spec, result):
    """Opens the settings window cold and warm; with a long window also the
    open-and-idle and hidden-past-the-release-delay measurements."""
    program = Program(spec["command"], desktop.env, desktop.root / "program.log")
    try:
        result["startup_s"] = registered_after(desktop, program, 30)
        item = desktop.tray.wait_for_item(QUORVIL_ITEM)
        wait_quiet(program.pid)
        time.sleep(spec["settle"])
        with xwindows.Screen(desktop.env["DISPLAY"]) as screen:
            window, result["cold_frame_s"], (result["cold_painted_s"], result["cold_complete_s"]) = \
                open_settings(desktop, screen, item)
            if window is None:
                raise RuntimeError("the settings window did not appear")
            wait_quiet(program.pid, timeout=10)
            screen.request_close(window)
            wait_gone(screen, window)
            time.sleep(spec.get("warm_gap", 2))
            window, result["warm_frame_s"], (result["warm_painted_s"], result["warm_complete_s"]) = \
                open_settings(desktop, screen, item)
            if window is None:
                raise RuntimeError("the settings window did not appear again")
            if spec.get("window"):
                quiet = wait_quiet(program.pid, timeout=10)
                result["open_quiet"] = quiet is not None
                time.sleep(spec["settle"])
                result["memory_open"] = proctree.memory(program.pid)
                result["open_idle"] = idle_window(program.pid, spec["window"])
                screen.request_close(window)
                wait_gone(screen, window)
                time.sleep(spec["release_wait"])
                result["memory_hidden"] = proctree.memory(program.pid)
                result["hidden_idle"] = idle_window(program.pid, spec["window"])
                result["memory_hidden_after_window"] = proctree.memory(program.pid)
                # The page is gone again; now the usual way: the menu opens, the click follows.
                window, result["usual_frame_s"], (result["usual_painted_s"], result["usual_complete_s"]) = \
                    open_settings(desktop, screen, item, menu_open_for=USUAL_MENU_SECONDS)
    finally:
        program.end()


BRIDGE_SCRIPT = """
const [count, done] = arguments;
const bridge = window.__QUORVIL_BRIDGE__;
(async () => {
  const times = new Float64Array(count);
  const begin = performance.now();
  for (let i = 0; i < count; i++) {
    const t0 = performance.now();
    await bridge.invoke('get_reminder_state', {});
    times[i] = performance.now() - t0;
  }
  const total = performance.now() - begin;
  // The page's clock may be coarse: note its smallest step beside the times.
  let step = Infinity;
  for (let i = 0, last = performance.now(); i < 100000 && step === Infinity; i++) {
    const now = performance.now();
    if (now > last) step = now - last;
    last = now;
  }
  times.sort();
  done({ok: true, count, total_ms: total, mean_ms: total / count, clock_step_ms: step,
        median_ms: times[Math.floor(count / 2)],
        p99_ms: times[Math.min(count - 1, Math.floor(count * 0.99))], min_ms: times[0], max_ms: times[count - 1]});
})().catch(error => done({ok: false, error: String(error)}));
"""


def run_bridge(desktop, spec, result):
    """Sequential bridge round trips timed inside the page of the automation build."""
    from stories import wait_for_main_view

    os.environ["QUORVIL_BIN_DIR"] = spec["bin_dir"]
    desktop.write_settings(RETURNING_USER)
    app, page = desktop.launch_driven(spec.get("binary", "Quorvia-e2e"))
    wait_for_main_view(page)
    page.command("POST", "/timeouts", {"script": 600_000})
    outcome = page.execute_async(BRIDGE_SCRIPT, spec["invokes"])
    if not outcome.get("ok"):
        raise RuntimeError(f"bridge round trips failed: {outcome.get('error')}")
    result["bridge"] = outcome


def run_reminder(desktop, spec, result):
    """Water reminders every `interval` minutes; when each notification arrives."""
    interval = spec["interval_minutes"]
    desktop.write_settings({**RETURNING_USER, "water_enabled": True, "water_interval": interval,
                            "stand_enabled": False, "quiet_hours_enabled": False})
    program = Program(spec["command"], desktop.env, desktop.root / "program.log")
    try:
        registered = registered_after(desktop, program, 30)
        result["startup_s"] = registered
        period = interval * 60.0
        count = spec["reminders"]
        wait_until(lambda: len(desktop.notifications.arrivals) >= count, period * count + 30, 0.05,
                   f"{count} reminders")
        arrivals = [t for t, _ in desktop.notifications.arrivals[:count]]
        # The first is due one tick short of a period after the engine starts,
        # then one every period.
        expected = [period - 1.0 + k * period for k in range(count)]
        result["reminders"] = {
            "after_exec_s": [t - program.started for t in arrivals],
            "error_from_exec_s": [t - program.started - e for t, e in zip(arrivals, expected)],
            "error_from_tray_s": [t - (program.started + registered) - e for t, e in zip(arrivals, expected)]
            if registered is not None else None,
            "spacing_error_s": [b - a - period for a, b in zip(arrivals, arrivals[1:])],
            "summaries": [s for _, s in desktop.notifications.arrivals[:count]],
        }
    finally:
        program.end()


RUNNERS = {"tray": run_tray, "idle": run_tray, "first": run_first, "window": run_window, "bridge": run_bridge,
           "reminder": run_reminder}


def main():
    spec = json.loads(sys.argv[1])
    result = {"scenario": spec["scenario"], "name": spec.get("name"), "loadavg_start": loadavg()}
    try:
        with Desktop() as desktop:
            if spec["scenario"] in ("idle", "window"):
                desktop.write_settings(RETURNING_USER)
            RUNNERS[spec["scenario"]](desktop, spec, result)
    except Exception as error:  # reported in the result; the other runs go on
        result["error"] = f"{type(error).__name__}: {error}"
    result["loadavg_end"] = loadavg()
    print(json.dumps(result), flush=True)


if __name__ == "__main__":
    main()
