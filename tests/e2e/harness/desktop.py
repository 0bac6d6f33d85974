"""A private desktop session for one test: folders, display, fixtures, the app."""

import contextlib
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
from pathlib import Path

from .notification_server import NotificationServer
from .tray_host import TrayHost
from .webdriver import WebDriverSession

HERE = Path(__file__).resolve().parent


def bin_dir():
    return Path(os.environ.get("QUORVIL_BIN_DIR", HERE.parents[2] / "build" / "bin"))


def wait_until(predicate, timeout=20.0, interval=0.05, message="condition"):
    """Polls `predicate` until it answers something true; returns that."""
    deadline = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < deadline:
        try:
            value = predicate()
            if value:
                return value
        except Exception as error:  # keep polling; report the last failure
            last_error = error
        time.sleep(interval)
    raise TimeoutError(f"timed out waiting for {message}" + (f" (last error: {last_error})" if last_error else ""))


def process_tree(pid):
    """(pid, name) of every process descended from `pid`, from /proc."""
    children = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        # "pid (name) state ppid …"; the name may hold spaces and parentheses.
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        if fields[0] == "Z":
            continue
        children.setdefault(int(fields[1]), []).append((int(entry.name), name))
    found, queue = [], [pid]
    while queue:
        for child in children.get(queue.pop(), []):
            found.append(child)
            queue.append(child[0])
    return found


# The name of a window host started ahead of need, before it holds a page.
SPARE_HOST = "Quorvil spare"


def spare_hosts(pid):
    """The waiting window hosts under `pid`: toolkit up, no page, no web engine."""
    return [p for p, name in process_tree(pid) if name == SPARE_HOST]


def page_processes(pid):
    """The processes under `pid` that hold a page: every one but a waiting spare host."""
    return [(p, name) for p, name in process_tree(pid) if name != SPARE_HOST]


def web_engine_processes(pid):
    """The web engine's processes (WebKitWebProcess, WebKitNetworkProcess, …) under `pid`."""
    return [(p, name) for p, name in process_tree(pid) if name.startswith("WebKit")]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class OutputLog:
    """Collects the lines a process writes, from a reader thread."""

    def __init__(self, stream):
        self.lines = []
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for raw in iter(stream.readline, b""):
            with self._lock:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
        stream.close()

    def snapshot(self):
        with self._lock:
            return list(self.lines)

    def wait_for_line(self, line, timeout=10.0):
        return wait_until(lambda: line in self.snapshot(), timeout, message=f"the line {line!r}")


class App:
    """A running Quorvil process: its pid, output and exit status."""

    def __init__(self, pid_source, output, status_source, owner=None):
        self._pid_source = pid_source
        self.output = output
        self._status_source = status_source
        self._owner = owner

    @property
    def pid(self):
        return self._pid_source()

    def exit_status(self):
        return self._status_source()

    def is_running(self):
        if self.exit_status() is not None:
            return False
        try:
            os.kill(self.pid, 0)
            return True
        except (ProcessLookupError, TypeError):
            return False

    def wait_exit(self, timeout=20.0):
        return wait_until(lambda: (self.exit_status(),) if self.exit_status() is not None else None,
                          timeout, message="the app to exit")[0]

    def terminate(self):
        pid = self.pid
        if pid and self.exit_status() is None:
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGTERM)
            with contextlib.suppress(TimeoutError):
                self.wait_exit(10)
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)


class Desktop:
    """Everything one test runs in. Use as a context manager; it ends every
    process it started and removes its folders."""

    def __init__(self, notifications=True, notification_actions=True, tray=True, display="x11"):
        """`display` is "x11" (an Xvfb server) or "wayland" (a headless weston
        compositor; the app's toolkit is told to use its Wayland backend)."""
        if display not in ("x11", "wayland"):
            raise ValueError(f"unknown display kind {display!r}")
        self.display = display
        self._want_notifications = notifications
        self._notification_actions = notification_actions
        self._want_tray = tray
        self._processes = []
        self._apps = []
        self._sessions = []
        self.tray = None
        self.notifications = None

    def __enter__(self):
        self.root = Path(tempfile.mkdtemp(prefix="quorvil-e2e-"))
        self.home = self.root / "home"
        folders = {
            "XDG_DATA_HOME": self.home / ".local" / "share",
            "XDG_CONFIG_HOME": self.home / ".config",
            "XDG_CACHE_HOME": self.home / ".cache",
            "XDG_STATE_HOME": self.home / ".local" / "state",
            "XDG_RUNTIME_DIR": self.root / "runtime",
        }
        for folder in folders.values():
            folder.mkdir(parents=True, exist_ok=True)
        folders["XDG_RUNTIME_DIR"].chmod(0o700)
        self.env = dict(os.environ)
        self.env.update({k: str(v) for k, v in folders.items()})
        self.env.update({"HOME": str(self.home), "NO_AT_BRIDGE": "1", "GTK_A11Y": "none", "LC_ALL": "C.UTF-8"})
        for key in ("DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND", "WEBKIT_INSPECTOR_SERVER", "XDG_SESSION_TYPE"):
            self.env.pop(key, None)
        try:
            if self.display == "wayland":
                self._start_compositor()
            else:
                self._start_display()
        except Exception:
            self.__exit__(None, None, None)
            raise
        try:
            if self._want_tray:
                self.tray = TrayHost()
            if self._want_notifications:
                self.notifications = NotificationServer(supports_actions=self._notification_actions)
        except Exception:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for session in self._sessions:
            session.delete()
        for app in self._apps:
            app.terminate()
        for process in reversed(self._processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if self.tray:
            self.tray.close()
        if self.notifications:
            self.notifications.close()
        shutil.rmtree(self.root, ignore_errors=True)
        return False

    def start_tray(self, host=True):
        """Brings a tray watcher (and with host=True its host) onto the bus
        after the start, as a panel that comes up late; answers the TrayHost."""
        if self.tray is None:
            self.tray = TrayHost(host=host)
        return self.tray

    @property
    def data_dir(self):
        """The app's data folder: $XDG_DATA_HOME/com.quorvil.app."""
        return Path(self.env["XDG_DATA_HOME"]) / "com.quorvil.app"

    def write_settings(self, settings):
        """Writes the app's settings.json before a launch (for example a
        completed onboarding, so the settings window stays hidden at start)."""
        self.data_dir.mkdir(parents=True, exist_ok=True)
        (self.data_dir / "settings.json").write_text(json.dumps(settings, indent=2))

    def _start(self, args, env=None, **kwargs):
        process = subprocess.Popen(args, env=env or self.env, **kwargs)
        self._processes.append(process)
        return process

    def _start_display(self):
        read_fd, write_fd = os.pipe()
        self._start(["Xvfb", "-displayfd", str(write_fd), "-nolisten", "tcp", "-screen", "0", "1920x1080x24"],
                    pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = f":{number}"

    WAYLAND_SOCKET = "quorvil-wayland"

    def _start_compositor(self):
        """A headless weston on a socket in the private runtime folder. It
        draws with pixman so that screenshots show what clients drew, and
        offers its debug protocol, through which `toplevels` reads the scene."""
        runtime = Path(self.env["XDG_RUNTIME_DIR"])
        self.compositor_log = self.root / "weston.log"
        compositor = self._start(["weston", "--backend=headless-backend.so", f"--socket={self.WAYLAND_SOCKET}",
                                  "--no-config", "--use-pixman", "--debug", "--width=1920", "--height=1080",
                                  f"--log={self.compositor_log}"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env.update({"WAYLAND_DISPLAY": self.WAYLAND_SOCKET, "GDK_BACKEND": "wayland",
                         "XDG_SESSION_TYPE": "wayland"})

        def ready():
            if compositor.poll() is not None:
                raise RuntimeError(f"weston ended with status {compositor.returncode}: "
                                   + self.compositor_log.read_text(errors="replace")[-2000:])
            return (runtime / self.WAYLAND_SOCKET).exists() and self._scene_graph()

        wait_until(ready, 20, 0.05, "the Wayland compositor")

    def _scene_graph(self):
        return subprocess.run(["weston-debug", "scene-graph"], env=self.env, capture_output=True, text=True,
                              timeout=10, check=True).stdout

    def toplevels(self):
        """The compositor's top-level windows on screen (Wayland only), from
        its scene graph: dicts with the client's process id, its app id, the
        title and the size of the window's opaque part (the toolkit draws
        the title bar itself on Wayland, so that is the window with its
        title bar, without the shadow around it)."""
        found = []
        view = None
        for line in self._scene_graph().splitlines():
            line = line.strip()
            header = re.match(
                r"View \d+ \(role xdg_toplevel, PID (\d+), .*top-level window '(.*)' of (.*), 0x[0-9a-f]+\):$", line)
            if header:
                view = {"pid": int(header[1]), "title": header[2], "app_id": header[3], "size": None}
                found.append(view)
                continue
            if line.startswith("View "):
                view = None
            opaque = re.match(r"\[opaque: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)\]", line)
            if view is not None and opaque:
                x1, y1, x2, y2 = map(int, opaque.groups())
                view["size"] = (x2 - x1, y2 - y1)
                view["position"] = (x1, y1)
        return found

    def screenshot(self):
        """The compositor's whole output (Wayland only) as a PNG file path."""
        folder = Path(tempfile.mkdtemp(dir=self.root, prefix="shot-"))
        subprocess.run(["weston-screenshooter"], env=self.env, cwd=folder, capture_output=True, timeout=20,
                       check=True)
        shots = sorted(folder.glob("*.png"))
        if not shots:
            raise RuntimeError("weston-screenshooter saved nothing")
        return shots[-1]

    def launch(self, binary="Quorvia", without=()):
        """Starts the app directly, without the environment variables named in
        `without`; answers an App."""
        return self.launch_command([str(bin_dir() / binary)], without)

    def launch_command(self, command, without=()):
        """Starts `command` (the program and its arguments, as a desktop entry
        names them); answers an App."""
        env = {k: v for k, v in self.env.items() if k not in without}
        process = self._start([str(part) for part in command], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
        app = App(lambda: process.pid, OutputLog(process.stdout), process.poll)
        self._apps.append(app)
        return app

    def launch_driven(self, binary="Quorvia-e2e"):
        """Lets WebKitWebDriver start the automation build; answers (App, WebDriverSession).

        The session drives the settings window's page."""
        run_dir = Path(tempfile.mkdtemp(dir=self.root, prefix="run-"))
        port = free_port()
        driver = self._start(["WebKitWebDriver", f"--port={port}"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        output = OutputLog(driver.stdout)

        def read(name):
            try:
                return int((run_dir / name).read_text())
            except (OSError, ValueError):
                return None

        app = App(lambda: read("pid"), output, lambda: read("status"))
        self._apps.append(app)
        capabilities = {"webkitgtk:browserOptions": {
            "binary": str(HERE / "launch-recorded"),
            "args": [str(run_dir), str(bin_dir() / binary)],
        }}
        return app, self._open_session(port, capabilities)

    def launch_attachable(self, program, env=None):
        """Starts an automation build at `program` with its remote inspector on
        a loopback port; answers (App, attach). Each attach() starts a
        WebKitWebDriver that attaches to the running app and answers a session
        on the settings page, so a test can drive the app again after it has
        restarted itself in place (same process id, new program)."""
        inspector = f"127.0.0.1:{free_port()}"
        process = self._start([str(program)], env={**self.env, "WEBKIT_INSPECTOR_SERVER": inspector, **(env or {})},
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        app = App(lambda: process.pid, OutputLog(process.stdout), process.poll)
        self._apps.append(app)

        def attach():
            port = free_port()
            self._start(["WebKitWebDriver", f"--port={port}", f"--target={inspector}"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return self._open_session(port, {})

        return app, attach

    def _open_session(self, port, capabilities):
        """A new session on the WebKitWebDriver at `port`, once it answers."""
        session = wait_until(lambda: self._new_session(port, capabilities), 30, 0.2, "a WebDriver session")
        self._sessions.append(session)
        return session

    @staticmethod
    def _new_session(port, capabilities):
        return WebDriverSession(port, capabilities)

    def viewable_windows(self):
        """(width, height) of each top-level X window that is on screen (X11 only)."""
        return [size for _, size in self.viewable_window_owners()]

    def _viewable_windows(self):
        """xwininfo's description of each top-level X window on screen, by id."""
        tree = subprocess.run(["xwininfo", "-root", "-children"], env=self.env, capture_output=True, text=True,
                              check=True).stdout
        windows = {}
        for line in tree.splitlines():
            line = line.strip()
            if not line.startswith("0x"):
                continue
            window_id = line.split()[0]
            info = subprocess.run(["xwininfo", "-id", window_id], env=self.env, capture_output=True, text=True).stdout
            if "Map State: IsViewable" in info:
                windows[window_id] = info
        return windows

    def viewable_window_classes(self):
        """The class (the second string of WM_CLASS) of each top-level X window
        on screen: a dock finds a window's desktop entry by it (X11 only)."""
        classes = set()
        for window_id in self._viewable_windows():
            value = subprocess.run(["xprop", "-id", window_id, "WM_CLASS"], env=self.env, capture_output=True,
                                   text=True).stdout
            if "=" in value:
                classes.add(value.split("=", 1)[1].split(",")[-1].strip().strip('"'))
        return classes

    def viewable_window_owners(self):
        """(owner's process id or None, (width, height)) of each top-level X
        window on screen; the toolkit names its process in _NET_WM_PID."""
        sizes = []
        for window_id, info in self._viewable_windows().items():
            fields = dict(l.strip().split(":", 1) for l in info.splitlines() if ":" in l and l.startswith("  "))
            owner = subprocess.run(["xprop", "-id", window_id, "_NET_WM_PID"], env=self.env, capture_output=True,
                                   text=True).stdout
            pid = owner.split("=")[-1].strip() if "=" in owner else ""
            sizes.append((int(pid) if pid.isdigit() else None, (int(fields["Width"]), int(fields["Height"]))))
        return sizes
