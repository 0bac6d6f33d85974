#!/usr/bin/env python3
"""Drives scripts/engine-sim over a pipe, one request at a time, and checks the answers."""

import json
import subprocess
import sys


def main(sim: str) -> int:
    proc = subprocess.Popen([sim], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    failures = []

    def exchange(request, expected):
        proc.stdin.write(request + "\n")
        proc.stdin.flush()
        got = []
        while True:
            line = proc.stdout.readline()
            if not line:
                failures.append(f"{request}: simulator ended early")
                return
            message = json.loads(line)
            got.append(message)
            if "ok" in message or "error" in message:
                break
        if got != expected:
            failures.append(f"{request}:\n  expected {expected}\n  got      {got}")

    ok = {"ok": None}
    exchange('{"local_time":"21:00"}', [ok])
    exchange('{"start":true}', [ok])
    exchange('{"advance":3600}', [
        {"event": "reminder:water", "payload": "water", "at": 1799},
        {"event": "reminder:water", "payload": "water", "at": 3599},
        {"event": "reminder:stand", "payload": "stand", "at": 3599},
        ok,
    ])
    # 22:00 to 07:00 is quiet: nothing until 07:29:59.
    exchange('{"advance":34198}', [ok])
    exchange('{"advance":1}', [{"event": "reminder:water", "payload": "water", "at": 37799}, ok])
    exchange('{"call":"set_snooze_duration","args":{"minutes":10}}', [ok])
    exchange('{"call":"snooze_water"}', [ok])
    exchange('{"suspend":1801}', [ok])
    exchange('{"advance":5}', [
        {"stdout": "System wake detected after 1806s - resetting timers", "at": 39601},
        ok,
    ])
    exchange('{"call":"set_water_enabled","args":{"enabled":"yes"}}', [
        {"error": "invalid args `enabled` for command `set_water_enabled`: expected a boolean, got \"yes\""},
    ])
    exchange('not json', [{"error": "the line is not JSON"}])
    exchange('{"call":"get_reminder_state"}', [{"ok": {
        "water_enabled": True, "stand_enabled": True, "water_interval": 30, "stand_interval": 60,
        "snooze_duration": 10, "quiet_hours_enabled": True, "is_in_quiet_hours": False}}])

    proc.stdin.close()
    rest = proc.stdout.read()
    if rest:
        failures.append(f"unexpected output after the session: {rest!r}")
    if proc.wait(timeout=60) != 0:
        failures.append(f"simulator exited with {proc.returncode}")

    for failure in failures:
        print(failure)
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
