"""The app's runtime folder (tray icon files under XDG_RUNTIME_DIR) goes with
the app: quitting removes it, and a restart leaves only the new process's."""

from harness import Desktop, wait_until
from harness.desktop import bin_dir
from harness.webdriver import WebDriverError
from stories import seed_settings, wait_for_main_view


def runtime_folders(desktop):
    return sorted(p.name for p in (desktop.root / "runtime").iterdir() if p.name.startswith("com.quorvil.app-"))


def test_quitting_removes_the_runtime_folder():
    with Desktop() as desktop:
        seed_settings(desktop, {"onboarding_completed": True, "first_launch": False})
        app, page = desktop.launch_driven()
        wait_for_main_view(page)
        item = desktop.tray.wait_for_item("main-tray", 60)
        assert runtime_folders(desktop) == [f"com.quorvil.app-{app.pid}"]
        desktop.tray.click(item, "Quit Quorvil")
        assert app.wait_exit() == 0
        assert runtime_folders(desktop) == []


def test_a_restart_keeps_one_runtime_folder_and_quitting_then_removes_it():
    with Desktop() as desktop:
        seed_settings(desktop, {"onboarding_completed": True, "first_launch": False})
        app, attach = desktop.launch_attachable(bin_dir() / "Quorvia-e2e")
        page = attach()
        wait_for_main_view(page)
        desktop.tray.wait_for_item("main-tray", 60)
        (desktop.root / "runtime" / f"com.quorvil.app-{app.pid}" / "left-by-the-old-process").write_text("x")

        desktop.tray.forget_items()
        try:
            page.execute("window.__QUORVIL_BRIDGE__.invoke('plugin:process|restart', {}); return true")
        except WebDriverError:
            pass  # the page may go before the script's answer does
        item = desktop.tray.wait_for_item("main-tray", 60)
        assert app.is_running()
        folder = desktop.root / "runtime" / f"com.quorvil.app-{app.pid}"
        wait_until(lambda: runtime_folders(desktop) == [folder.name], message="one runtime folder")
        assert not (folder / "left-by-the-old-process").exists(), "the folder was removed before the restart"

        desktop.tray.click(item, "Quit Quorvil")
        assert app.wait_exit() == 0
        assert runtime_folders(desktop) == []
