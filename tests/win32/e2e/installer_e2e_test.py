"""End-to-end tests of the Windows installer under Wine, on the real
Kestrelia-Setup-<version>.exe that the build makes: a silent install and
uninstall, an install over a running copy, and the updater closing its loop
through the installer of the next version.

The installer writes to the test run's Wine prefix (Program Files, the
machine's registry, the Start menu); each test leaves the prefix as it found
it, uninstalling what it installed."""

import hashlib
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "linux", "e2e"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "update_server"))
from media import is_finished, probe  # noqa: E402
from program_e2e_test import (DRIVER, SETTINGS_KEY, WAIT_S, WINE, descendants,  # noqa: E402
                              run_under_wine, wait_until, windows_path)
import update_server  # noqa: E402

PROGRAM = os.environ.get("KESTRELIA_EXE", "")
INSTALLER = os.environ.get("KESTRELIA_INSTALLER", "")
NEXT_INSTALLER = os.environ.get("KESTRELIA_NEXT_INSTALLER", "")
VERSION = os.environ.get("KESTRELIA_VERSION", "")
NEXT_VERSION = os.environ.get("KESTRELIA_NEXT_VERSION", "")

UPDATE_KEY = r"HKCU\SOFTWARE\Kestrelia\Update"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrelia"
INSTALLED_EXE = r"C:\Program Files\Kestrelia\kestrelia.exe"
PREFIX = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
INSTALL_FOLDER = os.path.join(PREFIX, "drive_c", "Program Files", "Kestrelia")
SHORTCUT = os.path.join(PREFIX, "drive_c", "ProgramData", "Microsoft", "Windows", "Start Menu",
                        "Programs", "Kestrelia.lnk")


def registry_values(key):
    """The values of a registry key as {name: text}, or None without the key."""
    returncode, output = run_under_wine("reg", "query", key)
    if returncode != 0:
        return None
    values = {}
    for line in output.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2] if len(parts) == 3 else ""
    return values


def file_version(windows_file):
    """The VERSIONINFO of a file: fixed numbers, ProductVersion, FileVersion,
    ProductName, FileDescription, LegalCopyright; None when it has none."""
    returncode, output = run_under_wine(DRIVER, "file-version", windows_file)
    return output.splitlines() if returncode == 0 else None


def is_installed():
    return registry_values(UNINSTALL_KEY) is not None


def is_removed():
    return (not is_installed() and not os.path.exists(INSTALL_FOLDER)
            and not os.path.exists(SHORTCUT))


def installer_processes():
    """Processes of Wine running an installer or uninstaller of Kestrelia."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                command = f.read().decode(errors="replace").lower()
        except OSError:
            continue
        if any(name in command for name in ("kestrelia-setup", "kestrelia\\uninstall.exe",
                                            "un_a.exe", "\\un.exe")):
            found.append(int(entry))
    return found


def install(installer):
    """Runs an installer silently to its end."""
    returncode, output = run_under_wine(installer, "/S", timeout_s=WAIT_S * 3)
    if returncode != 0:
        raise AssertionError(f"the installer ended with {returncode}: {output}")


def uninstall():
    """Runs the registered quiet uninstall and waits until nothing is left.
    NSIS's uninstaller copies itself away and returns at once, so the test
    waits for its work rather than for it."""
    values = registry_values(UNINSTALL_KEY)
    if values is None:
        return
    # A quoted program, then its arguments, as Windows reads a command line.
    quoted, _, arguments = values["QuietUninstallString"].partition('" ')
    run_under_wine(quoted.strip('"'), *arguments.split())
    wait_until(is_removed, "the uninstaller to remove the program")
    wait_until(lambda: not installer_processes(), "the uninstaller to end")


@unittest.skipUnless(INSTALLER, "no installer was built (makensis missing)")
class VersionsAgree(unittest.TestCase):
    """The project's version, as the build's kestrelia.exe and installer carry it."""

    def test_the_program_and_the_installer_carry_the_project_version(self):
        numbers = ".".join((VERSION.split(".") + ["0"] * 4)[:4])
        fixed, product, file, name, description, copyright_line = file_version(windows_path(PROGRAM))
        self.assertEqual((fixed, product, file), (numbers, VERSION, VERSION))
        self.assertEqual((name, description), ("Kestrelia", "Kestrelia screen recorder"))
        self.assertRegex(copyright_line, r"^Copyright \(C\) 20[0-9]{2} Kestrelia\.")

        self.assertEqual(os.path.basename(INSTALLER), f"Kestrelia-Setup-{VERSION}.exe")
        fixed, product, file, name, _, _ = file_version(windows_path(INSTALLER))
        self.assertEqual((fixed, product, file, name), (numbers, VERSION, VERSION, "Kestrelia"))

        fixed, product, _, _, _, _ = file_version(windows_path(NEXT_INSTALLER))
        self.assertEqual(product, NEXT_VERSION)
        self.assertNotEqual(NEXT_VERSION, VERSION)


@unittest.skipUnless(INSTALLER, "no installer was built (makensis missing)")
class InstallerTest(unittest.TestCase):
    """A prefix without Kestrelia installed, before and after."""

    def setUp(self):
        uninstall()
        self.assertTrue(is_removed(), "a copy was installed before the test")
        self.addCleanup(uninstall)
        self.work = tempfile.mkdtemp(prefix="kestrelia-installer-e2e-")
        self.program = None
        self.addCleanup(self.stop_program)

    def start_installed(self, update_url="http://127.0.0.1:1", output_folder=None):
        """Starts the installed kestrelia.exe and waits for its window."""
        if output_folder is not None:
            run_under_wine("reg", "add", SETTINGS_KEY, "/v", "OutputFolder", "/t", "REG_SZ",
                           "/d", windows_path(output_folder), "/f")
            self.addCleanup(run_under_wine, "reg", "delete", SETTINGS_KEY, "/f")
        log = open(os.path.join(self.work, f"kestrelia-{time.monotonic_ns()}.log"), "w")
        self.addCleanup(log.close)
        env = dict(os.environ, KESTRELIA_UPDATE_URL=update_url)
        for proxy in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy"):
            env.pop(proxy, None)
        self.program = subprocess.Popen([*WINE, INSTALLED_EXE], stdout=log, stderr=log, env=env)
        returncode, _ = run_under_wine(DRIVER, "wait-window", str(WAIT_S * 1000),
                                       timeout_s=WAIT_S + 30)
        self.assertEqual(returncode, 0, "the installed program's window did not come up")

    def stop_program(self):
        if self.program is None or self.program.poll() is not None:
            return
        run_under_wine(DRIVER, "press", "close")
        try:
            self.program.wait(timeout=WAIT_S)
        except subprocess.TimeoutExpired:
            for pid in reversed(descendants(self.program.pid)):
                os.kill(pid, signal.SIGKILL)
            self.program.kill()
            self.program.wait()

    def wait_program_gone(self):
        try:
            self.program.wait(timeout=WAIT_S)
        except subprocess.TimeoutExpired:
            self.fail("the running copy did not end")

    def assert_installed(self, version):
        self.assertTrue(os.path.isfile(os.path.join(INSTALL_FOLDER, "kestrelia.exe")))
        self.assertTrue(os.path.isfile(os.path.join(INSTALL_FOLDER, "uninstall.exe")))
        self.assertTrue(os.path.isfile(SHORTCUT), "the Start menu shortcut")
        values = registry_values(UNINSTALL_KEY)
        self.assertIsNotNone(values, "the uninstall entry")
        self.assertEqual(values.get("DisplayName"), "Kestrelia")
        self.assertEqual(values.get("DisplayVersion"), version)
        self.assertEqual(values.get("Publisher"), "Kestrelia")
        self.assertEqual(values.get("DisplayIcon"), INSTALLED_EXE + ",0")
        uninstaller = '"C:\\Program Files\\Kestrelia\\uninstall.exe"'
        self.assertEqual(values.get("UninstallString"), uninstaller)
        self.assertEqual(values.get("QuietUninstallString"), uninstaller + " /S")
        # In KiB: the program alone is a few MiB.
        self.assertGreater(int(values.get("EstimatedSize", "0"), 0), 1024)
        self.assertEqual(file_version(INSTALLED_EXE)[1], version)


class SilentInstall(InstallerTest):

    def test_installs_starts_at_its_version_and_uninstalls_without_a_trace(self):
        install(INSTALLER)
        self.assert_installed(VERSION)

        self.start_installed()
        returncode, lines = run_under_wine(DRIVER, "about", str(WAIT_S * 1000), "close")
        self.assertEqual(returncode, 0, "the About window did not open")
        self.assertIn(f"Version {VERSION}", lines.splitlines())
        self.stop_program()

        # The user's settings are theirs, and stay.
        run_under_wine("reg", "add", SETTINGS_KEY, "/v", "WebcamPosition", "/t", "REG_DWORD",
                       "/d", "2", "/f")
        self.addCleanup(run_under_wine, "reg", "delete", SETTINGS_KEY, "/f")
        uninstall()
        self.assertTrue(is_removed())
        self.assertEqual(registry_values(SETTINGS_KEY).get("WebcamPosition"), "0x2")


@unittest.skipUnless(NEXT_INSTALLER, "no installer of the next version was built")
class InstallOverRunningCopy(InstallerTest):

    def test_the_running_copy_finishes_its_recording_and_ends_first(self):
        install(INSTALLER)
        recordings = os.path.join(self.work, "recordings")
        os.makedirs(recordings)
        self.start_installed(output_folder=recordings)
        run_under_wine(DRIVER, "press", "record")
        returncode, status = run_under_wine(DRIVER, "wait-status", "Recording: ",
                                            str(WAIT_S * 1000), timeout_s=WAIT_S + 30)
        self.assertEqual(returncode, 0, f"the recording did not start: {status!r}")

        install(NEXT_INSTALLER)

        self.wait_program_gone()
        self.assert_installed(NEXT_VERSION)
        files = [os.path.join(recordings, name) for name in os.listdir(recordings)]
        self.assertEqual(len(files), 1, files)
        self.assertTrue(is_finished(files[0]), "the recording was not finished")
        self.assertEqual(probe(files[0])["streams"][0]["codec_name"], "h264")


@unittest.skipUnless(NEXT_INSTALLER, "no installer of the next version was built")
class UpdateThroughInstaller(InstallerTest):

    def test_the_offered_installer_replaces_the_running_version(self):
        # A version whose installer was launched once is never offered again.
        run_under_wine("reg", "delete", UPDATE_KEY, "/f")
        self.addCleanup(run_under_wine, "reg", "delete", UPDATE_KEY, "/f")
        install(INSTALLER)
        with open(NEXT_INSTALLER, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        reply = os.path.join(self.work, "reply.json")
        server = update_server.start_server(reply_file=reply, installer_file=NEXT_INSTALLER)
        self.addCleanup(server.stop)
        with open(reply, "w") as f:
            json.dump({"available": True, "version": NEXT_VERSION, "changelog": "Next",
                       "download_url": server.base_url + "/installer/file/Kestrelia-Setup.exe",
                       "sha256": digest}, f, separators=(",", ":"))

        self.start_installed(update_url=server.base_url)
        returncode, offer = run_under_wine(DRIVER, "wait-box", str(WAIT_S * 1000), "close",
                                           timeout_s=WAIT_S + 30)
        self.assertEqual(returncode, 0, "no update was offered")
        self.assertIn(NEXT_VERSION, offer)

        # OK: the download, the installer started elevated, the program gone.
        self.wait_program_gone()
        wait_until(lambda: (file_version(INSTALLED_EXE) or [None, None])[1] == NEXT_VERSION,
                   f"Program Files\\Kestrelia\\kestrelia.exe at {NEXT_VERSION}", WAIT_S * 2)
        wait_until(lambda: not installer_processes(), "the installer to end")
        self.assert_installed(NEXT_VERSION)
        self.assertEqual(registry_values(UPDATE_KEY).get("AcknowledgedVersion"), NEXT_VERSION)


if __name__ == "__main__":
    unittest.main()
