"""Fixtures for running the whole Quorvil app the way a desktop runs it.

`Desktop` gives a test its own HOME and XDG folders, an Xvfb display (or,
with display="wayland", a headless weston compositor) and, on
the private session bus the test runs on (ctest starts every test file under
`dbus-run-session`), stand-ins for the desktop: a StatusNotifierWatcher/host
that reads the tray's menu over dbusmenu and clicks its entries
(`TrayHost`), and a notification server that records what it is asked to
show and can invoke actions (`NotificationServer`); a test may add a screen
saver it turns on and off (`ScreenSaver`). `Desktop.launch()` starts
the shipped binary; `Desktop.launch_driven()` lets WebKitWebDriver start the
automation build and returns a WebDriver session on the settings page;
`Desktop.launch_attachable()` starts it directly and attaches sessions to it,
also after it has restarted itself. `install` makes install folders.
"""

from .desktop import (App, Desktop, bin_dir, page_processes, process_tree, spare_hosts, wait_until,
                      web_engine_processes)
from .notification_server import NotificationServer
from .screen_saver import ScreenSaver
from .tray_host import TrayHost, MenuEntry
from .webdriver import BridgeError, WebDriverSession

__all__ = [
    "App",
    "BridgeError",
    "Desktop",
    "MenuEntry",
    "NotificationServer",
    "ScreenSaver",
    "TrayHost",
    "WebDriverSession",
    "bin_dir",
    "page_processes",
    "process_tree",
    "spare_hosts",
    "wait_until",
    "web_engine_processes",
]
