"""A private X display with moving content, for end-to-end tests."""

import os
import shutil
import signal
import subprocess
import tempfile
import time

# How long any wait for a window, a file or a process may take. Generous on
# purpose: on a loaded machine a start can take many seconds, and waits
# return as soon as their condition holds.
WAIT_S = 60


def wait_until(condition, what, timeout_s=WAIT_S, interval_s=0.1):
    """Polls condition until it returns something true and returns that;
    fails with what was awaited once timeout_s have passed."""
    deadline = time.monotonic() + timeout_s
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up after {timeout_s} s waiting for {what}")
        time.sleep(interval_s)


class XSession:
    """Xvfb on a display number of its own, optionally showing FFmpeg's
    moving test pattern (or a solid colour) over the whole screen."""

    def __init__(self, width, height, content="testsrc2"):
        self.width, self.height = width, height
        self.processes = []
        self.logs = []
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as reader:
            number = reader.readline().strip()
        if not number:
            self.xvfb.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        if content:
            try:
                self.show(content)
            except BaseException:
                self.close()  # the caller never gets to
                raise

    def env(self, **extra):
        # An X session's, even when the tests run inside a Wayland desktop,
        # whose programs would otherwise record through its portal.
        env = dict(os.environ, DISPLAY=self.display, SDL_AUDIODRIVER="dummy",
                   XDG_SESSION_TYPE="x11")
        env.pop("WAYLAND_DISPLAY", None)
        env.update(extra)
        return env

    def show(self, content):
        source = {
            "testsrc2": f"testsrc2=size={self.width}x{self.height}:rate=30",
        }.get(content, f"color=c={content}:size={self.width}x{self.height}:rate=30")
        # Seldom, ffplay dies or never maps its window as it starts on a busy
        # machine; another one is then started. What they said is kept for
        # the report.
        log = tempfile.TemporaryFile(mode="w+")
        self.logs.append(log)
        players = []
        patience_s = 20

        def shown():
            if players and self.visible("test-content"):
                return True
            if players and players[-1].poll() is None:
                if time.monotonic() - players[-1].started < patience_s:
                    return False
                players[-1].kill()
                players[-1].wait()
            player = subprocess.Popen(
                ["ffplay", "-hide_banner", "-loglevel", "error", "-an", "-noborder",
                 "-window_title", "test-content",
                 "-left", "0", "-top", "0", "-f", "lavfi", source],
                env=self.env(), stdout=subprocess.DEVNULL, stderr=log)
            player.started = time.monotonic()
            players.append(player)
            self.processes.append(player)
            return False
        try:
            wait_until(shown, "the test content's window", timeout_s=WAIT_S + 2 * patience_s)
        except AssertionError:
            log.seek(0)
            raise AssertionError(f"{len(players)} ffplay showed no window; they said: "
                                 f"{log.read()!r}")
        if content == "testsrc2":
            # The root window is black; the pattern has many colours.
            painted = lambda: len(set(self.samples())) >= 4
        else:
            colour = tuple(bytes.fromhex(content.removeprefix("0x")))
            painted = lambda: all(max(abs(a - b) for a, b in zip(sample, colour)) <= 12
                                  for sample in self.samples())
        wait_until(painted, f"the first frames of {content}")

    def visible(self, name):
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                              env=self.env(), capture_output=True, text=True).stdout.strip()

    def screen(self):
        """The whole screen as packed RGB bytes, row by row."""
        return subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                              env=self.env(), capture_output=True, check=True).stdout

    def pixel(self, raw, x, y):
        offset = (y * self.width + x) * 3
        return tuple(raw[offset:offset + 3])

    def samples(self):
        """A grid of pixels over the screen."""
        raw = self.screen()
        return [self.pixel(raw, self.width * i // 8, self.height * j // 8)
                for i in range(1, 8) for j in range(1, 8)]

    def move_pointer(self, x, y):
        subprocess.run(["xdotool", "mousemove", str(x), str(y)], env=self.env(), check=True)

    def close(self):
        for process in self.processes + [self.xvfb]:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        for log in self.logs:
            log.close()


class TempHome:
    """A throw-away home folder, so recordings land in a folder of the test's own."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="kestrelia-e2e-")

    def close(self):
        shutil.rmtree(self.path, ignore_errors=True)
