"""What a process and all its descendants cost, read from /proc.

A process tree is the root pid and every process whose parent chain (the
ppid field of /proc/<pid>/stat) leads to it, so the web processes a webview
starts are counted with the program that started them.
"""

import os
import time

CLOCK_TICK = os.sysconf("SC_CLK_TCK")


def _read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return None


def _stat_fields(text):
    # The command name is in parentheses and may hold spaces; fields after it
    # start at field 3 (state).
    return text[text.rindex(")") + 2:].split()


def tree(root):
    """The pids of `root` and its descendants that are alive now."""
    parents = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        text = _read(f"/proc/{name}/stat")
        if text:
            parents[int(name)] = int(_stat_fields(text)[1])
    members = {root} if root in parents else set()
    grew = True
    while grew:
        grew = False
        for pid, ppid in parents.items():
            if ppid in members and pid not in members:
                members.add(pid)
                grew = True
    return sorted(members)


def command_name(pid):
    text = _read(f"/proc/{pid}/stat")
    return text[text.index("(") + 1:text.rindex(")")] if text else None


def memory(root):
    """Summed PSS and RSS (bytes) of the tree from smaps_rollup, with the processes counted."""
    pss = rss = 0
    names = []
    for pid in tree(root):
        text = _read(f"/proc/{pid}/smaps_rollup")
        if not text:
            continue
        for line in text.splitlines():
            key, _, rest = line.partition(":")
            if key == "Pss":
                pss += int(rest.split()[0]) * 1024
            elif key == "Rss":
                rss += int(rest.split()[0]) * 1024
        names.append(command_name(pid))
    return {"pss": pss, "rss": rss, "processes": names}


class Sample:
    """A snapshot of the tree's CPU time and context switches.

    `threads` maps (pid, tid, start time) to (run time in ns from schedstat,
    context switches); `ticks` maps (pid, start time) to utime+stime in clock
    ticks, which also keeps the time of threads that have ended."""

    def __init__(self, root):
        self.at = time.monotonic()
        self.threads = {}
        self.ticks = {}
        for pid in tree(root):
            stat = _read(f"/proc/{pid}/stat")
            if not stat:
                continue
            fields = _stat_fields(stat)
            start = int(fields[19])
            self.ticks[(pid, start)] = int(fields[11]) + int(fields[12])
            try:
                tids = os.listdir(f"/proc/{pid}/task")
            except OSError:
                continue
            for tid in tids:
                schedstat = _read(f"/proc/{pid}/task/{tid}/schedstat")
                status = _read(f"/proc/{pid}/task/{tid}/status")
                tstat = _read(f"/proc/{pid}/task/{tid}/stat")
                if not (schedstat and status and tstat):
                    continue
                switches = 0
                for line in status.splitlines():
                    if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                        switches += int(line.split()[1])
                key = (pid, int(tid), int(_stat_fields(tstat)[19]))
                self.threads[key] = (int(schedstat.split()[0]), switches)


def usage(before, after):
    """CPU (ms) and context switches of the tree between two samples.

    Threads born in between count from zero; threads that ended in between
    are missing from the schedstat and switch sums (not from the tick sum)."""
    run_ns = switches = 0
    for key, (ns, count) in after.threads.items():
        ns0, count0 = before.threads.get(key, (0, 0))
        run_ns += ns - ns0
        switches += count - count0
    ticks = sum(t - before.ticks.get(key, 0) for key, t in after.ticks.items())
    return {
        "seconds": after.at - before.at,
        "cpu_ms": run_ns / 1e6,
        "cpu_tick_ms": ticks * 1000.0 / CLOCK_TICK,
        "wakeups": switches,
    }


def per_minute(used):
    scale = 60.0 / used["seconds"] if used["seconds"] > 0 else 0.0
    return {
        "cpu_ms_per_min": used["cpu_ms"] * scale,
        "cpu_tick_ms_per_min": used["cpu_tick_ms"] * scale,
        "wakeups_per_min": used["wakeups"] * scale,
    }
