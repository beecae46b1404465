"""Sound and picture in sync: kestrelia-record with --audio records a screen
that a small program turns from black to white and back while it writes a
click into the sound source at the same instant, before and after a pause.
Each change of the picture and its click lie within 40 ms in the file."""

import os
import signal
import subprocess
import time
import unittest

from media import packet_times, probe
from pulse_server import PulseServer
from record_e2e_test import RecorderTest
from sound import RATE, decoded_mono
from xsession import WAIT_S, wait_until

FLASHER = os.environ.get("KESTRELIA_SYNC_FLASHER", "sync_flasher")
TOLERANCE_S = 0.040


def frame_levels(path):
    """The mean grey of each picture, in presentation order."""
    result = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:v:0", "-vf",
                             "scale=8:8", "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "gray", "-"],
                            capture_output=True, check=True)
    data = result.stdout
    return [sum(data[i:i + 64]) / 64 for i in range(0, len(data) - 63, 64)]


def click_onsets_s(samples, start_s):
    """Where each click begins: the first loud sample after 100 ms of quiet."""
    onsets, quiet = [], RATE
    for i, sample in enumerate(samples):
        if abs(sample) > 8000:
            if quiet >= RATE // 10:
                onsets.append(start_s + i / RATE)
            quiet = 0
        else:
            quiet += 1
    return onsets


class SoundSync(RecorderTest):
    width, height, content = 640, 480, None

    def setUp(self):
        super().setUp()
        folder = os.path.join(self.home.path, "pulse")
        os.makedirs(folder)
        fifo = os.path.join(folder, "clicks.fifo")
        self.server = PulseServer(os.path.join(folder, "server"), [
            f"load-module module-pipe-source source_name=clicks file={fifo} format=s16le "
            "rate=48000 channels=1"])
        self.addCleanup(self.server.close)
        client = os.path.join(folder, "client.conf")
        with open(client, "w") as out:
            out.write("autospawn = no\n")
        self.pulse_env = {"PULSE_SERVER": self.server.address, "PULSE_CLIENTCONFIG": client}
        wait_until(lambda: os.path.exists(fifo), "the pipe source's FIFO")
        self.flasher = subprocess.Popen([FLASHER, fifo], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True,
                                        env=self.session.env())
        self.addCleanup(self.flasher.stdout.close)
        self.addCleanup(self.flasher.wait, timeout=WAIT_S)
        self.addCleanup(self.flasher.stdin.close)
        wait_until(lambda: all(max(sample) < 20 for sample in self.session.samples()),
                   "the black window")

    def flip(self):
        self.flasher.stdin.write("flip\n")
        self.flasher.stdin.flush()
        self.assertEqual(self.flasher.stdout.readline(), "flipped\n")

    def test_each_change_of_the_picture_and_its_click_lie_within_40_ms(self):
        output = os.path.join(self.home.path, "sync.mp4")
        recorder = self.start_recorder("--audio", "clicks", "--output", output,
                                       **self.pulse_env)
        wait_until(lambda: os.path.isfile(output), "the recording to start")
        time.sleep(1.0)
        for _ in range(4):
            self.flip()
            time.sleep(0.7)
        recorder.send_signal(signal.SIGUSR1)  # pause
        time.sleep(1.5)
        recorder.send_signal(signal.SIGUSR1)  # resume
        time.sleep(1.0)
        for _ in range(4):
            self.flip()
            time.sleep(0.7)
        recorder.send_signal(signal.SIGTERM)
        out, err = recorder.communicate(timeout=WAIT_S)
        self.assertEqual(recorder.returncode, 0, err)

        times, levels = packet_times(output), frame_levels(output)
        self.assertEqual(len(times), len(levels))
        changes = [times[i] for i in range(1, len(levels))
                   if (levels[i - 1] < 128) != (levels[i] < 128)]
        audio = next(s for s in probe(output)["streams"] if s["codec_type"] == "audio")
        clicks = click_onsets_s(decoded_mono(output), float(audio.get("start_time", 0)))
        self.assertEqual(len(changes), 8, changes)
        self.assertEqual(len(clicks), 8, clicks)
        offsets_ms = [round((click - change) * 1000) for change, click in zip(changes, clicks)]
        print(f"\nsound minus picture, ms: {offsets_ms}")
        for offset_ms in offsets_ms:
            self.assertLessEqual(abs(offset_ms), TOLERANCE_S * 1000, offsets_ms)


if __name__ == "__main__":
    unittest.main()
