"""Records the same moving content on a private headless sway session at
1920x1080 with three recorders and prints a row for each: kestrelia-record
through the ScreenCast portal; wf-recorder (wlroots' screencopy, libx264);
and GStreamer's pipewiresrc ! videoconvert ! x264enc ! mp4mux fed by a portal
session's stream (bench/portal_stream hands it the PipeWire remote). All
three use x264 at the preset kestrelia-record chose for the size (it says so
with --stage-timings, unless --preset sets it for all three) and 4 Mbit/s.

Each row gives CPU seconds per recorded second, peak memory, the frames in
the file, how many of them differ from the one before (the content changes
every frame, so a repeated frame is one the recorder filled in), frames a
second and the longest gap between frames. Every recorder runs --runs
times; then come the medians and the goals they are held to."""

import argparse
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "linux", "e2e"))
from media import packet_times, probe  # noqa: E402
from wayland_session import OUTPUT, WaylandSession, missing_parts  # noqa: E402
from xsession import wait_until  # noqa: E402

WIDTH, HEIGHT = 1920, 1080
CONTENT = "kestrelia-bench-content"
# Thirty steps a second: the portal's backend here sends at most 30 frames a
# second, and wf-recorder takes every frame the compositor draws, so faster
# content would have it encode more frames than the others.
CONTENT_SCRIPT = r'''
import itertools, os, sys, time
columns, rows = os.get_terminal_size()
text = "".join(chr(33 + (i * 7) % 90) for i in range(columns + rows * 3))
out = sys.stdout
period = 1 / 30
next_at = time.monotonic()
for step in itertools.count():
    lines = [text[(step + row * 3) % rows:][:columns] for row in range(rows - 1)]
    out.write("\033[H\033[48;5;%dm\033[38;5;%dm" % (16 + step * 37 % 216, 16 + step * 11 % 216))
    out.write("\n".join(lines) + "\n%08d" % step)
    out.flush()
    next_at += period
    time.sleep(max(0, next_at - time.monotonic()))
'''

# wf-recorder asks libx264 for a constant quality of its own, which a bit
# rate alone does not undo, and stamps frames in a time base that x264's
# rate control takes for the frame rate; so it is told the rate outright.
WF_RECORDER_BIT_RATE = ["-p", "b=4000000", "-p", "crf=-1", "-p", "x264-params=force-cfr=1:fps=30"]


def show_content(session):
    """A full-screen terminal whose colours and text change thirty times a
    second."""
    script = session.write("content.py", CONTENT_SCRIPT)
    terminal = session.spawn(["foot", f"--app-id={CONTENT}", "/usr/bin/python3", script])

    def shown():
        if terminal.poll() is not None:
            raise RuntimeError(f"the content ended: {session.log_text()}")
        return CONTENT in session.swaymsg("-t", "get_tree").stdout
    wait_until(shown, "the bench content")
    session.swaymsg(f"[app_id={CONTENT}]", "fullscreen", "enable")


def run_measured(command, env, seconds):
    """Runs command for seconds, stops it with SIGINT and waits for it; gives
    (cpu seconds, peak RSS MiB, standard error). A command run through
    kestrelia-portal-stream is measured by what that says of it."""
    with tempfile.TemporaryFile() as errors:
        process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=errors,
                                   stdin=subprocess.DEVNULL)
        try:
            process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            process.send_signal(signal.SIGINT)
        try:
            _, status, usage = os.wait4(process.pid, 0)
        finally:
            process.returncode = 0  # reaped above, not by Popen
        errors.seek(0)
        error_text = errors.read().decode(errors="replace")
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        raise RuntimeError(f"{command} failed with status {code}: {error_text[-2000:]}")
    cpu_s, peak_mib = usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0
    for line in error_text.splitlines():
        if line.startswith("command cpu_s="):
            fields = dict(field.split("=") for field in line.split()[1:])
            cpu_s, peak_mib = float(fields["cpu_s"]), int(fields["peak_kib"]) / 1024.0
    return cpu_s, peak_mib, error_text


def distinct_frames(path):
    """Frames that differ from the one before, on 16x9 grey thumbnails; the
    content's every step changes the whole picture's colour."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-vf", "scale=16:9",
                          "-fps_mode", "passthrough", "-pix_fmt", "gray", "-f", "rawvideo", "-"],
                         capture_output=True, check=True, timeout=600).stdout
    size = 16 * 9
    frames = [raw[i:i + size] for i in range(0, len(raw) - size + 1, size)]
    distinct = 1 if frames else 0
    for before, after in zip(frames, frames[1:]):
        if max(abs(a - b) for a, b in zip(before, after)) > 6:
            distinct += 1
    return distinct


def measure(name, command, env, output, seconds):
    cpu_s, peak_mib, error_text = run_measured(command, env, seconds)
    info = probe(output)
    recorded_s = float(info["format"]["duration"])
    times = sorted(packet_times(output))
    gaps_ms = [(b - a) * 1000 for a, b in zip(times, times[1:])]
    preset = next((line.split()[3].rstrip(",") for line in error_text.splitlines()
                   if line.startswith("encoder x264 preset ")), None)
    return {
        "tool": name,
        "cpu_per_s": cpu_s / recorded_s,
        "peak_mib": peak_mib,
        "frames": len(times),
        "distinct": distinct_frames(output),
        "fps": len(times) / recorded_s,
        "max_gap_ms": max(gaps_ms) if gaps_ms else 0.0,
        "bit_rate": int(info["format"]["bit_rate"]),
        "preset": preset,
    }


HEADER = (f"{'tool':<26} {'cpu s/s':>8} {'peak MiB':>9} {'frames':>7} {'distinct':>9} "
          f"{'fps':>6} {'gap ms':>8} {'Mbit/s':>7}")


def print_row(row):
    print(f"{row['tool']:<26} {row['cpu_per_s']:>8.3f} {row['peak_mib']:>9.1f} "
          f"{row['frames']:>7.0f} {row['distinct']:>9.0f} {row['fps']:>6.2f} "
          f"{row['max_gap_ms']:>8.1f} {row['bit_rate'] / 1e6:>7.2f}", flush=True)


def one_run(args, results):
    session = WaylandSession(WIDTH, HEIGHT, content=False)
    try:
        show_content(session)
        folder = tempfile.mkdtemp(prefix="bench-", dir=session.runtime)
        os.chmod(folder, 0o777)  # the recorders run as the session's user
        env = session.env()
        if args.preset:
            env["KESTRELIA_X264_PRESET"] = args.preset
        rows = []
        for label, recorder in args.recorders:
            output = os.path.join(folder, f"kestrelia-{len(rows)}.mp4")
            rows.append(measure(label, session.command(
                [recorder, "--output", output, "--stage-timings"]), env, output, args.seconds))
        preset = args.preset or rows[0]["preset"] or "veryfast"
        output = os.path.join(folder, "wf-recorder.mp4")
        rows.append(measure(f"wf-recorder {preset}", session.command(
            ["wf-recorder", "-o", OUTPUT, "-c", "libx264", "-p", f"preset={preset}",
             *WF_RECORDER_BIT_RATE, "-x", "yuv420p", "-f", output]), env, output, args.seconds))
        output = os.path.join(folder, "gstreamer.mp4")
        rows.append(measure(f"gst pipewiresrc {preset}", session.command(
            [args.portal_stream, "gst-launch-1.0", "-e", "-q", "pipewiresrc", "fd={fd}",
             "path={node}", "!", "videoconvert", "!", "x264enc", f"speed-preset={preset}",
             "bitrate=4000", "!", "mp4mux", "!", "filesink", f"location={output}"]),
            env, output, args.seconds))
        for row in rows:
            print_row(row)
            results.setdefault(row["tool"], []).append(row)
    finally:
        session.close()


def median_row(rows):
    row = {key: statistics.median(r[key] for r in rows)
           for key in ("cpu_per_s", "peak_mib", "frames", "distinct", "fps", "max_gap_ms",
                       "bit_rate")}
    row["tool"] = rows[0]["tool"]
    return row


def print_goals(results, ours_label):
    def check(what, ratio, ok):
        print(f"  {'met    ' if ok else 'not met'}  {what} (ratio {ratio:.2f})")

    medians = {tool: median_row(rows) for tool, rows in results.items()}
    ours = medians[ours_label]
    wf = next(row for tool, row in medians.items() if tool.startswith("wf-recorder"))
    gst = next(row for tool, row in medians.items() if tool.startswith("gst "))
    print(f"\ngoals ({ours_label}, medians)")
    check(f"at least 29 fps ({ours['fps']:.2f})", ours["fps"] / 29, ours["fps"] >= 29)
    check(f"CPU at most wf-recorder's ({ours['cpu_per_s']:.3f} against {wf['cpu_per_s']:.3f})",
          ours["cpu_per_s"] / wf["cpu_per_s"], ours["cpu_per_s"] <= wf["cpu_per_s"])
    lower = min(wf["peak_mib"], gst["peak_mib"])
    check(f"peak memory at most the lower peer's ({ours['peak_mib']:.1f} against "
          f"{lower:.1f} MiB)", ours["peak_mib"] / lower, ours["peak_mib"] <= lower)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--recorder", required=True, action="append",
                        help="a kestrelia-record; LABEL=PATH names its row (given twice, "
                        "two builds are measured side by side and the first is held to "
                        "the goals)")
    parser.add_argument("--portal-stream", required=True,
                        help="the kestrelia-portal-stream program")
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--preset", default="",
                        help="x264 preset for every recorder; by default kestrelia-record's own")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    missing = missing_parts() + [name for name in ("wf-recorder", "gst-launch-1.0")
                                 if not subprocess.run(["sh", "-c", f"command -v {name}"],
                                                       capture_output=True).stdout]
    if missing:
        sys.exit(f"wayland bench: missing {', '.join(missing)}")
    args.recorders = [tuple(r.split("=", 1)) if "=" in r else ("kestrelia-record", r)
                      for r in args.recorder]

    results = {}
    for run in range(1, args.runs + 1):
        print(f"\nrun {run} of {args.runs}, {WIDTH}x{HEIGHT}, {args.seconds:g} s")
        print(HEADER)
        one_run(args, results)
    if args.runs > 1:
        print(f"\nmedians of {args.runs} runs")
        print(HEADER)
        for rows in results.values():
            print_row(median_row(rows))
    print_goals(results, args.recorders[0][0])


if __name__ == "__main__":
    main()
