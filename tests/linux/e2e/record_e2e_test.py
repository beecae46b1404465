"""End-to-end tests of kestrelia-record on a private X display."""

import fcntl
import glob
import os
import resource
import signal
import subprocess
import threading
import time
import unittest

from media import (decode_errors, frame_rgb, is_finished, mean_brightness, packet_times, probe,
                   recorded_so_far_s, stated_frame_rates)
from xsession import WAIT_S, TempHome, XSession, wait_until

RECORDER = os.environ.get("KESTRELIA_RECORD", "kestrelia-record")


class RecorderTest(unittest.TestCase):
    width, height, content = 1280, 720, "testsrc2"

    def setUp(self):
        self.home = TempHome()
        self.addCleanup(self.home.close)
        self.session = XSession(self.width, self.height, self.content)
        self.addCleanup(self.session.close)

    def start_recorder(self, *arguments, **env):
        return subprocess.Popen([RECORDER, *arguments], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True,
                                env=self.session.env(HOME=self.home.path, **env))

    def record(self, *arguments, **env):
        recorder = self.start_recorder(*arguments, **env)
        out, err = recorder.communicate(timeout=WAIT_S * 2)
        self.assertEqual(recorder.returncode, 0, err)
        path = out.strip()
        self.assertTrue(os.path.isfile(path), out)
        return path

    def wait_for_recording(self, output):
        """Returns once the recorder has written its file, and with it taken
        its signals over; the file is made as the recording starts."""
        wait_until(lambda: os.path.isfile(output), f"{output} to be made")

    def assert_plays(self, path, width, height, shortest_s, longest_s):
        """The agreed format, a duration within bounds, and frames on the
        30 a second grid. A loaded machine may drop frames, so only a floor
        well below the nominal rate is asked for, never the rate itself."""
        info = probe(path)
        streams = info["streams"]
        self.assertEqual(len(streams), 1, "one stream and no audio")
        video = streams[0]
        self.assertEqual(video["codec_name"], "h264")
        self.assertEqual((video["width"], video["height"]), (width, height))
        self.assertEqual(video["pix_fmt"], "yuv420p")
        self.assertEqual(video.get("color_space"), "bt709")
        self.assertEqual(video.get("color_range"), "tv")
        self.assertEqual(stated_frame_rates(path), {30.0})
        duration = float(info["format"]["duration"])
        self.assertGreaterEqual(duration, shortest_s)
        self.assertLessEqual(duration, longest_s)
        frames = int(video["nb_read_packets"])
        # The capture grid is 33 ms: 30.3 frames a second at most.
        self.assertLessEqual(frames / duration, 31.8, "never more frames than the grid holds")
        self.assertGreaterEqual(frames, duration * 5, "a frame at least every 200 ms")
        self.assertEqual(decode_errors(path), "")
        return info


class FullScreenRecording(RecorderTest):
    def test_five_seconds_of_the_primary_screen_into_the_pictures_folder(self):
        path = self.record("--duration", "5")
        folder = os.path.join(self.home.path, "Pictures", "Kestrelia")
        self.assertEqual(os.path.dirname(path), folder)
        self.assertRegex(os.path.basename(path), r"^Kestrelia_\d{8}_\d{6}\.mp4$")
        self.assertEqual(glob.glob(os.path.join(folder, "*")), [path])

        # The recorder's own clock ends the recording; a loaded machine may
        # lose the last frames.
        info = self.assert_plays(path, self.width, self.height, 4.0, 5.2)
        bit_rate = int(info["format"]["bit_rate"])
        self.assertGreater(bit_rate, 2_500_000)
        self.assertLess(bit_rate, 5_500_000)
        times = packet_times(path)
        gaps = [b - a for a, b in zip(sorted(times), sorted(times)[1:])]
        self.assertLess(max(gaps), 1.0, "no stall between frames")


class RegionRecording(RecorderTest):
    def test_region_sides_become_even_and_off_screen_parts_black(self):
        # 333 x 201 records 332 x 200; its left half lies off the screen.
        path = self.record("--region", "-166,100,333,201", "--duration", "2")
        self.assert_plays(path, 332, 200, 1.4, 2.2)
        frame = frame_rgb(path, 1.0, 332, 200)
        self.assertLess(mean_brightness(frame, 0, 0, 160, 200), 8)
        self.assertGreater(mean_brightness(frame, 172, 0, 332, 200), 60)


class PointerRecording(RecorderTest):
    content = "0x3060c0"

    def test_pointer_is_drawn_where_it_was_placed(self):
        self.session.move_pointer(300, 200)
        path = self.record("--region", "200,100,256,256", "--duration", "1")
        frame = frame_rgb(path, 0.5, 256, 256)
        background = frame[10][10]
        near_hot_spot = [frame[y][x] for y in range(95, 106) for x in range(95, 106)]
        changed = [p for p in near_hot_spot if max(abs(a - b) for a, b in zip(p, background)) > 40]
        self.assertGreater(len(changed), 10, "pointer pixels around (100, 100) of the region")
        far = [frame[y][x] for y in range(200, 250) for x in range(200, 250)]
        self.assertTrue(all(max(abs(a - b) for a, b in zip(p, background)) < 20 for p in far))


class PauseAndSignals(RecorderTest):
    def test_pause_is_left_out_and_sigint_finishes_the_file(self):
        output = os.path.join(self.home.path, "paused.mp4")
        recorder = self.start_recorder("--output", output)
        self.wait_for_recording(output)
        started = time.monotonic()
        # The lengths below are what is recorded, timed from the start; the
        # pause is longer than the tolerance, so a pause left in shows.
        time.sleep(2.5)
        paused = time.monotonic()
        recorder.send_signal(signal.SIGUSR1)
        time.sleep(4.0)
        resumed = time.monotonic()
        recorder.send_signal(signal.SIGUSR1)
        time.sleep(2.5)
        stopped = time.monotonic()
        recorder.send_signal(signal.SIGINT)
        out, err = recorder.communicate(timeout=WAIT_S)
        self.assertEqual(recorder.returncode, 0, err)
        self.assertEqual(out.strip(), output)
        # Frames start a little after the file is made, and a busy recorder
        # may act on a signal late, so the bounds are generous, but still well
        # short of the pause.
        recorded_s = (paused - started) + (stopped - resumed)
        self.assert_plays(output, self.width, self.height, recorded_s - 1.5, recorded_s + 1.5)

    def test_sigkill_leaves_a_playable_file(self):
        output = os.path.join(self.home.path, "killed.mp4")
        recorder = self.start_recorder("--output", output)
        # Once a first fragment is on disk the recording runs for sure.
        wait_until(lambda: recorded_so_far_s(output) > 0, "a first fragment")
        running = time.monotonic()
        time.sleep(5.0)
        recorder.kill()
        killed_after_s = time.monotonic() - running
        recorder.communicate(timeout=WAIT_S)
        info = probe(output)
        self.assertEqual(info["streams"][0]["codec_name"], "h264")
        times = packet_times(output)
        self.assertGreater(max(times), killed_after_s - 2.0, "plays up to about 2 s before the kill")
        self.assertEqual(decode_errors(output), "")


class Failures(RecorderTest):
    content = None

    def run_failing(self, *arguments, env=None):
        result = subprocess.run([RECORDER, *arguments], capture_output=True, text=True,
                                env=env or self.session.env(HOME=self.home.path), timeout=WAIT_S)
        lines = result.stderr.strip().splitlines()
        return result.returncode, lines[0] if lines else ""

    def test_each_failure_says_one_sentence_and_leaves_no_file(self):
        no_display = self.session.env(HOME=self.home.path)
        del no_display["DISPLAY"]
        bad_display = self.session.env(HOME=self.home.path, DISPLAY=":9999")
        missing_folder = os.path.join(self.home.path, "no", "such", "a.mp4")
        cases = [
            (["--duration", "soon"], None, 2),
            (["--region", "1,2,3"], None, 2),
            (["--frames", "3"], None, 2),
            (["--duration", "1"], no_display, 1),
            (["--duration", "1"], bad_display, 1),
            (["--duration", "1", "--output", missing_folder], None, 1),
            (["--duration", "1", "--output", "/proc/kestrelia.mp4"], None, 1),
        ]
        for arguments, env, expected_exit in cases:
            with self.subTest(arguments=arguments, env=env and env.get("DISPLAY")):
                code, sentence = self.run_failing(*arguments, env=env)
                self.assertEqual(code, expected_exit)
                self.assertRegex(sentence, r"^kestrelia-record: [A-Z].*\.")
        self.assertFalse(os.path.exists(missing_folder))
        self.assertEqual(os.listdir(self.home.path), [])


class BareDisplay(RecorderTest):
    """A display with no client of its own, as a bare Xvfb in a script is:
    the server resets each time its last client leaves, and a recorder that
    let go of the display between looking at it and recording it met the
    reset now and then (3 starts of 20 failed)."""
    width, height, content = 320, 240, None

    def test_every_recording_starts(self):
        for attempt in range(10):
            output = os.path.join(self.home.path, f"clip{attempt}.mp4")
            self.record("--duration", "1", "--output", output)


class ExistingFiles(RecorderTest):
    width, height = 320, 240

    def test_a_named_file_is_replaced_only_when_forced(self):
        output = os.path.join(self.home.path, "take.mp4")
        with open(output, "w") as earlier:
            earlier.write("an earlier take")
        refused = subprocess.run([RECORDER, "--duration", "1", "--output", output],
                                 capture_output=True, text=True, timeout=WAIT_S,
                                 env=self.session.env(HOME=self.home.path))
        self.assertEqual(refused.returncode, 1)
        self.assertEqual(refused.stderr.strip(), f"kestrelia-record: The file {output} already "
                                                 "exists; use --force to replace it.")
        with open(output) as kept:
            self.assertEqual(kept.read(), "an earlier take")

        self.assertEqual(self.record("--duration", "1", "--output", output, "--force"), output)
        self.assert_plays(output, self.width, self.height, 0.3, 1.2)
        self.assertEqual(os.listdir(self.home.path), ["take.mp4"], "nothing left beside it")

    def test_a_forced_recording_that_cannot_start_leaves_the_file_it_was_to_replace(self):
        output = os.path.join(self.home.path, "keep.mp4")
        with open(output, "w") as earlier:
            earlier.write("an earlier take")
        # A region of the largest side needs gigabytes, far more than the
        # address space allowed here.
        limited = 1536 * 1024 * 1024

        def limit_memory():
            resource.setrlimit(resource.RLIMIT_AS, (limited, limited))

        cases = [
            (["--region", "0,0,40000,100"], None, 2,
             "kestrelia-record: The region '0,0,40000,100' is too large: its width and height "
             "may be at most 16384 pixels."),
            (["--region", "0,0,16384,16384"], limit_memory, 1,
             "kestrelia-record: The region is too large for the screen or for the memory "
             f"available. ({output})"),
        ]
        for arguments, preexec, expected_exit, sentence in cases:
            with self.subTest(arguments=arguments):
                result = subprocess.run(
                    [RECORDER, "--duration", "1", "--output", output, "--force", *arguments],
                    capture_output=True, text=True, timeout=WAIT_S, preexec_fn=preexec,
                    env=self.session.env(HOME=self.home.path))
                self.assertEqual(result.returncode, expected_exit, result.stderr)
                self.assertEqual(result.stderr.splitlines()[0], sentence)
                with open(output) as kept:
                    self.assertEqual(kept.read(), "an earlier take")
                self.assertEqual(os.listdir(self.home.path), ["keep.mp4"])

    def test_names_that_are_not_utf8_are_refused_before_anything_is_touched(self):
        home = os.fsencode(self.home.path)
        output = home + b"/x\xff.mp4"
        with open(output, "w") as earlier:
            earlier.write("an earlier take")
        refused = subprocess.run([os.fsencode(RECORDER), b"--duration", b"1", b"--output", output,
                                  b"--force"], capture_output=True, timeout=WAIT_S,
                                 env=self.session.env(HOME=self.home.path))
        self.assertEqual(refused.returncode, 2)
        self.assertEqual(refused.stderr.splitlines()[0],
                         b"kestrelia-record: The output file name '" + home +
                         b"/x\\xFF.mp4' is not valid UTF-8; recordings take UTF-8 names only.")
        self.assertEqual(refused.stdout, b"")
        with open(output) as kept:
            self.assertEqual(kept.read(), "an earlier take")
        self.assertEqual(os.listdir(home), [b"x\xff.mp4"])

        # The default folder, from the user's Pictures setting.
        env = {os.fsencode(k): os.fsencode(v)
               for k, v in self.session.env(HOME=self.home.path).items()}
        env[b"XDG_PICTURES_DIR"] = home + b"/Bilder\xff"
        refused = subprocess.run([os.fsencode(RECORDER), b"--duration", b"1"], capture_output=True,
                                 timeout=WAIT_S, env=env)
        self.assertEqual(refused.returncode, 1)
        self.assertEqual(refused.stderr.splitlines()[0],
                         b"kestrelia-record: The output folder " + home +
                         b"/Bilder\\xFF/Kestrelia is not valid UTF-8; name a file with --output "
                         b"instead.")
        self.assertEqual(os.listdir(home), [b"x\xff.mp4"])

    def test_recordings_in_quick_succession_are_all_kept(self):
        paths = [self.record("--duration", "0.5") for _ in range(3)]
        self.assertEqual(len(set(paths)), 3, paths)
        for path in paths:
            self.assertRegex(os.path.basename(path), r"^Kestrelia_\d{8}_\d{6}(_\d+)?\.mp4$")
            self.assertEqual(probe(path)["streams"][0]["codec_name"], "h264")


class MovedFiles(RecorderTest):
    """A recording's file moved or deleted while it is recorded is finished
    where it is now, never by its old name, and the recorder says so."""
    width, height = 320, 240
    moved = ("kestrelia-record: The file was moved or deleted during the recording. If it was "
             "moved, it was finished where it is now.")

    def start_running(self, *arguments):
        recorder = self.start_recorder(*arguments)
        output = arguments[arguments.index("--output") + 1]
        wait_until(lambda: recorded_so_far_s(output) > 0, f"a first fragment of {output}")
        return recorder

    def stop(self, recorder):
        recorder.send_signal(signal.SIGINT)
        return recorder.communicate(timeout=WAIT_S)

    def test_a_deleted_file_leaves_its_name_to_the_next_recording_untouched(self):
        output = os.path.join(self.home.path, "take.mp4")
        first = self.start_running("--output", output)
        os.remove(output)
        second = self.start_running("--output", output, "--region", "0,0,160,128")
        out, err = self.stop(first)
        self.assertEqual(first.returncode, 1, err)
        self.assertEqual(out, "", "the path is not the first recording's any more")
        self.assertEqual(err.strip().splitlines()[-1], self.moved)

        # The second keeps recording, and its file stays whole.
        so_far = recorded_so_far_s(output)
        wait_until(lambda: recorded_so_far_s(output) > so_far + 1.0, "the second to go on")
        out, err = self.stop(second)
        self.assertEqual(second.returncode, 0, err)
        self.assertEqual(out.strip(), output)
        self.assert_plays(output, 160, 128, so_far + 1.0, 60.0)

    def test_a_renamed_folder_is_followed_and_its_file_finished_there(self):
        folder = os.path.join(self.home.path, "takes")
        os.mkdir(folder)
        recorder = self.start_running("--output", os.path.join(folder, "take.mp4"))
        renamed = os.path.join(self.home.path, "renamed")
        os.rename(folder, renamed)
        so_far = recorded_so_far_s(os.path.join(renamed, "take.mp4"))
        out, err = self.stop(recorder)
        self.assertEqual(recorder.returncode, 1, err)
        self.assertEqual(out, "")
        self.assertEqual(err.strip().splitlines()[-1], self.moved)
        self.assertEqual(os.listdir(self.home.path), ["renamed"])
        self.assertTrue(is_finished(os.path.join(renamed, "take.mp4")))
        self.assert_plays(os.path.join(renamed, "take.mp4"), self.width, self.height, so_far, 60.0)


class Replacing(RecorderTest):
    """--force replaces the file only once the new recording holds pictures
    on disk. Until then the file stays as it was, whatever happens to the
    recorder, and nothing is left beside it: the recording has no name
    before then, or, on a file system that cannot make such files, a hidden
    one that the next --force run removes. Those file systems, and a screen
    that cannot be read, are brought about by faults injected into the real
    recorder."""
    width, height = 320, 240
    fallback = ("no-unnamed-files",)

    def setUp(self):
        super().setUp()
        self.output = os.path.join(self.home.path, "x.mp4")
        self.record("--duration", "3", "--output", self.output)
        with open(self.output, "rb") as earlier:
            self.earlier = earlier.read()

    def start_replacing(self, *arguments, faults=()):
        env = {}
        if faults:
            env = {"LD_PRELOAD": os.environ["KESTRELIA_FAULT_INJECTION"],
                   "KESTRELIA_FAULTS": ",".join(faults)}
        return self.start_recorder("--output", self.output, "--force", *arguments, **env)

    def assert_kept(self):
        with open(self.output, "rb") as kept:
            self.assertTrue(kept.read() == self.earlier, "the earlier file, byte for byte")

    def assert_plays_pictures(self):
        times = packet_times(self.output)
        self.assertGreater(len(times), 0, "pictures")
        self.assertEqual(probe(self.output)["streams"][0]["codec_name"], "h264")
        self.assertEqual(decode_errors(self.output), "")

    def left_beside(self):
        return sorted(set(os.listdir(self.home.path)) - {"x.mp4"})

    def wait_until_recording(self, recorder):
        """Returns once the recorder says that it records: it then has its
        file and handles its signals."""
        said = []
        reader = threading.Thread(target=lambda: said.append(recorder.stderr.readline()),
                                  daemon=True)
        reader.start()
        reader.join(WAIT_S)
        self.assertEqual(said, ["kestrelia-record: recording through X11.\n"])

    def test_a_recorder_killed_before_its_first_fragment_leaves_the_file(self):
        # A fragment closes at a key frame once it spans half a second of
        # recording; a key frame comes every second. Before half a second
        # since the start nothing can be on disk; later a file with
        # pictures may already have taken the place.
        hidden = set()  # the numbers of killed recorders that had hidden names
        for kill_after_s in (0.1, 0.5, 1.0):
            for faults in ((), self.fallback):
                with self.subTest(kill_after_s=kill_after_s, faults=faults):
                    started = time.monotonic()
                    recorder = self.start_replacing(faults=faults)
                    time.sleep(max(0.0, started + kill_after_s - time.monotonic()))
                    recorder.kill()
                    recorder.communicate(timeout=WAIT_S)
                    with open(self.output, "rb") as now:
                        replaced = now.read() != self.earlier
                    if replaced:
                        self.assertGreaterEqual(kill_after_s, 0.5, "replaced too early")
                        self.assert_plays_pictures()
                        with open(self.output, "rb") as now:
                            self.earlier = now.read()
                    # At most a hidden name of a recorder without unnamed
                    # files, which a later run removes.
                    if faults:
                        hidden.add(recorder.pid)
                    for name in self.left_beside():
                        self.assertIn(name, {f".x.mp4.starting-{pid}-0" for pid in hidden})
        self.assertEqual(self.record("--duration", "1", "--output", self.output, "--force",
                                     LD_PRELOAD=os.environ["KESTRELIA_FAULT_INJECTION"],
                                     KESTRELIA_FAULTS=",".join(self.fallback)), self.output)
        self.assertEqual(self.left_beside(), [])
        self.assert_plays_pictures()

    def test_a_recording_past_its_first_fragment_takes_the_files_place(self):
        for faults in ((), self.fallback):
            with self.subTest(faults=faults):
                earlier = os.stat(self.output).st_ino
                recorder = self.start_replacing(faults=faults)
                wait_until(lambda: os.stat(self.output).st_ino != earlier, "the file replaced")
                # What a crash right after keeps: pictures, and nothing beside.
                recorder.kill()
                recorder.communicate(timeout=WAIT_S)
                self.assert_plays_pictures()
                self.assertEqual(self.left_beside(), [])

    def test_a_recording_stopped_holding_no_picture_leaves_the_file(self):
        sentence = (f"kestrelia-record: Nothing was recorded, so the file {self.output} was "
                    "left as it was.")
        cases = [
            ("Ctrl+C", (), []),
            ("Ctrl+C", self.fallback, []),
            ("the duration", (), ["--duration", "1"]),
        ]
        for stop, faults, arguments in cases:
            with self.subTest(stop=stop, faults=faults):
                recorder = self.start_replacing(*arguments,
                                                faults=("no-screen-image", *faults))
                self.wait_until_recording(recorder)
                if stop == "Ctrl+C":
                    recorder.send_signal(signal.SIGINT)
                out, err = recorder.communicate(timeout=WAIT_S)
                self.assertEqual(recorder.returncode, 1, err)
                self.assertEqual(out, "", "no path: nothing was recorded there")
                self.assertEqual(err.strip().splitlines()[-1], sentence)
                self.assert_kept()
                self.assertEqual(self.left_beside(), [])

    def test_a_file_whose_place_cannot_be_taken_is_kept_and_the_recording_deleted(self):
        # A folder of that name cannot be renamed over; the recording finds
        # out with its first fragment and ends there.
        os.remove(self.output)
        os.mkdir(self.output)
        recorder = self.start_replacing("--duration", "30")
        out, err = recorder.communicate(timeout=WAIT_S)
        self.assertEqual(recorder.returncode, 1, err)
        self.assertEqual(out, "")
        self.assertEqual(err.strip().splitlines()[-1],
                         f"kestrelia-record: The existing file {self.output} cannot be replaced: "
                         "Is a directory.")
        self.assertEqual(os.listdir(self.output), [])
        self.assertEqual(self.left_beside(), [])

    def test_only_leftovers_of_processes_that_are_gone_are_removed(self):
        # A process number above the largest the system hands out never
        # names a living process.
        with open("/proc/sys/kernel/pid_max") as pid_max:
            gone = int(pid_max.read()) + 1
        folder = self.home.path
        stale = [f".x.mp4.starting-{gone}-0", f".x.mp4.starting-{gone}-99"]
        kept = {
            f".x.mp4.starting-{os.getpid()}-0": "file",  # its process lives
            f".x.mp4.starting-{gone}-1": "held",  # a writer holds it
            f".x.mp4.starting-{gone}-2": "link",
            f".x.mp4.starting-{gone}-3": "folder",
            f".x.mp4.starting-{gone}-0.keep": "file",
            f".x.mp4.starting-0{gone}-0": "file",
            f".y.mp4.starting-{gone}-0": "file",  # another file's
            "other.mp4": "file",
        }
        for name, kind in [(name, "file") for name in stale] + list(kept.items()):
            path = os.path.join(folder, name)
            if kind == "folder":
                os.mkdir(path)
            elif kind == "link":
                os.symlink("other.mp4", path)
            else:
                with open(path, "w") as made:
                    made.write(name)
        with open(os.path.join(folder, f".x.mp4.starting-{gone}-1")) as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            self.assertEqual(self.record("--duration", "1", "--output", self.output, "--force"),
                             self.output)
        self.assertEqual(self.left_beside(), sorted(kept))
        for name, kind in kept.items():
            if kind in ("file", "held"):
                with open(os.path.join(folder, name)) as untouched:
                    self.assertEqual(untouched.read(), name)
        self.assertEqual(os.readlink(os.path.join(folder, f".x.mp4.starting-{gone}-2")),
                         "other.mp4")

if __name__ == "__main__":
    unittest.main()
