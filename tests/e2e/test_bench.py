"""bench/run keeps working: a quick run (5-second windows, one run of each
measurement) on the test build ends without a failed run and records every
figure its table is made of. No figure is judged here; bench/run measures."""

import json
import subprocess
from pathlib import Path

from harness.desktop import bin_dir

REPO = Path(__file__).resolve().parents[2]


def test_quick_run_records_every_measurement(tmp_path):
    done = subprocess.run([str(REPO / "bench" / "run"), "--quick", "--bin-dir", str(bin_dir()), "--out", str(tmp_path)],
                          capture_output=True, text=True, timeout=900)
    assert done.returncode == 0, done.stderr[-3000:]
    [record_file] = tmp_path.glob("*-quick.json")
    record = json.loads(record_file.read_text())
    assert [r.get("error") for r in record["runs"] if r.get("error")] == []

    rows = record["summary"]["rows"]
    for name in ("bare", "idle", "first"):
        assert rows[name]["startup_ms"]["n"] == 1, name
        assert rows[name]["pss_bytes"]["median"] > 0, name
        assert rows[name]["rss_bytes"]["median"] >= rows[name]["pss_bytes"]["median"], name
    assert "Quorvia" in rows["idle"]["processes"]
    for name in ("bare", "idle", "window_open", "window_hidden"):
        assert rows[name]["wakeups_per_min"]["slices"] >= 1, name
        assert rows[name]["cpu_ms_per_min"]["whole"] >= 0, name
    for key in ("cold_frame_ms", "cold_painted_ms", "warm_frame_ms", "warm_painted_ms", "first_start_frame_ms"):
        assert record["summary"]["window"][key]["n"] == 1, key
    bridge = record["summary"]["bridge"]
    assert bridge["invokes_per_run"] == 200
    assert bridge["p99_ms"]["median"] >= bridge["median_ms"]["median"] >= 0
    assert record["sizes"]["quorvil_exec_bytes"] > record["sizes"]["bare_exec_bytes"] > 0

    assert record["table"] in done.stdout
    assert "| Quorvil idle, returning user |" in record["table"]
