"""End-to-end tests of kestrelia's updater: the start-up check against the
reference update server on loopback, the prompt, the download with its
progress window, and the hand-over to a fake xdg-open first on PATH."""

import configparser
import hashlib
import os
import shutil
import subprocess
import sys
import threading
import time
import unittest

from media import decode_errors, is_finished, probe, recorded_so_far_s
from window_e2e_test import PROGRAM, RECORD, ControlWindowTest
from x11_close import close_window
from xsession import WAIT_S, wait_until

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "update_server"))
import update_server  # noqa: E402 (found through the path above)

VERSION = "1.2.0"
PROMPT, FAILED = "Kestrelia Update Available", "Update Failed"
PROGRESS = "Downloading Update..."
PROGRESS_SIZE = (400, 120)
CANCEL_BUTTON = (156 + 44, 76 + 14)
WHOLE_SHA256 = hashlib.sha256(update_server.whole_body()).hexdigest()

# Stands in for the desktop's opener: keeps a copy of what it was given,
# then names it, so that the test never reads a half-made copy.
FAKE_OPENER = """#!/bin/sh
cp -- "$1" "$KESTRELIA_TEST_OPENED.copy"
printf '%s\\n' "$@" > "$KESTRELIA_TEST_OPENED.partial"
mv -- "$KESTRELIA_TEST_OPENED.partial" "$KESTRELIA_TEST_OPENED"
"""


def read_text(path):
    """The file's text; empty while it does not exist."""
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return ""


class ObservedHandler(update_server.Handler):
    """The reference server's routes, with the version reply held back until
    the test lets it go, and the moments the test waits for recorded."""

    def send_reply(self):
        self.server.reply_gate.wait(WAIT_S)
        self.answered_check = True
        super().send_reply()

    def send_stall(self):
        try:
            super().send_stall()
        finally:
            self.server.stall_left_at = time.monotonic()

    def finish(self):
        super().finish()
        if getattr(self, "answered_check", False):
            with self.server.counts_lock:
                self.server.checks_answered += 1


class UpdateTest(ControlWindowTest):
    """The program with its update service on loopback, a TMPDIR of its own
    and the fake opener first on PATH."""

    def prepare_home(self):
        self.server = update_server.ReferenceServer(
            os.path.join(self.home.path, "reply.json"), None)
        self.server.RequestHandlerClass = ObservedHandler
        self.server.reply_gate = threading.Event()
        self.server.counts_lock = threading.Lock()
        self.server.checks_answered = 0
        self.server.stall_left_at = None
        self.server.start()
        self.addCleanup(self.server.stop)
        self.offer("whole")

        self.tmp = os.path.join(self.home.path, "tmp")
        os.mkdir(self.tmp)
        tools = os.path.join(self.home.path, "bin")
        os.mkdir(tools)
        opener = os.path.join(tools, "xdg-open")
        with open(opener, "w") as out:
            out.write(FAKE_OPENER)
        os.chmod(opener, 0o755)
        self.opened = os.path.join(self.home.path, "opened")
        self.env.update(KESTRELIA_UPDATE_URL=self.server.base_url, TMPDIR=self.tmp,
                        KESTRELIA_TEST_OPENED=self.opened,
                        PATH=tools + os.pathsep + self.env.get("PATH", ""))

    def offer(self, route):
        """The next check offers VERSION, its installer at route, with the
        checksum of the reference installer."""
        url = f"{self.server.base_url}/installer/{route}/Kestrelia-Setup.run"
        with open(self.server.reply_file, "w") as out:
            out.write(f'{{"available":true,"version":"{VERSION}","changelog":"Faster",'
                      f'"download_url":"{url}","sha256":"{WHOLE_SHA256}"}}')

    def answer_check(self):
        self.server.reply_gate.set()

    def restart(self, route):
        self.stop_program()
        self.offer(route)
        self.start_program()
        self.answer_check()

    def xdo(self, *arguments):
        return subprocess.run(["xdotool", *arguments], env=self.env, capture_output=True,
                              text=True, timeout=WAIT_S).stdout.strip()

    def type_into(self, window, key):
        """Types key into the window, unless it has gone meanwhile. (xdotool's
        key --window can leave the key held down, auto-repeating into
        whatever comes next.)"""
        if self.xdo_ok("windowfocus", "--sync", window):
            self.xdo("key", key)

    def xdo_ok(self, *arguments):
        return subprocess.run(["xdotool", *arguments], env=self.env, capture_output=True,
                              timeout=WAIT_S).returncode == 0

    def box_text(self, box, title):
        """The text of a message box, as it copies its title, text and
        buttons on Ctrl+C."""
        def copied():
            self.type_into(box, "ctrl+c")
            result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env,
                                    capture_output=True, text=True, timeout=WAIT_S)
            text = result.stdout if result.returncode == 0 else ""
            return title in text and text
        return wait_until(copied, "the box's text on the clipboard", interval_s=0.5)

    def close_with(self, box, title, key):
        """Presses key in the box until it has gone: a key that reaches a box
        not yet ready for input is lost."""
        def gone():
            if box not in self.visible_windows(f"^{title}$"):
                return True
            self.type_into(box, key)
            return False
        wait_until(gone, f"the {title!r} box to close", interval_s=0.5)

    def settings(self):
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(os.path.join(self.env["XDG_CONFIG_HOME"], "Kestrelia", "kestrelia.conf"),
                    encoding="utf-8")
        return {section: dict(parser[section]) for section in parser.sections()}

    def left_in_tmp(self):
        return sorted(os.path.join(folder, name) for folder, folders, files in os.walk(self.tmp)
                      for name in folders + files)

    def assert_nothing_launched_or_kept(self):
        self.assertFalse(os.path.exists(self.opened), "the opener was called")
        self.assertEqual(self.left_in_tmp(), [])
        self.assertNotIn("Update", self.settings())

    def accept_offer(self):
        box = self.wait_for_window(f"^{PROMPT}$")
        self.assertIn(f"A new version is available: {VERSION}", self.box_text(box, PROMPT))
        self.close_with(box, PROMPT, "Return")

    def assert_installed(self):
        """The downloaded installer reached the opener whole, from a private
        folder, its version is acknowledged, and the program has ended."""
        given = wait_until(lambda: read_text(self.opened), "the opener to be called").splitlines()
        self.assertEqual(len(given), 1, given)
        self.assertEqual(os.path.dirname(os.path.dirname(given[0])), self.tmp)
        self.assertEqual(os.stat(os.path.dirname(given[0])).st_mode & 0o777, 0o700)
        with open(self.opened + ".copy", "rb") as copy:
            self.assertEqual(hashlib.sha256(copy.read()).hexdigest(), WHOLE_SHA256)
        self.assert_ends("the installer was handed over")
        self.assertEqual(self.settings().get("Update"), {"AcknowledgedVersion": VERSION})


class UpdateOffer(UpdateTest):

    def test_cancel_keeps_the_offer_ok_installs_and_ends_and_it_is_not_offered_again(self):
        self.answer_check()
        box = self.wait_for_window(f"^{PROMPT}$")
        self.shot("update-prompt")
        self.close_with(box, PROMPT, "Escape")
        self.assertEqual(self.settings(), {})
        self.assertIsNone(self.program.poll())

        self.restart("whole")
        self.accept_offer()
        self.assert_installed()

        # The same offer once more: the check is answered, and the window
        # still works, yet no box comes.
        answered = self.server.checks_answered
        self.start_program()
        wait_until(lambda: self.server.checks_answered > answered, "the check to be answered")
        self.xdo("windowfocus", self.window)
        self.xdo("key", "alt+slash")
        about = self.wait_for_window("^About Kestrelia$")
        close_window(self.session.display, about)
        self.assertEqual(self.visible_windows(f"^{PROMPT}$"), [])
        self.assertFalse(os.path.exists(self.opened + ".partial"))


class UpdateWhileRecording(UpdateTest):

    def test_an_installed_update_finishes_the_running_recording(self):
        idle = self.pause_picture()
        self.click_button(RECORD)
        self.wait_for_pause_picture(lambda picture: picture != idle, "the pause sign")
        path = wait_until(self.recordings, "the recording's file")[0]
        wait_until(lambda: recorded_so_far_s(path) >= 1.0, "a second recorded")

        self.answer_check()
        self.accept_offer()
        self.assert_installed()
        self.assertTrue(is_finished(path), f"{path} was not finished")
        video = probe(path)["streams"][0]
        self.assertEqual((video["width"], video["height"]), (self.WIDTH, self.HEIGHT))
        self.assertGreaterEqual(float(probe(path)["format"]["duration"]), 1.0)
        self.assertEqual(decode_errors(path), "")


class UpdateFailures(UpdateTest):

    def test_each_failed_download_says_why_and_leaves_nothing(self):
        # A TMPDIR that is a file: no private folder can be made in it.
        not_a_folder = os.path.join(self.home.path, "tmp-file")
        with open(not_a_folder, "w"):
            pass
        cases = [
            ("missing", self.tmp, "Server returned HTTP 404. Check the download URL."),
            ("truncated", self.tmp, "The download was incomplete. Please try again."),
            ("damaged", self.tmp, "The download is damaged (checksum mismatch)."),
            ("whole", not_a_folder, "Cannot write to temp file."),
        ]
        for number, (route, tmpdir, text) in enumerate(cases):
            with self.subTest(route=route, tmpdir=tmpdir):
                if number == 0:
                    self.offer(route)
                    self.answer_check()
                else:
                    self.env["TMPDIR"] = tmpdir
                    self.restart(route)
                self.accept_offer()
                box = self.wait_for_window(f"^{FAILED}$")
                if number == 0:
                    self.shot("update-failed")
                self.assertIn(text, self.box_text(box, FAILED))
                self.close_with(box, FAILED, "Return")
                self.assertIsNone(self.program.poll(), "the program carries on")
                self.assert_nothing_launched_or_kept()


class UpdateStalled(UpdateTest):
    """A server that sends the start of the installer, then nothing."""

    def prepare_home(self):
        super().prepare_home()
        self.offer("stall")

    def progress_window(self):
        progress = self.wait_for_window(f"^{PROGRESS}$")
        wait_until(lambda: self.geometry(progress).get("WIDTH"), "the progress window's size")
        return progress

    def test_cancel_ends_the_download_at_once_and_so_does_closing_the_program(self):
        self.answer_check()
        self.accept_offer()
        progress = self.progress_window()
        geometry = self.geometry(progress)
        place = tuple(int(geometry[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))
        main = self.geometry(self.window)
        x, y, width, height = (int(main[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))
        self.assertEqual(place, (x + int((width - PROGRESS_SIZE[0]) / 2),
                                 y + int((height - PROGRESS_SIZE[1]) / 2)) + PROGRESS_SIZE)
        self.shot("update-progress")

        clicked = time.monotonic()
        self.xdo("mousemove", str(place[0] + CANCEL_BUTTON[0]), str(place[1] + CANCEL_BUTTON[1]),
                 "click", "1")
        wait_until(lambda: self.server.stall_left_at, "the download to let go of the server")
        print(f"\ncancel to the connection's end: {self.server.stall_left_at - clicked:.2f} s",
              file=sys.stderr)
        wait_until(lambda: not self.visible_windows(f"^{PROGRESS}$"), "the window to close")
        self.assertEqual(self.visible_windows(f"^{FAILED}$"), [])
        self.assertIsNone(self.program.poll(), "the program carries on")
        self.assert_nothing_launched_or_kept()

        # Closing the main window while downloading ends the program.
        self.server.stall_left_at = None
        self.restart("stall")
        self.accept_offer()
        self.progress_window()
        closed = time.monotonic()
        close_window(self.session.display, self.window)
        self.assert_ends("closing the main window during the download")
        print(f"close to the program's end: {time.monotonic() - closed:.2f} s", file=sys.stderr)
        self.assert_nothing_launched_or_kept()


class UpdateTemporaryFolderNotUtf8(UpdateTest):
    """A $TMPDIR whose name is not UTF-8, as POSIX allows."""

    def prepare_home(self):
        super().prepare_home()
        self.tmp = os.path.join(self.home.path, os.fsdecode(b"tmp-\xff\xfe"))
        os.mkdir(self.tmp)
        self.env["TMPDIR"] = self.tmp

    def start_program_without_an_opener(self):
        """Starts the program with nothing on its PATH but an opener that
        cannot be run; returns the opener, to be made runnable again."""
        opener = shutil.which("xdg-open", path=self.env["PATH"])
        os.chmod(opener, 0o644)
        self.program = subprocess.Popen([PROGRAM], env=dict(self.env, PATH=os.path.dirname(opener)),
                                        stdout=subprocess.DEVNULL, stderr=self.log_file)
        self.window = self.wait_for_window("^kestrelia$")
        self.origin = wait_until(self.client_origin, "the dark control area to be painted")
        return opener

    def test_a_failed_launch_acknowledges_nothing_and_the_path_reaches_the_opener_as_bytes(self):
        self.stop_program()
        opener = self.start_program_without_an_opener()
        self.answer_check()
        self.accept_offer()
        box = self.wait_for_window(f"^{FAILED}$")
        self.assertIn("The installer could not be started.", self.box_text(box, FAILED))
        self.close_with(box, FAILED, "Return")
        self.assertIsNone(self.program.poll(), "the program carries on")
        self.assert_nothing_launched_or_kept()

        os.chmod(opener, 0o755)
        self.restart("whole")
        self.accept_offer()
        wait_until(lambda: os.path.exists(self.opened), "the opener to be called")
        with open(self.opened, "rb") as given:
            paths = given.read().splitlines()
        self.assertEqual(len(paths), 1, paths)
        self.assertEqual(os.path.dirname(os.path.dirname(paths[0])), os.fsencode(self.tmp))
        with open(self.opened + ".copy", "rb") as copy:
            self.assertEqual(hashlib.sha256(copy.read()).hexdigest(), WHOLE_SHA256)
        self.assert_ends("the installer was handed over")
        self.assertEqual(self.settings().get("Update"), {"AcknowledgedVersion": VERSION})


if __name__ == "__main__":
    unittest.main()
