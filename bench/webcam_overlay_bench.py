"""CPU of the webcam overlay. The real kestrelia previews a 640x480, 30 fps
live test source on a private display; its CPU time while the overlay runs,
less the same program's idle CPU, is the overlay's cost. Set against it: the
same source converted and scaled the same way into a fakesink by
gst-launch-1.0, with no window, and the X server's CPU, which draws the
pictures on screen. Figures are percent of one core."""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "linux", "e2e"))
from xsession import XSession, wait_until  # noqa: E402

SOURCE = "videotestsrc is-live=true ! video/x-raw,width=640,height=480,framerate=30/1"
# What the overlay's pipeline does after its source, up to its appsink.
PREVIEW = ("videoconvert ! videoscale add-borders=true ! "
           "video/x-raw,format=BGRx,width=200,height=150,pixel-aspect-ratio=1/1 ! "
           "fakesink sync=false")
BACKGROUND = (0x2D, 0x2D, 0x30)  # the control area's colour
WEBCAM_BUTTON = 5
OVERLAY_SIZE = ("208", "158")
SETTLE_S = 2


def cpu_s(pid):
    """User and system CPU seconds of a process, all its threads."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def percent_of_a_core(pids, seconds):
    """CPU of each process over the next seconds, in percent of one core."""
    before = [cpu_s(pid) for pid in pids]
    start = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - start
    return [100 * (cpu_s(pid) - was) / elapsed for pid, was in zip(pids, before)]


class Program:
    """kestrelia on the session's display, with a home of its own."""

    def __init__(self, program, session, home):
        self.session = session
        runtime = os.path.join(home, "runtime")
        os.mkdir(runtime, 0o700)
        self.env = session.env(HOME=home, XDG_RUNTIME_DIR=runtime, XDG_SESSION_TYPE="x11",
                               KESTRELIA_WEBCAM_SOURCE=SOURCE)
        self.process = subprocess.Popen([program], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.window = wait_until(lambda: self.xdotool("search", "--onlyvisible", "--name",
                                                      "^kestrelia$"), "the control window")
        self.origin = wait_until(self.client_origin, "the control area")

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool", *arguments], env=self.env, capture_output=True,
                              text=True).stdout.strip()

    def geometry(self, window):
        return dict(line.split("=") for line in
                    self.xdotool("getwindowgeometry", "--shell", window).splitlines())

    def client_origin(self):
        geometry = self.geometry(self.window.split()[0])
        x, y = int(geometry["X"]), int(geometry["Y"])
        raw = self.session.screen()
        for dy in range(80):
            if self.session.pixel(raw, x + 5, y + dy) == BACKGROUND:
                return x, y + dy
        return None

    def overlay_shown(self):
        for window in self.xdotool("search", "--onlyvisible", "--pid",
                                   str(self.process.pid)).split():
            geometry = self.geometry(window)
            if (geometry["WIDTH"], geometry["HEIGHT"]) == OVERLAY_SIZE:
                return True
        return False

    def switch_webcam_on(self):
        x = self.origin[0] + 47 + 75 * WEBCAM_BUTTON + 24
        y = self.origin[1] + 60 + 24
        self.xdotool("mousemove", str(x), str(y), "click", "1")
        self.xdotool("mousemove", str(self.session.width - 2), str(self.session.height - 2))
        wait_until(self.overlay_shown, "the overlay")

    def close(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True, help="the kestrelia program")
    parser.add_argument("--seconds", type=float, default=20)
    args = parser.parse_args()

    session = XSession(1280, 720, content="")
    try:
        with tempfile.TemporaryDirectory(prefix="kestrelia-bench-") as home:
            program = Program(args.program, session, home)
            try:
                pids = [program.process.pid, session.xvfb.pid]
                time.sleep(SETTLE_S)
                idle, idle_x = percent_of_a_core(pids, args.seconds)
                program.switch_webcam_on()
                time.sleep(SETTLE_S)
                shown, shown_x = percent_of_a_core(pids, args.seconds)
            finally:
                program.close()
        launch = subprocess.Popen(["gst-launch-1.0", "-q", *f"{SOURCE} ! {PREVIEW}".split()],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(SETTLE_S)
            (pipeline,) = percent_of_a_core([launch.pid], args.seconds)
        finally:
            launch.terminate()
            launch.wait()
    finally:
        session.close()

    overlay = shown - idle
    rows = [
        ("kestrelia idle", idle),
        ("kestrelia with the overlay", shown),
        ("overlay (with - idle)", overlay),
        ("gst-launch, same pipeline into fakesink", pipeline),
        ("overlay beyond the pipeline", overlay - pipeline),
        ("X server, overlay shown - idle", shown_x - idle_x),
    ]
    print(f"{args.seconds:g} s of {SOURCE}; percent of one core")
    for name, value in rows:
        print(f"{name:<42} {value:>7.2f}")


if __name__ == "__main__":
    main()
