"""scripts/run's pieces that need no person: its help, and the helpers behind
the `click` and `shot` commands and the VNC offer, on a real Xvfb display."""

import os
import socket
import subprocess
import sys
from pathlib import Path

import pytest

from harness import Desktop, wait_until
from harness import headless

ROOT = Path(__file__).resolve().parents[2]

# A window over the whole screen that prints where it was clicked and ends.
CLICK_RECORDER = """
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gtk
w = Gtk.Window()
w.set_decorated(False)
w.move(0, 0)
w.set_default_size(1920, 1080)
def pressed(_w, event):
    print("pressed", int(event.x_root), int(event.y_root), event.button, flush=True)
    Gtk.main_quit()
w.connect("button-press-event", pressed)
w.connect("map-event", lambda *_: print("mapped", flush=True))
w.show_all()
Gtk.main()
"""


def test_help_lists_the_commands_without_building():
    done = subprocess.run([ROOT / "scripts" / "run", "--help"], capture_output=True, text=True, timeout=30)
    assert done.returncode == 0
    for words in ("click X Y", "shot [FILE]", "vnc://localhost:5900", "build/run.log"):
        assert words in done.stdout
    wrong = subprocess.run([ROOT / "scripts" / "run", "--bogus"], capture_output=True, text=True, timeout=30)
    assert wrong.returncode == 2
    assert "unknown argument '--bogus'" in wrong.stderr


@pytest.mark.parametrize("name, expected", [
    (None, "quorvil-screen.png"),
    ("mine.png", "mine.png"),
    ("shots/then.png", "shots/then.png"),
])
def test_shot_writes_where_the_command_was_typed(tmp_path, monkeypatch, name, expected):
    monkeypatch.setenv("QUORVIL_RUN_FROM", str(tmp_path))
    assert headless.shot_path(name) == str(tmp_path / expected)
    absolute = tmp_path / "elsewhere.png"
    assert headless.shot_path(str(absolute)) == str(absolute)


def test_click_and_shot_on_the_virtual_screen(tmp_path):
    with Desktop(tray=False, notifications=False) as desktop:
        display = desktop.env["DISPLAY"]
        recorder = subprocess.Popen([sys.executable, "-c", CLICK_RECORDER], env=desktop.env,
                                    stdout=subprocess.PIPE, text=True)
        try:
            assert recorder.stdout.readline().strip() == "mapped"
            headless.click(display, 321, 123)
            assert recorder.stdout.readline().split() == ["pressed", "321", "123", "1"]
            assert recorder.wait(10) == 0
        finally:
            if recorder.poll() is None:
                recorder.kill()
        with pytest.raises(ValueError):
            headless.click(display, -1, 5)

        shot = tmp_path / "screen.png"
        headless.screenshot(display, str(shot))
        header = shot.read_bytes()[:24]
        assert header[:8] == b"\x89PNG\r\n\x1a\n"
        assert (int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")) == (1920, 1080)


def listening_addresses(port):
    """The local addresses of the TCP sockets listening on `port`, from /proc."""
    found = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        if not os.path.exists(table):
            continue
        for line in Path(table).read_text().splitlines()[1:]:
            fields = line.split()
            address, hex_port = fields[1].rsplit(":", 1)
            if int(hex_port, 16) == port and fields[3] == "0A":  # LISTEN
                found.append(address)
    return found


LOOPBACK = {"0100007F", "00000000000000000000000001000000"}  # 127.0.0.1 and ::1 as /proc writes them


def test_vnc_is_offered_on_loopback_only():
    with Desktop(tray=False, notifications=False) as desktop:
        started = headless.start_vnc(desktop.env["DISPLAY"])
        assert started is not None, "x11vnc did not start (scripts/install-deps installs it)"
        process, port = started
        try:
            assert port >= headless.VNC_FIRST_PORT
            with socket.create_connection(("127.0.0.1", port), timeout=10) as viewer:
                viewer.settimeout(10)
                assert viewer.recv(12).startswith(b"RFB 003.")
            addresses = wait_until(lambda: listening_addresses(port), message="the VNC socket")
            assert set(addresses) <= LOOPBACK, addresses
            assert f"vnc://localhost:{port}" in headless.vnc_text(port)
        finally:
            headless.stop_vnc(process)
