"""End-to-end test of the kestrelia control window on a private X display,
driven with xdotool like a user would."""

import glob
import os
import signal
import subprocess
import time
import unittest

from media import decode_errors, is_finished, packet_times, probe, recorded_so_far_s
import record_e2e_test
from x11_close import close_window
from xsession import WAIT_S, TempHome, XSession, wait_until

PROGRAM = os.environ.get("KESTRELIA_PROGRAM", "kestrelia")
SHOTS = os.environ.get("KESTRELIA_SCREENSHOT_DIR", "")
BACKGROUND = (0x2D, 0x2D, 0x30)
RECORD, PAUSE, REGION = 0, 1, 3
BUTTON_PX = 48
# The status line, from the control area's top-left.
STATUS_Y, STATUS_WIDTH, STATUS_HEIGHT = 170, 500, 30


class ControlWindowTest(unittest.TestCase):
    """The program on a private display with a home of its own."""

    # The XDG Pictures folder, made before the start; None for a new account
    # that has none, where the program falls back to ~/Pictures.
    PICTURES = "pics"
    # The screen, what it shows behind the window, and more variables for
    # the program.
    WIDTH, HEIGHT, CONTENT = 1280, 720, "testsrc2"
    PROGRAM_ENV = {}

    def setUp(self):
        self.home = TempHome()
        self.addCleanup(self.home.close)
        self.session = XSession(self.WIDTH, self.HEIGHT, self.CONTENT)
        self.addCleanup(self.session.close)
        # A runtime folder of the test's own, so that a copy started by
        # another test run elsewhere on this machine is not taken for a
        # first copy.
        runtime = os.path.join(self.home.path, "runtime")
        os.mkdir(runtime, 0o700)
        # Settings of its own, and no sound server of the machine's: one
        # that is not there unless a test starts its own.
        variables = dict(HOME=self.home.path, XDG_RUNTIME_DIR=runtime, XDG_SESSION_TYPE="x11",
                         XDG_CONFIG_HOME=os.path.join(self.home.path, "config"),
                         PULSE_SERVER="unix:" + os.path.join(self.home.path, "no-pulse-server"))
        variables.update(self.PROGRAM_ENV)
        if self.PICTURES:
            pictures = os.path.join(self.home.path, self.PICTURES)
            os.makedirs(pictures)
            variables["XDG_PICTURES_DIR"] = pictures
        else:
            pictures = os.path.join(self.home.path, "Pictures")
        self.folder = os.path.join(pictures, "Kestrelia")
        self.env = self.session.env(**variables)
        # Its messages go to a file: a pipe nobody reads could fill and stall it.
        self.log_file = open(os.path.join(self.home.path, "kestrelia.log"), "w")
        self.addCleanup(self.log_file.close)
        self.program = None
        self.addCleanup(self.stop_program)
        self.prepare_home()
        self.start_program()

    def prepare_home(self):
        """Called once the home and self.env are made, before the program
        starts: room for a test's files and variables."""

    def start_program(self):
        """Starts the program and waits until its window is painted."""
        self.program = subprocess.Popen([PROGRAM], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=self.log_file)
        self.window = self.wait_for_window("^kestrelia$")
        self.origin = wait_until(self.client_origin, "the dark control area to be painted")
        # "Ready to Record", which alone tells an idle window from one that
        # still saves a recording: the buttons look the same.
        self.ready = wait_until(self.painted_status, "the status line to be painted")

    def stop_program(self):
        if self.program is not None and self.program.poll() is None:
            self.program.send_signal(signal.SIGTERM)
            try:
                self.program.wait(timeout=WAIT_S)
            except subprocess.TimeoutExpired:
                self.program.kill()
                self.program.wait()

    def assert_ends(self, what):
        """The program ends cleanly, soon after what the test did."""
        try:
            self.program.wait(timeout=WAIT_S)
        except subprocess.TimeoutExpired:
            self.fail(f"the program still runs after {what}")
        self.assertEqual(self.program.returncode, 0)

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool", *arguments], env=self.env, capture_output=True,
                              text=True).stdout.strip()

    def visible_windows(self, name):
        return self.xdotool("search", "--onlyvisible", "--name", name).split()

    def wait_for_window(self, name, besides=()):
        """A visible window whose title matches name (ignoring case)."""
        found = wait_until(lambda: [window for window in self.visible_windows(name)
                                    if window not in besides], f"a window {name!r}")
        return found[0]

    def geometry(self, window):
        return dict(line.split("=") for line in
                    self.xdotool("getwindowgeometry", "--shell", window).splitlines())

    def client_origin(self):
        """Top-left of the control area: below the menu bar, where the dark
        background starts; None until the window has painted it."""
        geometry = self.geometry(self.window)
        x, y = int(geometry["X"]), int(geometry["Y"])
        raw = self.session.screen()
        for dy in range(0, 80):
            if self.session.pixel(raw, x + 5, y + dy) == BACKGROUND:
                return x, y + dy
        return None

    def park_pointer(self):
        """Moves the pointer off the window, to the screen's far corner."""
        self.session.move_pointer(self.session.width - 2, self.session.height - 2)

    def click_button(self, index):
        """Clicks a button of the control area and parks the pointer;
        returns the time just before the click."""
        x = self.origin[0] + 47 + 75 * index + BUTTON_PX // 2
        y = self.origin[1] + 60 + BUTTON_PX // 2
        before = time.monotonic()
        self.xdotool("mousemove", str(x), str(y), "click", "1")
        self.park_pointer()
        return before

    def button_picture(self, index):
        """The pixels of a button of the control area."""
        raw = self.session.screen()
        x0, y0 = self.origin[0] + 47 + 75 * index, self.origin[1] + 60
        width = self.session.width
        return b"".join(raw[((y0 + dy) * width + x0) * 3:((y0 + dy) * width + x0 + BUTTON_PX) * 3]
                        for dy in range(BUTTON_PX))

    def status_picture(self):
        """The pixels of the status line."""
        raw = self.session.screen()
        x0, y0 = self.origin[0], self.origin[1] + STATUS_Y
        width = self.session.width
        rows = (((y0 + dy) * width + x0) * 3 for dy in range(STATUS_HEIGHT))
        return b"".join(raw[row:row + STATUS_WIDTH * 3] for row in rows)

    def painted_status(self):
        """The status line once it shows anything, else None."""
        picture = self.status_picture()
        return picture if picture != bytes(BACKGROUND) * (STATUS_WIDTH * STATUS_HEIGHT) else None

    def wait_until_ready(self):
        """Waits until the status line says "Ready to Record" again: the
        last recording's file is complete and Record starts the next."""
        wait_until(lambda: self.status_picture() == self.ready, "Ready to Record")

    def pause_picture(self):
        """The pause button shows the recording state: dimmed when idle, a
        pause sign while recording, a resume sign while paused."""
        return self.button_picture(PAUSE)

    def wait_for_pause_picture(self, accept, what):
        """Waits until the pause button shows what accept accepts; returns
        the picture and a time by which the state had changed."""
        def seen():
            picture = self.pause_picture()
            return accept(picture) and (picture, time.monotonic())
        return wait_until(seen, f"the pause button to show {what}")

    @staticmethod
    def sunk(picture):
        """Whether a picture is the given one drawn a pixel lower and to the
        right, as a button is while held down."""
        row = BUTTON_PX * 3
        return lambda other: all(
            other[y * row + 12:y * row + row - 12] ==
            picture[(y - 1) * row + 9:(y - 1) * row + row - 15]
            for y in range(4, BUTTON_PX - 4))

    def shot(self, name):
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")],
                           env=self.env, check=True)

    def recordings(self):
        return sorted(glob.glob(os.path.join(self.folder, "Kestrelia_*.mp4")))

    def wait_for_new_recording(self, besides=()):
        """The one new recording, once stopping has turned it into an
        ordinary MP4."""
        new = wait_until(lambda: [path for path in self.recordings() if path not in besides],
                         "a new recording")
        self.assertEqual(len(new), 1, new)
        wait_until(lambda: is_finished(new[0]), f"{new[0]} to be finished")
        return new[0]


class WindowRecording(ControlWindowTest):

    def test_record_pause_resume_stop_then_a_region_then_a_second_copy(self):
        wait_until(lambda: os.path.isdir(self.folder), "the folder, made with the window")
        self.park_pointer()
        idle, _ = self.wait_for_pause_picture(
            lambda picture: picture != bytes(BACKGROUND) * BUTTON_PX ** 2, "its tile")
        self.shot("window-idle")

        # Each step is timed between the click and the moment the window
        # shows its effect, so what was recorded lies between two bounds,
        # however long the program took to react.
        start_clicked = self.click_button(RECORD)
        recording, start_seen = self.wait_for_pause_picture(
            lambda picture: picture != idle, "the pause sign")
        time.sleep(2.5)
        self.shot("window-recording")
        pause_clicked = self.click_button(PAUSE)
        _, pause_seen = self.wait_for_pause_picture(
            lambda picture: picture != recording and not self.sunk(recording)(picture),
            "the resume sign")
        # Longer than the bounds are wide, so that a pause left in shows.
        time.sleep(3)
        self.shot("window-paused")
        resume_clicked = self.click_button(PAUSE)
        _, resume_seen = self.wait_for_pause_picture(
            lambda picture: picture == recording, "the pause sign again")
        time.sleep(2)
        stop_clicked = self.click_button(RECORD)
        _, stop_seen = self.wait_for_pause_picture(
            lambda picture: picture == idle, "the idle picture")
        self.wait_until_ready()
        first = self.wait_for_new_recording()
        shortest_s = (pause_clicked - start_seen) + (stop_clicked - resume_seen)
        longest_s = (pause_seen - start_clicked) + (stop_seen - resume_clicked)
        # The first frame comes a moment after the start, the last lasts a
        # frame: a little slack on both sides.
        record_e2e_test.RecorderTest.assert_plays(self, first, 1280, 720, shortest_s - 0.5,
                                                  longest_s + 0.3)

        # A region dragged out on the overlay, then recorded.
        self.click_button(REGION)
        self.wait_for_window("^Select Region$")
        self.xdotool("mousemove", "100", "120", "mousedown", "1")
        self.xdotool("mousemove", "250", "250")
        self.xdotool("mousemove", "420", "360")
        self.shot("region-selector")
        self.xdotool("mouseup", "1")
        wait_until(lambda: not self.visible_windows("^Select Region$"),
                   "the region selector to close")
        wait_until(lambda: self.window in self.visible_windows("^kestrelia$"),
                   "the window to be back")
        self.park_pointer()
        self.wait_for_pause_picture(lambda picture: picture == idle, "the idle picture")
        self.click_button(RECORD)
        self.wait_for_pause_picture(lambda picture: picture == recording, "the pause sign")
        time.sleep(2)
        self.click_button(RECORD)
        self.wait_for_pause_picture(lambda picture: picture == idle, "the idle picture")
        second = self.wait_for_new_recording(besides=(first,))
        video = probe(second)["streams"][0]
        self.assertEqual((video["width"], video["height"]), (320, 240))

        # A second copy says so and leaves.
        copy = subprocess.Popen([PROGRAM], env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: copy.poll() is None and (copy.kill(), copy.wait()))
        box = self.wait_for_window("^Kestrelia$", besides=(self.window,))
        self.shot("second-copy")
        geometry = self.geometry(box)
        ok_x = int(geometry["X"]) + int(geometry["WIDTH"]) - 50  # OK sits bottom right
        ok_y = int(geometry["Y"]) + int(geometry["HEIGHT"]) - 24

        def clicked_away():
            # Clicks again only while the box is still up: a click that
            # reached a box not yet ready for input is lost.
            if copy.poll() is None and box in self.visible_windows("^Kestrelia$"):
                self.xdotool("mousemove", str(ok_x), str(ok_y), "click", "1")
            try:
                return copy.wait(timeout=5) is not None
            except subprocess.TimeoutExpired:
                return False
        wait_until(clicked_away, "the second copy to leave")
        self.assertEqual(copy.returncode, 0)
        self.assertIsNone(self.program.poll(), "the first copy keeps running")


class FreshHome(ControlWindowTest):
    """A new account without ~/Pictures: the folder is made with its parent,
    and two recordings in quick succession, within one second when the
    machine is quick, are both kept."""

    PICTURES = None

    def test_record_twice_quickly_into_a_folder_made_with_its_parent(self):
        wait_until(lambda: os.path.isdir(self.folder), "~/Pictures/Kestrelia, made at start-up")
        self.park_pointer()
        idle, _ = self.wait_for_pause_picture(
            lambda picture: picture != bytes(BACKGROUND) * BUTTON_PX ** 2, "its tile")
        for _ in range(2):
            self.click_button(RECORD)
            self.wait_for_pause_picture(lambda picture: picture != idle, "the pause sign")
            self.click_button(RECORD)
            self.wait_for_pause_picture(lambda picture: picture == idle, "the idle picture")
            self.wait_until_ready()
        recordings = wait_until(lambda: len(self.recordings()) == 2 and self.recordings(),
                                "two recordings")
        for path in recordings:
            wait_until(lambda: is_finished(path), f"{path} to be finished")
            video = probe(path)["streams"][0]
            self.assertEqual((video["width"], video["height"]), (1280, 720))


class WindowSaving(ControlWindowTest):
    """The encoder's drain at the stop held until the test lets it go
    (held-drain in fault_injection.cpp), as a slow machine would: the window
    goes on painting and answering while the file is being completed, and
    quitting then waits for the file."""

    def prepare_home(self):
        self.gate = os.path.join(self.home.path, "drain-gate")
        self.env.update(LD_PRELOAD=os.environ["KESTRELIA_FAULT_INJECTION"],
                        KESTRELIA_FAULTS="held-drain", KESTRELIA_DRAIN_GATE=self.gate)

    def let_the_drain_go(self):
        open(self.gate, "w").close()

    def stopped_and_saving(self):
        """Records a moment, pauses (which freezes the status line), stops,
        and waits until the window shows that it is saving: a status line
        of its own, and the idle buttons. Returns the file and the idle
        status line."""
        self.addCleanup(self.let_the_drain_go)  # never leaves the program held
        self.park_pointer()
        idle, _ = self.wait_for_pause_picture(
            lambda picture: picture != bytes(BACKGROUND) * BUTTON_PX ** 2, "its tile")
        record_idle, ready = self.button_picture(RECORD), self.ready
        self.click_button(RECORD)
        recording, _ = self.wait_for_pause_picture(lambda picture: picture != idle,
                                                   "the pause sign")
        path = wait_until(self.recordings, "the recording's file")[0]
        wait_until(lambda: recorded_so_far_s(path) > 0.5, "a fragment in the file")
        self.click_button(PAUSE)
        self.wait_for_pause_picture(
            lambda picture: picture != recording and not self.sunk(recording)(picture),
            "the resume sign")

        def steady_paused_status():
            first, second = self.status_picture(), self.status_picture()
            return first == second and first != ready and first
        paused = wait_until(steady_paused_status, "the paused status line")

        self.click_button(RECORD)
        wait_until(lambda: self.pause_picture() == idle and self.button_picture(RECORD) ==
                   record_idle and self.status_picture() not in (paused, ready),
                   "the window to show that it saves")
        self.shot("window-saving")
        self.assertFalse(is_finished(path), "the drain is held")
        return path

    def test_the_window_paints_and_answers_while_the_file_is_completed(self):
        path = self.stopped_and_saving()
        saving = self.status_picture()
        # Record waits for the file; the window answers meanwhile.
        self.click_button(RECORD)
        self.xdotool("windowfocus", "--sync", self.window)
        self.xdotool("key", "alt+slash")
        about = self.wait_for_window("^About Kestrelia$")
        close_window(self.session.display, about)
        wait_until(lambda: not self.visible_windows("^About Kestrelia$"),
                   "the About window to close")
        self.assertEqual(self.status_picture(), saving)
        self.assertFalse(is_finished(path))

        self.let_the_drain_go()
        self.wait_until_ready()
        wait_until(lambda: is_finished(path), "the file to be complete")
        self.assertEqual(self.recordings(), [path], "the Record pressed meanwhile started none")
        self.assertEqual(decode_errors(path), "")
        self.assertGreater(max(packet_times(path)), 0.3)

    def test_quitting_while_saving_waits_for_the_file_out_of_sight(self):
        path = self.stopped_and_saving()
        close_window(self.session.display, self.window)
        wait_until(lambda: self.window not in self.visible_windows("^kestrelia$"),
                   "the window to go")
        self.assertIsNone(self.program.poll(), "the program waits for the file")
        self.assertFalse(is_finished(path))
        self.let_the_drain_go()
        self.assert_ends("the file was complete")
        self.assertTrue(is_finished(path))
        self.assertEqual(decode_errors(path), "")


class Recovery(ControlWindowTest):
    """Recordings of kestrelia-record in the output folder before the start:
    one killed, which the program finishes in the background, and one still
    being written, which it must not touch."""

    def prepare_home(self):
        os.makedirs(self.folder)
        # Named as the window names its recordings: recovery touches no others.
        self.killed = os.path.join(self.folder, "Kestrelia_20240101_120000.mp4")
        self.running = os.path.join(self.folder, "Kestrelia_20240101_120001.mp4")
        for path in (self.killed, self.running):
            recorder = subprocess.Popen([record_e2e_test.RECORDER, "--output", path],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        env=self.env)
            self.addCleanup(self.stop_recorder, recorder)
            wait_until(lambda: recorded_so_far_s(path) > 1.0, f"fragments in {path}")
            if path == self.killed:
                recorder.kill()
                recorder.wait(timeout=WAIT_S)
            else:
                self.recorder = recorder
        self.assertFalse(is_finished(self.killed))

    @staticmethod
    def stop_recorder(recorder):
        if recorder.poll() is None:
            recorder.kill()
        recorder.communicate(timeout=WAIT_S)

    def test_a_killed_recording_is_finished_and_a_running_one_left_alone(self):
        wait_until(lambda: is_finished(self.killed), "the killed recording to be finished")
        self.assertEqual(decode_errors(self.killed), "")
        self.assertGreater(max(packet_times(self.killed)), 0.9)
        # Still growing as the recorder wrote it, and finished by it alone.
        self.assertFalse(is_finished(self.running))
        grown_from = os.path.getsize(self.running)
        wait_until(lambda: os.path.getsize(self.running) > grown_from, "the running one to grow")
        self.recorder.send_signal(signal.SIGINT)
        _, err = self.recorder.communicate(timeout=WAIT_S)
        self.assertEqual(self.recorder.returncode, 0, err)
        self.assertTrue(is_finished(self.running))
        self.assertEqual(decode_errors(self.running), "")


if __name__ == "__main__":
    unittest.main()
