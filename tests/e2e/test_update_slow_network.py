"""A slow or silent release server costs the user nothing: while a download
trickles and two checks wait on a server that never answers, reminders keep
coming every second, snoozing answers at once, and "Quit Quorvil" ends the
app within a second."""

import json
import os
import platform
import time

from harness import Desktop, wait_until
from harness.install import install_bundle
from stories import seed_settings, wait_for_main_view
from test_update import NEXT_VERSION, ReleaseServer

RECORD_REMINDERS = """
const done = arguments[0];
window.__reminderTimes = [];
window.__QUORVIL_BRIDGE__.listen('reminder:water', () => window.__reminderTimes.push(performance.now()))
  .then(() => done(true), error => done(String(error)));
"""

# Starts a bridge call and leaves it running; its answer is kept for later.
START_CALL = """
const [cmd, args, key] = arguments;
window.__pending = window.__pending || {};
window.__pending[key] = 'waiting';
window.__QUORVIL_BRIDGE__.invoke(cmd, args).then(
  value => { window.__pending[key] = {ok: value}; },
  error => { window.__pending[key] = {error: String(error)}; });
return true;
"""


def platform_key():
    machine = platform.machine()
    return "linux-" + {"amd64": "x86_64", "arm64": "aarch64"}.get(machine, machine)


def set_routes(server, routes):
    """Replaces the server's routes in one step: it reads them at every request."""
    part = server.routes.with_suffix(".part")
    part.write_text(json.dumps(routes))
    os.replace(part, server.routes)


def reminder_times(page):
    return page.execute("return window.__reminderTimes || []")


def test_reminders_snooze_and_quit_stay_prompt_while_the_release_server_stalls():
    with Desktop() as desktop:
        server = ReleaseServer(desktop.root / "releases")
        try:
            run_story(desktop, server)
        finally:
            server.close()


def run_story(desktop, server):
    # A release whose archive arrives at two bytes a second, for ever.
    (server.folder / "latest.json").write_text(json.dumps({
        "version": NEXT_VERSION or "9.9.9",
        "platforms": {platform_key(): {"url": f"{server.base_url}/trickle", "signature": "unused"}},
    }))
    routes = {"/latest.json": {"status": 200, "file": "latest.json"}, "/trickle": {"trickle": 2}}
    set_routes(server, routes)

    program = install_bundle(desktop.root / "apps" / "quorvil", "Quorvia-e2e") / "bin" / "Quorvia"
    # Checked a moment ago: the page's own start-up check stays out of the way.
    # Quiet hours off: the story runs at any hour of the day.
    seed_settings(desktop, {"onboarding_completed": True, "first_launch": False, "quiet_hours_enabled": False,
                            "last_update_check": int(time.time() * 1000)})
    app, attach = desktop.launch_attachable(program, {
        "QUORVIL_TEST_UPDATE_ENDPOINT": f"{server.base_url}/latest.json",
        "QUORVIL_TEST_UPDATE_PUBKEY": server.pubkey,
        "QUORVIL_TEST_UPDATE_CA_FILE": str(server.ca),
    })
    page = attach()
    wait_for_main_view(page)
    tray_item = desktop.tray.wait_for_item("main-tray")

    handle = page.invoke("plugin:updater|check")
    assert handle and handle["rid"] is not None
    page.execute(START_CALL, "plugin:updater|download_and_install", {"rid": handle["rid"]}, "download")

    # The server stops answering: two checks wait on it.
    routes["/latest.json"] = {"stall": True}
    set_routes(server, routes)
    page.execute(START_CALL, "plugin:updater|check", {}, "check1")
    page.execute(START_CALL, "plugin:updater|check", {}, "check2")
    wait_until(lambda: [r["path"] for r in server.requests()].count("/latest.json") >= 3
               and "/trickle" in [r["path"] for r in server.requests()], 20, 0.1, "the held requests")
    pending = page.execute("return window.__pending")
    assert pending == {"download": "waiting", "check1": "waiting", "check2": "waiting"}, pending

    # Interval 0: a water reminder at every one-second tick, three network
    # operations held open all the while.
    outcome = page.execute_async(RECORD_REMINDERS)
    assert outcome is True, outcome
    page.invoke("set_water_interval", {"minutes": 0})
    times = wait_until(lambda: (t := reminder_times(page)) and len(t) >= 6 and t, 20, 0.1, "six reminders")
    gaps = [(b - a) / 1000 for a, b in zip(times, times[1:])]
    print(f"reminder gaps with a trickling download and two stalled checks: {', '.join(f'{g:.2f}' for g in gaps)} s")
    assert max(gaps) < 2.5, gaps  # one a second, give or take a busy machine

    started = time.monotonic()
    page.invoke("snooze_water")
    snooze_seconds = time.monotonic() - started
    page.invoke("reset_water")
    print(f"snooze_water answered in {snooze_seconds:.3f} s")
    assert snooze_seconds < 1.0

    assert page.execute("return window.__pending") == pending  # all three still held by the server

    started = time.monotonic()
    desktop.tray.click(tray_item, "Quit Quorvil")
    status = app.wait_exit(10)
    quit_seconds = time.monotonic() - started
    print(f"quit with three held requests: exit status {status} after {quit_seconds:.2f} s")
    assert status == 0
    assert quit_seconds < 1.0
