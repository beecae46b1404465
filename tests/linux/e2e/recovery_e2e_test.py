"""Recovery at the window program's start against files it must leave as
they are: FFmpeg's fragmented MP4s, one finished and one still being
written, and a crafted sparse file whose fragments claim a million samples
each over holes. A killed recording of kestrelia-record beside them is
finished by the same start."""

import os
import shutil
import subprocess
import unittest

from crafted_mp4 import checksum, header_of, write_crafted_recording
from media import decode_errors, is_finished, packet_times, recorded_so_far_s, top_level_boxes
import record_e2e_test
from window_e2e_test import ControlWindowTest
from xsession import WAIT_S, wait_until

KILLED = "Kestrelia_20240101_120000.mp4"
FFMPEG_SECONDS = 20


def task_names(pid):
    names = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                names.append(f.read().strip())
        except OSError:
            pass  # the thread ended meanwhile
    return names


def peak_memory_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise AssertionError("no VmHWM")


class RecoveryAtStart(ControlWindowTest):
    """Makes a killed recording of kestrelia-record before the start."""

    def record_killed(self, path):
        recorder = subprocess.Popen([record_e2e_test.RECORDER, "--output", path],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    env=self.env)
        try:
            wait_until(lambda: recorded_so_far_s(path) > 1.0, f"fragments in {path}")
        finally:
            recorder.kill()
            recorder.wait(timeout=WAIT_S)
        self.assertFalse(is_finished(path))

    def wait_for_recovery(self, killed):
        """The killed recording finished, and the recovery thread, which
        ends once it has seen every file, gone."""
        wait_until(lambda: is_finished(killed), "the killed recording to be finished")
        wait_until(lambda: "recovery" not in task_names(self.program.pid),
                   "recovery to end")

    def log_lines(self):
        self.log_file.flush()
        with open(self.log_file.name) as f:
            return f.read().splitlines()


class ForeignFiles(RecoveryAtStart):
    def prepare_home(self):
        os.makedirs(self.folder)
        self.killed = os.path.join(self.folder, KILLED)
        self.record_killed(self.killed)
        # Finished long ago by FFmpeg, in the fragmented form.
        self.clip = os.path.join(self.folder, "clip.mp4")
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                        "testsrc=size=320x240:rate=30", "-t", "3", "-c:v", "libx264", "-g", "30",
                        "-movflags", "frag_keyframe+empty_moov", self.clip], check=True)
        os.utime(self.clip, (0, 1_000_000_000))
        self.clip_sum = checksum(self.clip)
        # Named as a recording is, and still being written, without a lock.
        self.growing = os.path.join(self.folder, "Kestrelia_20240101_130000.mp4")
        self.ffmpeg = subprocess.Popen(
            ["ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
             "testsrc=size=320x240:rate=30", "-t", str(FFMPEG_SECONDS), "-c:v", "libx264",
             "-g", "30", "-movflags", "frag_keyframe+empty_moov", self.growing],
            stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.stop_ffmpeg)
        wait_until(lambda: recorded_so_far_s(self.growing) > 1.0, "FFmpeg's first fragments")

    def stop_ffmpeg(self):
        if self.ffmpeg.poll() is None:
            self.ffmpeg.kill()
        self.ffmpeg.communicate(timeout=WAIT_S)

    def test_ffmpegs_files_are_left_as_they_are(self):
        self.wait_for_recovery(self.killed)
        self.assertEqual(decode_errors(self.killed), "")
        self.assertEqual(checksum(self.clip), self.clip_sum)
        self.assertFalse(is_finished(self.growing))
        _, err = self.ffmpeg.communicate(timeout=FFMPEG_SECONDS + WAIT_S)
        self.assertEqual(self.ffmpeg.returncode, 0, err)
        # As FFmpeg ended it: one moov, at the start, and every second of it.
        self.assertEqual(top_level_boxes(self.growing).count("moov"), 1)
        self.assertGreater(max(packet_times(self.growing)), FFMPEG_SECONDS - 0.5)
        self.assertEqual(decode_errors(self.growing), "")
        self.assertEqual(self.program.poll(), None)
        self.assertEqual([line for line in self.log_lines() if "left as it is" in line], [])


class CraftedFile(RecoveryAtStart):
    """Started once on an empty folder for the idle peak, then again with a
    crafted recording of 400 fragments of a million one-byte samples over
    holes (420 MB long, 1.6 MB on disk) and a killed recording."""

    FRAGMENTS, SAMPLES = 400, 1 << 20
    MORE_THAN_IDLE_KIB = 100 * 1024

    def prepare_home(self):
        os.makedirs(self.folder)
        self.aside = os.path.join(self.home.path, "aside")
        os.makedirs(self.aside)
        self.record_killed(os.path.join(self.aside, KILLED))

    def test_a_crafted_file_is_refused_within_bounded_memory(self):
        idle_kib = peak_memory_kib(self.program.pid)
        self.stop_program()
        killed = os.path.join(self.folder, KILLED)
        shutil.move(os.path.join(self.aside, KILLED), killed)
        crafted = os.path.join(self.folder, "Kestrelia_20240101_140000.mp4")
        header, track_id = header_of(killed)
        write_crafted_recording(crafted, header, track_id, self.FRAGMENTS, self.SAMPLES)
        # A page or so of each fragment is on disk, the rest are holes.
        self.assertLess(os.stat(crafted).st_blocks * 512, os.path.getsize(crafted) // 100)
        crafted_sum = checksum(crafted)

        self.start_program()
        self.wait_for_recovery(killed)
        refusals = [line for line in self.log_lines() if "left as it is" in line]
        self.assertEqual(len(refusals), 1, refusals)
        self.assertIn(crafted, refusals[0])
        self.assertEqual(checksum(crafted), crafted_sum)
        self.assertEqual(decode_errors(killed), "")
        self.assertEqual(self.program.poll(), None)
        self.assertLess(peak_memory_kib(self.program.pid), idle_kib + self.MORE_THAN_IDLE_KIB)


if __name__ == "__main__":
    unittest.main()
