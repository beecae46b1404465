"""A private X display with moving content, for end-to-end tests."""

import os
import shutil
import signal
import subprocess
import tempfile
import time


class XSession:
    """Xvfb on a display number of its own, optionally showing FFmpeg's
    moving test pattern (or a solid colour) over the whole screen."""

    def __init__(self, width, height, content="testsrc2"):
        self.width, self.height = width, height
        self.processes = []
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
            self.show(content)

    def env(self, **extra):
        env = dict(os.environ, DISPLAY=self.display, SDL_AUDIODRIVER="dummy")
        env.update(extra)
        return env

    def show(self, content):
        source = {
            "testsrc2": f"testsrc2=size={self.width}x{self.height}:rate=30",
        }.get(content, f"color=c={content}:size={self.width}x{self.height}:rate=30")
        player = subprocess.Popen(
            ["ffplay", "-hide_banner", "-loglevel", "error", "-an", "-noborder",
             "-window_title", "test-content",
             "-left", "0", "-top", "0", "-f", "lavfi", source],
            env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(player)
        self.wait_for_window("test-content")

    def wait_for_window(self, name, timeout_s=10):
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                                   env=self.env(), capture_output=True, text=True)
            if found.stdout.strip():
                time.sleep(0.5)  # let the first frames paint
                return
            time.sleep(0.1)
        raise RuntimeError(f"window {name!r} did not appear")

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


class TempHome:
    """A throw-away home folder, so recordings land in a folder of the test's own."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="kestrelia-e2e-")

    def close(self):
        shutil.rmtree(self.path, ignore_errors=True)
