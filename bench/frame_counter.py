"""The frame counter that the record benchmark's moving content shows, and
how to read it back from a recording.

The content player (bench/screen_content/looped_frames_window.cpp) draws at
the screen's top-left corner, or where it is told, a strip of BITS blocks of BLOCK x BLOCK pixels:
the top row holds the number of the 33 ms slot the shown frame belongs to,
most significant bit first, a white block for a one; the row below holds the
same bits inverted. The looped frames themselves repeat every second, so
only the counter tells two frames of the recording apart for the whole run;
and the inverted row lets a block that an encoder smeared into grey be told
from a clear zero, so that a misread strip is dropped rather than counted as
a frame that never was. Blocks are 32 pixels, twice a macroblock, so that
each block holds whole macroblocks of one colour."""

import subprocess
import sys

BITS = 20
BLOCK = 32
STRIP_WIDTH = BITS * BLOCK
STRIP_HEIGHT = 2 * BLOCK
SLOT_MS = 1000 / 30

# A block is read from its middle, away from edges that the encoder blurs;
# of the two rows of a bit one must be clearly white and the other clearly
# black to count as read.
_MARGIN = BLOCK // 4
_WHITE_ABOVE = 160
_BLACK_BELOW = 96


def _block_mean(strip, row, bit):
    total = 0
    count = 0
    x0 = bit * BLOCK + _MARGIN
    for y in range(row * BLOCK + _MARGIN, (row + 1) * BLOCK - _MARGIN):
        line = strip[y * STRIP_WIDTH + x0:y * STRIP_WIDTH + x0 + BLOCK - 2 * _MARGIN]
        total += sum(line)
        count += len(line)
    return total / count


def decode(strip):
    """The counter in one grey STRIP_WIDTH x STRIP_HEIGHT strip (bytes, one a
    pixel), or None when any bit cannot be read."""
    if len(strip) != STRIP_WIDTH * STRIP_HEIGHT:
        raise ValueError(f"a strip is {STRIP_WIDTH * STRIP_HEIGHT} bytes, not {len(strip)}")
    value = 0
    for bit in range(BITS):
        shown = _block_mean(strip, 0, bit)
        inverted = _block_mean(strip, 1, bit)
        if shown > _WHITE_ABOVE and inverted < _BLACK_BELOW:
            value = (value << 1) | 1
        elif shown < _BLACK_BELOW and inverted > _WHITE_ABOVE:
            value <<= 1
        else:
            return None
    return value


def draw_strip(counter):
    """The grey strip showing counter, as the player draws it (for tests and
    for frames fed to the encoder without a screen)."""
    strip = bytearray(STRIP_WIDTH * STRIP_HEIGHT)
    for bit in range(BITS):
        one = (counter >> (BITS - 1 - bit)) & 1
        for row, white in ((0, one), (1, 1 - one)):
            if not white:
                continue
            for y in range(row * BLOCK, (row + 1) * BLOCK):
                start = y * STRIP_WIDTH + bit * BLOCK
                strip[start:start + BLOCK] = b"\xff" * BLOCK
    return bytes(strip)


def stamp_bgrx(frame, width, counter, x=0, y=0):
    """Draws counter's strip into a raw BGRX frame (a bytearray) in place,
    its top-left corner at x, y."""
    white, black = b"\xff\xff\xff\x00" * BLOCK, b"\x00" * (4 * BLOCK)
    ones = [(counter >> (BITS - 1 - bit)) & 1 for bit in range(BITS)]
    rows = (b"".join(white if one else black for one in ones),
            b"".join(black if one else white for one in ones))
    for row in range(STRIP_HEIGHT):
        start = ((y + row) * width + x) * 4
        frame[start:start + STRIP_WIDTH * 4] = rows[row // BLOCK]


def counters_in(path, x=0, y=0):
    """The counter of each frame of a recording, in order, from the strip
    whose top-left corner is at x, y; None for frames whose strip cannot be
    read. Every decoded frame once, whatever its time:
    FFmpeg's default would drop or repeat frames to a constant rate."""
    process = subprocess.Popen(
        ["ffmpeg", "-v", "fatal", "-i", path, "-vf",
         f"crop={STRIP_WIDTH}:{STRIP_HEIGHT}:{x}:{y},format=gray", "-fps_mode", "passthrough",
         "-f", "rawvideo", "-"],
        stdout=subprocess.PIPE)
    counters = []
    size = STRIP_WIDTH * STRIP_HEIGHT
    try:
        while True:
            strip = process.stdout.read(size)
            if len(strip) < size:
                break
            counters.append(decode(strip))
    finally:
        process.stdout.close()
        if process.wait() != 0:
            raise RuntimeError(f"ffmpeg could not decode {path}")
    return counters


def distinct_frames(counters):
    """(distinct frames of the content, longest gap in ms between two
    consecutive distinct ones, frames that could not be read).

    A gap is measured on the content's own clock: from one distinct slot
    kept to the next, so that a recorder repeating a picture to fill its
    rate, or stamping a late picture with an on-time time, gains nothing."""
    read = [c for c in counters if c is not None]
    unreadable = len(counters) - len(read)
    kept = sorted(set(read))
    gaps = [b - a for a, b in zip(kept, kept[1:])]
    longest_ms = max(gaps) * SLOT_MS if gaps else 0.0
    return len(kept), longest_ms, unreadable


def feed(width, height, loop_path, count):
    """Writes count raw BGRX frames to standard output: the frames of
    loop_path in turn, each stamped with its number. A process of its own,
    so that the frames held here count towards nobody's measured memory."""
    frame_bytes = width * height * 4
    with open(loop_path, "rb") as loop:
        frames = []
        while len(frame := loop.read(frame_bytes)) == frame_bytes:
            frames.append(bytearray(frame))
    if not frames:
        raise SystemExit(f"no {width}x{height} frames in {loop_path}")
    out = sys.stdout.buffer
    for index in range(count):
        frame = frames[index % len(frames)]
        stamp_bgrx(frame, width, index)
        out.write(frame)
    out.flush()


if __name__ == "__main__":
    # frame_counter.py feed WIDTH HEIGHT LOOP_FILE COUNT
    if len(sys.argv) != 6 or sys.argv[1] != "feed":
        raise SystemExit("usage: frame_counter.py feed WIDTH HEIGHT LOOP_FILE COUNT")
    feed(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], int(sys.argv[5]))
