"""A private PulseAudio server for an end-to-end test."""

import os
import subprocess

from xsession import wait_until


class PulseServer:
    """pulseaudio on a socket of its own inside folder, with its own HOME and
    runtime folder, no D-Bus and anonymous clients; module_lines are the
    "load-module ..." lines it starts with. Stopped by its process id."""

    def __init__(self, folder, module_lines):
        home, runtime = os.path.join(folder, "home"), os.path.join(folder, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, 0o700)
        self.socket = os.path.join(folder, "native")
        script = os.path.join(folder, "server.pa")
        with open(script, "w", encoding="utf-8") as out:
            out.writelines(line + "\n" for line in module_lines)
            # Last, so that a client that gets in finds every module loaded.
            out.write(f"load-module module-native-protocol-unix auth-anonymous=1 "
                      f"socket={self.socket}\n")
        env = {name: value for name, value in os.environ.items()
               if not name.startswith(("XDG_", "DBUS_", "PULSE_")) and name not in ("HOME",
                                                                                   "DISPLAY")}
        env.update(HOME=home, XDG_RUNTIME_DIR=runtime,
                   DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(folder, "no-bus"))
        self.log_path = os.path.join(folder, "server.log")
        with open(self.log_path, "w") as log:
            # Should the test be killed outright, the server goes with it.
            self.process = subprocess.Popen(
                ["setpriv", "--pdeathsig", "TERM", "pulseaudio", "-n", "--daemonize=no",
                 "--exit-idle-time=-1", "--use-pid-file=no", "--realtime=no",
                 "--high-priority=no", "--disable-shm=yes", "--log-target=stderr", "-F", script],
                env=env, stdout=log, stderr=subprocess.STDOUT)
        try:
            wait_until(lambda: os.path.exists(self.socket) or self.process.poll() is not None,
                       "the PulseAudio server's socket")
            if self.process.poll() is not None:
                with open(self.log_path) as log:
                    raise RuntimeError(f"the PulseAudio server did not start: {log.read()}")
        except BaseException:
            self.close()
            raise

    @property
    def address(self):
        """For PULSE_SERVER."""
        return "unix:" + self.socket

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
