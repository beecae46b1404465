"""Reading recorded files back with ffprobe and ffmpeg."""

import json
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


def decode_errors(path):
    """What ffmpeg reports while decoding every frame. The frames keep the
    file's own time base: re-timed to the nominal 1/30 s (ffmpeg's default
    for its null output), two frames of the 33 ms capture grid can share a
    tick, which ffmpeg reports as an output timestamp error."""
    result = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-enc_time_base", "-1",
                             "-f", "null", "-"], capture_output=True, text=True)
    return (result.stderr.strip() if result.returncode == 0 else
            f"exit {result.returncode}: {result.stderr.strip()}")


def frame_rgb(path, at_s, width, height):
    """One decoded frame as rows of (r, g, b) tuples."""
    result = subprocess.run(
        ["ffmpeg", "-v", "error", "-ss", str(at_s), "-i", path, "-frames:v", "1",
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
