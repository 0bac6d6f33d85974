"""The About tab's export reaches a file: the page hands a Blob to a
download, the window host saves it where the user picks (here, in the
automation build, a folder the test names instead of the save dialog), and
the file holds the statistics and the daily history the page keeps. The
page says where the file went only once the host has told it."""

import json

from harness import Desktop, wait_until
from harness.desktop import bin_dir
from stories import click_button, seed_settings, wait_for_main_view, wait_for_text

RETURNING_USER = {"onboarding_completed": True, "first_launch": False}


def test_the_activity_export_is_saved_as_json_and_csv():
    with Desktop() as desktop:
        seed_settings(desktop, RETURNING_USER)
        folder = desktop.root / "saved"
        folder.mkdir()
        app, attach = desktop.launch_attachable(bin_dir() / "Quorvia-e2e",
                                                {"QUORVIL_TEST_DOWNLOAD_FOLDER": str(folder)})
        desktop.tray.click(desktop.tray.wait_for_item("main-tray"), "⚙️ Settings...")
        page = wait_until(attach, 30, 0.5, "a session on the settings page")
        wait_for_main_view(page)
        page.execute("localStorage.setItem('water_snooze_count', '7')")
        click_button(page, "Settings")
        wait_until(lambda: page.execute("document.getElementById('settings-tab-about')?.click();"
                                        "return [...document.querySelectorAll('button')]"
                                        ".some(b => b.textContent.trim() === 'Export as JSON')"),
                   30, 0.5, "the About tab's export buttons")

        click_button(page, "Export as JSON")
        saved = wait_until(lambda: next(iter(folder.glob("quorvil-activity-*.json")), None), 20, 0.2,
                           "the JSON export on disk")
        wait_until(lambda: f"download saved: {saved}" in app.output.snapshot(), message="the saved line")
        exported = json.loads(saved.read_text())
        assert exported["statistics"]["water_snooze_count"] == 7
        assert isinstance(exported["days"], list)
        wait_for_text(page, f"Saved to {saved}")

        click_button(page, "Export as CSV")
        csv = wait_until(lambda: next(iter(folder.glob("quorvil-activity-*.csv")), None), 20, 0.2,
                         "the CSV export on disk")
        wait_until(lambda: csv.stat().st_size > 0, message="the CSV export written")
        lines = csv.read_text().splitlines()
        assert lines[0] == "day,water_done,water_snoozed,stand_done,stand_snoozed"
        assert "water_snooze_count,7" in lines
        wait_for_text(page, f"Saved to {csv}")

        # A file that cannot be written is reported, not announced as saved.
        for leftover in folder.iterdir():
            leftover.unlink()
        folder.rmdir()
        click_button(page, "Export as JSON")
        wait_for_text(page, "The export failed (")
        assert any(line.startswith("download failed: ") for line in app.output.snapshot())
