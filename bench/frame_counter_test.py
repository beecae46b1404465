"""The record benchmark's frame counter: read back through a real H.264
encoding, and counted the way a recorder's faults show."""

import os
import subprocess
import tempfile
import unittest

import frame_counter
from frame_counter import BLOCK, STRIP_HEIGHT, STRIP_WIDTH, counters_in, decode, distinct_frames


class FrameCounterTest(unittest.TestCase):
    def test_counters_survive_a_starved_h264_encoding(self):
        # Each frame another counter, with every bit flipping somewhere,
        # beside noise, at the fastest preset and a low bit rate, and at
        # irregular times as a loaded recorder writes them; away from the
        # top-left corner, as the Windows benchmark places it.
        width, height = 1280, 128
        x, y = 640, 32
        shown = [0, 1, 2**frame_counter.BITS - 1, 0x55555, 0xAAAAA, 12345, 12346, 600, 601, 7]
        noise = os.urandom(width * height * 4)
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "counter.mp4")
            frames = b""
            for counter in shown:
                frame = bytearray(noise)
                frame_counter.stamp_bgrx(frame, width, counter, x, y)
                frames += frame
            subprocess.run(
                ["ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "bgr0", "-s",
                 f"{width}x{height}", "-r", "30", "-i", "-", "-vf", "setpts=N*N/30/TB",
                 "-fps_mode", "passthrough", "-c:v", "libx264", "-preset", "ultrafast",
                 "-b:v", "1M", "-pix_fmt", "yuv420p", path],
                input=frames, check=True)
            self.assertEqual(counters_in(path, x, y), shown)

    def test_a_smeared_or_torn_strip_is_unreadable_not_misread(self):
        def with_block(counter, row, bit, grey):
            strip = bytearray(frame_counter.draw_strip(counter))
            for y in range(row * BLOCK, (row + 1) * BLOCK):
                start = y * STRIP_WIDTH + bit * BLOCK
                strip[start:start + BLOCK] = bytes([grey]) * BLOCK
            return bytes(strip)

        cases = [
            ("a block of the top row gone grey", with_block(5, 0, 19, 128), None),
            ("a block of the inverted row gone grey", with_block(5, 1, 0, 128), None),
            ("both rows of a bit white", with_block(4, 0, 19, 255), None),
            ("an all-black strip (nothing drawn yet)", bytes(STRIP_WIDTH * STRIP_HEIGHT), None),
            ("slightly off greys still read", with_block(5, 0, 19, 200), 5),
        ]
        for what, strip, expected in cases:
            with self.subTest(what):
                self.assertEqual(decode(strip), expected)
        with self.assertRaises(ValueError):
            decode(b"\0" * 10)

    def test_distinct_pictures_and_gaps_are_on_the_contents_clock(self):
        cases = [
            # counters per recorded frame -> (distinct, longest gap in slots, unreadable)
            ("every slot once", [0, 1, 2, 3], (4, 1, 0)),
            ("repeats to fill the rate count once", [0, 0, 0, 1, 1, 2], (3, 1, 0)),
            ("a stall shows as the slots missed", [0, 1, 2, 2, 2, 7, 8], (5, 5, 0)),
            ("unreadable frames are neither pictures nor gaps", [0, None, 1, None], (2, 1, 2)),
            ("a single picture has no gap", [3, 3], (1, 0, 0)),
            ("nothing readable", [None], (0, 0, 1)),
        ]
        for what, counters, (distinct, gap_slots, unreadable) in cases:
            with self.subTest(what):
                got = distinct_frames(counters)
                self.assertEqual(got[0], distinct)
                self.assertAlmostEqual(got[1], gap_slots * 1000 / 30)
                self.assertEqual(got[2], unreadable)


if __name__ == "__main__":
    unittest.main()
