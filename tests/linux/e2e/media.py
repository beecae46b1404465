"""Reading recorded files back with ffprobe and ffmpeg."""

import json
import os
import struct
import subprocess


def probe(path):
    result = subprocess.run(
        ["ffprobe", "-v", "error", "-print_format", "json", "-show_format", "-show_streams",
         "-count_packets", path], capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"ffprobe failed on {path}: {result.stderr}")
    return json.loads(result.stdout)


def packet_times(path):
    """Presentation times of the video packets, in seconds, in file order."""
    result = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time",
         "-of", "csv=p=0", path], capture_output=True, text=True, check=True)
    return [float(line) for line in result.stdout.split() if line and line != "N/A"]


def stated_frame_rates(path):
    """The frame rates the H.264 parameter sets state, as a set. Unlike
    ffprobe's r_frame_rate, which is guessed from the frame times and so
    moves when a busy machine drops frames, these are what players are told."""
    result = subprocess.run(["ffmpeg", "-v", "verbose", "-i", path, "-c", "copy", "-bsf:v",
                             "trace_headers", "-f", "null", "-"], capture_output=True, text=True)
    ticks = [int(line.rsplit("=", 1)[1]) for line in result.stderr.splitlines()
             if " num_units_in_tick " in line]
    scales = [int(line.rsplit("=", 1)[1]) for line in result.stderr.splitlines()
              if " time_scale " in line]
    return {scale / (2 * tick) for tick, scale in zip(ticks, scales)}


def top_level_boxes(path):
    """The four-letter types of the file's top-level MP4 boxes, in order."""
    boxes = []
    size_of_file = os.path.getsize(path)
    with open(path, "rb") as f:
        offset = 0
        while offset + 8 <= size_of_file:
            f.seek(offset)
            size, kind = struct.unpack(">I4s", f.read(8))
            if size == 1:
                size = struct.unpack(">Q", f.read(8))[0]
            elif size == 0:
                size = size_of_file - offset
            if size < 8:
                break
            boxes.append(kind.decode("latin-1"))
            offset += size
    return boxes


def is_finished(path):
    """Whether a recording was stopped cleanly: the fragmented file written
    while recording becomes an ordinary MP4, its index (moov) at the end and
    no fragments left."""
    if not os.path.isfile(path):
        return False
    boxes = top_level_boxes(path)
    return bool(boxes) and boxes[-1] == "moov" and "moof" not in boxes


def recorded_so_far_s(path):
    """How far a recording still being written plays, in seconds; 0 while
    it holds no complete fragment yet."""
    result = subprocess.run(
        ["ffprobe", "-v", "quiet", "-select_streams", "v:0", "-show_entries", "packet=pts_time",
         "-of", "csv=p=0", path], capture_output=True, text=True)
    times = []
    for line in result.stdout.split():
        try:
            times.append(float(line.strip(",")))
        except ValueError:
            pass
    return max(times, default=0.0)


def decode_errors(path):
    """What ffmpeg reports while decoding every frame. The frames keep the
    file's own time base: re-timed to the nominal 1/30 s (ffmpeg's default
    for its null output), two frames of the 33 ms capture grid can share a
    tick, which ffmpeg reports as an output timestamp error."""
    result = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-enc_time_base", "-1",
                             "-f", "null", "-"], capture_output=True, text=True)
    return (result.stderr.strip() if result.returncode == 0 else
            f"exit {result.returncode}: {result.stderr.strip()}")


def frame_rgb(path, at_s, width, height, area=None):
    """One decoded frame as rows of (r, g, b) tuples; with area, an
    (x, y, width, height) of the frame, only that part."""
    crop = []
    if area:
        x, y, width, height = area
        crop = ["-vf", f"crop={width}:{height}:{x}:{y}"]
    result = subprocess.run(
        ["ffmpeg", "-v", "error", "-ss", str(at_s), "-i", path, "-frames:v", "1", *crop,
         "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], capture_output=True, check=True)
    data = result.stdout
    if len(data) != width * height * 3:
        raise AssertionError(f"expected a {width}x{height} frame, got {len(data)} bytes")
    return [[tuple(data[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(height)]


def mean_brightness(frame, x0, y0, x1, y1):
    total = count = 0
    for row in frame[y0:y1]:
        for r, g, b in row[x0:x1]:
            total += r + g + b
            count += 3
    return total / count
