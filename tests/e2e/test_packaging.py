"""Installing Quorvil: the self-updating folder and the Debian package."""

import json
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

import gi
import pytest

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from harness import BridgeError, Desktop  # noqa: E402
from harness.desktop import bin_dir  # noqa: E402
from harness.install import BUILD_DIR, CMAKE, cmake_install as install, install_bundle  # noqa: E402

CPACK = str(Path(CMAKE).with_name("cpack")) if os.path.isabs(CMAKE) else "cpack"
ICONS = ["32x32/apps/com.quorvil.app.png", "128x128/apps/com.quorvil.app.png", "256x256/apps/com.quorvil.app.png",
         "scalable/apps/com.quorvil.app.svg"]
# A check that can only fail: the proxy refuses at once, whatever the endpoint.
OFFLINE_CHECK = {"proxy": "http://127.0.0.1:1", "timeout": 5000}


@pytest.fixture()
def scratch():
    folder = Path(tempfile.mkdtemp(prefix="quorvil-install-"))
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


def run_installed(app_path):
    """Starts the installed app, checks for updates and turns on start at login,
    as a user does in the About and General tabs; answers the check's refusal,
    the command line of the login entry and the classes of the app's windows."""
    with Desktop(tray=False) as desktop:
        _app, page = desktop.launch_driven(app_path)
        classes = desktop.viewable_window_classes()
        try:
            page.invoke("plugin:updater|check", OFFLINE_CHECK)
            raise AssertionError("an offline update check answered")
        except BridgeError as error:
            reason = str(error)
        page.invoke("plugin:autostart|enable")
        entry = GLib.KeyFile()
        entry.load_from_file(str(desktop.home / ".config" / "autostart" / "Quorvil.desktop"), GLib.KeyFileFlags.NONE)
        login_command = GLib.shell_parse_argv(entry.get_string("Desktop Entry", "Exec"))[1]
    return reason, login_command, classes


def test_bundle_folder_is_complete_relocatable_and_updatable(scratch):
    bundle = scratch / "my apps" / "quorvil"  # a space in the path, as users have
    install_bundle(bundle)

    assert os.access(bundle / "bin" / "Quorvia", os.X_OK)
    # The shipped program cannot be pointed at another update server or key.
    assert b"QUORVIL_TEST_UPDATE" not in (bundle / "bin" / "Quorvia").read_bytes()
    # Nor can its administrator helper be handed another release key.
    assert b"QUORVIL_TEST_UPDATE" not in (bundle / "libexec" / "quorvil-update-helper").read_bytes()
    assert (bundle / ".quorvil-bundle").read_text() == "Quorvil self-updating install folder\n"
    for icon in ICONS:
        assert (bundle / "share/icons/hicolor" / icon).stat().st_size > 0, icon
    assert not (bundle / "bin" / "Quorvia-e2e").exists()

    entry = Gio.DesktopAppInfo.new_from_filename(str(bundle / "share/applications/com.quorvil.app.desktop"))
    assert entry is not None, "the desktop entry does not parse"
    assert entry.get_name() == "Quorvil"
    assert "Utility" in entry.get_categories()
    assert GLib.shell_parse_argv(entry.get_commandline())[1] == [str(bundle / "bin" / "Quorvia")]
    assert Path(entry.get_string("Icon")).is_file()

    # The updater takes this folder as its own: the check gets as far as the network.
    shutil.copy2(bin_dir() / "Quorvia-e2e", bundle / "bin" / "Quorvia")
    reason, login_command, classes = run_installed(bundle / "bin" / "Quorvia")
    # A dock finds the entry of the app's windows by their class.
    assert classes == {entry.get_string("StartupWMClass")}
    assert "turned off" not in reason
    # Start at login runs the installed copy (which the updater replaces in place).
    assert login_command[0] == str(bundle / "bin" / "Quorvia")


def test_system_install_has_a_plain_entry_and_updates_turned_off(scratch):
    root = scratch / "root"
    install("/usr", destdir=root)
    usr = root / "usr"
    assert os.access(usr / "bin" / "Quorvia", os.X_OK)
    assert not (usr / ".quorvil-bundle").exists()
    for icon in ICONS:
        assert (usr / "share/icons/hicolor" / icon).is_file(), icon
    # Found through PATH and the icon theme once installed under /usr.
    entry = GLib.KeyFile()
    entry.load_from_file(str(usr / "share/applications/com.quorvil.app.desktop"), GLib.KeyFileFlags.NONE)
    assert entry.get_string("Desktop Entry", "Exec") == "Quorvia"
    assert entry.get_string("Desktop Entry", "Icon") == "com.quorvil.app"

    shutil.copy2(bin_dir() / "Quorvia-e2e", usr / "bin" / "Quorvia")
    reason, login_command, classes = run_installed(usr / "bin" / "Quorvia")
    assert classes == {entry.get_string("Desktop Entry", "StartupWMClass")}
    assert "updates are turned off" in reason
    assert login_command[0] == str(usr / "bin" / "Quorvia")


def test_debian_package_holds_the_app_under_usr_without_the_marker(scratch):
    subprocess.run([CPACK, "--config", str(BUILD_DIR / "CPackConfig.cmake"), "-B", str(scratch / "work"),
                    "-D", f"CPACK_OUTPUT_FILE_PREFIX={scratch}"], check=True,
                   cwd=BUILD_DIR, stdout=subprocess.DEVNULL)
    packages = list(scratch.glob("quorvil_*.deb"))
    assert len(packages) == 1, list(scratch.iterdir())
    deb = packages[0]
    listing = subprocess.run(["dpkg-deb", "--contents", str(deb)], check=True, capture_output=True, text=True).stdout
    files = {line.split()[-1] for line in listing.splitlines()}
    assert "./usr/bin/Quorvia" in files
    assert "./usr/share/applications/com.quorvil.app.desktop" in files
    for icon in ICONS:
        assert f"./usr/share/icons/hicolor/{icon}" in files
    assert not any("quorvil-bundle" in f or "Quorvia-e2e" in f or "update-helper" in f for f in files)

    fields = subprocess.run(["dpkg-deb", "--field", str(deb), "Package", "Version", "Architecture", "Depends"],
                            check=True, capture_output=True, text=True).stdout
    info = dict(line.split(": ", 1) for line in fields.splitlines())
    assert info["Package"] == "quorvil"
    config = json.loads((Path(__file__).resolve().parents[2] / "config" / "quorvil.conf.json").read_text())
    assert info["Version"] == config["version"]
    assert "libwebkit2gtk-4.1" in info["Depends"]
    assert "libayatana-appindicator3" in info["Depends"]
