"""A copy that cannot update itself says so: the About tab shows the
automatic-update switch disabled from its first showing, before any check,
and "Check for Updates" shows why instead of "You're running the latest
version". The build tree's program is such a copy."""

from harness import Desktop, wait_until
from stories import click_button, page_text, start_set_up, wait_for_text

SWITCH = "document.querySelector('[role=\"switch\"][aria-labelledby=\"auto-update-title\"]')"


def test_a_copy_that_cannot_update_itself_says_so_from_the_first_showing():
    with Desktop() as desktop:
        _app, page = start_set_up(desktop)
        desktop.tray.click(desktop.tray.wait_for_item("main-tray"), "⚙️ Settings...")
        wait_until(lambda: page.invoke("plugin:window|is_visible"), message="the settings window")
        click_button(page, "Settings")
        # Clicked until its switch shows: the page may still be coming in when first clicked.
        wait_until(lambda: page.execute(f"const s = {SWITCH}; if (!s) document.getElementById('settings-tab-about')"
                                        "?.click(); return !!s && s.disabled"), 30, 0.5,
                   "the About tab with its automatic-update switch disabled")
        assert page.execute(f"return {SWITCH}.getAttribute('aria-checked')") == "false"
        wait_for_text(page, "This copy does not update itself")

        click_button(page, "Check for Updates")
        wait_for_text(page, "is not part of a self-updating Quorvil install folder (no .quorvil-bundle marker); "
                            "install newer versions with your package manager, or the way you installed Quorvil.")
        assert "You're running the latest version" not in page_text(page)
