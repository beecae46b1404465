"""Records the same moving content with kestrelia-record and with FFmpeg's own
x11grab + libx264 at the same preset and bit rate, and prints both rows and
their ratio: CPU seconds per recorded second, peak memory, frames written and
the longest gap between frames, and for kestrelia-record the time from Ctrl+C
(SIGINT) to a finished file. Below each kestrelia-record row comes its own
account of where the time went: the median, 99th percentile and longest time
of each stage (grab, colour conversion, waiting for the encoder's queue,
encoding), so that a gap can be put down to a stage.

FFmpeg records at the preset kestrelia-record chose for the size (it says so
with --stage-timings), unless --preset sets both. The whole set runs --runs
times; then come the medians of each row and the goals they are held to."""

import argparse
import signal
import statistics
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "linux", "e2e"))
from media import packet_times, probe  # noqa: E402
from sound import play, sound_server, tone_file  # noqa: E402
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


def run_measured(command, env, seconds=None, hog=False):
    """Runs command to completion, or for seconds and then stops it with
    SIGINT; returns (cpu seconds, peak RSS MiB, its standard error, seconds
    from SIGINT to its exit)."""
    hog_process = None
    if hog:
        # One core fully busy for the whole run.
        hog_process = subprocess.Popen(["taskset", "-c", "0", "sh", "-c", "while :; do :; done"])
    stop_s = None
    with tempfile.TemporaryFile() as errors:
        process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                   stderr=errors, stdin=subprocess.DEVNULL)
        if seconds is not None:
            try:
                process.wait(timeout=seconds)
            except subprocess.TimeoutExpired:
                process.send_signal(signal.SIGINT)
                stopped_at = time.monotonic()
        _, status, usage = os.wait4(process.pid, 0)
        if seconds is not None:
            stop_s = time.monotonic() - stopped_at
        process.returncode = os.waitstatus_to_exitcode(status)  # reaped here, not by Popen
        errors.seek(0)
        error_text = errors.read().decode(errors="replace")
    if hog_process:
        hog_process.kill()
        hog_process.wait()
    if process.returncode != 0:
        raise RuntimeError(f"{command[0]} failed with status {status}: {error_text}")
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0, error_text, stop_s


STAGE_WORDS = (["stage"], ["late"], ["grab"], ["convert"], ["queue_wait"], ["encode"], ["encoder"])


def measure(name, command, env, output, seconds=None, hog=False):
    cpu_s, peak_mib, error_text, stop_s = run_measured(command, env, seconds, hog)
    info = probe(output)
    recorded_s = float(info["format"]["duration"])
    times = sorted(packet_times(output))
    gaps_ms = [(b - a) * 1000 for a, b in zip(times, times[1:])]
    lines = error_text.splitlines()
    preset = next((line.split()[3].rstrip(",") for line in lines
                   if line.startswith("encoder x264 preset ")), None)
    return {
        "tool": name,
        "cpu_per_s": cpu_s / recorded_s,
        "peak_mib": peak_mib,
        "frames": len(times),
        "fps": len(times) / recorded_s,
        "max_gap_ms": max(gaps_ms) if gaps_ms else 0.0,
        "bit_rate": int(info["format"]["bit_rate"]),
        "stop_s": stop_s,
        "preset": preset,
        "stages": [line for line in lines if line.split()[:1] in STAGE_WORDS],
    }


HEADER = (f"{'size':>10} {'tool':<22} {'cpu s/s':>8} {'peak MiB':>9} {'frames':>7} "
          f"{'fps':>6} {'gap ms':>8} {'Mbit/s':>7} {'stop s':>7}")


def print_row(size, row, stages=True):
    stop = f"{row['stop_s']:>7.2f}" if row.get("stop_s") is not None else f"{'':>7}"
    print(f"{size:>10} {row['tool']:<22} {row['cpu_per_s']:>8.3f} {row['peak_mib']:>9.1f} "
          f"{row['frames']:>7.0f} {row['fps']:>6.2f} {row['max_gap_ms']:>8.1f} "
          f"{row['bit_rate'] / 1e6:>7.2f} {stop}", flush=True)
    for line in row["stages"] if stages else []:
        print(f"{'':>10}   {line}")


def print_ratio(size, ours, theirs):
    print(f"{size:>10} {'ratio (ours/ffmpeg)':<22} "
          f"{ours['cpu_per_s'] / theirs['cpu_per_s']:>8.2f} "
          f"{ours['peak_mib'] / theirs['peak_mib']:>9.2f}", flush=True)


def one_run(args, results):
    """Records every size once; appends each row to results[(size, tool)]."""
    for size in args.sizes.split(","):
        width, height = (int(v) for v in size.split("x"))
        session = XSession(width, height, content=None)
        try:
            LoopedContent(session, args.content_player,
                          f"testsrc2=size={width}x{height}:rate=30")
            with tempfile.TemporaryDirectory(prefix="kestrelia-bench-") as folder:
                env = session.env()
                if args.preset:
                    env["KESTRELIA_X264_PRESET"] = args.preset
                ours = os.path.join(folder, "kestrelia.mp4")
                theirs = os.path.join(folder, "ffmpeg.mp4")
                row_ours = measure(
                    "kestrelia-record",
                    [args.recorder, "--output", ours, "--stage-timings"],
                    env, ours, seconds=args.seconds)
                preset = args.preset or row_ours["preset"] or "veryfast"
                row_theirs = measure(
                    f"ffmpeg x11grab {preset}",
                    ["ffmpeg", "-y", "-v", "error", "-f", "x11grab", "-framerate", "30",
                     "-video_size", size, "-draw_mouse", "1", "-i", session.display,
                     "-t", str(args.seconds), "-c:v", "libx264", "-preset", preset,
                     "-b:v", "4M", "-pix_fmt", "yuv420p", theirs],
                    env, theirs)
                print_row(size, row_ours)
                print_row(size, row_theirs)
                print_ratio(size, row_ours, row_theirs)
                results.setdefault((size, "ours"), []).append(row_ours)
                results.setdefault((size, "ffmpeg"), []).append(row_theirs)
                if args.hog and size == "1920x1080":
                    ours_hog = os.path.join(folder, "kestrelia-hog.mp4")
                    row_hog = measure(
                        "kestrelia-record +hog",
                        [args.recorder, "--output", ours_hog, "--stage-timings"],
                        env, ours_hog, seconds=args.seconds, hog=True)
                    print_row(size, row_hog)
                    results.setdefault((size, "ours+hog"), []).append(row_hog)
                if args.sound and size == "1920x1080":
                    for key, row in measure_with_sound(args, env, folder):
                        print_row(size, row)
                        results.setdefault((size, key), []).append(row)
        finally:
            session.close()
        time.sleep(0.5)


def measure_with_sound(args, env, folder):
    """The same recording twice while a private PulseAudio server plays a
    1 kHz tone into a source: without sound, then with that source recorded
    beside it. Back to back, with the same server and player taking the
    processor beside the recorder, the two differ by the recorder's sound
    alone. Returns [(key, row)]."""
    server, pulse_env = sound_server(os.path.join(folder, "pulse"))
    try:
        tone = os.path.join(folder, "tone.wav")
        tone_file(tone, 1000, 2 * args.seconds + 30)
        player = play(tone, dict(os.environ, **pulse_env))
        try:
            rows = []
            for key, name, audio in (("ours+server", "kestrelia-record server", []),
                                     ("ours+sound", "kestrelia-record +sound",
                                      ["--audio", "mic"])):
                output = os.path.join(folder, f"kestrelia-{key}.mp4")
                rows.append((key, measure(name,
                                          [args.recorder, "--output", output, "--stage-timings",
                                           *audio],
                                          dict(env, **pulse_env), output, seconds=args.seconds)))
            return rows
        finally:
            player.kill()
            player.wait()
    finally:
        server.close()


def median_row(rows):
    row = {key: statistics.median(r[key] for r in rows)
           for key in ("cpu_per_s", "peak_mib", "frames", "fps", "max_gap_ms", "bit_rate")}
    stops = [r["stop_s"] for r in rows if r["stop_s"] is not None]
    row["stop_s"] = statistics.median(stops) if stops else None
    row["tool"] = rows[0]["tool"]
    row["stages"] = []
    return row


def print_goals(results):
    """The goals the recorder is held to, against the medians (and, for
    gaps, against the worst run)."""
    def check(what, ok):
        print(f"  {'met ' if ok else 'MISS'}  {what}")

    print("\ngoals")
    big = results.get(("3840x2160", "ours"))
    if big:
        ours, theirs = median_row(big), median_row(results[("3840x2160", "ffmpeg")])
        check(f"2160p: at least 29 fps written (median {ours['fps']:.2f})", ours["fps"] >= 29)
        worst = max(r["max_gap_ms"] for r in big)
        check(f"2160p: no gap above 100 ms (worst run {worst:.0f} ms)", worst <= 100)
        check(f"2160p: bit rate within 10 % of 4 Mbit/s (median {ours['bit_rate'] / 1e6:.2f})",
              abs(ours["bit_rate"] - 4e6) <= 0.4e6)
        check(f"2160p: CPU at most FFmpeg's at the same preset "
              f"({ours['cpu_per_s']:.3f} against {theirs['cpu_per_s']:.3f})",
              ours["cpu_per_s"] <= theirs["cpu_per_s"])
    small = results.get(("1920x1080", "ours"))
    if small:
        ours, theirs = median_row(small), median_row(results[("1920x1080", "ffmpeg")])
        every = small + results.get(("1920x1080", "ours+hog"), [])
        worst = max(r["max_gap_ms"] for r in every)
        check(f"1080p: no gap above 50 ms in any run, busy core included (worst {worst:.0f} ms)",
              worst <= 50)
        ratio = ours["cpu_per_s"] / theirs["cpu_per_s"]
        check(f"1080p: CPU at most 0.8 times FFmpeg's (median ratio {ratio:.2f})", ratio <= 0.8)
        ratio = ours["peak_mib"] / theirs["peak_mib"]
        check(f"1080p: peak memory at most 0.6 times FFmpeg's (median ratio {ratio:.2f})",
              ratio <= 0.6)
        with_sound = results.get(("1920x1080", "ours+sound"))
        if with_sound:
            # Run by run: the two rows of a run were recorded back to back.
            extras = [sound["cpu_per_s"] - server["cpu_per_s"] for sound, server
                      in zip(with_sound, results[("1920x1080", "ours+server")])]
            extra = statistics.median(extras)
            check(f"1080p: sound costs at most 3 % of a core, against the same recording "
                  f"with the sound server playing (median {extra * 100:.1f} %; "
                  f"{median_row(with_sound)['cpu_per_s'] - ours['cpu_per_s']:+.3f} "
                  f"against the plain row)", extra <= 0.03)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--recorder", required=True)
    parser.add_argument("--content-player", required=True,
                        help="the kestrelia-looped-frames program")
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--sizes", default="1920x1080,3840x2160")
    parser.add_argument("--preset", default="",
                        help="x264 preset for both recorders; by default kestrelia-record's own")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--sound", action="store_true",
                        help="also record 1080p with sound from a private PulseAudio server")
    parser.add_argument("--hog", action="store_true",
                        help="also record 1080p with one core kept busy by another process")
    args = parser.parse_args()

    results = {}
    for run in range(1, args.runs + 1):
        print(f"\nrun {run} of {args.runs}")
        print(HEADER)
        one_run(args, results)
    if args.runs > 1:
        print(f"\nmedians of {args.runs} runs")
        print(HEADER)
        for (size, tool), rows in results.items():
            print_row(size, median_row(rows), stages=False)
            if tool == "ffmpeg":
                print_ratio(size, median_row(results[(size, "ours")]), median_row(rows))
    print_goals(results)


if __name__ == "__main__":
    main()
