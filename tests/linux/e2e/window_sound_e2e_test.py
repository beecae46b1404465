"""End-to-end tests of the window program's sound: the input chosen in the
settings, fed from a private PulseAudio server, and the microphone button."""

import os
import time
import unittest

from media import decode_errors, probe
from sound import RATE, decoded_mono, play, rms, sound_server, stream_durations, tone_file
from window_e2e_test import PAUSE, RECORD, ControlWindowTest
from xsession import wait_until

MICROPHONE = 4


class SoundWindowTest(ControlWindowTest):
    WIDTH, HEIGHT, CONTENT = 960, 540, "0x203040"
    # The settings file's audio choice: a source name, and its row.
    SOURCE = "mic"

    def prepare_home(self):
        self.server, pulse_env = sound_server(os.path.join(self.home.path, "pulse"))
        self.addCleanup(self.server.close)
        self.env.update(pulse_env)
        config = os.path.join(self.home.path, "config", "Kestrelia")
        os.makedirs(config)
        with open(os.path.join(config, "kestrelia.conf"), "w") as out:
            out.write(f"[General]\nAudioDeviceIndex=1\nAudioDeviceId={self.SOURCE}\n")
        tone = os.path.join(self.home.path, "tone.wav")
        tone_file(tone, 1000, 120)
        player = play(tone, self.env)
        self.addCleanup(player.wait)
        self.addCleanup(player.kill)

    def start_recording(self):
        self.park_pointer()
        idle = self.pause_picture()
        self.click_button(RECORD)
        recording, _ = self.wait_for_pause_picture(lambda picture: picture != idle,
                                                   "the pause sign")
        return idle, recording

    def stop_recording(self, idle):
        self.click_button(RECORD)
        self.wait_for_pause_picture(lambda picture: picture == idle, "the idle picture")
        self.wait_until_ready()
        return self.wait_for_new_recording()


class WindowSoundMute(SoundWindowTest):
    def test_a_span_muted_with_the_button_is_silence_and_the_track_keeps_its_length(self):
        idle, _ = self.start_recording()
        time.sleep(2)  # sound before the mute
        unmuted = self.button_picture(MICROPHONE)
        muted_at = self.click_button(MICROPHONE)
        wait_until(lambda: self.button_picture(MICROPHONE) != unmuted, "the muted microphone")
        time.sleep(2)
        unmuted_at = self.click_button(MICROPHONE)
        wait_until(lambda: self.button_picture(MICROPHONE) == unmuted, "the microphone again")
        time.sleep(2)
        path = self.stop_recording(idle)

        info = probe(path)
        durations = stream_durations(info)
        self.assertAlmostEqual(durations["aac"], durations["h264"], delta=0.05)
        self.assertEqual(decode_errors(path), "")
        samples = decoded_mono(path)
        tenth = RATE // 10
        levels = [rms(samples[i:i + tenth]) for i in range(0, len(samples) - tenth, tenth)]
        loud = max(levels)
        silent = [i for i, level in enumerate(levels) if level < loud / 100]
        self.assertTrue(silent, levels)
        # One silent span, in the middle, about as long as the mute (the
        # clicks take effect a moment after the times taken here).
        first, last = silent[0], silent[-1]
        self.assertEqual(last - first + 1, len(silent), "one span")
        self.assertGreater(first, 10, "sound before the mute")
        self.assertLess(last, len(levels) - 10, "sound after it")
        self.assertAlmostEqual((last - first + 1) / 10, unmuted_at - muted_at, delta=0.6)
        self.assertTrue(all(level > loud / 2 for level in levels[2:first - 1]))
        self.assertTrue(all(level > loud / 2 for level in levels[last + 2:-2]))


class WindowSoundInputGone(SoundWindowTest):
    SOURCE = "unplugged_mic"

    def test_a_chosen_input_not_there_records_without_sound_after_one_box(self):
        idle, _ = self.start_recording()
        box = self.wait_for_window("^Kestrelia$", besides=(self.window,))
        self.xdotool("key", "--window", box, "Return")
        wait_until(lambda: box not in self.visible_windows("^Kestrelia$"), "the box to close")
        time.sleep(1)
        path = self.stop_recording(idle)
        self.assertEqual([s["codec_type"] for s in probe(path)["streams"]], ["video"])


if __name__ == "__main__":
    unittest.main()
