"""Encodes known sources with the product's writer (kestrelia-encode-frames:
its own colour conversion and x264 settings, 4 Mbit/s average) at each x264
preset, and prints for each size, source and preset the encoder's CPU
seconds per second of video, its encoding speed (video seconds per wall
second, as frames per second), its peak memory, the SSIM of the result
against the source (average over all frames and the worst frame) and the
bit rate reached.

Sources, 30 frames a second:
  testsrc2  FFmpeg's moving test card: gradients, a scrolling colour bar,
            text and a moving ball.
  cells     Conway's life on a grid of a quarter of the size, started half
            full from a fixed seed and enlarged four times by pixel
            repetition, so that every edge is as sharp as text and window
            borders. The cells change in place (no motion an encoder could
            follow): about 40% of them in the first frames, 8% a frame
            after three seconds and still 4% after ten.

Each source is rendered once per size to a raw BGRX file in the temporary
folder (1080p: 250 MB a second of video, 2160p: 1 GB), which is then both
the encoder's input and the reference for SSIM: the generator does not
compete with the encoder for the processor, and the reference is the very
input. The reference is converted to yuv420p the way the writer does
(BT.709, limited range, averaging 2x2 for chroma), so the SSIM measures the
encoding and not a colour conversion.

--variants adds a second table: FFmpeg's own libx264 encoder on the same
input with the product's rate control (4 Mbit/s average, VBV 6 Mbit/s over
8 Mbit, keyframe every 30 frames, no B-frames) and extra x264 options, for
example --variants "veryfast:,veryfast:rc-lookahead=10,veryfast:threads=2".
Those rows include FFmpeg's own colour conversion; compare them with each
other, not with the first table.

--lock PATH keeps to the team's quiet protocol: nothing starts while PATH
exists, and each timed encoding holds PATH itself."""

import argparse
import contextlib
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "linux", "e2e"))
from media import probe  # noqa: E402

FRAMES_PER_SECOND = 30
LOCK_POLL_S = 20

SOURCES = {
    "testsrc2": "testsrc2=size={w}x{h}:rate=30",
    "cells": ("life=size={qw}x{qh}:rate=30:ratio=0.5:seed=1,"
              "scale={w}:{h}:flags=neighbor"),
}


def wait_for_quiet(lock):
    while lock and os.path.exists(lock):
        time.sleep(LOCK_POLL_S)


@contextlib.contextmanager
def quiet_window(lock):
    """Holds lock for the duration, once nobody else does."""
    if not lock:
        yield
        return
    while True:
        wait_for_quiet(lock)
        try:
            os.close(os.open(lock, os.O_CREAT | os.O_EXCL | os.O_WRONLY))
            break
        except FileExistsError:
            continue
    try:
        yield
    finally:
        os.unlink(lock)


def render(source, width, height, seconds, path):
    graph = SOURCES[source].format(w=width, h=height, qw=width // 4, qh=height // 4)
    subprocess.run(["ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i", graph,
                    "-frames:v", str(round(seconds * FRAMES_PER_SECOND)),
                    "-pix_fmt", "bgr0", "-f", "rawvideo", path], check=True)


def run_measured(command, input_path, lock):
    """Runs command with input_path on standard input; returns (cpu seconds,
    wall seconds, peak RSS MiB, 1-minute load average before the start)."""
    with quiet_window(lock), open(input_path, "rb") as source, \
            tempfile.TemporaryFile() as errors:
        load = os.getloadavg()[0]
        started = time.monotonic()
        process = subprocess.Popen(command, stdin=source, stdout=subprocess.DEVNULL,
                                   stderr=errors)
        _, status, usage = os.wait4(process.pid, 0)
        wall_s = time.monotonic() - started
        errors.seek(0)
        error_text = errors.read().decode(errors="replace")
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{command[0]} failed with status {status}: {error_text}")
    return usage.ru_utime + usage.ru_stime, wall_s, usage.ru_maxrss / 1024.0, load


def ssim(encoded, reference, width, height, frames, lock, folder):
    """(average SSIM over all frames and planes, worst frame's SSIM)."""
    wait_for_quiet(lock)
    per_frame = os.path.join(folder, "ssim.log")
    # Frames are paired by their number: the writer stamps whole 100 ns
    # units, a little short of a thirtieth of a second, and pairing by time
    # would slip by a frame after a few seconds.
    renumber = f"settb=1/{FRAMES_PER_SECOND},setpts=N"
    graph = (f"[0:v]{renumber}[encoded];"
             "[1:v]scale=flags=area:out_color_matrix=bt709:out_range=tv,format=yuv420p,"
             f"{renumber}[ref];"
             f"[encoded][ref]ssim=stats_file={per_frame}")
    result = subprocess.run(
        ["ffmpeg", "-hide_banner", "-nostats", "-i", encoded,
         "-f", "rawvideo", "-pix_fmt", "bgr0", "-video_size", f"{width}x{height}",
         "-framerate", str(FRAMES_PER_SECOND), "-i", reference,
         "-lavfi", graph, "-f", "null", "-"], capture_output=True, text=True)
    match = re.search(r"SSIM .*All:([0-9.]+)", result.stderr)
    if result.returncode != 0 or not match:
        raise RuntimeError(f"SSIM of {encoded} failed: {result.stderr[-2000:]}")
    with open(per_frame) as log:
        per_frame_ssim = [float(re.search(r"All:([0-9.]+)", line).group(1)) for line in log]
    if len(per_frame_ssim) != frames:
        raise RuntimeError(f"SSIM compared {len(per_frame_ssim)} frames of {encoded}, not {frames}")
    return float(match.group(1)), min(per_frame_ssim)


def measure(tool, command, output, raw, width, height, frames, lock, folder):
    cpu_s, wall_s, peak_mib, load = run_measured(command, raw, lock)
    info = probe(output)
    encoded_frames = int(info["streams"][0]["nb_read_packets"])
    if encoded_frames != frames:
        raise RuntimeError(f"{tool}: {encoded_frames} frames encoded of {frames}")
    average, worst = ssim(output, raw, width, height, frames, lock, folder)
    video_s = frames / FRAMES_PER_SECOND
    return {
        "tool": tool,
        "cpu_per_s": cpu_s / video_s,
        "fps": frames / wall_s,
        "peak_mib": peak_mib,
        "ssim": average,
        "worst": worst,
        "mbit_s": int(info["format"]["bit_rate"]) / 1e6,
        "load": load,
    }


HEADER = (f"{'size':>10} {'source':<9} {'encoder':<36} {'cpu s/s':>7} {'fps':>6} "
          f"{'peak MiB':>8} {'SSIM':>6} {'worst':>6} {'Mbit/s':>6} {'load':>5}")


def print_row(size, source, row):
    print(f"{size:>10} {source:<9} {row['tool']:<36} {row['cpu_per_s']:>7.3f} {row['fps']:>6.1f} "
          f"{row['peak_mib']:>8.1f} {row['ssim']:>6.4f} {row['worst']:>6.4f} "
          f"{row['mbit_s']:>6.2f} {row['load']:>5.2f}", flush=True)


def ffmpeg_command(width, height, preset, params, output):
    command = ["ffmpeg", "-y", "-v", "error", "-f", "rawvideo", "-pix_fmt", "bgr0",
               "-video_size", f"{width}x{height}", "-framerate", str(FRAMES_PER_SECOND),
               "-i", "-", "-vf", "scale=flags=area:out_color_matrix=bt709:out_range=tv",
               "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", preset,
               "-b:v", "4M", "-maxrate", "6M", "-bufsize", "8M", "-g", "30", "-bf", "0"]
    if params:
        command += ["-x264-params", params]
    return command + [output]


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="kestrelia-encode-frames")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--sizes", default="1920x1080,3840x2160")
    parser.add_argument("--sources", default="testsrc2,cells")
    parser.add_argument("--presets", default="ultrafast,superfast,veryfast",
                        help="x264 presets; \"default\" is the writer's own choice")
    parser.add_argument("--variants", default="",
                        help="comma-separated PRESET:X264-PARAMS for the second table")
    parser.add_argument("--lock", default="", help="quiet-protocol lock file")
    args = parser.parse_args()
    sources = args.sources.split(",")
    for source in sources:
        if source not in SOURCES:
            parser.error(f"unknown source {source}; known: {', '.join(SOURCES)}")
    variants = [v.split(":", 1) for v in args.variants.split(",") if v]
    frames = round(args.seconds * FRAMES_PER_SECOND)

    print("Product writer (kestrelia-encode-frames); load: 1-minute average at the start")
    print(HEADER)
    variant_rows = []
    for size in args.sizes.split(","):
        width, height = (int(v) for v in size.split("x"))
        for source in sources:
            with tempfile.TemporaryDirectory(prefix="kestrelia-quality-") as folder:
                raw = os.path.join(folder, "source.bgr0")
                wait_for_quiet(args.lock)
                render(source, width, height, args.seconds, raw)
                output = os.path.join(folder, "encoded.mp4")
                for preset in filter(None, args.presets.split(",")):
                    with contextlib.suppress(FileNotFoundError):
                        os.unlink(output)
                    command = [args.program, str(width), str(height), preset, output]
                    row = measure(preset, command, output, raw, width, height, frames,
                                  args.lock, folder)
                    print_row(size, source, row)
                for preset, params in variants:
                    with contextlib.suppress(FileNotFoundError):
                        os.unlink(output)
                    command = ffmpeg_command(width, height, preset, params, output)
                    row = measure(f"{preset} {params or '(defaults)'}", command, output, raw,
                                  width, height, frames, args.lock, folder)
                    variant_rows.append((size, source, row))
    if variant_rows:
        print()
        print("FFmpeg's libx264 with the same rate control and extra x264 options")
        print(HEADER)
        for size, source, row in variant_rows:
            print_row(size, source, row)


if __name__ == "__main__":
    main()
