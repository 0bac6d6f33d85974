"""Runs every measurement of bench/run, each in its own private session, and
reports medians with min and max: a table on standard output and the whole
record as JSON in bench/results/.

bench/run builds the programs and calls this; `--help` lists the options.
"""

import argparse
import datetime
import json
import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent
SESSION = HERE / "session.py"
PYTHON = "/usr/bin/python3" if Path("/usr/bin/python3").exists() else sys.executable

# Debian's break reminders, measured beside Quorvil when they are installed.
# They get a stand-in system bus (safeeyes does not start without one); an
# icon shown other than as a StatusNotifierItem leaves "exec → tray" empty.
PEERS = {"workrave": ["workrave"], "safeeyes": ["safeeyes"]}

# The full run's release wait is past the shipped two minutes a hidden page lives.
FULL = {"runs": 3, "window": 120, "settle": 5, "release_wait": 135, "invokes": 10_000, "bridge_runs": 3,
        "reminders": 3}
QUICK = {"runs": 1, "window": 5, "settle": 1, "release_wait": 2, "invokes": 200, "bridge_runs": 1,
         "reminders": 0}


def parse_args(argv):
    parser = argparse.ArgumentParser(prog="bench/run", description=__doc__)
    parser.add_argument("--quick", action="store_true",
                        help="a smoke run: one run each, 5-second windows, few round trips, no reminders, no peers")
    parser.add_argument("--bin-dir", type=Path, help="folder with Quorvia and Quorvia-e2e")
    parser.add_argument("--bare", type=Path, help="the bare tray program")
    parser.add_argument("--render", type=Path, metavar="JSON",
                        help="summarise an earlier run's record again (after changing the summary) and print its table")
    parser.add_argument("--out", type=Path, default=HERE / "results", help="folder for the JSON record")
    parser.add_argument("--runs", type=int, help="runs of each start-up and window measurement")
    parser.add_argument("--window", type=float, help="seconds of each idle window")
    parser.add_argument("--settle", type=float, help="seconds to wait after a program is quiet before measuring")
    parser.add_argument("--release-wait", type=float,
                        help="seconds the settings window stays hidden before the idle measurement after it")
    parser.add_argument("--invokes", type=int, help="sequential bridge calls per run")
    parser.add_argument("--reminders", type=int, help="water reminders to wait for (one minute apart)")
    parser.add_argument("--no-peers", action="store_true", help="leave out workrave and safeeyes")
    parser.add_argument("--only", help="comma-separated scenarios: bare,idle,first,window,bridge,reminder,peers")
    args = parser.parse_args(argv)
    if not args.render and not (args.bin_dir and args.bare):
        parser.error("--bin-dir and --bare are needed to measure")
    settings = dict(QUICK if args.quick else FULL)
    for key in settings:
        value = getattr(args, key, None)
        if value is not None:
            settings[key] = value
    return args, settings


def plan(args, settings):
    """The sessions to run, interleaved so a change in the machine's load
    spreads over every program instead of falling on one."""
    only = set(args.only.split(",")) if args.only else None

    def wanted(name):
        return only is None or name in only

    quorvil = [str(args.bin_dir / "Quorvia")]
    common = {"settle": settings["settle"]}
    peers = {} if (args.quick or args.no_peers or not wanted("peers")) else \
        {name: command for name, command in PEERS.items() if shutil.which(command[0])}
    sessions = []
    for run in range(settings["runs"]):
        long = settings["window"] if run == 0 else 0
        if wanted("bare"):
            sessions.append({"scenario": "tray", "name": "bare", "command": [str(args.bare)], "window": long})
        if wanted("idle"):
            sessions.append({"scenario": "idle", "name": "idle", "command": quorvil, "window": long})
        if wanted("first"):
            sessions.append({"scenario": "first", "name": "first", "command": quorvil})
        if wanted("window"):
            sessions.append({"scenario": "window", "name": "window", "command": quorvil, "window": long,
                             "release_wait": settings["release_wait"]})
        for name, command in peers.items():
            sessions.append({"scenario": "tray", "name": name, "command": command, "window": long,
                             "register_timeout": 15, "tray_required": False, "system_bus": True})
    if wanted("bridge"):
        for _ in range(settings["bridge_runs"]):
            sessions.append({"scenario": "bridge", "name": "bridge", "bin_dir": str(args.bin_dir),
                             "invokes": settings["invokes"]})
    if wanted("reminder") and settings["reminders"] > 0:
        sessions.append({"scenario": "reminder", "name": "reminder", "command": quorvil, "interval_minutes": 1,
                         "reminders": settings["reminders"]})
    return [{**common, **s} for s in sessions]


def run_session(spec):
    timeout = 600 + 3 * (spec.get("window") or 0) + spec.get("release_wait", 0) + 90 * spec.get("reminders", 0)
    try:
        done = subprocess.run(["dbus-run-session", "--", PYTHON, str(SESSION), json.dumps(spec)],
                              capture_output=True, text=True, timeout=timeout, cwd=REPO)
    except subprocess.TimeoutExpired:
        return {"scenario": spec["scenario"], "name": spec["name"], "error": f"no result within {timeout} s"}
    lines = [line for line in done.stdout.splitlines() if line.startswith("{")]
    if not lines:
        return {"scenario": spec["scenario"], "name": spec["name"],
                "error": f"exit {done.returncode}: {done.stderr.strip()[-400:]}"}
    return json.loads(lines[-1])


# --- summarising -----------------------------------------------------------


def spread(values):
    values = [v for v in values if v is not None]
    if not values:
        return None
    return {"median": statistics.median(values), "min": min(values), "max": max(values), "n": len(values)}


def pick(results, name, *path):
    out = []
    for r in results:
        if r.get("name") != name:
            continue
        value = r
        for key in path:
            value = value.get(key) if isinstance(value, dict) else None
        out.append(value)
    return out


def window_spread(idle):
    """Whole-window figures, with min and max over its slices."""
    if not idle:
        return {}
    out = {}
    for key in ("cpu_ms_per_min", "wakeups_per_min", "cpu_tick_ms_per_min"):
        slices = [s[key] for s in idle["slices"]]
        out[key] = {"whole": idle[key], "min": min(slices) if slices else None,
                    "max": max(slices) if slices else None, "slices": len(slices), "seconds": idle["seconds"]}
    return out


def first_present(values):
    return next((v for v in values if v), None)


def sizes(args):
    out = {}
    dist = REPO / "ui" / "dist"
    if dist.is_dir():
        files = [p for p in dist.rglob("*") if p.is_file()]
        out["ui_bundle_bytes"] = sum(p.stat().st_size for p in files)
        out["ui_bundle_js_bytes"] = sum(p.stat().st_size for p in files if p.suffix == ".js")
        out["ui_bundle_files"] = len(files)
    for key, path in (("quorvil_exec_bytes", args.bin_dir / "Quorvia"), ("bare_exec_bytes", args.bare)):
        if path.exists():
            out[key] = path.stat().st_size
            stripped = Path(os.environ.get("TMPDIR", "/tmp")) / f"quorvil-bench-strip-{os.getpid()}"
            if subprocess.run(["strip", "-o", str(stripped), str(path)], capture_output=True).returncode == 0:
                out[key.replace("_bytes", "_stripped_bytes")] = stripped.stat().st_size
                stripped.unlink()
    return out


def summarise(results):
    s = {}
    rows = {}
    names = ["bare", "idle", "first"] + [n for n in PEERS if any(r.get("name") == n for r in results)]
    for name in names:
        rows[name] = {
            "startup_ms": spread([v * 1000 for v in pick(results, name, "startup_s") if v is not None]),
            "quiet_ms": spread([v * 1000 for v in pick(results, name, "quiet_s") if v is not None]),
            "pss_bytes": spread(pick(results, name, "memory", "pss")),
            "rss_bytes": spread(pick(results, name, "memory", "rss")),
            "processes": first_present(pick(results, name, "memory", "processes")),
            **window_spread(first_present(pick(results, name, "idle"))),
            "pss_after_window_bytes": first_present(pick(results, name, "memory_after_window", "pss")),
        }
    rows["window_open"] = {
        "pss_bytes": spread(pick(results, "window", "memory_open", "pss")),
        "rss_bytes": spread(pick(results, "window", "memory_open", "rss")),
        "processes": first_present(pick(results, "window", "memory_open", "processes")),
        **window_spread(first_present(pick(results, "window", "open_idle"))),
    }
    rows["window_hidden"] = {
        "pss_bytes": spread(pick(results, "window", "memory_hidden_after_window", "pss")),
        "rss_bytes": spread(pick(results, "window", "memory_hidden_after_window", "rss")),
        "processes": first_present(pick(results, "window", "memory_hidden_after_window", "processes")),
        **window_spread(first_present(pick(results, "window", "hidden_idle"))),
    }
    s["rows"] = rows
    win = {}
    for key in ("cold_frame_s", "cold_painted_s", "cold_complete_s", "warm_frame_s", "warm_painted_s",
                "warm_complete_s", "usual_frame_s", "usual_painted_s", "usual_complete_s"):
        win[key.replace("_s", "_ms")] = spread([v * 1000 for v in pick(results, "window", key) if v is not None])
    for key in ("window_frame_s", "window_painted_s", "window_complete_s"):
        win["first_start_" + key.replace("window_", "").replace("_s", "_ms")] = \
            spread([v * 1000 for v in pick(results, "first", key) if v is not None])
    s["window"] = win
    s["bridge"] = {k: spread(pick(results, "bridge", "bridge", k)) for k in ("median_ms", "p99_ms", "max_ms", "mean_ms", "clock_step_ms")}
    s["bridge"]["invokes_per_run"] = first_present(pick(results, "bridge", "bridge", "count"))
    reminders = first_present(pick(results, "reminder", "reminders"))
    if reminders:
        s["reminders"] = {
            "error_from_exec_ms": [e * 1000 for e in reminders["error_from_exec_s"]],
            "error_from_tray_ms": [e * 1000 for e in reminders["error_from_tray_s"] or []],
            "spacing_error_ms": [e * 1000 for e in reminders["spacing_error_s"]],
            "after_exec_ms": [e * 1000 for e in reminders["after_exec_s"]],
        }
    return s


# --- the table -------------------------------------------------------------


def fmt(value, scale=1.0, digits=0):
    if value is None:
        return "—"
    return f"{value / scale:,.{digits}f}"


def fmt_spread(sp, scale=1.0, digits=0):
    if not sp:
        return "—"
    if sp["n"] == 1:
        return fmt(sp["median"], scale, digits)
    return f"{fmt(sp['median'], scale, digits)} ({fmt(sp['min'], scale, digits)}–{fmt(sp['max'], scale, digits)})"


def fmt_window(w, digits=1):
    if not w:
        return "—"
    return f"{fmt(w['whole'], 1, digits)} ({fmt(w['min'], 1, digits)}–{fmt(w['max'], 1, digits)})"


ROW_TITLES = {
    "bare": "bare tray program (floor)",
    "idle": "Quorvil idle, returning user",
    "first": "Quorvil first start",
    "window_open": "Quorvil, settings window open, idle",
    "window_hidden": "Quorvil, window hidden past release wait",
    "workrave": "workrave (Debian)",
    "safeeyes": "safeeyes (Debian)",
}

MB = 1024 * 1024


def ratio(a, b):
    return a / b if a is not None and b else None


def goals(s, settings):
    rows = s["rows"]

    def med(sp):
        return sp["median"] if sp else None

    def whole(w):
        return w["whole"] if w else None

    bare, idle, hidden = rows["bare"], rows["idle"], rows["window_hidden"]
    win = s["window"]
    # The instant the engine starts cannot be seen from outside (somewhere
    # between exec and the tray registering), so the goal is judged on the
    # spacing of the reminders after the first.
    rem = s.get("reminders") or {}
    reminder_errors = rem.get("spacing_error_ms") or []
    pss_ratio = ratio(med(idle["pss_bytes"]), med(bare["pss_bytes"]))
    start_ratio = ratio(med(idle["startup_ms"]), med(bare["startup_ms"]))
    hidden_pss = ratio(med(hidden["pss_bytes"]), med(idle["pss_bytes"]))
    hidden_cpu = whole(hidden.get("cpu_ms_per_min"))
    hidden_wake = whole(hidden.get("wakeups_per_min"))
    idle_cpu = whole(idle.get("cpu_ms_per_min"))
    idle_wake = whole(idle.get("wakeups_per_min"))
    table = [
        ("idle PSS of the tree ≤ 2 × bare", pss_ratio, 2.0, f"{fmt(pss_ratio, 1, 2)} ×"),
        ("idle wake-ups ≤ 5 per minute", idle_wake, 5.0, fmt(idle_wake, 1, 1)),
        ("idle CPU ≤ 5 ms per minute", idle_cpu, 5.0, fmt(idle_cpu, 1, 1)),
        ("window open idle CPU ≤ 600 ms per minute", whole(rows["window_open"].get("cpu_ms_per_min")), 600.0,
         fmt(whole(rows["window_open"].get("cpu_ms_per_min")), 1, 1)),
        ("exec → tray registered ≤ 2.5 × bare", start_ratio, 2.5, f"{fmt(start_ratio, 1, 2)} ×"),
        ("hidden past release wait: PSS within 10 % of idle", hidden_pss, 1.10, f"{fmt(hidden_pss, 1, 2)} ×"),
        ("hidden past release wait: CPU within 10 % of idle", hidden_cpu,
         (idle_cpu or 0) * 1.10 if idle_cpu is not None else None,
         f"{fmt(hidden_cpu, 1, 1)} vs {fmt(idle_cpu, 1, 1)} ms/min"),
        ("hidden past release wait: wake-ups within 10 % of idle", hidden_wake,
         (idle_wake or 0) * 1.10 if idle_wake is not None else None,
         f"{fmt(hidden_wake, 1, 1)} vs {fmt(idle_wake, 1, 1)} /min"),
        ("window: native frame ≤ 100 ms (cold)", med(win["cold_frame_ms"]), 100.0, fmt(med(win["cold_frame_ms"]))),
        ("window: page painted (complete) ≤ 400 ms cold", med(win.get("cold_complete_ms")), 400.0,
         fmt(med(win.get("cold_complete_ms")))),
        ("window: page painted (complete) ≤ 100 ms warm", med(win.get("warm_complete_ms")), 100.0,
         fmt(med(win.get("warm_complete_ms")))),
        ("reminder emission within 50 ms (spacing of later reminders)",
         max((abs(e) for e in reminder_errors), default=None), 50.0,
         fmt(max((abs(e) for e in reminder_errors), default=None)) + " ms"),
    ]
    out = []
    for title, value, limit, shown in table:
        verdict = "—" if value is None or limit is None else ("met" if value <= limit else "not met")
        out.append({"goal": title, "value": value, "limit": limit, "shown": shown, "verdict": verdict})
    return out


def render(record):
    s, settings, meta = record["summary"], record["settings"], record["machine"]
    lines = []
    lines.append(f"Quorvil bench, {record['started_utc']} ({'quick' if record['quick'] else 'full'} run, "
                 f"{record['duration_s']:.0f} s), {meta['cpus']} CPUs, load average "
                 f"{' '.join(f'{x:.2f}' for x in meta['loadavg_start'])} at the start, "
                 f"{' '.join(f'{x:.2f}' for x in meta['loadavg_end'])} at the end; commit {meta['commit']}")
    lines.append("")
    lines.append(f"Start-up and memory: median (min–max) of {settings['runs']} runs, each in a fresh session. "
                 f"CPU and wake-ups: one {settings['window']:.0f}-s idle window, per minute "
                 f"(min–max of its 10-s slices).")
    lines.append("")
    lines.append("| program | exec → tray (ms) | exec → quiet (ms) | PSS tree (MB) | RSS tree (MB) "
                 "| CPU (ms/min) | wake-ups (/min) |")
    lines.append("|---|---:|---:|---:|---:|---:|---:|")
    for key, title in ROW_TITLES.items():
        row = s["rows"].get(key)
        if row is None or not any(v for k, v in row.items() if k != "processes"):
            continue
        if key == "window_hidden":
            title = f"Quorvil, window hidden {settings['release_wait']:.0f} s"
        lines.append(f"| {title} | {fmt_spread(row.get('startup_ms'))} | {fmt_spread(row.get('quiet_ms'))} "
                     f"| {fmt_spread(row.get('pss_bytes'), MB, 1)} | {fmt_spread(row.get('rss_bytes'), MB, 1)} "
                     f"| {fmt_window(row.get('cpu_ms_per_min'))} | {fmt_window(row.get('wakeups_per_min'))} |")
    lines.append("")
    w, b, z = s["window"], s["bridge"], record.get("sizes", {})
    lines.append("| measure | median (min–max) |")
    lines.append("|---|---:|")
    for way, title in (("cold", "settings window cold: click"), ("warm", "settings window warm: click"),
                       ("usual", "settings window, menu opened 0.3 s before the click: click")):
        lines.append(f"| {title} → native frame (ms) | {fmt_spread(w.get(way + '_frame_ms'))} |")
        lines.append(f"| {title} → first paint (ms) | {fmt_spread(w.get(way + '_painted_ms'))} |")
        lines.append(f"| {title} → page painted, complete (ms) | {fmt_spread(w.get(way + '_complete_ms'))} |")
    lines.append(f"| first start: exec → window frame (ms) | {fmt_spread(w['first_start_frame_ms'])} |")
    lines.append(f"| first start: exec → first paint (ms) | {fmt_spread(w['first_start_painted_ms'])} |")
    lines.append(f"| first start: exec → page painted, complete (ms) "
                 f"| {fmt_spread(w.get('first_start_complete_ms'))} |")
    n = b.get("invokes_per_run")
    step = (b.get("clock_step_ms") or {}).get("max")
    note = f"; the page's clock steps by {fmt(step, 1, 3)} ms" if step else ""
    lines.append(f"| bridge round trip, {fmt(n)} sequential calls: median (ms{note}) "
                 f"| {fmt_spread(b['median_ms'], 1, 1)} |")
    lines.append(f"| bridge round trip, {fmt(n)} sequential calls: p99 (ms) | {fmt_spread(b['p99_ms'], 1, 1)} |")
    lines.append(f"| bridge round trip, {fmt(n)} sequential calls: mean, total ÷ calls (ms) "
                 f"| {fmt_spread(b['mean_ms'], 1, 3)} |")
    rem = s.get("reminders")
    if rem:
        arrivals = ", ".join(f"{e / 1000:.2f}" for e in rem["after_exec_ms"])
        lines.append(f"| water reminders every minute: arrival after exec (s, each) | {arrivals} |")
        first_exec = ", ".join(f"{e:+.0f}" for e in rem["error_from_exec_ms"][:1])
        first_tray = ", ".join(f"{e:+.0f}" for e in rem["error_from_tray_ms"][:1])
        lines.append(f"| first reminder vs exec + 59 s; vs tray registered + 59 s (ms) | {first_exec or '—'}; "
                     f"{first_tray or '—'} |")
        spacing = ", ".join(f"{e:+.0f}" for e in rem["spacing_error_ms"])
        lines.append(f"| later reminders: spacing vs 60 s (ms, each) | {spacing or '—'} |")
    else:
        lines.append("| reminder emission error (ms) | not measured |")
    lines.append(f"| interface bundle, ui/dist (KB; of it JavaScript) | {fmt(z.get('ui_bundle_bytes'), 1024, 1)} "
                 f"({fmt(z.get('ui_bundle_js_bytes'), 1024, 1)}) |")
    lines.append(f"| Quorvia executable (KB; stripped) | {fmt(z.get('quorvil_exec_bytes'), 1024, 0)} "
                 f"({fmt(z.get('quorvil_exec_stripped_bytes'), 1024, 0)}) |")
    lines.append(f"| bare tray executable (KB; stripped) | {fmt(z.get('bare_exec_bytes'), 1024, 0)} "
                 f"({fmt(z.get('bare_exec_stripped_bytes'), 1024, 0)}) |")
    lines.append("")
    lines.append("| goal | measured | verdict |")
    lines.append("|---|---:|---|")
    for g in record["goals"]:
        lines.append(f"| {g['goal']} | {g['shown']} | {g['verdict']} |")
    errors = [f"{r.get('name')}: {r['error']}" for r in record["runs"] if r.get("error")]
    if errors:
        lines.append("")
        lines.append("Failed runs (left out of the figures):")
        lines.extend(f"- {e}" for e in errors)
    return "\n".join(lines)


def commit():
    done = subprocess.run(["git", "-C", str(REPO), "describe", "--always", "--dirty"], capture_output=True, text=True)
    return done.stdout.strip() or "unknown"


def loadavg():
    with open("/proc/loadavg") as f:
        return [float(x) for x in f.read().split()[:3]]


def main(argv):
    args, settings = parse_args(argv)
    if args.render:
        # Only the derived parts are redone; the runs' figures stay as measured.
        record = json.loads(args.render.read_text())
        record.setdefault("sizes", record.get("summary", {}).get("sizes", {}))
        record["summary"] = summarise(record["runs"])
        record["goals"] = goals(record["summary"], record["settings"])
        record["table"] = render(record)
        args.render.write_text(json.dumps(record, indent=1, ensure_ascii=False) + "\n")
        print(record["table"])
        return 0
    for path in (args.bin_dir / "Quorvia", args.bare):
        if not path.exists():
            sys.exit(f"bench/run: {path} is missing")
    started = datetime.datetime.now(datetime.timezone.utc)
    begin = time.monotonic()
    load_start = loadavg()
    sessions = plan(args, settings)
    results = []
    for index, spec in enumerate(sessions, 1):
        print(f"[{index}/{len(sessions)}] {spec['name']}"
              f"{' with a %g-s window' % spec['window'] if spec.get('window') else ''} "
              f"(load {loadavg()[0]:.2f})", file=sys.stderr, flush=True)
        result = run_session(spec)
        if result.get("error"):
            print(f"    failed: {result['error']}", file=sys.stderr, flush=True)
        results.append(result)
    record = {
        "started_utc": started.strftime("%Y-%m-%dT%H:%M:%SZ"),
        "duration_s": time.monotonic() - begin,
        "quick": args.quick,
        "settings": settings,
        "machine": {"cpus": os.cpu_count(), "loadavg_start": load_start, "loadavg_end": loadavg(),
                    "kernel": os.uname().release, "commit": commit()},
        "runs": results,
    }
    record["sizes"] = sizes(args)
    record["summary"] = summarise(results)
    record["goals"] = goals(record["summary"], settings)
    record["table"] = render(record)
    args.out.mkdir(parents=True, exist_ok=True)
    path = args.out / f"{started.strftime('%Y-%m-%dT%H%M%SZ')}{'-quick' if args.quick else ''}.json"
    path.write_text(json.dumps(record, indent=1, ensure_ascii=False) + "\n")
    print(record["table"])
    print(f"\nwrote {path}", file=sys.stderr)
    return 1 if any(r.get("error") for r in results) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
