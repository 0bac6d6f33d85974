"""Smart pausing with the desktop saying the person is away: a reminder that
falls due while the screen saver is on is held, not shown; one held past the
next due point is skipped and listed on the dashboard's "Recent Reminders"
with its reason; the held one comes as soon as the person is back."""

from harness import Desktop, ScreenSaver, wait_until
from harness.desktop import bin_dir
from stories import seed_settings, wait_for_main_view, wait_for_notification

HYDRATE = "💧 Time to Hydrate"
AWAY_WITH_SMART_PAUSE = {"onboarding_completed": True, "first_launch": False, "quiet_hours_enabled": False,
                         "stand_enabled": False, "auto_update_enabled": False, "water_interval": 1,
                         "smart_pause_enabled": True}

RECENT_CARD = """
const card = [...document.querySelectorAll('section, article, div')]
  .find((el) => el.querySelector('h2, h3') && el.querySelector('h2, h3').textContent.includes('Recent Reminders'));
return card ? card.innerText : null;"""


def test_a_reminder_due_while_away_is_held_skipped_when_the_next_comes_and_listed_with_its_reason():
    with Desktop() as desktop:
        # No logind on the test's bus: the screen saver alone says "away".
        desktop.env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=/nonexistent/quorvil-test-system-bus"
        saver = ScreenSaver(active=True)
        try:
            seed_settings(desktop, AWAY_WITH_SMART_PAUSE)
            app, attach = desktop.launch_attachable(bin_dir() / "Quorvia-e2e", {"QUORVIL_TEST_PAGE_ON_DEMAND": "1"})
            item = desktop.tray.wait_for_item("main-tray")
            wait_until(lambda: "GetActive" in saver.asked(), message="the app asking the screen saver")

            # The first minute's reminder is held; the second one's due point drops it.
            app.output.wait_for_line("Water reminder skipped: away", 150)
            assert desktop.notifications.shown() == []

            desktop.tray.click(item, "⚙️ Settings...")
            page = attach()
            wait_for_main_view(page)
            recent = page.invoke("get_recent_reminders")
            assert recent[0]["kind"] == "water" and recent[0]["delivered"] is False
            assert recent[0]["reason"] == "away"
            # The card fills once the dashboard has read the list.
            wait_until(lambda: "Away" in (page.execute(RECENT_CARD) or ""), message="the skipped reminder in Recent Reminders")

            # Back at the desk: the reminder held now comes at once.
            saver.set_active(False)
            wait_for_notification(desktop, HYDRATE, timeout=20)
            assert len([n for n in desktop.notifications.shown() if n.summary == HYDRATE]) == 1
            assert app.is_running()
        finally:
            saver.close()
