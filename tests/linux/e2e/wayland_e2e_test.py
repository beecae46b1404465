"""End-to-end tests of recording on a headless Wayland session through the
ScreenCast portal: kestrelia-record from the command line, and the control
window's Record button."""

import configparser
import json
import os
import signal
import subprocess
import sys
import time
import unittest

from media import frame_rgb, is_finished, mean_brightness, probe, recorded_so_far_s
import record_e2e_test
from wayland_session import WaylandSession, missing_parts, stop_process
from xsession import WAIT_S, wait_until

RECORDER = os.environ.get("KESTRELIA_RECORD", "kestrelia-record")
PROGRAM = os.environ.get("KESTRELIA_PROGRAM", "kestrelia")
SHOTS = os.environ.get("KESTRELIA_SCREENSHOT_DIR", "")

CANCELLED = ("kestrelia-record: The recording could not start because the choice of the "
             "screen to share was cancelled.")
NO_PORTAL = ("kestrelia-record: The recording could not start because the desktop offers no "
             "screen-sharing portal (org.freedesktop.portal.ScreenCast).")


def write_chooser(test):
    """A chooser for the portal that notes each question in the file
    "asked" of the session's runtime folder, cancels while the file "cancel"
    exists there, and while "hold" exists waits for "release" before it
    answers, like a user who takes their time. Removed after the test."""
    chooser = "\n".join([
        "#!/bin/sh",
        'cd "$XDG_RUNTIME_DIR"',
        "echo asked >> asked",
        "if [ -e hold ]; then",
        "  i=0; while [ ! -e release ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i + 1)); done",
        "fi",
        "[ -e cancel ] || echo HEADLESS-1", ""])
    path = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"kestrelia-chooser-{os.getpid()}")
    with open(path, "w") as f:
        f.write(chooser)
    os.chmod(path, 0o755)
    test.addCleanup(os.remove, path)
    return path


class WaylandTest(unittest.TestCase):
    """A fresh session per test; the program runs as the session's user."""

    SESSION = {}

    def setUp(self):
        missing = missing_parts()
        if missing:
            self.skipTest(f"no headless Wayland session here: missing {', '.join(missing)}")
        self.session = WaylandSession(**self.SESSION)
        self.addCleanup(self.session.close)
        self.settings = os.path.join(self.session.home, ".config", "Kestrelia", "kestrelia.conf")

    def output(self, name):
        return os.path.join(self.session.runtime, name)

    def start_recorder(self, *arguments, **env):
        return subprocess.Popen(self.session.command([RECORDER, *arguments]),
                                env=self.session.env(**env), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    def record(self, *arguments, **env):
        recorder = self.start_recorder(*arguments, **env)
        out, err = recorder.communicate(timeout=WAIT_S * 2)
        return recorder.returncode, out.strip(), err

    def restore_token(self):
        parser = configparser.ConfigParser()
        parser.read(self.settings)
        return parser.get("ScreenCast", "RestoreToken", fallback="")

    def assert_plays(self, path, width, height, shortest_s, longest_s):
        """As on X11, but the floor is 20 frames a second: the stream brings
        frames only when the screen changes, and a busy machine drops some."""
        info = record_e2e_test.RecorderTest.assert_plays(self, path, width, height, shortest_s,
                                                         longest_s)
        video = info["streams"][0]
        duration = float(info["format"]["duration"])
        self.assertGreaterEqual(int(video["nb_read_packets"]) / duration, 20)
        return info


class WaylandRecording(WaylandTest):

    def test_five_seconds_of_the_output_through_the_portal(self):
        path = self.output("full.mp4")
        code, out, err = self.record("--duration", "5", "--output", path)
        self.assertEqual(code, 0, err)
        self.assertEqual(out, path)
        self.assertIn("recording through the ScreenCast portal", err)
        self.assert_plays(path, self.session.width, self.session.height, 4.0, 5.5)

        # The terminal's background changes colour ten times a second.
        colours = {frame_rgb(path, at_s, 2, 2, (640, 360, 2, 2))[0][0]
                   for at_s in (1.0, 1.5, 2.0, 2.5, 3.0, 3.5)}
        self.assertGreaterEqual(len(colours), 4, colours)
        self.assertNotEqual(self.restore_token(), "", "the portal's token is kept")

    def test_a_region_over_the_corner_is_cropped_with_black_off_the_output(self):
        path = self.output("corner.mp4")
        # 100x100 on the output, the rest beyond its right and bottom edges.
        code, _, err = self.record("--duration", "3", "--output", path,
                                   "--region", "1180,620,200,200")
        self.assertEqual(code, 0, err)
        self.assert_plays(path, 200, 200, 2.0, 3.5)
        frame = frame_rgb(path, 1.5, 200, 200)
        # The terminal's colours (never black) inside, black outside.
        self.assertGreater(mean_brightness(frame, 10, 10, 90, 90), 40)
        self.assertLess(mean_brightness(frame, 110, 10, 190, 90), 4)
        self.assertLess(mean_brightness(frame, 10, 110, 90, 190), 4)
        self.assertLess(mean_brightness(frame, 110, 110, 190, 190), 4)


class WaylandChoice(WaylandTest):
    """The portal asks through write_chooser's chooser."""

    def setUp(self):
        self.SESSION = dict(chooser=write_chooser(self))
        super().setUp()

    def questions(self):
        try:
            with open(self.output("asked")) as f:
                return len(f.read().split())
        except FileNotFoundError:
            return 0

    def test_the_saved_token_starts_without_asking_and_a_bad_one_asks_again(self):
        code, _, err = self.record("--duration", "1", "--output", self.output("first.mp4"))
        self.assertEqual(code, 0, err)
        self.assertEqual(self.questions(), 1)
        self.assertNotEqual(self.restore_token(), "")

        code, _, err = self.record("--duration", "1", "--output", self.output("second.mp4"))
        self.assertEqual(code, 0, err)
        self.assertEqual(self.questions(), 1, "the second start asked again")
        self.assertNotEqual(self.restore_token(), "", "the token for the next start is kept")
        self.assertTrue(is_finished(self.output("second.mp4")))

        with open(self.settings, "w") as f:
            f.write("[ScreenCast]\nRestoreToken=0badc0de-0000-4000-8000-000000000000\n")
        code, _, err = self.record("--duration", "1", "--output", self.output("third.mp4"))
        self.assertEqual(code, 0, err)
        self.assertEqual(self.questions(), 2)
        self.assertTrue(is_finished(self.output("third.mp4")))

    def test_a_cancelled_choice_records_nothing_and_says_so(self):
        open(self.output("cancel"), "w").close()
        path = self.output("cancelled.mp4")
        code, out, err = self.record("--duration", "1", "--output", path)
        self.assertEqual(code, 1)
        self.assertEqual(out, "")
        self.assertEqual(err.strip().splitlines()[-1], CANCELLED)
        self.assertFalse(os.path.exists(path))
        self.assertEqual(self.questions(), 1)


    def test_ctrl_c_while_the_desktop_asks_gives_up_without_recording(self):
        open(self.output("hold"), "w").close()
        path = self.output("never.mp4")
        recorder = self.start_recorder("--duration", "5", "--output", path)
        self.addCleanup(stop_process, recorder)
        wait_until(lambda: self.questions() == 1, "the question")
        recorder.send_signal(signal.SIGINT)
        # Had the recorder not given up, the answer would start a recording.
        wait_until(lambda: recorder.poll() is not None, "the recorder to give up")
        open(self.output("release"), "w").close()
        out, err = recorder.communicate(timeout=WAIT_S)
        self.assertEqual((recorder.returncode, out), (1, ""), err)
        self.assertEqual(err.strip().splitlines()[-1], CANCELLED)
        self.assertFalse(os.path.exists(path))


class WaylandStreamEnd(WaylandTest):

    def test_a_stream_that_ends_keeps_what_was_recorded_and_says_why(self):
        path = self.output("ended.mp4")
        recorder = self.start_recorder("--duration", "120", "--output", path)
        self.addCleanup(stop_process, recorder)
        wait_until(lambda: recorded_so_far_s(path) >= 2, "two seconds of recording")
        self.session.stop_backend()
        out, err = recorder.communicate(timeout=WAIT_S)
        self.assertEqual(recorder.returncode, 1, err)
        self.assertEqual(out.strip(), path)
        self.assertEqual(err.strip().splitlines()[-1],
                         "kestrelia-record: The recording stopped because the desktop stopped "
                         f"sharing the screen. What was recorded so far is kept in {path}.")
        self.assertTrue(is_finished(path))
        self.assert_plays(path, self.session.width, self.session.height, 2.0, 60)


class WaylandNoScreenCast(WaylandTest):
    SESSION = dict(screencast=False, content=False)

    def test_a_portal_without_screencast_and_no_portal_at_all_are_said_in_a_sentence(self):
        path = self.output("none.mp4")
        code, out, err = self.record("--output", path)
        self.assertEqual((code, out), (1, ""))
        self.assertEqual(err.strip().splitlines()[-1], NO_PORTAL)

        # A bus that starts nothing on demand, so no portal is on it; and
        # no bus at all.
        bare = self.output("bare-bus")
        config = self.session.write("bare-bus.conf", "\n".join([
            "<busconfig>", "<type>session</type>", f"<listen>unix:path={bare}</listen>",
            "<auth>EXTERNAL</auth>", '<policy context="default">',
            '<allow send_destination="*" eavesdrop="true"/>', '<allow eavesdrop="true"/>',
            '<allow own="*"/>',
            "</policy>", "</busconfig>", ""]))
        bus = self.session.spawn(["dbus-daemon", "--nofork", "--nopidfile",
                                  f"--config-file={config}"])
        wait_until(lambda: bus.poll() is None and os.path.exists(bare), "the bare bus")
        for address in (f"unix:path={bare}", f"unix:path={self.output('no-bus-here')}"):
            code, out, err = self.record("--output", path, DBUS_SESSION_BUS_ADDRESS=address)
            self.assertEqual((code, out), (1, ""), address)
            self.assertEqual(err.strip().splitlines()[-1], NO_PORTAL, address)
        self.assertFalse(os.path.exists(path))

        code, _, err = self.record("--output", path, KESTRELIA_CAPTURE="wayland")
        self.assertEqual(code, 1)
        self.assertIn('KESTRELIA_CAPTURE must be "x11" or "portal".', err)


class WaylandWindowTest(WaylandTest):
    """The control window on sway, through Qt's Wayland platform. Its Record
    button, the first in the window's tab order, has the focus when the
    window gets the keyboard, and Space presses it."""

    SCALE = 1
    SESSION = dict(content=False, scale=SCALE, ticker=True)
    BACKGROUND = (0x2D, 0x2D, 0x30)  # the control area
    DESKTOP = (0x33, 0x66, 0x99)  # sway's background

    def start_program(self):
        """Starts the program and waits until its window is painted; sets
        the Pictures folder and the control area's top-left, in pixels."""
        self.pictures = self.output("pictures")
        os.mkdir(self.pictures)
        if os.geteuid() == 0:
            os.chown(self.pictures, *[os.stat(self.session.runtime)[i] for i in (4, 5)])
        log = open(self.output("kestrelia.log"), "w")
        self.addCleanup(self.print_program_log)
        self.addCleanup(log.close)
        self.program = subprocess.Popen(
            self.session.command([PROGRAM]), stdout=subprocess.DEVNULL, stderr=log,
            env=self.session.env(QT_QPA_PLATFORM="wayland", XDG_PICTURES_DIR=self.pictures,
                                 PULSE_SERVER="unix:" + self.output("no-pulse-server")))
        self.addCleanup(stop_process, self.program)
        # Pixels of the output from here on.
        x, y = [round(value * self.SCALE) for value in
                wait_until(lambda: self.session.window_rect("kestrelia"), "the window")[:2]]

        def control_area():
            """Top-left of the dark area below the menu bar, once painted."""
            _, rows = self.session.screen()
            for dy in range(round(80 * self.SCALE)):
                row = rows[y + dy]
                if tuple(row[(x + 5) * 3:(x + 5) * 3 + 3]) == self.BACKGROUND:
                    return x, y + dy
            return None
        self.origin = wait_until(control_area, "the control area to be painted")

    def print_program_log(self):
        """What the program wrote to stderr, for CTest to show if the test
        failed; the session's folder goes with the test."""
        with open(self.output("kestrelia.log")) as f:
            text = f.read()
        if text:
            print(f"\nthe program's stderr:\n{text}", file=sys.stderr)

    def recordings(self):
        folder = os.path.join(self.pictures, "Kestrelia")
        return sorted(os.path.join(folder, name) for name in os.listdir(folder)) \
            if os.path.isdir(folder) else []

    def boxes(self):
        """The warning boxes on the screen, by their title."""
        tree = json.loads(self.session.swaymsg("-t", "get_tree").stdout or "{}")
        found, nodes = [], [tree]
        while nodes:
            node = nodes.pop()
            if node.get("name") == "Kestrelia" and node.get("visible"):
                found.append(node["id"])
            nodes += node.get("nodes", []) + node.get("floating_nodes", [])
        return found

    def shot(self, name):
        if SHOTS:
            name = f"{name}-scale-{self.SCALE}"
            os.makedirs(SHOTS, exist_ok=True)
            target = os.path.join(SHOTS, name + ".png")
            png = subprocess.run(self.session.command(["grim", "-"]), env=self.session.env(),
                                 capture_output=True, check=True, timeout=WAIT_S).stdout
            with open(target, "wb") as f:
                f.write(png)


class WaylandWindowRecording(WaylandWindowTest):

    def test_the_record_button_records_the_output_through_the_portal(self):
        self.start_program()
        program, origin = self.program, self.origin
        self.shot("wayland-window-idle")

        recording = self.session.press_key("space", self.recordings, "the recording's file")
        self.assertEqual(len(recording), 1, recording)
        path = recording[0]
        wait_until(lambda: recorded_so_far_s(path) >= 2, "two seconds of recording")
        self.shot("wayland-window-recording")
        self.session.press_key("space", lambda: is_finished(path), f"{path} to be finished")
        self.assertEqual(self.recordings(), [path])
        self.assertIsNone(program.poll(), "the program keeps running")

        info = self.assert_plays(path, self.session.width, self.session.height, 1.5, 60)
        self.assertEqual(info["streams"][0]["codec_name"], "h264")
        # The recording shows the desktop, and the window on it.
        frame = frame_rgb(path, 1.0, self.session.width, self.session.height)
        desktop = frame[40][40]
        inside = frame[origin[1] + round(150 * self.SCALE)][origin[0] + 10]
        self.assertLess(max(abs(a - b) for a, b in zip(desktop, self.DESKTOP)), 12, desktop)
        self.assertLess(max(abs(a - b) for a, b in zip(inside, self.BACKGROUND)), 12, inside)


class WaylandScaledWindowRecording(WaylandWindowRecording):
    """Under fractional scaling the window's screen and the stream differ
    in size: the whole screen must still be the whole stream, of the
    output's own pixels."""

    SCALE = 1.5
    SESSION = dict(content=False, scale=SCALE, ticker=True)


class WaylandWindowStillDesktop(WaylandWindowTest):
    """On a desktop where nothing changes by itself, the portal's backend
    (wlroots' screen copy) sends a frame only after a change: every start
    must still get its first frame, not fail after the 20 s wait."""

    SESSION = dict(content=False, ticker=False)

    def test_twenty_starts_in_a_row_on_a_still_desktop(self):
        self.start_program()

        class WarningShown(Exception):
            """Not an AssertionError, which press_key takes as a key too early."""

        def started(count):
            def done():
                if self.boxes():
                    raise WarningShown(f"start {count} failed with a warning box")
                return len(self.recordings()) == count and self.recordings()
            return done

        for count in range(1, 21):
            path = self.session.press_key("space", started(count), f"recording {count}")[-1]
            # The last one long enough to judge by.
            seconds = 2 if count == 20 else 0
            wait_until(lambda: recorded_so_far_s(path) > seconds, f"frames in recording {count}")
            self.session.press_key("space", lambda: is_finished(path), f"{path} to be finished")
        self.assertIsNone(self.program.poll(), "the program keeps running")
        # The starts are what this test is about; the frame rate under load
        # is the other tests' to judge, so only the recorder's own floor.
        record_e2e_test.RecorderTest.assert_plays(self, path, self.session.width,
                                                  self.session.height, 1.5, 60)


class WaylandWindowCancelledChoice(WaylandWindowTest):
    """A cancelled choice of screen is a warning box; the program goes on
    and records once the user chooses."""

    def setUp(self):
        self.SESSION = dict(content=False, ticker=True, chooser=write_chooser(self))
        super().setUp()

    def test_a_cancelled_choice_is_a_warning_and_the_program_goes_on(self):
        open(self.output("cancel"), "w").close()
        self.start_program()
        self.session.press_key("space", self.boxes, "the warning box")
        self.shot("wayland-window-cancelled")
        self.assertEqual(self.recordings(), [])
        # Its OK button has the focus.
        self.session.press_key("Return", lambda: not self.boxes(), "the box to close")
        self.assertIsNone(self.program.poll(), "the program keeps running")

        os.remove(self.output("cancel"))
        recording = self.session.press_key("space", self.recordings, "the recording's file")
        # Stopped only once it holds a second: stopped at once, a loaded
        # machine may leave it no frame to judge by.
        wait_until(lambda: recorded_so_far_s(recording[0]) > 1, "a second of recording")
        self.session.press_key("space", lambda: is_finished(recording[0]), "a finished file")
        # That it records is what this test is about; the frame rate under
        # load is the other tests' to judge, so only the recorder's own floor.
        record_e2e_test.RecorderTest.assert_plays(self, recording[0], self.session.width,
                                                  self.session.height, 0.5, 60)


if __name__ == "__main__":
    unittest.main()
