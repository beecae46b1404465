"""Records the same moving content with kestrelia-record and with FFmpeg's own
x11grab + libx264 at the same preset and bit rate, and prints both rows and
their ratio: CPU seconds per recorded second, peak memory, frames written and
the longest gap between frames, and for kestrelia-record the time from Ctrl+C
(SIGINT) to a finished file. Below each kestrelia-record row comes its own
account of where the time went: the median, 99th percentile and longest time
of each stage (grab, colour conversion, waiting for the encoder's queue,
encoding), so that a gap can be put down to a stage.

--overload adds 1080p with four CPU-bound processes of normal priority
beside each recorder (not pinned to a core): there the distinct pictures of
the content each file kept are counted by the frame counter the content
shows (bench/frame_counter.py), since a recorder may repeat pictures to fill
its rate, with the longest gap between two of them on the content's clock.
--encoder adds the encoder's own cost: the same 1080p frames, as many as the
recording has, through the product's writer with no capture at all
(kestrelia-encode-frames), to hold the whole recorder's CPU against.
--only runs just the rows named. --busy N keeps N CPU-bound processes of
normal priority running beside every row of the whole set, FFmpeg's
included: a slower machine of the same kind, to see which goals hold there.

FFmpeg records at the preset kestrelia-record chose for the size (it says so
with --stage-timings), unless --preset sets both. The whole set runs --runs
times; then come the medians of each row and the goals they are held to."""

import argparse
import contextlib
import signal
import statistics
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "linux", "e2e"))
from frame_counter import counters_in, distinct_frames  # noqa: E402
from media import packet_times, probe  # noqa: E402
from sound import play, sound_server, tone_file  # noqa: E402
from xsession import XSession  # noqa: E402


LOOP_FRAMES = 30
OVERLOAD_PROCESSES = 4
CONTENT_NICE = -10
ROWS = ("pair", "hog", "sound", "overload", "encoder")


class LoopedContent:
    """FFmpeg's moving test pattern, one second of it rendered once and then
    shown in a loop by a copy inside the X server (see
    bench/screen_content/looped_frames_window.cpp), so that the content costs
    the machine little beside the recorders it feeds. strip_at places the
    frame counter's top-left corner."""

    def __init__(self, session, player, source, strip_at=(0, 0)):
        render = subprocess.Popen(
            ["ffmpeg", "-v", "error", "-f", "lavfi", "-i", source, "-frames:v", str(LOOP_FRAMES),
             "-pix_fmt", "bgr0", "-f", "rawvideo", "-"], stdout=subprocess.PIPE)
        self.process = subprocess.Popen(
            [player, str(session.width), str(session.height), *map(str, strip_at)],
            env=session.env(),
            stdin=render.stdout, stdout=subprocess.PIPE, text=True)
        render.stdout.close()
        session.processes.append(self.process)
        ready = self.process.stdout.readline().strip()
        if render.wait() != 0 or ready != "ready":
            raise RuntimeError(f"the looped test content did not start ({ready!r})")
        # The X server and the player are the content's clock, not
        # contenders: a picture never shown cannot be recorded, and a late
        # one would count as the recorder's gap. Beside four busy processes
        # at their priority the grabs of both recorders also took several
        # times longer. Raising a priority needs root or CAP_SYS_NICE;
        # without, they keep theirs, as the note says.
        for pid in (session.xvfb.pid, self.process.pid):
            try:
                os.setpriority(os.PRIO_PROCESS, pid, CONTENT_NICE)
            except PermissionError:
                print(f"note: the content runs at normal priority (nice {CONTENT_NICE} refused)")
                break


@contextlib.contextmanager
def cpu_load(count, pinned_core=None):
    """count processes that keep a core busy each, while the block runs."""
    busy = ["sh", "-c", "while :; do :; done"]
    if pinned_core is not None:
        busy = ["taskset", "-c", str(pinned_core)] + busy
    processes = [subprocess.Popen(busy) for _ in range(count)]
    try:
        yield
    finally:
        for process in processes:
            process.kill()
            process.wait()


def run_measured(command, env, seconds=None, hog=False):
    """Runs command to completion, or for seconds and then stops it with
    SIGINT; returns (cpu seconds, peak RSS MiB, its standard error, seconds
    from SIGINT to its exit). hog keeps one core fully busy meanwhile."""
    with cpu_load(1 if hog else 0, pinned_core=0):
        return run_to_end(command, env, seconds)


def run_to_end(command, env, seconds=None):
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


def ffmpeg_command(size, display, seconds, preset, output):
    return ["ffmpeg", "-y", "-v", "error", "-f", "x11grab", "-framerate", "30",
            "-video_size", size, "-draw_mouse", "1", "-i", display,
            "-t", str(seconds), "-c:v", "libx264", "-preset", preset,
            "-b:v", "4M", "-pix_fmt", "yuv420p", output]


def one_run(args, results):
    """Records every size once; appends each row to results[(size, tool)]."""
    for size in args.sizes.split(","):
        width, height = (int(v) for v in size.split("x"))
        full_hd = size == "1920x1080"
        if not (args.wants("pair") or full_hd and any(
                args.wants(row) for row in ("hog", "sound", "overload", "encoder"))):
            continue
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
                preset = args.preset
                if args.wants("pair"):
                    row_ours = measure(
                        "kestrelia-record",
                        [args.recorder, "--output", ours, "--stage-timings"],
                        env, ours, seconds=args.seconds)
                    preset = args.preset or row_ours["preset"] or "veryfast"
                    row_theirs = measure(
                        f"ffmpeg x11grab {preset}",
                        ffmpeg_command(size, session.display, args.seconds, preset, theirs),
                        env, theirs)
                    print_row(size, row_ours)
                    print_row(size, row_theirs)
                    print_ratio(size, row_ours, row_theirs)
                    results.setdefault((size, "ours"), []).append(row_ours)
                    results.setdefault((size, "ffmpeg"), []).append(row_theirs)
                if not full_hd:
                    continue
                if args.wants("hog"):
                    ours_hog = os.path.join(folder, "kestrelia-hog.mp4")
                    row_hog = measure(
                        "kestrelia-record +hog",
                        [args.recorder, "--output", ours_hog, "--stage-timings"],
                        env, ours_hog, seconds=args.seconds, hog=True)
                    print_row(size, row_hog)
                    results.setdefault((size, "ours+hog"), []).append(row_hog)
                if args.wants("sound"):
                    for key, row in measure_with_sound(args, env, folder):
                        print_row(size, row)
                        results.setdefault((size, key), []).append(row)
                if args.wants("overload"):
                    # At the preset the recorder picks for the size, as in the pair.
                    preset = preset or args.preset or "veryfast"
                    for key, row in measure_overload(args, session, env, folder, preset):
                        print_row(size, row)
                        print_distinct(size, row)
                        results.setdefault((size, key), []).append(row)
                if args.wants("encoder"):
                    row_encoder = measure_encoder_only(args, width, height, folder)
                    print_row(size, row_encoder)
                    results.setdefault((size, "encoder only"), []).append(row_encoder)
        finally:
            session.close()
        time.sleep(0.5)


def measure_overload(args, session, env, folder, preset):
    """Both recorders, one after the other, each with OVERLOAD_PROCESSES
    CPU-bound processes of normal priority beside it, free to run on any
    core; then the distinct pictures each kept. Returns (key, row) pairs."""
    size = f"{session.width}x{session.height}"
    ours = os.path.join(folder, "kestrelia-overload.mp4")
    theirs = os.path.join(folder, "ffmpeg-overload.mp4")
    with cpu_load(OVERLOAD_PROCESSES):
        row_ours = measure(f"kestrelia-record +{OVERLOAD_PROCESSES} busy",
                           [args.recorder, "--output", ours, "--stage-timings"],
                           env, ours, seconds=args.seconds)
    with cpu_load(OVERLOAD_PROCESSES):
        row_theirs = measure(f"ffmpeg {preset} +{OVERLOAD_PROCESSES} busy",
                             ffmpeg_command(size, session.display, args.seconds, preset, theirs),
                             env, theirs)
    # Decoded once the load has gone, so that the reading costs no run.
    for row, path in ((row_ours, ours), (row_theirs, theirs)):
        row["distinct"], row["distinct_gap_ms"], row["unreadable"] = distinct_frames(
            counters_in(path))
    return (("ours+overload", row_ours), ("ffmpeg+overload", row_theirs))


def print_distinct(size, row):
    print(f"{'':>10}   distinct pictures {row['distinct']:.0f}, longest gap between them "
          f"{row['distinct_gap_ms']:.0f} ms, counter unreadable in {row['unreadable']:.0f} frames",
          flush=True)


def measure_encoder_only(args, width, height, folder):
    """The looped content's frames, counter included, as many as a recording
    of args.seconds has, through kestrelia-encode-frames at the preset the
    recorder would pick (or --preset): the encoder's own cost, no capture."""
    source = os.path.join(folder, "loop.bgrx")
    subprocess.run(
        ["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
         f"testsrc2=size={width}x{height}:rate=30", "-frames:v", str(LOOP_FRAMES),
         "-pix_fmt", "bgr0", "-f", "rawvideo", source], check=True)
    count = int(round(args.seconds * 30))
    output = os.path.join(folder, "encoder-only.mp4")
    # The frames are fed by a process of their own: a child's peak memory
    # starts from its parent's at the fork, and 30 frames held here would
    # show in every row measured after this one.
    feeder = subprocess.Popen(
        [sys.executable, os.path.join(HERE, "frame_counter.py"), "feed", str(width), str(height),
         source, str(count)], stdout=subprocess.PIPE)
    with tempfile.TemporaryFile() as errors:
        process = subprocess.Popen(
            [args.encoder, str(width), str(height), args.preset or "default", output],
            stdin=feeder.stdout, stdout=subprocess.DEVNULL, stderr=errors)
        feeder.stdout.close()
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        errors.seek(0)
        if feeder.wait() != 0 or process.returncode != 0:
            raise RuntimeError(f"{args.encoder} failed: {errors.read().decode(errors='replace')}")
    info = probe(output)
    seconds = count / 30
    return {
        "tool": "encoder only (no grab)",
        "cpu_per_s": (usage.ru_utime + usage.ru_stime) / seconds,
        "peak_mib": usage.ru_maxrss / 1024.0,
        "frames": count,
        "fps": count / seconds,
        "max_gap_ms": 1000 / 30,
        "bit_rate": int(info["format"]["bit_rate"]),
        "stop_s": None,
        "preset": None,
        "stages": [],
    }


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
    for key in ("distinct", "distinct_gap_ms", "unreadable"):
        if key in rows[0]:
            row[key] = statistics.median(r[key] for r in rows)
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
        ratio = ours["peak_mib"] / theirs["peak_mib"]
        check(f"2160p: peak memory at most 0.9 times FFmpeg's (median ratio {ratio:.2f})",
              ratio <= 0.9)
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
        encoder = results.get(("1920x1080", "encoder only"))
        if encoder:
            ratio = ours["cpu_per_s"] / median_row(encoder)["cpu_per_s"]
            check(f"1080p: CPU at most 1.15 times the encoder's own with no capture "
                  f"(median ratio {ratio:.2f})", ratio <= 1.15)
    loaded = results.get(("1920x1080", "ours+overload"))
    if loaded:
        ours, theirs = median_row(loaded), median_row(results[("1920x1080", "ffmpeg+overload")])
        ratio = ours["distinct"] / max(theirs["distinct"], 1)
        check(f"1080p, {OVERLOAD_PROCESSES} busy processes: at least 95 % of FFmpeg's distinct "
              f"pictures (median {ours['distinct']:.0f} against {theirs['distinct']:.0f}, "
              f"ratio {ratio:.2f})", ratio >= 0.95)
        worst = max(r["distinct_gap_ms"] for r in loaded)
        theirs_worst = max(r["distinct_gap_ms"] for r in results[("1920x1080", "ffmpeg+overload")])
        check(f"1080p, {OVERLOAD_PROCESSES} busy processes: no gap between distinct pictures "
              f"above 150 ms (worst run {worst:.0f} ms; FFmpeg's {theirs_worst:.0f} ms)",
              worst <= 150)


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
    parser.add_argument("--overload", action="store_true",
                        help=f"also record 1080p with both recorders beside "
                             f"{OVERLOAD_PROCESSES} CPU-bound processes, counting distinct "
                             "pictures")
    parser.add_argument("--encoder",
                        help="the kestrelia-encode-frames program: also encode the 1080p "
                             "frames with no capture, the encoder's own cost")
    parser.add_argument("--busy", type=int, default=0,
                        help="CPU-bound processes of normal priority kept running beside "
                             "every row, as a slower machine")
    parser.add_argument("--only", default="",
                        help=f"run only these rows, comma-separated, of {', '.join(ROWS)}")
    args = parser.parse_args()
    only = set(filter(None, args.only.split(",")))
    if only - set(ROWS):
        parser.error(f"--only takes {', '.join(ROWS)}")
    if not 0 <= args.busy <= 16:
        parser.error("--busy takes 0 to 16 processes")
    if "encoder" in only and not args.encoder:
        parser.error("the encoder row needs --encoder")
    enabled = {"pair": True, "hog": args.hog, "sound": args.sound,
               "overload": args.overload, "encoder": bool(args.encoder)}
    args.wants = lambda row: row in only if only else enabled[row]

    results = {}
    if args.busy:
        print(f"\n{args.busy} CPU-bound process(es) run beside every row")
    with cpu_load(args.busy):
        for run in range(1, args.runs + 1):
            print(f"\nrun {run} of {args.runs}")
            print(HEADER)
            one_run(args, results)
    if args.runs > 1:
        print(f"\nmedians of {args.runs} runs")
        print(HEADER)
        for (size, tool), rows in results.items():
            print_row(size, median_row(rows), stages=False)
            if "distinct" in rows[0]:
                print_distinct(size, median_row(rows))
            if tool == "ffmpeg":
                print_ratio(size, median_row(results[(size, "ours")]), median_row(rows))
    print_goals(results)


if __name__ == "__main__":
    main()
