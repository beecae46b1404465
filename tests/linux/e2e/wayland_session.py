"""A private headless Wayland session with the ScreenCast portal, for
end-to-end tests: its own runtime folder, session bus, sway (headless,
pixman renderer), PipeWire, WirePlumber, xdg-desktop-portal-wlr and
xdg-desktop-portal. sway refuses to run as root, so when the tests run as
root everything, the program under test included, runs as nobody."""

import glob
import json
import os
import pwd
import shutil
import signal
import subprocess
import tempfile
import time

from xsession import WAIT_S, wait_until

PORTAL = "/usr/libexec/xdg-desktop-portal"
# Built from Debian's source with the repository's patch by scripts/install-deps.
PORTAL_BACKEND = os.environ.get("KESTRELIA_XDPW",
                                "/var/cache/kestrelia/xdpw/xdg-desktop-portal-wlr")
OUTPUT = "HEADLESS-1"
# A small terminal that changes colour ten times a second, as a panel clock
# would. The portal's backend sends a frame only when something on the
# output changed; where nothing else does, a start whose first frame now
# and then does not arrive gets none and fails after the grabber's 20 s
# wait.
TICKER = "kestrelia-ticker"


def missing_parts():
    """What this machine lacks for a headless Wayland session, by name."""
    needed = ["sway", "swaymsg", "pipewire", "wireplumber", "dbus-daemon", "setpriv", "foot",
              "grim", "wtype"]
    missing = [name for name in needed if shutil.which(name) is None]
    missing += [path for path in (PORTAL, PORTAL_BACKEND) if not os.access(path, os.X_OK)]
    return missing


class WaylandSession:
    """The session's processes, started in order and each waited for.
    chooser, when given, is a shell command the portal runs to ask which
    output to share: it prints the output's name, or nothing to cancel.
    Without screencast, the portal runs without a backend that can share
    the screen, so it offers no ScreenCast interface. With ticker, a small
    changing window sits in the output's bottom-right corner."""

    def __init__(self, width=1280, height=720, chooser=None, content=True, screencast=True,
                 scale=1, ticker=False):
        self.screencast = screencast
        self.scale = scale  # of the output: width x height pixels, their share of it logical
        self.width, self.height = width, height
        self.processes = []
        self.as_root = os.geteuid() == 0
        self.runtime = tempfile.mkdtemp(prefix="kestrelia-wl-")
        os.chmod(self.runtime, 0o700)
        self.home = os.path.join(self.runtime, "home")
        os.mkdir(self.home)
        if self.as_root:
            user = pwd.getpwnam("nobody")
            for folder in (self.runtime, self.home):
                os.chown(folder, user.pw_uid, user.pw_gid)
        self.log_path = os.path.join(self.runtime, "session.log")
        self.log = open(self.log_path, "w")
        self.bus = os.path.join(self.runtime, "bus")
        try:
            self._start(chooser, content, ticker)
        except BaseException:
            self.close()
            raise

    def env(self, **extra):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "DBUS_SESSION_BUS_ADDRESS": f"unix:path={self.bus}",
            "XDG_CURRENT_DESKTOP": "sway",
            "XDG_SESSION_TYPE": "wayland",
            "LANG": "C.UTF-8",
        }
        if getattr(self, "wayland_display", None):
            env["WAYLAND_DISPLAY"] = self.wayland_display
        if getattr(self, "sway_socket", None):
            env["SWAYSOCK"] = self.sway_socket
        env.update(extra)
        return env

    def command(self, arguments):
        """arguments as the session's user."""
        if not self.as_root:
            return list(arguments)
        return ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                *arguments]

    def spawn(self, arguments, **extra_env):
        process = subprocess.Popen(self.command(arguments), env=self.env(**extra_env),
                                   stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        self.processes.append(process)
        return process

    def run(self, arguments, **extra_env):
        return subprocess.run(self.command(arguments), env=self.env(**extra_env),
                              capture_output=True, text=True, timeout=WAIT_S)

    def write(self, name, text):
        path = os.path.join(self.runtime, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)
        return path

    def _alive(self, process, what):
        if process.poll() is not None:
            raise AssertionError(f"{what} ended with {process.returncode}: {self.log_text()}")

    def _start(self, chooser, content, ticker):
        bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                          f"--address=unix:path={self.bus}"])
        wait_until(lambda: self._alive(bus, "dbus-daemon") or os.path.exists(self.bus),
                   "the session bus")

        sway_config = self.write("sway.conf", "\n".join([
            f"output {OUTPUT} resolution {self.width}x{self.height} scale {self.scale} "
            "bg #336699 solid_color",
            "default_border none",
            "default_floating_border none",
            # The ticker floats in the bottom-right corner and never takes
            # the keyboard from the window under test.
            f'for_window [app_id="{TICKER}"] floating enable, resize set 64 32, '
            f"move absolute position {int(self.width / self.scale) - 74} "
            f"{int(self.height / self.scale) - 42}",
            f'no_focus [app_id="{TICKER}"]',
            ""]))
        sway = self.spawn(["sway", "-c", sway_config], WLR_BACKENDS="headless",
                          WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1")

        def sway_ready():
            self._alive(sway, "sway")
            displays = [p for p in glob.glob(os.path.join(self.runtime, "wayland-*"))
                        if not p.endswith(".lock")]
            sockets = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))
            if displays and sockets:
                self.wayland_display = os.path.basename(displays[0])
                self.sway_socket = sockets[0]
                return self.swaymsg("-t", "get_outputs").returncode == 0
            return False
        wait_until(sway_ready, "sway")

        pipewire = self.spawn(["pipewire"])
        wait_until(lambda: self._alive(pipewire, "pipewire") or
                   os.path.exists(os.path.join(self.runtime, "pipewire-0")), "PipeWire")
        wireplumber = self.spawn(["wireplumber"])

        def wireplumber_ready():
            self._alive(wireplumber, "wireplumber")
            # Its export client comes once it manages links.
            return "WirePlumber [export]" in self.run(["pw-cli", "ls", "Client"]).stdout
        wait_until(wireplumber_ready, "WirePlumber")

        screencast = ["[screencast]", f"output_name={OUTPUT}", "max_fps=30"]
        if chooser:
            screencast += ["chooser_type=simple", f"chooser_cmd={chooser}"]
        else:
            screencast += ["chooser_type=none"]
        backend_config = self.write("xdpw.conf", "\n".join(screencast) + "\n")
        if self.screencast:
            # Restore tokens only for a choice the user allowed to keep.
            # At INFO it logs each request and stream state, not each frame.
            self.backend = self.spawn([PORTAL_BACKEND, "-l", "INFO", "-c", backend_config],
                                      XDPW_PERSIST_MODE="permanent")
            wait_until(lambda: self._alive(self.backend, "xdg-desktop-portal-wlr") or
                       self.has_name("org.freedesktop.impl.portal.desktop.wlr"),
                       "xdg-desktop-portal-wlr on the bus")
            portal = self.spawn([PORTAL])
        else:
            # A desktop no backend is meant for: none is started on demand.
            portal = self.spawn([PORTAL], XDG_CURRENT_DESKTOP="kestrelia-none")
        wait_until(lambda: self._alive(portal, "xdg-desktop-portal") or
                   self.has_name("org.freedesktop.portal.Desktop"),
                   "xdg-desktop-portal on the bus")
        if content:
            self.show_moving_content()
        if ticker:
            self._show_changing_terminal(TICKER)

    def has_name(self, name):
        reply = self.run(["dbus-send", f"--bus=unix:path={self.bus}", "--print-reply",
                          "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus.NameHasOwner", f"string:{name}"])
        return reply.returncode == 0 and "boolean true" in reply.stdout

    def stop_backend(self):
        """Ends the portal's backend, and with it the screencast it serves,
        as when the desktop revokes the session."""
        stop_process(self.backend)

    def screen(self):
        """The output as rows of packed RGB bytes, through the compositor."""
        ppm = subprocess.run(self.command(["grim", "-t", "ppm", "-"]), env=self.env(),
                             capture_output=True, check=True, timeout=WAIT_S).stdout
        fields = ppm.split(maxsplit=4)  # P6, width, height, maximum, pixels
        width, height = int(fields[1]), int(fields[2])
        pixels = fields[4]
        return width, [pixels[y * width * 3:(y + 1) * width * 3] for y in range(height)]

    def window_rect(self, app_id):
        """The rectangle of the window with that application id, in the
        compositor's logical coordinates, or None."""
        tree = json.loads(self.swaymsg("-t", "get_tree").stdout or "{}")
        nodes = [tree]
        while nodes:
            node = nodes.pop()
            if node.get("app_id") == app_id and node.get("visible"):
                rect = node["rect"]
                return rect["x"], rect["y"], rect["width"], rect["height"]
            nodes += node.get("nodes", []) + node.get("floating_nodes", [])
        return None

    def press_key(self, key, done, what):
        """Presses key in the focused window until done() holds. The headless
        seat has no pointer, so the window is driven from the keyboard: a
        virtual one that lives as long as wtype runs, and which the window
        must first take focus from, hence wtype's pause before the key and
        another try when the key came too early."""
        for _ in range(4):
            self.run(["wtype", "-s", "500", "-k", key])
            try:
                return wait_until(done, what, timeout_s=WAIT_S / 4)
            except AssertionError:
                pass
        raise AssertionError(f"pressing {key} never brought {what}; the session's log:\n"
                             f"{self.log_text()}")

    def swaymsg(self, *arguments):
        return self.run(["swaymsg", *arguments])

    def show_moving_content(self):
        """A full-screen terminal whose whole background changes colour ten
        times a second, through the 216 colours of the 256-colour cube."""
        self.content = self._show_changing_terminal("kestrelia-moving")
        self.swaymsg("[app_id=kestrelia-moving]", "fullscreen", "enable")

    def _show_changing_terminal(self, app_id):
        script = self.write("moving.sh", "\n".join([
            "#!/bin/bash",
            "i=0",
            "while :; do",
            "  printf '\\033[48;5;%dm\\033[2J' $((16 + i % 216))",
            "  i=$((i + 37)); sleep 0.1",
            "done", ""]))
        terminal = self.spawn(["foot", f"--app-id={app_id}", script])

        def shown():
            self._alive(terminal, "foot")
            return app_id in self.swaymsg("-t", "get_tree").stdout
        wait_until(shown, f"the window {app_id}")
        return terminal

    def log_text(self):
        self.log.flush()
        with open(self.log_path, errors="replace") as f:
            return f.read()[-4000:]

    def bus_peer_pids(self):
        """The processes on the bus that the bus itself started on demand
        (the permission store, the document portal)."""
        pids = set()
        names = self.run(["dbus-send", f"--bus=unix:path={self.bus}", "--print-reply",
                          "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus.ListNames"]).stdout
        for token in names.split('"')[1::2]:
            if not token.startswith(":"):
                continue
            reply = self.run(["dbus-send", f"--bus=unix:path={self.bus}", "--print-reply",
                              "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus.GetConnectionUnixProcessID",
                              f"string:{token}"]).stdout
            words = reply.split()
            if "uint32" in words:
                pids.add(int(words[words.index("uint32") + 1]))
        return pids - {p.pid for p in self.processes} - {os.getpid()}

    def close(self):
        activated = set()
        try:
            if os.path.exists(self.bus):
                activated = self.bus_peer_pids()
        except Exception:
            pass
        # Clients before servers: the portals, the compositor's clients,
        # then PipeWire, sway and the bus last.
        for process in reversed(self.processes):
            stop_process(process)
        for pid in activated:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


def stop_process(process, timeout_s=10):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=timeout_s)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
