"""Updating itself: a release served on this machine is offered in the
settings window, installed into the app's own install folder, and the app
restarts into the new version."""

import base64
import json
import os
import subprocess
import sys
import time
from pathlib import Path

import gi
import pytest

gi.require_version("GLib", "2.0")
from gi.repository import GLib  # noqa: E402

from harness import Desktop, wait_until  # noqa: E402
from harness.desktop import web_engine_processes  # noqa: E402
from harness.install import BUILD_DIR, install_bundle  # noqa: E402
from stories import click_button, seed_settings, wait_for_main_view, wait_for_notification, wait_for_text  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
CURRENT_VERSION = json.loads((ROOT / "config" / "quorvil.conf.json").read_text())["version"]
NEXT_VERSION = os.environ.get("QUORVIL_NEXT_VERSION")
NOTES = "Gentler reminders after a long break."


def run(*args, **kwargs):
    subprocess.run([str(a) for a in args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)


class ReleaseServer:
    """An HTTPS server on 127.0.0.1 with a certificate authority and a
    release key made for the test, publishing releases made by the release tool."""

    def __init__(self, folder):
        self.folder = folder
        folder.mkdir()
        ca_key, self.ca, key, csr = folder / "ca.key", folder / "ca.pem", folder / "server.key", folder / "server.csr"
        (folder / "ext.cnf").write_text("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
        curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        run("openssl", "req", "-x509", *curve, "-keyout", ca_key, "-out", self.ca, "-days", "2",
            "-subj", "/CN=Quorvil Test CA")
        run("openssl", "req", *curve, "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
        run("openssl", "x509", "-req", "-in", csr, "-CA", self.ca, "-CAkey", ca_key, "-CAcreateserial",
            "-out", folder / "server.pem", "-days", "2", "-extfile", folder / "ext.cnf")
        self.secret_key, public_key = folder / "release.key", folder / "release.pub"
        run("minisign", "-G", "-W", "-p", public_key, "-s", self.secret_key)
        self.pubkey = base64.b64encode(public_key.read_bytes()).decode()

        self.log = folder / "requests.log"
        self.routes = folder / "routes.json"
        self.routes.write_text("{}")
        self.process = subprocess.Popen(
            [sys.executable, ROOT / "tests" / "updater" / "https_server.py", "--cert", folder / "server.pem",
             "--key", key, "--root", folder, "--port-file", folder / "port", "--log", self.log])
        port = wait_until(lambda: (folder / "port").exists() and (folder / "port").read_text(), 20,
                          message="the release server")
        self.base_url = f"https://127.0.0.1:{port}"

    def publish(self, binary, version, notes):
        """Packs, signs and announces `binary` as release `version`."""
        run(ROOT / "tools" / "release" / "make-release", "--base-url", self.base_url, "--secret-key",
            self.secret_key, "--out", self.folder, "--build-dir", BUILD_DIR, "--binary", binary,
            "--version", version, "--notes", notes)
        archive = next(self.folder.glob(f"Quorvil_{version}_*.tar.gz"))
        self.routes.write_text(json.dumps({"/latest.json": {"status": 200, "file": "latest.json"},
                                           f"/{archive.name}": {"status": 200, "file": archive.name}}))
        return archive

    def requests(self):
        if not self.log.exists():
            return []
        return [json.loads(line) for line in self.log.read_text().splitlines()]

    def close(self):
        self.process.terminate()
        self.process.wait(10)


@pytest.fixture()
def desktop():
    with Desktop() as desktop:
        yield desktop


@pytest.fixture()
def server(desktop):
    server = ReleaseServer(desktop.root / "releases")
    yield server
    server.close()


def test_the_daily_check_runs_without_a_page_records_its_time_and_tells_of_the_release(desktop, server):
    (server.folder / "latest.json").write_text(json.dumps({
        "version": "9.9.9", "notes": NOTES,
        "platforms": {"linux-x86_64": {"url": f"{server.base_url}/none", "signature": "unused"},
                      "linux-aarch64": {"url": f"{server.base_url}/none", "signature": "unused"}},
    }))
    server.routes.write_text(json.dumps({"/latest.json": {"status": 200, "file": "latest.json"}}))
    program = install_bundle(desktop.root / "apps" / "quorvil", "Quorvia-e2e") / "bin" / "Quorvia"
    seed_settings(desktop, {"onboarding_completed": True, "first_launch": False})
    started_ms = int(time.time() * 1000)
    app = desktop.launch_attachable(program, {
        "QUORVIL_TEST_PAGE_ON_DEMAND": "1",
        "QUORVIL_TEST_UPDATE_ENDPOINT": f"{server.base_url}/latest.json",
        "QUORVIL_TEST_UPDATE_PUBKEY": server.pubkey,
        "QUORVIL_TEST_UPDATE_CA_FILE": str(server.ca),
    })[0]

    shown = wait_for_notification(desktop, "Update Available", timeout=30)
    assert shown.body == "Quorvil 9.9.9 is ready to install."
    assert "Update available: 9.9.9" in app.output.snapshot()
    settings = desktop.data_dir / "settings.json"
    checked = wait_until(lambda: json.loads(settings.read_text()).get("last_update_check"), 10, 0.1,
                         "the check's time in settings.json")
    assert started_ms <= checked <= int(time.time() * 1000)
    assert web_engine_processes(app.pid) == []
    assert [r["path"] for r in server.requests()] == ["/latest.json"]


def program_of(pid):
    """The file a running process was started from (its inode)."""
    return os.stat(f"/proc/{pid}/exe").st_ino


def test_an_update_is_offered_installed_and_the_app_restarts_into_it(desktop, server):
    assert NEXT_VERSION, "the build names the next version's automation build"
    apps = desktop.root / "my apps"
    bundle = install_bundle(apps / "quorvil", "Quorvia-e2e")
    program = bundle / "bin" / "Quorvia"
    archive = server.publish(Path(os.environ["QUORVIL_BIN_DIR"]) / "Quorvia-e2e-next", NEXT_VERSION, NOTES)

    seed_settings(desktop, {"onboarding_completed": True, "first_launch": False})
    app, attach = desktop.launch_attachable(program, {
        "QUORVIL_TEST_UPDATE_ENDPOINT": f"{server.base_url}/latest.json",
        "QUORVIL_TEST_UPDATE_PUBKEY": server.pubkey,
        "QUORVIL_TEST_UPDATE_CA_FILE": str(server.ca),
    })
    page = attach()
    wait_for_main_view(page)
    assert page.invoke("plugin:app|version") == CURRENT_VERSION
    first_program = program_of(app.pid)
    desktop.tray.click(desktop.tray.wait_for_item("main-tray"), "⚙️ Settings...")

    # A few seconds after start the page looks for updates and offers the release.
    wait_for_text(page, "Update Available", ".update-panel")
    assert f"Version {NEXT_VERSION}" in page.execute("return document.querySelector('.update-panel').textContent")
    assert NOTES in page.execute("return document.querySelector('.update-panel').textContent")
    click_button(page, "Install Now")

    # Installed in place, then the same process runs the new program.
    app.output.wait_for_line(f"Update {NEXT_VERSION} installed", 60)
    wait_until(lambda: program_of(app.pid) != first_program, 30, 0.1, "the app to restart into the new program")
    assert program_of(app.pid) == program.stat().st_ino
    assert app.is_running()

    page = attach()
    wait_for_main_view(page)
    assert page.invoke("plugin:app|version") == NEXT_VERSION
    assert page.invoke("plugin:updater|check") is None  # the served release is the running one

    # The install folder was replaced whole, nothing was left beside it, and its
    # menu entry (which the user linked into the applications menu) names it.
    assert sorted(p.name for p in apps.iterdir()) == ["quorvil"]
    assert (bundle / ".quorvil-bundle").is_file()
    entry = GLib.KeyFile()
    entry.load_from_file(str(bundle / "share/applications/com.quorvil.app.desktop"), GLib.KeyFileFlags.NONE)
    assert GLib.shell_parse_argv(entry.get_string("Desktop Entry", "Exec"))[1] == [str(program)]
    assert Path(entry.get_string("Desktop Entry", "Icon")).is_file()
    requests = server.requests()
    assert [r["path"] for r in requests].count(f"/{archive.name}") == 1
    assert {r["path"] for r in requests} == {"/latest.json", f"/{archive.name}"}
    for request in requests:
        assert "quorvil" in request["headers"].get("User-Agent", "").lower(), request
