"""End-to-end tests of kestrelia-record --audio against a private
PulseAudio server fed by the test."""

import os
import subprocess
import time
import unittest

from media import decode_errors, packet_times, probe, recorded_so_far_s
from record_e2e_test import RECORDER, RecorderTest
from sound import (RATE, audio_packet_end_s, decoded_mono, pactl, play, rms, sound_server,
                   stream_durations, strongest_frequency, tone_file)
from xsession import WAIT_S, wait_until


class SoundTest(RecorderTest):
    width, height = 640, 480

    def setUp(self):
        super().setUp()
        self.server, self.pulse_env = sound_server(os.path.join(self.home.path, "pulse"))
        self.addCleanup(self.server.close)
        self.client_env = dict(os.environ, **self.pulse_env)

    def play_tone(self, seconds=60):
        tone = os.path.join(self.home.path, "tone.wav")
        tone_file(tone, 1000, seconds)
        player = play(tone, self.client_env)
        self.addCleanup(player.wait)
        self.addCleanup(player.kill)

    def record_with_sound(self, *arguments):
        recorder = self.start_recorder(*arguments, **self.pulse_env)
        out, err = recorder.communicate(timeout=WAIT_S * 2)
        self.assertEqual(recorder.returncode, 0, err)
        return out.strip(), err


class SoundTone(SoundTest):
    def test_a_1khz_tone_gives_a_48khz_aac_track_as_long_as_the_pictures(self):
        listed = subprocess.run([RECORDER, "--list-audio"], env=self.client_env,
                                capture_output=True, text=True, check=True).stdout
        self.assertEqual(listed, "mic\tTest Microphone\n", "the feed's monitor is no input")

        self.play_tone()
        path, err = self.record_with_sound("--audio", "mic", "--duration", "5")
        info = probe(path)
        kinds = sorted(stream["codec_type"] for stream in info["streams"])
        self.assertEqual(kinds, ["audio", "video"])
        audio = next(s for s in info["streams"] if s["codec_type"] == "audio")
        self.assertEqual((audio["codec_name"], audio["profile"]), ("aac", "LC"))
        self.assertEqual((int(audio["sample_rate"]), audio["channels"]), (RATE, 2))
        durations = stream_durations(info)
        self.assertAlmostEqual(durations["aac"], durations["h264"], delta=0.05)
        self.assertEqual(decode_errors(path), "")

        samples = decoded_mono(path)
        second = samples[RATE:RATE + RATE // 4]
        self.assertEqual(strongest_frequency(second, range(200, 8001, 50)), 1000)
        # Steady all through: no gap, no silence at the start (the encoder's
        # priming is cut off by the edit list).
        tenth = RATE // 10
        levels = [rms(samples[i:i + tenth]) for i in range(0, len(samples) - tenth, tenth)]
        self.assertGreater(min(levels), 0.8 * max(levels), levels)


class SoundKill(SoundTest):
    def test_sigkill_keeps_sound_and_picture_to_the_same_point(self):
        self.play_tone()
        output = os.path.join(self.home.path, "killed.mp4")
        recorder = self.start_recorder("--audio", "mic", "--output", output, **self.pulse_env)
        wait_until(lambda: recorded_so_far_s(output) > 0, "a first fragment")
        time.sleep(5.0)  # the recording's length, not a wait for a condition
        recorder.kill()
        recorder.communicate(timeout=WAIT_S)
        self.assertGreaterEqual(max(packet_times(output)), 3.0)
        self.assertGreaterEqual(audio_packet_end_s(output), 3.0)
        self.assertLess(audio_packet_end_s(output) - max(packet_times(output)), 1.0)
        self.assertEqual(decode_errors(output), "")


class SoundInputGone(SoundTest):
    def test_an_input_not_there_at_start_records_pictures_only_and_says_so(self):
        path, err = self.record_with_sound("--audio", "unplugged_mic", "--duration", "2")
        self.assertIn("The chosen audio input is not available. The recording has no sound.",
                      err)
        self.assertEqual([s["codec_type"] for s in probe(path)["streams"]], ["video"])

    def test_an_input_unloaded_while_recording_ends_the_sound_there(self):
        self.play_tone()
        output = os.path.join(self.home.path, "unplugged.mp4")
        recorder = self.start_recorder("--audio", "mic", "--output", output, "--duration", "6",
                                       **self.pulse_env)
        wait_until(lambda: recorded_so_far_s(output) > 1.0, "a second of recording")
        module = next(line.split()[0] for line in pactl(self.pulse_env, "list", "short",
                                                       "modules").splitlines()
                      if "module-remap-source" in line)
        pactl(self.pulse_env, "unload-module", module)
        out, err = recorder.communicate(timeout=WAIT_S * 2)
        self.assertEqual(recorder.returncode, 0, err)
        self.assertIn("The audio input stopped working during the recording.", err)
        durations = stream_durations(probe(output))
        self.assertGreater(durations["h264"], 5.0, "the pictures go on")
        self.assertGreater(durations["aac"], 0.5)
        self.assertLess(durations["aac"], durations["h264"] - 1.0, "the sound ends early")
        self.assertEqual(decode_errors(output), "")


if __name__ == "__main__":
    unittest.main()
