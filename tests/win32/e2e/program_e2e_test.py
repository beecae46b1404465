"""End-to-end tests of kestrelia.exe under Wine, driven from the host: the
program runs on the test run's display and Wine prefix, kestrelia_driver.exe
presses its buttons and reads its status line and boxes from inside Wine,
xdotool drags out regions, and the recordings are read back with ffprobe and
ffmpeg here.

Wine 10's H.264 encoder is GStreamer's x264 at its own defaults, whatever
Media Foundation asks of it: about 2 Mbit/s instead of 4, B-frames, a key
frame every ten seconds, and 46 frames held back before the first picture
comes out. The bounds below are those of that encoder."""

import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "linux", "e2e"))
from crafted_mp4 import checksum, header_of, write_crafted_recording  # noqa: E402
from media import (decode_errors, is_finished, packet_times, probe,  # noqa: E402
                   recorded_so_far_s, stated_frame_rates, top_level_boxes)

PROGRAM = os.environ.get("KESTRELIA_EXE", "kestrelia.exe")
DRIVER = os.environ.get("KESTRELIA_DRIVER", "kestrelia_driver.exe")
WINE = shlex.split(os.environ.get("KESTRELIA_WINE", "wine"))

# How long any wait may take; waits return as soon as their condition holds.
WAIT_S = 90
SETTINGS_KEY = r"HKCU\SOFTWARE\Kestrelia\Settings"
# Where the moving test content shows, and the region dragged over it.
REGION = (600, 200, 640, 360)


def wait_until(condition, what, timeout_s=WAIT_S, interval_s=0.1):
    deadline = time.monotonic() + timeout_s
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up after {timeout_s} s waiting for {what}")
        time.sleep(interval_s)


def windows_path(path):
    """A host path as Wine's drive Z: shows it."""
    return "Z:" + path.replace("/", "\\")


def run_under_wine(*arguments, timeout_s=WAIT_S):
    """Runs a Windows program to its end and returns its exit code and
    output. The output goes through a file, not a pipe: background
    processes that Wine starts along the way keep a pipe open long after
    the program has ended."""
    with tempfile.TemporaryFile(mode="w+") as output:
        result = subprocess.run([*WINE, *arguments], stdout=output, stderr=subprocess.DEVNULL,
                                timeout=timeout_s)
        output.seek(0)
        return result.returncode, output.read()


def wine(*arguments, check=True):
    returncode, output = run_under_wine(*arguments)
    if check and returncode != 0:
        raise AssertionError(f"wine {' '.join(arguments)} failed: {output}")


def descendants(pid):
    """The processes below pid, from /proc, children first."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(parent, []).append(int(entry))
    found, stack = [], [pid]
    while stack:
        for child in children.get(stack.pop(), []):
            found.append(child)
            stack.append(child)
    return found


def command_line(pid):
    """The program a process runs: Wine shows a Windows program's path there."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().split(b"\0")[0].decode(errors="replace").strip()
    except OSError:
        return ""


def frame_times(path):
    """The times of the decoded pictures in the order the decoder shows
    them, which the stream itself decides (B-frames are shown after the
    frames decoded after them)."""
    result = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time",
         "-of", "csv=p=0", path], capture_output=True, text=True, check=True)
    return [float(line.strip(",")) for line in result.stdout.split() if line.strip(",")]


class TestContent:
    """FFmpeg's moving test pattern in a window over the test region."""

    def __init__(self):
        x, y, width, height = REGION
        source = f"testsrc2=size={width}x{height}:rate=30"
        self.player = subprocess.Popen(
            ["ffplay", "-hide_banner", "-loglevel", "error", "-an", "-noborder",
             "-window_title", "kestrelia-e2e-content", "-left", str(x), "-top", str(y),
             "-f", "lavfi", source], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^kestrelia-e2e-content$"],
            capture_output=True).stdout.strip(), "the test content's window")

    def close(self):
        if self.player.poll() is None:
            self.player.terminate()
            try:
                self.player.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.player.kill()
                self.player.wait()


class ProgramTest(unittest.TestCase):
    """kestrelia.exe with an output folder of the test's own."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kestrelia-e2e-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.folder = self.output_folder()
        # As on a first start, but for the folder; nothing left for the next.
        wine("reg", "delete", SETTINGS_KEY, "/f", check=False)
        self.addCleanup(wine, "reg", "delete", SETTINGS_KEY, "/f", check=False)
        wine("reg", "add", SETTINGS_KEY, "/v", "OutputFolder", "/t", "REG_SZ", "/d",
             windows_path(self.folder), "/f")
        self.store_settings()
        self.content = TestContent()
        self.addCleanup(self.content.close)
        self.program = None
        self.addCleanup(self.stop_program)
        self.start_program()

    def output_folder(self):
        folder = os.path.join(self.work, "recordings")
        os.makedirs(folder)
        return folder

    def store_settings(self):
        """Choices of the test's own, stored before the program starts."""

    def start_program(self):
        self.log = open(os.path.join(self.work, f"kestrelia-{time.monotonic_ns()}.log"), "w")
        self.addCleanup(self.log.close)
        # The update check goes to a closed port and fails at once, silently.
        env = dict(os.environ, KESTRELIA_UPDATE_URL="http://127.0.0.1:1")
        self.program = subprocess.Popen([*WINE, PROGRAM], stdout=self.log, stderr=self.log,
                                        env=env)
        self.assertEqual(self.driver("wait-window", str(WAIT_S * 1000))[0], 0,
                         "the control window did not come up")

    def stop_program(self):
        """Closes the window as a user would, or ends the program's
        processes, which this test started, by their ids."""
        if self.program is None or self.program.poll() is not None:
            return
        self.driver("press", "close")
        try:
            self.program.wait(timeout=WAIT_S)
        except subprocess.TimeoutExpired:
            for pid in reversed(descendants(self.program.pid)):
                os.kill(pid, signal.SIGKILL)
            self.program.kill()
            self.program.wait()

    def driver(self, *arguments):
        """kestrelia_driver.exe's exit code and output."""
        return run_under_wine(DRIVER, *arguments, timeout_s=WAIT_S + 30)

    def press(self, button):
        """Presses a button; returns the time just before."""
        before = time.monotonic()
        self.assertEqual(self.driver("press", button)[0], 0, f"pressing {button}")
        return before

    def wait_status(self, prefix):
        """Waits for the status line to start with prefix; returns the time
        by which it did."""
        returncode, status = self.driver("wait-status", prefix, str(WAIT_S * 1000))
        self.assertEqual(returncode, 0, f"status {status.strip()!r}, awaited {prefix!r}")
        return time.monotonic()

    def wait_pause_picture(self, same, picture):
        """Waits until the pause button shows picture (same) or another one;
        returns what it shows and the time by which it did."""
        returncode, shown = self.driver("wait-image", "pause", "same" if same else "other",
                                        str(picture), str(WAIT_S * 1000))
        self.assertEqual(returncode, 0, "the pause button did not change as awaited")
        return int(shown), time.monotonic()

    def wait_box(self):
        """The text of the box the program shows next, which is closed."""
        returncode, text = self.driver("wait-box", str(WAIT_S * 1000), "close")
        if returncode != 0:
            _, status = self.driver("wait-status", "", "0")
            files = {name: os.path.getsize(os.path.join(self.seen_folder(), name))
                     for name in os.listdir(self.seen_folder())}
            self.fail(f"no box came; status {status.strip()!r}, files {files}")
        return text.strip()

    def drag_region(self):
        """Drags REGION out on the region selector's overlay."""
        self.press("region")
        selector = ["xdotool", "search", "--onlyvisible", "--name", "^Select Region$"]
        wait_until(lambda: subprocess.run(selector, capture_output=True).stdout.strip(),
                   "the region selector")
        x, y, width, height = REGION
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "mousedown", "1"], check=True)
        subprocess.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2)],
                       check=True)
        subprocess.run(["xdotool", "mousemove", str(x + width), str(y + height), "mouseup",
                        "1"], check=True)
        wait_until(lambda: not subprocess.run(selector, capture_output=True).stdout.strip(),
                   "the region selector to close")
        # Out of the recorded region.
        subprocess.run(["xdotool", "mousemove", "5", "5"], check=True)
        self.wait_status("Ready to Record")

    def seen_folder(self):
        """The output folder as the program's files are found in it."""
        return self.folder

    def recordings(self):
        return sorted(os.path.join(self.seen_folder(), name)
                      for name in os.listdir(self.seen_folder()) if name.endswith(".mp4"))

    def one_recording(self):
        files = wait_until(self.recordings, "a recording")
        self.assertEqual(len(files), 1, files)
        return files[0]

    def assert_plays(self, path, width, height, shortest_s, longest_s):
        info = probe(path)
        self.assertEqual(len(info["streams"]), 1, "one stream and no audio")
        video = info["streams"][0]
        self.assertEqual(video["codec_name"], "h264")
        self.assertEqual((video["width"], video["height"]), (width, height))
        self.assertEqual(video["pix_fmt"], "yuv420p")
        # Wine's encoder ignores the colours the media type states and tags
        # what GStreamer assumes by size: BT.601 up to 576 lines.
        if height > 576:
            self.assertEqual(video.get("color_space"), "bt709")
        self.assertEqual(video.get("color_range"), "tv")
        self.assertEqual(stated_frame_rates(path), {30.0})
        duration = float(info["format"]["duration"])
        self.assertGreaterEqual(duration, shortest_s)
        self.assertLessEqual(duration, longest_s)
        self.assertEqual(decode_errors(path), "")
        return info

    def assert_shown_in_time_order(self, path):
        """Each picture carries its own frame's time: in the order the
        stream shows them, the times rise. The encoder reorders pictures,
        so a picture stamped with a neighbour's time shows here."""
        times = frame_times(path)
        self.assertGreater(len(times), 10)
        steps_back = [(i, a, b) for i, (a, b) in enumerate(zip(times, times[1:])) if b <= a]
        self.assertEqual(steps_back, [], "pictures shown before the ones grabbed earlier")


class RegionRecording(ProgramTest):

    def test_five_seconds_of_a_dragged_region(self):
        self.drag_region()
        start_pressed = self.press("record")
        start_seen = self.wait_status("Recording: ")
        time.sleep(5)
        stop_pressed = self.press("record")
        stop_seen = self.wait_status("Ready to Record")
        path = self.one_recording()
        self.assertTrue(is_finished(path), "an ordinary MP4 once stopped")
        info = self.assert_plays(path, REGION[2], REGION[3], stop_pressed - start_seen - 0.5,
                                 stop_seen - start_pressed + 0.3)
        duration = float(info["format"]["duration"])
        frames = int(info["streams"][0]["nb_read_packets"])
        self.assertGreaterEqual(frames, 28 * duration, "about 30 frames a second")
        self.assertLessEqual(frames, 31 * duration, "never more than the 33 ms grid holds")
        # Wine's encoder runs at x264's own 2048 kbit/s, whatever is asked.
        bit_rate = int(info["format"]["bit_rate"])
        self.assertGreater(bit_rate, 1_200_000)
        self.assertLess(bit_rate, 2_600_000)
        self.assert_shown_in_time_order(path)


class PausedRecording(ProgramTest):

    def test_a_pause_leaves_no_gap(self):
        # A pause freezes the status line's clock; the pause button, which
        # turns into a resume button, tells the states apart.
        idle, _ = self.wait_pause_picture(False, 0)
        start_pressed = self.press("record")
        recording, start_seen = self.wait_pause_picture(False, idle)
        time.sleep(2)
        pause_pressed = self.press("pause")
        _, pause_seen = self.wait_pause_picture(False, recording)
        time.sleep(3)
        resume_pressed = self.press("pause")
        _, resume_seen = self.wait_pause_picture(True, recording)
        time.sleep(2)
        stop_pressed = self.press("record")
        stop_seen = self.wait_status("Ready to Record")
        path = self.one_recording()
        shortest_s = (pause_pressed - start_seen) + (stop_pressed - resume_seen)
        longest_s = (pause_seen - start_pressed) + (stop_seen - resume_pressed)
        screen = [int(n) for n in subprocess.run(
            ["xdotool", "getdisplaygeometry"], capture_output=True, text=True,
            check=True).stdout.split()]
        self.assert_plays(path, screen[0] & ~1, screen[1] & ~1, shortest_s - 0.5,
                          longest_s + 0.3)
        times = sorted(packet_times(path))
        gaps = [b - a for a, b in zip(times, times[1:])]
        # Frames come slower at full size on a busy machine; the pause was 3 s.
        self.assertLess(max(gaps), 1.0, "the pause left no gap")
        self.assert_shown_in_time_order(path)


class SavingRecording(ProgramTest):
    """The full 1920x1080 screen, where Wine's encoder takes seconds to
    drain at the stop: the window paints and answers while the file is
    being completed, and quitting then waits for the file."""

    def status_picture(self):
        """A hash of the status line as the screen shows it, how many of
        its pixels are not the background, and its text."""
        returncode, output = self.driver("status-picture")
        self.assertEqual(returncode, 0, "reading the status line off the screen")
        picture, ink, text = output.strip().split(" ", 2)
        return picture, int(ink), text

    def painted_status(self, text="", unlike=()):
        """The status line once its text starts with text and the screen
        shows text there, unlike each picture of unlike; None before."""
        shown = self.status_picture()
        painted = shown[1] > 0 and shown[0] not in [picture for picture, _, _ in unlike]
        return shown if painted and shown[2].startswith(text) else None

    def stopped_and_saving(self):
        """Records, pauses (which freezes the status line), stops, and
        waits until the screen shows the status line saving, while the
        file is still being completed. Returns the file."""
        self.wait_status("Ready to Record")
        idle, _ = self.wait_pause_picture(False, 0)
        ready = wait_until(lambda: self.painted_status("Ready to Record"),
                           "the status line painted")
        self.press("record")
        recording, _ = self.wait_pause_picture(False, idle)
        path = self.one_recording()
        wait_until(lambda: recorded_so_far_s(path) > 1.0, "fragments in the file")
        self.press("pause")
        self.wait_pause_picture(False, recording)

        def steady_paused_status():
            first = self.painted_status("Recording: ", (ready,))
            return first == self.status_picture() and first
        paused = wait_until(steady_paused_status, "the paused status line painted")

        self.press("record")
        wait_until(lambda: self.painted_status("Saving...", (paused, ready)),
                   "the saving status line painted")
        # Only a window that goes on painting shows it before the file is
        # complete: one that waits for the encoder paints nothing meanwhile.
        self.assertFalse(is_finished(path), "the status line painted only once the file was "
                                            "complete")
        return path

    def test_the_window_paints_while_the_file_is_completed(self):
        path = self.stopped_and_saving()
        self.assertEqual(self.driver("about", str(WAIT_S * 1000), "close")[0], 0,
                         "the window answers")
        self.wait_status("Ready to Record")
        wait_until(lambda: is_finished(path), "the file to be complete")
        screen = [int(n) for n in subprocess.run(
            ["xdotool", "getdisplaygeometry"], capture_output=True, text=True,
            check=True).stdout.split()]
        self.assert_plays(path, screen[0] & ~1, screen[1] & ~1, 0.5, 60.0)

    def test_quitting_while_saving_waits_for_the_file(self):
        path = self.stopped_and_saving()
        self.press("close")
        self.program.wait(timeout=WAIT_S)
        self.assertEqual(self.program.returncode, 0)
        self.assertTrue(is_finished(path), "complete before the program ended")
        self.assertEqual(decode_errors(path), "")


class CrashedRecording(ProgramTest):

    def test_a_killed_recording_plays_and_is_finished_at_the_next_start(self):
        self.drag_region()
        self.press("record")
        start_seen = self.wait_status("Recording: ")
        time.sleep(max(0.0, 5 - (time.monotonic() - start_seen)))
        started = [self.program.pid, *descendants(self.program.pid)]
        program = [pid for pid in started if command_line(pid).endswith("kestrelia.exe")]
        self.assertEqual(len(program), 1, [command_line(pid) for pid in started])
        os.kill(program[0], signal.SIGKILL)
        self.program.wait(timeout=WAIT_S)
        path = self.one_recording()
        self.assertFalse(is_finished(path))
        # The encoder holds 1.5 s back, and the last half-second fragment
        # may be incomplete.
        self.assertGreaterEqual(recorded_so_far_s(path), 2.5)

        self.start_program()
        wait_until(lambda: is_finished(path), "the next start to finish the recording")
        self.assertEqual(decode_errors(path), "")
        self.assertGreaterEqual(float(probe(path)["format"]["duration"]), 2.5)


class ForeignFiles(ProgramTest):
    """Files in the output folder at the start that are not this program's
    to finish: FFmpeg's fragmented MP4s, one finished long ago and one still
    being written, and a crafted recording whose fragments claim a million
    samples each over holes. A killed recording beside them is finished."""

    FFMPEG_SECONDS = 30
    SEED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fuzz", "seeds",
                        "fragmented_mp4", "killed_marked_three_fragments.mp4")

    def output_folder(self):
        folder = super().output_folder()
        self.killed = os.path.join(folder, "Kestrelia_20240101_120000.mp4")
        shutil.copyfile(self.SEED, self.killed)
        self.crafted = os.path.join(folder, "Kestrelia_20240101_140000.mp4")
        header, track_id = header_of(self.killed)
        write_crafted_recording(self.crafted, header, track_id, 100, 1 << 20)
        self.crafted_sum = checksum(self.crafted)
        self.clip = os.path.join(folder, "clip.mp4")
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                        "testsrc=size=320x240:rate=30", "-t", "3", "-c:v", "libx264", "-g", "30",
                        "-movflags", "frag_keyframe+empty_moov", self.clip], check=True)
        os.utime(self.clip, (0, 1_000_000_000))
        self.clip_sum = checksum(self.clip)
        # Named as a recording is, written by FFmpeg without a lock.
        self.growing = os.path.join(folder, "Kestrelia_20240101_130000.mp4")
        self.ffmpeg = subprocess.Popen(
            ["ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
             "testsrc=size=320x240:rate=30", "-t", str(self.FFMPEG_SECONDS), "-c:v", "libx264",
             "-g", "30", "-movflags", "frag_keyframe+empty_moov", self.growing],
            stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.stop_ffmpeg)
        wait_until(lambda: recorded_so_far_s(self.growing) > 1.0, "FFmpeg's first fragments")
        return folder

    def stop_ffmpeg(self):
        if self.ffmpeg.poll() is None:
            self.ffmpeg.kill()
        self.ffmpeg.communicate(timeout=WAIT_S)

    def refusals(self):
        self.log.flush()
        with open(self.log.name, errors="replace") as f:
            return [line for line in f.read().splitlines() if "left as it is" in line]

    def test_only_the_killed_recording_is_finished(self):
        wait_until(lambda: is_finished(self.killed), "the killed recording to be finished")
        self.assertEqual(decode_errors(self.killed), "")
        refusals = wait_until(self.refusals, "the crafted recording's refusal")
        self.assertEqual(len(refusals), 1, refusals)
        self.assertIn("Kestrelia_20240101_140000.mp4", refusals[0])
        self.assertEqual(checksum(self.crafted), self.crafted_sum)
        self.assertEqual(checksum(self.clip), self.clip_sum)
        _, err = self.ffmpeg.communicate(timeout=self.FFMPEG_SECONDS + WAIT_S)
        self.assertEqual(self.ffmpeg.returncode, 0, err)
        self.assertEqual(top_level_boxes(self.growing).count("moov"), 1)
        self.assertGreater(max(packet_times(self.growing)), self.FFMPEG_SECONDS - 0.5)
        self.assertIsNone(self.program.poll())


def wine_server():
    """The process id of the Wine server of the test's prefix, or None. It
    works in the folder named after the prefix's device and inode."""
    prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
    status = os.stat(prefix)
    name = f"server-{status.st_dev:x}-{status.st_ino:x}"
    for entry in os.listdir("/proc"):
        if entry.isdigit() and command_line(int(entry)).endswith(("wineserver", "wineserver64")):
            try:
                if os.path.basename(os.readlink(f"/proc/{entry}/cwd")) == name:
                    return int(entry)
            except OSError:
                pass
    return None


class FullDisk(ProgramTest):
    """The output folder on a tmpfs of 1 MB, which the recording fills.

    Wine's server opens the files, in its own mount namespace when Wine runs
    in a sandbox of its own (scripts/wine10): a disk mounted on the host
    after the server started is not seen there. So the disk is mounted where
    the server sees it, the server is kept running meanwhile, and the files
    are read through its view of the file system."""

    def output_folder(self):
        # A Wine process of the test's own keeps the server up until the end.
        self.keepalive = subprocess.Popen([*WINE, "cmd.exe"], stdin=subprocess.PIPE,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.keepalive.wait, WAIT_S)
        self.addCleanup(self.keepalive.stdin.close)
        self.server = wait_until(wine_server, "the Wine server")
        folder = os.path.join(self.work, "small")
        os.makedirs(folder)
        in_server = ["nsenter", "--target", str(self.server), "--mount", "--"]
        if subprocess.run([*in_server, "mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", folder],
                          capture_output=True).returncode != 0:
            self.skipTest("mounting a small disk needs root")
        # After the program is stopped, which cleanups do in reverse.
        self.addCleanup(subprocess.run, [*in_server, "umount", "-l", folder],
                        capture_output=True)
        return folder

    def seen_folder(self):
        return f"/proc/{self.server}/root{self.folder}"

    def test_a_full_disk_ends_the_recording_and_keeps_what_it_holds(self):
        self.drag_region()
        self.press("record")
        self.wait_status("Recording: ")
        text = self.wait_box()
        path = self.one_recording()
        name = os.path.basename(path)
        self.assertEqual(text, "The recording stopped because the disk is full. What was "
                               f"recorded so far is kept in "
                               f"{windows_path(os.path.join(self.folder, name))}.")
        self.wait_status("Ready to Record")
        self.assertEqual(decode_errors(path), "")
        self.assertGreater(recorded_so_far_s(path), 1.0)


class SoundWithoutAac(ProgramTest):
    """Run by with_pulse_server.sh, whose server has a 1 kHz tone source that
    Wine lists as a capture endpoint. Wine 10 has no AAC encoder transform:
    a recording with an input chosen goes on without sound and says why;
    one whose input is gone says that."""

    GONE_ENDPOINT = "{0.0.1.00000000}.{00000000-0000-0000-0000-00000000dead}"

    def store_settings(self):
        if "gone_input" in self._testMethodName:
            endpoint = self.GONE_ENDPOINT
        else:
            returncode, endpoint = self.driver("audio-endpoint", "Kestrelia_Test_Tone")
            self.assertEqual(returncode, 0, "Wine lists the tone source")
        # The row is what settings from before identities knew; the id wins.
        wine("reg", "add", SETTINGS_KEY, "/v", "AudioDeviceIndex", "/t", "REG_DWORD", "/d", "1",
             "/f")
        wine("reg", "add", SETTINGS_KEY, "/v", "AudioDeviceId", "/t", "REG_SZ", "/d",
             endpoint.strip(), "/f")

    def record_saying(self, text):
        self.drag_region()
        self.press("record")
        self.wait_status("Recording: ")
        self.assertEqual(self.wait_box(), text)
        # The recording goes on behind the box and after it.
        self.wait_status("Recording: 00:00:03")
        self.press("record")
        self.wait_status("Ready to Record")
        path = self.one_recording()
        self.assertTrue(is_finished(path), "an ordinary MP4 once stopped")
        self.assert_plays(path, REGION[2], REGION[3], 2.0, 60.0)

    def test_a_chosen_input_records_pictures_and_says_the_encoder_is_missing(self):
        self.record_saying("The audio encoder is unavailable. The recording has no sound.")

    def test_a_gone_input_records_pictures_and_says_it_is_not_there(self):
        self.record_saying("The chosen audio input is not available. The recording has no "
                           "sound.")


if __name__ == "__main__":
    unittest.main()
