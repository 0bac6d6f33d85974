"""Figures of the running app under the whole-app harness (Xvfb, private bus,
stand-in tray): PSS of its process tree, wake-ups per minute (voluntary and
involuntary context switches of every thread, from /proc), and how long the
settings window takes to show its frame and its painted page.

  cd tests/e2e && dbus-run-session -- /usr/bin/python3 measure_page_lifetime.py ../../build/bin/Quorvia
  cd tests/e2e && dbus-run-session -- /usr/bin/python3 measure_page_lifetime.py ../../build/bin/Quorvia-e2e --attachable

The second runs a whole cycle on the automation build with a 5 s release
delay: idle, open cold, close and reopen while the page is loaded, release,
idle again, open after the menu has been open for a second. Times depend on
how busy the machine is; compare runs made side by side."""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Desktop, wait_until
from harness.desktop import process_tree
import gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk

ap = argparse.ArgumentParser()
ap.add_argument("binary")
ap.add_argument("--attachable", action="store_true")
ap.add_argument("--idle", type=float, default=60)
a = ap.parse_args()

def tree(pid):
    return [(pid, open(f"/proc/{pid}/comm").read().strip())] + process_tree(pid)

def pss_mb(pid):
    total = 0
    for p, _ in tree(pid):
        try:
            for line in open(f"/proc/{p}/smaps_rollup"):
                if line.startswith("Pss:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total / 1024

def switches(pid):
    total, threads = 0, 0
    for p, _ in tree(pid):
        try:
            for t in os.listdir(f"/proc/{p}/task"):
                for line in open(f"/proc/{p}/task/{t}/status"):
                    if "ctxt_switches" in line:
                        total += int(line.split()[1])
                threads += 1
        except OSError:
            pass
    return total, threads

def report(label, pid):
    members = sorted(p for p, _ in tree(pid))
    s1, _ = switches(pid)
    time.sleep(a.idle)
    s2, threads = switches(pid)
    changed = sorted(p for p, _ in tree(pid)) != members
    print(f"{label}: PSS {pss_mb(pid):.1f} MB, {(s2 - s1) * 60 / a.idle:.0f} wake-ups/min, {threads} threads,"
          f" {[n for _, n in tree(pid)]}{' (tree changed)' if changed else ''}", flush=True)

with Desktop() as desktop:
    desktop.write_settings({"onboarding_completed": True, "first_launch": False})
    if a.attachable:
        app, attach = desktop.launch_attachable(a.binary, env={"QUORVIL_TEST_PAGE_RELEASE_SECONDS": "5"})
    else:
        app = desktop.launch(a.binary)
    item = desktop.tray.wait_for_item("main-tray")
    time.sleep(15)
    report("idle after start", app.pid)

    display = Gdk.Display.open(desktop.env["DISPLAY"])
    root = display.get_default_screen().get_root_window()

    def window_position():
        out = subprocess.run(["xwininfo", "-root", "-tree"], env=desktop.env, capture_output=True, text=True).stdout
        for line in out.splitlines():
            if "1200x800+" in line:
                wid = line.split()[0]
                info = subprocess.run(["xwininfo", "-id", wid], env=desktop.env, capture_output=True, text=True).stdout
                if "IsViewable" in info:
                    f = dict(l.strip().split(":", 1) for l in info.splitlines() if ":" in l and l.startswith("  "))
                    return int(f["Absolute upper-left X"]), int(f["Absolute upper-left Y"])
        return None

    def colours(pos):
        pb = Gdk.pixbuf_get_from_window(root, pos[0], pos[1], 1200, 800)
        if pb is None:
            return set()
        data, stride, n = pb.get_pixels(), pb.get_rowstride(), pb.get_n_channels()
        return {bytes(data[r * stride + c * n:r * stride + c * n + 3]) for r in range(0, 800, 20) for c in range(0, 1200, 20)}

    def open_and_time(label, menu_first=0.0):
        if menu_first:
            desktop.tray.menu(item)
            time.sleep(menu_first)
        t0 = time.monotonic()
        desktop.tray.click(item, "⚙️ Settings...")
        pos = wait_until(window_position, 30, 0.002, "the window")
        frame = time.monotonic() - t0
        first = colours(pos)
        wait_until(lambda: len(colours(pos)) > 8, 30, 0.005, "the page painted")
        paint = time.monotonic() - t0
        print(f"{label}: frame after {frame * 1000:.0f} ms (first colours {len(first)}), painted after {paint * 1000:.0f} ms", flush=True)

    open_and_time("open, cold")
    time.sleep(10)
    report("window open", app.pid)
    if not a.attachable:
        sys.exit(0)
    page = attach()
    page.invoke("plugin:window|close")
    wait_until(lambda: not window_position(), message="hidden")
    time.sleep(1)
    open_and_time("open, page still loaded")
    page.invoke("plugin:window|close")
    wait_until(lambda: not [n for _, n in tree(app.pid) if n.startswith("WebKit")], 30, 0.2, "release")
    time.sleep(5)
    report("after closing and release", app.pid)
    open_and_time("open, after the menu was open 1 s", menu_first=1.0)
    page = attach()
    page.invoke("plugin:window|close")
    desktop.tray.click(item, "Quit Quorvil")
    print("exit", app.wait_exit())
