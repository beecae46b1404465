"""End-to-end test of the kestrelia control window on a private X display,
driven with xdotool like a user would."""

import glob
import os
import signal
import subprocess
import time
import unittest

from media import probe
import record_e2e_test
from xsession import TempHome, XSession

PROGRAM = os.environ.get("KESTRELIA_PROGRAM", "kestrelia")
SHOTS = os.environ.get("KESTRELIA_SCREENSHOT_DIR", "")
BACKGROUND = (0x2D, 0x2D, 0x30)


class WindowRecording(unittest.TestCase):
    def setUp(self):
        self.home = TempHome()
        self.addCleanup(self.home.close)
        self.session = XSession(1280, 720, "testsrc2")
        self.addCleanup(self.session.close)
        # The Pictures folder exists; Kestrelia/ is made one level deep in it.
        os.makedirs(os.path.join(self.home.path, "pics"))
        self.folder = os.path.join(self.home.path, "pics", "Kestrelia")
        self.env = self.session.env(HOME=self.home.path,
                                    XDG_PICTURES_DIR=os.path.join(self.home.path, "pics"),
                                    XDG_SESSION_TYPE="x11")
        self.program = subprocess.Popen([PROGRAM], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.stop_program)
        self.window = self.wait_for_window("^kestrelia$")
        self.origin = self.client_origin()

    def stop_program(self):
        if self.program.poll() is None:
            self.program.send_signal(signal.SIGTERM)
            try:
                self.program.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.program.kill()
                self.program.wait()

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool", *arguments], env=self.env, capture_output=True,
                              text=True).stdout.strip()

    def wait_for_window(self, name, timeout_s=15, besides=()):
        """A visible window whose title matches name (ignoring case)."""
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            found = [window for window in
                     self.xdotool("search", "--onlyvisible", "--name", name).split()
                     if window not in besides]
            if found:
                time.sleep(0.5)
                return found[0]
            time.sleep(0.1)
        self.fail(f"no window {name!r}")

    def screen(self):
        raw = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                             env=self.env, capture_output=True, check=True).stdout
        return raw

    def pixel(self, raw, x, y):
        offset = (y * self.session.width + x) * 3
        return tuple(raw[offset:offset + 3])

    def client_origin(self):
        """Top-left of the control area: below the menu bar, where the dark
        background starts."""
        geometry = dict(line.split("=") for line in
                        self.xdotool("getwindowgeometry", "--shell", self.window).splitlines())
        x, y = int(geometry["X"]), int(geometry["Y"])
        raw = self.screen()
        for dy in range(0, 80):
            if self.pixel(raw, x + 5, y + dy) == BACKGROUND:
                return x, y + dy
        self.fail("the dark control area was not found")

    def click(self, client_x, client_y):
        """Clicks at a point of the control area; returns when it was clicked."""
        x, y = self.origin[0] + client_x, self.origin[1] + client_y
        self.xdotool("mousemove", str(x), str(y), "click", "1")
        clicked = time.monotonic()
        time.sleep(0.3)
        return clicked

    def click_button(self, index):
        return self.click(47 + 75 * index + 24, 60 + 24)

    def shot(self, name):
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")],
                           env=self.env, check=True)

    def recordings(self):
        return sorted(glob.glob(os.path.join(self.folder, "Kestrelia_*.mp4")))

    def test_record_pause_resume_stop_then_a_region_then_a_second_copy(self):
        self.assertTrue(os.path.isdir(self.folder), "the folder is made with the window")
        self.shot("window-idle")
        record, pause, region = 0, 1, 3

        started = self.click_button(record)
        time.sleep(2.5)
        self.shot("window-recording")
        paused = self.click_button(pause)
        time.sleep(2)
        self.shot("window-paused")
        resumed = self.click_button(pause)
        time.sleep(2)
        stopped = self.click_button(record)
        [first] = self.recordings()
        # About 5 s: the time between the clicks, the pause left out.
        recorded_s = (paused - started) + (stopped - resumed)
        self.assertAlmostEqual(recorded_s, 5.0, delta=1.0)
        record_e2e_test.RecorderTest.assert_plays(self, first, 1280, 720, recorded_s)

        # A region dragged out on the overlay, then recorded.
        self.click_button(region)
        self.wait_for_window("^Select Region$")
        self.xdotool("mousemove", "100", "120", "mousedown", "1")
        self.xdotool("mousemove", "250", "250")
        self.xdotool("mousemove", "420", "360")
        time.sleep(0.3)
        self.shot("region-selector")
        self.xdotool("mouseup", "1")
        time.sleep(1)
        self.click_button(record)
        time.sleep(2)
        self.click_button(record)
        second = [path for path in self.recordings() if path != first]
        self.assertEqual(len(second), 1)
        video = probe(second[0])["streams"][0]
        self.assertEqual((video["width"], video["height"]), (320, 240))

        # A second copy says so and leaves.
        copy = subprocess.Popen([PROGRAM], env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        box = self.wait_for_window("^Kestrelia$", besides=(self.window,))
        self.shot("second-copy")
        geometry = dict(line.split("=") for line in
                        self.xdotool("getwindowgeometry", "--shell", box).splitlines())
        ok_x = int(geometry["X"]) + int(geometry["WIDTH"]) - 50  # OK sits bottom right
        ok_y = int(geometry["Y"]) + int(geometry["HEIGHT"]) - 24
        self.xdotool("mousemove", str(ok_x), str(ok_y), "click", "1")
        self.assertEqual(copy.wait(timeout=15), 0)
        self.assertIsNone(self.program.poll(), "the first copy keeps running")


if __name__ == "__main__":
    unittest.main()
