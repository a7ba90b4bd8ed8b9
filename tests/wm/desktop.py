"""A private X screen with a window manager, for checking what only a window
manager decides: placement, framing, re-mapping, closing and focus.

Each Desktop is an Xvfb screen with openbox on it and a sandbox of its own
(HOME, XDG folders, runtime folder), so that the programs started on it
neither read the user's files nor hand their arguments to an instance
running elsewhere. Windows are found with xdotool, measured with xwininfo
and xprop, and driven with xdotool's real (XTEST) input.
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time


class CheckFailed(Exception):
    pass


def wait_until(condition, timeout, what):
    """Polls the condition until it gives something true; fails naming what was awaited
    (`what` may be a function, to say what is there once the time is up)."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise CheckFailed("timed out after %ss waiting for %s" % (timeout, what() if callable(what) else what))
        time.sleep(0.05)


class Desktop:
    def __init__(self, build_dir, shots_dir=None, size=(1280, 800)):
        self.build_dir = os.path.abspath(build_dir)
        self.shots_dir = shots_dir
        self.size = size
        self.root = tempfile.mkdtemp(prefix="kelvora-wm-")
        self.processes = []
        self.xvfb = None
        self.wm = None
        self.env = None

    # Setting up and tearing down

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def folder(self, name):
        path = os.path.join(self.root, name)
        os.makedirs(path, exist_ok=True)
        return path

    def start(self):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % self.size, "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise CheckFailed("Xvfb did not start")
                number += chunk
        env = {k: v for k, v in os.environ.items()
               if k not in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS")}
        runtime = self.folder("run")
        os.chmod(runtime, 0o700)
        env.update({
            "DISPLAY": ":" + number.decode().strip(),
            "HOME": self.folder("home"),
            "XDG_CONFIG_HOME": self.folder("home/.config"),
            "XDG_CACHE_HOME": self.folder("home/.cache"),
            "XDG_DATA_HOME": self.folder("home/.local/share"),
            "XDG_STATE_HOME": self.folder("home/.local/state"),
            "XDG_RUNTIME_DIR": runtime,
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })
        self.env = env
        # The manager is up once it names itself on the root window. On a
        # busy machine openbox has been seen to end or stall at its start on
        # a fresh screen: it is started again rather than failing the check.
        for attempt in range(3):
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_until(lambda: self.wm.poll() is not None
                           or "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(["xprop", "-root"], check=False),
                           15, "openbox to manage the screen")
                if self.wm.poll() is None:
                    return
            except CheckFailed:
                if attempt == 2:
                    raise
            if self.wm.poll() is None:
                self.wm.kill()
            self.wm.wait()
        raise CheckFailed("openbox ended at its start three times")

    def stop(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        for process in (self.wm, self.xvfb):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    # Programs

    def run(self, argv, check=True):
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True)
        if check and result.returncode != 0:
            raise CheckFailed("%s failed: %s" % (" ".join(argv), result.stderr.strip()))
        return result.stdout

    def program(self, name):
        """The program in the build tree, or in an install prefix's bin folder."""
        installed = os.path.join(self.build_dir, "bin", name)
        if os.path.exists(installed):
            return installed
        return os.path.join(self.build_dir, name.capitalize(), name)

    def launch(self, name, *args):
        log = open(os.path.join(self.root, name + ".log"), "ab")
        process = subprocess.Popen([self.program(name), *args], env=self.env, stdout=log, stderr=log,
                                   stdin=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def log(self, name):
        try:
            with open(os.path.join(self.root, name + ".log"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    # Windows

    def windows(self, process):
        """The process's mapped top-level windows (its clients, inside the manager's frames)."""
        out = self.run(["xdotool", "search", "--pid", str(process.pid)], check=False)
        found = []
        for line in out.split():
            info = self.run(["xwininfo", "-id", line], check=False)
            if "Map State: IsViewable" not in info:
                continue
            w, h = self.geometry(int(line), info)[2:]
            if w > 10 and h > 10:
                found.append(int(line))
        return found

    def title(self, wid):
        return self.run(["xdotool", "getwindowname", str(wid)], check=False).strip()

    def window_titled(self, process, pattern, timeout=20):
        regex = re.compile(pattern)

        def find():
            for wid in self.windows(process):
                if regex.search(self.title(wid)):
                    return wid
            return None
        return wait_until(find, timeout, lambda: "a window titled /%s/ (shown: %s)" % (
            pattern, [self.title(w) for w in self.windows(process)]))

    def wait_for_window_count(self, process, count, timeout=20):
        return wait_until(lambda: len(self.windows(process)) == count and self.windows(process), timeout,
                          lambda: "%d window(s) (shown: %s; the program %s)" % (
                              count, [self.title(w) for w in self.windows(process)],
                              "runs" if process.poll() is None else "ended with %s" % process.returncode))

    def icon_size(self, wid):
        """The width and height of the first icon the window offers the manager (_NET_WM_ICON), or None."""
        out = self.run(["xprop", "-id", str(wid), "_NET_WM_ICON"], check=False)
        m = re.search(r"_NET_WM_ICON\(CARDINAL\) =\s*Icon \((\d+) x (\d+)\)", out)
        return (int(m.group(1)), int(m.group(2))) if m else None

    def geometry(self, wid, info=None):
        """The client area: absolute x, y, width, height."""
        info = info or self.run(["xwininfo", "-id", str(wid)], check=False)

        def field(name):
            m = re.search(r"^\s*%s:\s*(-?\d+)" % re.escape(name), info, re.M)
            return int(m.group(1)) if m else 0
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))

    def frame(self, wid):
        """The window as the user sees it: the client plus the manager's frame around it."""
        x, y, w, h = self.geometry(wid)
        extents = self.run(["xprop", "-id", str(wid), "_NET_FRAME_EXTENTS"], check=False)
        m = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", extents)
        left, right, top, bottom = (int(v) for v in m.groups()) if m else (0, 0, 0, 0)
        return (x - left, y - top, w + left + right, h + top + bottom)

    def settled_frame(self, wid, quiet=0.6, timeout=10):
        """The frame once it has stopped changing for a moment."""
        last = self.frame(wid)
        since = time.monotonic()
        deadline = since + timeout
        while time.monotonic() < deadline:
            time.sleep(0.1)
            now = self.frame(wid)
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return now
        return last

    def activate(self, wid):
        self.run(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
        wait_until(lambda: self.run(["xdotool", "getactivewindow"], check=False).strip() == str(wid), 5,
                   "window %s to become active" % wid)

    def key(self, *keys):
        self.run(["xdotool", "key", "--clearmodifiers", "--delay", "60", *keys])

    def type(self, text):
        self.run(["xdotool", "type", "--clearmodifiers", "--delay", "20", text])

    def click(self, wid, x, y, button=1):
        """A real click at the point of the window's client area."""
        self.run(["xdotool", "mousemove", "--window", str(wid), str(x), str(y), "click", str(button)])

    def close_by_manager(self, wid):
        """Alt+F4, openbox's Close: the manager asks the client to close (WM_DELETE_WINDOW)."""
        self.activate(wid)
        self.key("alt+F4")

    def screenshot(self, name):
        if not self.shots_dir:
            return None
        os.makedirs(self.shots_dir, exist_ok=True)
        path = os.path.join(self.shots_dir, name + ".png")
        self.run(["import", "-window", "root", path], check=False)
        return path


def terminate(process, sig=signal.SIGTERM, timeout=20):
    process.send_signal(sig)
    try:
        return process.wait(timeout)
    except subprocess.TimeoutExpired:
        raise CheckFailed("the program did not end within %ss of signal %d" % (timeout, sig))
