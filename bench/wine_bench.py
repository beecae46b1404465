"""Records the looped moving content with kestrelia.exe under Wine 10,
full screen at each size, driven through its window as a user would (and as
the Windows end-to-end tests do: kestrelia_driver.exe presses Record and
Stop from inside Wine), and prints for each size:

- the distinct pictures of the content a second the file kept, and the
  longest gap between two of them on the content's own clock (the frame
  counter the content shows, bench/frame_counter.py), beside the frames
  written and the longest gap between their times;
- CPU seconds per recorded second, from Record to a finished file, and peak
  memory;
- the time from Stop to a finished file.

Then the same frames through the H.264 encoder transform alone, with no
capture, under the same Wine (kestrelia-mf-encode-frames.exe): what the
encoder sustains, the limit. Then the goals, each with met or MISS.

The program's processes: the kestrelia.exe process itself, which under Wine
holds the program's threads, Wine's libraries and the GStreamer encoder
behind the transform; and Wine's own processes of the benchmark's prefix,
which serve every program in it (the Wine server, explorer.exe,
services.exe, winedevice.exe and the like). Both are found in /proc by the
WINEPREFIX in their environment, the program by its command line. "cpu s/s"
counts both, "prog s/s" the program alone; "peak MiB" is the program's peak
resident memory, "wine MiB" what Wine's processes hold at the end. The
driver's own short-lived processes are not counted.

It only drives the program and reads the file, so that it measures any
writer the program has. Each size runs on a display and a Wine server of
its own, in a Wine prefix made for the run (or --prefix, kept)."""

import argparse
import contextlib
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "linux", "e2e"))
sys.path.insert(0, HERE)
from frame_counter import STRIP_WIDTH, counters_in, distinct_frames  # noqa: E402
from media import is_finished, packet_times, probe  # noqa: E402
from record_bench import LOOP_FRAMES, LoopedContent  # noqa: E402
from xsession import XSession  # noqa: E402

WINE10 = os.path.join(ROOT, "scripts", "wine10")
SETTINGS_KEY = r"HKCU\SOFTWARE\Kestrelia\Settings"
# How long any wait may take; waits end as soon as their condition holds.
WAIT_S = 120
FRAME_RATE = 30
TICKS = os.sysconf("SC_CLK_TCK")


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def wait_until(condition, what, timeout_s=WAIT_S, interval_s=0.05):
    deadline = time.monotonic() + timeout_s
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise RuntimeError(f"gave up after {timeout_s} s waiting for {what}")
        time.sleep(interval_s)


def under_wine(env, *arguments, timeout_s=WAIT_S):
    """Runs a Windows program to its end; returns its exit code and output.
    The output goes through a file: processes that Wine starts on the way
    keep a pipe open long after the program has ended."""
    with tempfile.TemporaryFile(mode="w+") as output:
        result = subprocess.run([WINE10, *arguments], env=env, stdout=output,
                                stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                                timeout=timeout_s)
        output.seek(0)
        return result.returncode, output.read()


def checked(env, *arguments, timeout_s=WAIT_S):
    returncode, output = under_wine(env, *arguments, timeout_s=timeout_s)
    if returncode != 0:
        raise RuntimeError(f"wine {' '.join(arguments)} failed ({returncode}): {output.strip()}")
    return output


def wine_env(prefix, display_env):
    return dict(display_env, WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all",
                WINEDLLOVERRIDES="mscoree,mshtml=")


def make_prefix(prefix):
    """As scripts/test makes its prefix: no crash dialog, and GStreamer's
    plugins scanned once here rather than inside the first measured run."""
    env = wine_env(prefix, dict(os.environ))
    env.pop("DISPLAY", None)
    print(f"making the Wine prefix {prefix}", flush=True)
    checked(env, "wineboot", "--init", timeout_s=600)
    checked(env, "reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog", "/t",
            "REG_DWORD", "/d", "0", "/f")
    subprocess.run([WINE10, "--run", "gst-inspect-1.0"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True, timeout=600)
    stop_wine_server(env)


def stop_wine_server(env):
    subprocess.run([WINE10, "--run", "wineserver", "-k"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=WAIT_S)
    subprocess.run([WINE10, "--run", "wineserver", "-w"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=WAIT_S)


@contextlib.contextmanager
def wine_server(env):
    """Wine's server and background processes for the block, kept up by a
    Wine process of the block's own (left to themselves they stop whenever
    no program runs), and stopped at its end."""
    keepalive = subprocess.Popen([WINE10, "cmd.exe"], env=env, stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        yield
    finally:
        keepalive.stdin.close()
        stop_wine_server(env)
        try:
            keepalive.wait(timeout=WAIT_S)
        except subprocess.TimeoutExpired:
            keepalive.kill()
            keepalive.wait()


# --- Processes of the prefix, from /proc -------------------------------------

def prefix_processes(prefix):
    """{pid: command line's first word} of every process whose environment
    names prefix as its WINEPREFIX."""
    wanted = b"WINEPREFIX=" + os.fsencode(prefix)
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if wanted not in f.read(1 << 20).split(b"\0"):
                    continue
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                command = f.read(4096).split(b"\0")[0].decode(errors="replace").strip()
        except OSError:
            continue
        found[int(entry)] = command
    return found


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return 0.0
    return (int(fields[11]) + int(fields[12])) / TICKS


def memory_mib(pid, field):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) / 1024.0
    except (OSError, ValueError, IndexError):
        pass
    return 0.0


def is_program(command):
    return command.lower().endswith("kestrelia.exe")


def is_driver(command):
    return "kestrelia_driver" in command.lower()


class CpuSample:
    """The CPU time each process of the prefix has used so far."""

    def __init__(self, prefix):
        self.seconds = {pid: (command, cpu_seconds(pid))
                        for pid, command in prefix_processes(prefix).items()
                        if not is_driver(command)}

    def since(self, earlier):
        """(program's CPU seconds, Wine's other processes' CPU seconds)
        between earlier and this sample; a process new since counts from 0."""
        program = wine = 0.0
        for pid, (command, seconds) in self.seconds.items():
            used = seconds - earlier.seconds.get(pid, (command, 0.0))[1]
            if is_program(command):
                program += used
            else:
                wine += used
        return program, wine


# --- The program --------------------------------------------------------------

class Program:
    """kestrelia.exe started on the session's display and the prefix, with
    an output folder of its own."""

    def __init__(self, args, env, folder):
        self.args, self.env, self.folder = args, env, folder
        # As on a first start, but for the folder.
        under_wine(env, "reg", "delete", SETTINGS_KEY, "/f")
        checked(env, "reg", "add", SETTINGS_KEY, "/v", "OutputFolder", "/t", "REG_SZ", "/d",
                windows_path(folder), "/f")
        self.log = open(os.path.join(folder, "..", "kestrelia.log"), "w")
        # The update check goes to a closed port and fails at once, silently.
        self.process = subprocess.Popen(
            [WINE10, args.program], env=dict(env, KESTRELIA_UPDATE_URL="http://127.0.0.1:1"),
            stdout=self.log, stderr=self.log, stdin=subprocess.DEVNULL)
        self.pid = None
        try:
            if self.driver("wait-window", str(WAIT_S * 1000))[0] != 0:
                raise RuntimeError("the control window did not come up")
            self.pid = wait_until(self.find_pid, "the kestrelia.exe process")
        except BaseException:
            self.close()
            raise

    def find_pid(self):
        prefix = self.env["WINEPREFIX"]
        return next((pid for pid, command in prefix_processes(prefix).items()
                     if is_program(command)), None)

    def driver(self, *arguments):
        return under_wine(self.env, self.args.driver, *arguments, timeout_s=WAIT_S + 30)

    def press(self, button):
        """Presses a button; returns the time the driver had pressed it by."""
        if self.driver("press", button)[0] != 0:
            raise RuntimeError(f"pressing {button} failed")
        return time.monotonic()

    def wait_status(self, prefix):
        returncode, status = self.driver("wait-status", prefix, str(WAIT_S * 1000))
        if returncode != 0:
            raise RuntimeError(f"the status line says {status.strip()!r}, awaited {prefix!r}")
        return time.monotonic()

    def recordings(self):
        return sorted(os.path.join(self.folder, name) for name in os.listdir(self.folder)
                      if name.endswith(".mp4"))

    def close(self):
        """Closes the window as a user would; ends the processes it started,
        by their ids, if it does not go."""
        if self.process.poll() is None:
            self.driver("press", "close")
            try:
                self.process.wait(timeout=WAIT_S)
            except subprocess.TimeoutExpired:
                for pid in [self.pid] if self.pid else []:
                    with contextlib.suppress(OSError):
                        os.kill(pid, signal.SIGKILL)
                self.process.kill()
                self.process.wait()
        self.log.close()


def record(args, session, env, work):
    """One recording of args.seconds; returns its row."""
    folder = os.path.join(work, "recordings")
    os.makedirs(folder)
    program = Program(args, env, folder)
    try:
        before = CpuSample(env["WINEPREFIX"])
        started = program.press("record")
        program.wait_status("Recording: ")
        time.sleep(max(0.0, args.seconds - (time.monotonic() - started)))
        stopped = program.press("record")
        path = wait_until(lambda: (program.recordings() or [None])[0], "the recording's file")
        wait_until(lambda: is_finished(path), "the recording to be finished", interval_s=0.02)
        finished = time.monotonic()
        after = CpuSample(env["WINEPREFIX"])
        program_cpu_s, wine_cpu_s = after.since(before)
        peak_mib = memory_mib(program.pid, "VmHWM")
        wine_mib = sum(memory_mib(pid, "VmRSS") for pid, (command, _) in after.seconds.items()
                       if not is_program(command))
    finally:
        program.close()
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
        shutil.copy(path, os.path.join(args.keep, f"{session.width}x{session.height}-"
                                                  f"{os.path.basename(path)}"))
    return file_row(path, program_cpu_s, wine_cpu_s, peak_mib, wine_mib, finished - stopped)


def strip_at(width):
    """Where the frame counter goes: at the top-right corner, since Wine
    puts the program's window at the top-left one, and the icon it shows for
    a program's tray icon when there is no tray beside it."""
    return (max(0, width - STRIP_WIDTH), 0)


def file_row(path, program_cpu_s, wine_cpu_s, peak_mib, wine_mib, stop_s):
    info = probe(path)
    recorded_s = float(info["format"]["duration"])
    times = sorted(packet_times(path))
    gaps_ms = [(b - a) * 1000 for a, b in zip(times, times[1:])]
    width = info["streams"][0]["width"]
    distinct, distinct_gap_ms, unreadable = distinct_frames(counters_in(path, *strip_at(width)))
    if distinct < 2:
        distinct_gap_ms = recorded_s * 1000  # nothing moved: the whole recording is one gap
    return {
        "tool": "kestrelia.exe",
        "cpu_per_s": (program_cpu_s + wine_cpu_s) / recorded_s,
        "program_cpu_per_s": program_cpu_s / recorded_s,
        "peak_mib": peak_mib,
        "wine_mib": wine_mib,
        "recorded_s": recorded_s,
        "frames": len(times),
        "fps": len(times) / recorded_s,
        "max_gap_ms": max(gaps_ms, default=0.0),
        "distinct": distinct,
        "distinct_per_s": distinct / recorded_s,
        "distinct_gap_ms": distinct_gap_ms,
        "unreadable": unreadable,
        "stop_s": stop_s,
        "notes": [],
    }


def encoder_alone(args, env, work, width, height):
    """The looped content's frames, counter stamped, as many as a recording
    of args.seconds holds, through the encoder transform as fast as it takes
    them; returns its row."""
    loop = os.path.join(work, "loop.nv12")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    f"testsrc2=size={width}x{height}:rate={FRAME_RATE}",
                    "-frames:v", str(LOOP_FRAMES), "-pix_fmt", "nv12", "-f", "rawvideo", loop],
                   check=True)
    count = int(round(args.seconds * FRAME_RATE))
    output = os.path.join(work, "encoder-alone.h264")
    line = checked(env, args.encoder, str(width), str(height), windows_path(loop), str(count),
                   windows_path(output), timeout_s=WAIT_S + 10 * args.seconds).split()
    values = dict(zip(line[0::2], line[1::2]))
    steps = line[line.index("step_ms") + 1:]
    os.remove(loop)
    pictures = probe(output)["streams"][0].get("nb_read_packets")
    seconds = float(values["seconds"])
    recorded_s = count / FRAME_RATE
    row = {
        "tool": "encoder alone",
        "cpu_per_s": float(values["cpu_s"]) / recorded_s,
        "program_cpu_per_s": float(values["cpu_s"]) / recorded_s,
        "peak_mib": float(values["peak_mib"]),
        "wine_mib": None,
        "recorded_s": recorded_s,
        "frames": count,
        "fps": count / seconds,
        "max_gap_ms": None,
        "stop_s": None,
        "notes": [f"{count} frames in {seconds:.2f} s; {values['pictures']} pictures out, "
                  f"{pictures} in the stream; a frame in and its pictures out took "
                  f"median {steps[0]} ms, p99 {steps[1]} ms, longest {steps[2]} ms"],
    }
    if str(pictures) != str(count):
        row["notes"].append(f"warning: {count} frames went in, the stream holds {pictures}")
    return row


def one_size(args, prefix, size, results):
    width, height = (int(v) for v in size.split("x"))
    session = XSession(width, height, content=None)
    work = tempfile.mkdtemp(prefix="kestrelia-winbench-")
    try:
        LoopedContent(session, args.content_player, f"testsrc2=size={size}:rate={FRAME_RATE}",
                      strip_at(width))
        env = wine_env(prefix, session.env())
        with wine_server(env):
            row = record(args, session, env, work)
            print_row(size, row)
            results.setdefault((size, "program"), []).append(row)
            if not args.no_encoder:
                row = encoder_alone(args, env, work, width, height)
                print_row(size, row)
                results.setdefault((size, "encoder"), []).append(row)
    finally:
        session.close()
        shutil.rmtree(work, ignore_errors=True)


HEADER = (f"{'size':>10} {'tool':<14} {'cpu s/s':>8} {'prog s/s':>8} {'peak MiB':>9} "
          f"{'wine MiB':>9} {'frames':>7} {'fps':>6} {'gap ms':>7} {'distinct/s':>10} "
          f"{'dgap ms':>8} {'stop s':>7}")


def number(value, width, digits):
    return f"{value:>{width}.{digits}f}" if value is not None else f"{'':>{width}}"


def print_row(size, row, notes=True):
    print(f"{size:>10} {row['tool']:<14} {number(row['cpu_per_s'], 8, 3)} "
          f"{number(row['program_cpu_per_s'], 8, 3)} {number(row['peak_mib'], 9, 1)} "
          f"{number(row['wine_mib'], 9, 1)} {row['frames']:>7.0f} {row['fps']:>6.2f} "
          f"{number(row['max_gap_ms'], 7, 1)} {number(row.get('distinct_per_s'), 10, 2)} "
          f"{number(row.get('distinct_gap_ms'), 8, 1)} {number(row['stop_s'], 7, 2)}",
          flush=True)
    if notes:
        for note in row["notes"]:
            print(f"{'':>10}   {note}")
        if "distinct" in row:
            print(f"{'':>10}   {row['recorded_s']:.2f} s recorded, {row['distinct']:.0f} distinct "
                  f"pictures, counter unreadable in {row['unreadable']:.0f} frames", flush=True)


def median_row(rows):
    row = dict(rows[0])
    for key, value in rows[0].items():
        if isinstance(value, (int, float)) and not isinstance(value, bool):
            row[key] = statistics.median(r[key] for r in rows)
    row["notes"] = []
    return row


def print_goals(results):
    """Against the medians, and for gaps against the worst run."""
    def check(what, ok):
        print(f"  {'met ' if ok else 'MISS'}  {what}")

    print("\ngoals")
    small = results.get(("1280x720", "program"))
    if small:
        ours = median_row(small)
        check(f"1280x720: at least 29 distinct pictures a second "
              f"(median {ours['distinct_per_s']:.2f})", ours["distinct_per_s"] >= 29)
        worst = max(r["distinct_gap_ms"] for r in small)
        check(f"1280x720: no gap between distinct pictures above 70 ms (worst run {worst:.0f} ms)",
              worst <= 70)
    big = results.get(("1920x1080", "program"))
    if big:
        ours = median_row(big)
        encoder = results.get(("1920x1080", "encoder"))
        if encoder:
            # The program records at most 30 a second, however fast the encoder.
            limit = min(FRAME_RATE, median_row(encoder)["fps"])
            check(f"1920x1080: distinct pictures at least 95 % of what the encoder alone "
                  f"sustains (median {ours['distinct_per_s']:.2f} a second against "
                  f"{limit:.2f}, ratio {ours['distinct_per_s'] / limit:.2f})",
                  ours["distinct_per_s"] >= 0.95 * limit)
        worst = max(r["distinct_gap_ms"] for r in big)
        check(f"1920x1080: no gap between distinct pictures above 100 ms "
              f"(worst run {worst:.0f} ms)", worst <= 100)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="kestrelia.exe")
    parser.add_argument("--driver", required=True, help="kestrelia_driver.exe")
    parser.add_argument("--encoder", required=True, help="kestrelia-mf-encode-frames.exe")
    parser.add_argument("--content-player", required=True,
                        help="the kestrelia-looped-frames program")
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--sizes", default="1280x720,1920x1080")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--prefix", help="a Wine prefix to use and keep (made if missing); "
                                         "by default one is made for the run and removed")
    parser.add_argument("--keep", help="a folder to copy the recordings into")
    parser.add_argument("--no-encoder", action="store_true",
                        help="skip the encoder alone")
    args = parser.parse_args()
    for path in (args.program, args.driver, args.encoder, args.content_player):
        if not os.path.isfile(path):
            parser.error(f"{path} does not exist")

    owned = args.prefix is None
    prefix = os.path.abspath(args.prefix) if args.prefix else tempfile.mkdtemp(
        prefix="kestrelia-winbench-prefix-")
    try:
        if not os.path.isfile(os.path.join(prefix, "system.reg")):
            make_prefix(prefix)
        results = {}
        for run in range(1, args.runs + 1):
            with open("/proc/loadavg") as load:
                # Other work on the machine shows in every figure.
                print(f"\nrun {run} of {args.runs}; load average {load.read().split()[0]}")
            print(HEADER)
            for size in args.sizes.split(","):
                one_size(args, prefix, size, results)
        if args.runs > 1:
            print(f"\nmedians of {args.runs} runs")
            print(HEADER)
            for (size, _), rows in results.items():
                print_row(size, median_row(rows), notes=False)
        print_goals(results)
    finally:
        if owned:
            shutil.rmtree(prefix, ignore_errors=True)


if __name__ == "__main__":
    main()
