"""Records the same moving content with kestrelia-record and with FFmpeg's own
x11grab + libx264 at the same preset and bit rate, and prints both rows and
their ratio: CPU seconds per recorded second, peak memory, frames written and
the longest gap between frames. Below each kestrelia-record row comes its own
account of where the time went: the median, 99th percentile and longest time
of each stage (grab, colour conversion, waiting for the encoder's queue,
encoding), so that a gap can be put down to a stage."""

import argparse
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "linux", "e2e"))
from media import packet_times, probe  # noqa: E402
from xsession import XSession  # noqa: E402


LOOP_FRAMES = 30


class LoopedContent:
    """FFmpeg's moving test pattern, one second of it rendered once and then
    shown in a loop by a copy inside the X server (see
    bench/screen_content/looped_frames_window.cpp), so that the content costs
    the machine little beside the recorders it feeds."""

    def __init__(self, session, player, source):
        render = subprocess.Popen(
            ["ffmpeg", "-v", "error", "-f", "lavfi", "-i", source, "-frames:v", str(LOOP_FRAMES),
             "-pix_fmt", "bgr0", "-f", "rawvideo", "-"], stdout=subprocess.PIPE)
        self.process = subprocess.Popen(
            [player, str(session.width), str(session.height)], env=session.env(),
            stdin=render.stdout, stdout=subprocess.PIPE, text=True)
        render.stdout.close()
        session.processes.append(self.process)
        ready = self.process.stdout.readline().strip()
        if render.wait() != 0 or ready != "ready":
            raise RuntimeError(f"the looped test content did not start ({ready!r})")


def run_measured(command, env, seconds, hog=False):
    """Runs command to completion; returns (cpu seconds, peak RSS MiB, its
    standard error)."""
    hog_process = None
    if hog:
        # One core fully busy for the whole run.
        hog_process = subprocess.Popen(["taskset", "-c", "0", "sh", "-c", "while :; do :; done"])
    with tempfile.TemporaryFile() as errors:
        process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                   stderr=errors, stdin=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        errors.seek(0)
        error_text = errors.read().decode(errors="replace")
    if hog_process:
        hog_process.kill()
        hog_process.wait()
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{command[0]} failed with status {status}: {error_text}")
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0, error_text


def measure(name, command, env, output, seconds, hog=False):
    cpu_s, peak_mib, error_text = run_measured(command, env, seconds, hog)
    info = probe(output)
    recorded_s = float(info["format"]["duration"])
    times = sorted(packet_times(output))
    gaps_ms = [(b - a) * 1000 for a, b in zip(times, times[1:])]
    return {
        "tool": name,
        "cpu_per_s": cpu_s / recorded_s,
        "peak_mib": peak_mib,
        "frames": len(times),
        "fps": len(times) / recorded_s,
        "max_gap_ms": max(gaps_ms) if gaps_ms else 0.0,
        "bit_rate": int(info["format"]["bit_rate"]),
        "stages": [line for line in error_text.splitlines()
                   if line.split()[:1] in (["stage"], ["grab"], ["convert"], ["queue_wait"],
                                           ["encode"])],
    }


def print_row(size, row):
    print(f"{size:>10} {row['tool']:<22} {row['cpu_per_s']:>8.3f} {row['peak_mib']:>9.1f} "
          f"{row['frames']:>7d} {row['fps']:>6.2f} {row['max_gap_ms']:>8.1f} "
          f"{row['bit_rate'] / 1e6:>7.2f}")
    for line in row["stages"]:
        print(f"{'':>10}   {line}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--recorder", required=True)
    parser.add_argument("--content-player", required=True,
                        help="the kestrelia-looped-frames program")
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--sizes", default="1920x1080,3840x2160")
    parser.add_argument("--preset", default="veryfast")
    parser.add_argument("--hog", action="store_true",
                        help="also record 1080p with one core kept busy by another process")
    args = parser.parse_args()

    print(f"{'size':>10} {'tool':<22} {'cpu s/s':>8} {'peak MiB':>9} {'frames':>7} "
          f"{'fps':>6} {'gap ms':>8} {'Mbit/s':>7}")
    for size in args.sizes.split(","):
        width, height = (int(v) for v in size.split("x"))
        session = XSession(width, height, content=None)
        try:
            LoopedContent(session, args.content_player,
                          f"testsrc2=size={width}x{height}:rate=30")
            with tempfile.TemporaryDirectory(prefix="kestrelia-bench-") as folder:
                env = session.env(KESTRELIA_X264_PRESET=args.preset)
                ours = os.path.join(folder, "kestrelia.mp4")
                theirs = os.path.join(folder, "ffmpeg.mp4")
                row_ours = measure(
                    "kestrelia-record",
                    [args.recorder, "--duration", str(args.seconds), "--output", ours,
                         "--stage-timings"],
                    env, ours, args.seconds)
                row_theirs = measure(
                    "ffmpeg x11grab",
                    ["ffmpeg", "-y", "-v", "error", "-f", "x11grab", "-framerate", "30",
                     "-video_size", size, "-draw_mouse", "1", "-i", session.display,
                     "-t", str(args.seconds), "-c:v", "libx264", "-preset", args.preset,
                     "-b:v", "4M", "-pix_fmt", "yuv420p", theirs],
                    env, theirs, args.seconds)
                print_row(size, row_ours)
                print_row(size, row_theirs)
                print(f"{size:>10} {'ratio (ours/ffmpeg)':<22} "
                      f"{row_ours['cpu_per_s'] / row_theirs['cpu_per_s']:>8.2f} "
                      f"{row_ours['peak_mib'] / row_theirs['peak_mib']:>9.2f}")
                if args.hog and size == "1920x1080":
                    ours_hog = os.path.join(folder, "kestrelia-hog.mp4")
                    row_hog = measure(
                        "kestrelia-record +hog",
                        [args.recorder, "--duration", str(args.seconds), "--output", ours_hog,
                         "--stage-timings"],
                        env, ours_hog, args.seconds, hog=True)
                    print_row(size, row_hog)
        finally:
            session.close()
        time.sleep(0.5)


if __name__ == "__main__":
    main()
