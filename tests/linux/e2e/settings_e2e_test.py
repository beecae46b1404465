"""End-to-end tests of the settings and About windows of kestrelia: opened
from the menus and accelerators, applied, kept in the settings file across
restarts, and the audio inputs of a private PulseAudio server."""

import configparser
import os
import shutil
import time
import unittest

from pulse_server import PulseServer
from webcam_e2e_test import OVERLAY_SIZE, WEBCAM, OverlayTest
from x11_close import close_window
from xsession import wait_until

# Menu titles in the menu bar, from the window's top-left corner.
FILE_MENU, HELP_MENU = (16, 10), (58, 10)
SETTINGS_SIZE, ABOUT_SIZE = (460, 390), (340, 180)
# In the settings window: the lists' fields and the buttons.
RESOLUTION_LIST, AUDIO_LIST, POSITION_LIST = (224, 108), (224, 166), (224, 224)
CLOSE_BUTTON, APPLY_BUTTON = (246, 278), (370, 278)
BOTTOM_RIGHT = 3


class DialogTest(OverlayTest):
    """The program on a 1600 x 900 screen with its window clear of the
    overlay's corners, and a red test picture for a camera."""

    PROGRAM_ENV = {"KESTRELIA_WEBCAM_SOURCE": "videotestsrc is-live=true pattern=red"}

    def settings_file(self):
        return os.path.join(self.env["XDG_CONFIG_HOME"], "Kestrelia", "kestrelia.conf")

    def stored(self):
        """The settings file's values; empty when there is no file."""
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(self.settings_file(), encoding="utf-8")
        return dict(parser["General"]) if parser.has_section("General") else {}

    def program_windows(self):
        return set(self.xdotool("search", "--onlyvisible", "--class", "kestrelia").split())

    def place(self, window):
        geometry = self.geometry(window)
        return tuple(int(geometry[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))

    def centred(self, size):
        """Where a window of that size belongs: centred on the main window,
        the halves truncated toward zero."""
        x, y, width, height = self.place(self.window)
        return (x + int((width - size[0]) / 2), y + int((height - size[1]) / 2)) + size

    def with_popup(self, x, y, keys):
        """Clicks at (x, y), which opens a menu or a list's drop-down, and
        answers it with keys once it is up; the popup holds the keyboard."""
        before = self.program_windows()
        self.xdotool("mousemove", str(x), str(y), "click", "1")
        popup = wait_until(lambda: self.program_windows() - before, "the popup")
        self.xdotool("key", *keys)
        wait_until(lambda: not popup & self.program_windows(), "the popup to close")
        self.park_pointer()

    def menu(self, title, keys):
        x, y, _, _ = self.place(self.window)
        self.with_popup(x + title[0], y + title[1], keys)

    def open_settings(self):
        """Chooses "General Settings..." and returns the window once shown."""
        self.menu(FILE_MENU, ["Down", "Return"])
        return self.wait_for_window("^General Settings$")

    def choose_last_row(self, dialog, field):
        x, y, _, _ = self.place(dialog)
        self.with_popup(x + field[0], y + field[1], ["End", "Return"])

    def press(self, dialog, button):
        """Clicks a button that closes the settings window."""
        x, y, _, _ = self.place(dialog)
        self.xdotool("mousemove", str(x + button[0]), str(y + button[1]), "click", "1")
        self.park_pointer()
        wait_until(lambda: dialog not in self.visible_windows("^General Settings$"),
                   "the settings window to close")

    def apply_as_shown(self):
        """Opens the settings and applies what they show, with the file
        removed first: what comes back in it is what the window showed."""
        dialog = self.open_settings()
        if os.path.exists(self.settings_file()):
            os.remove(self.settings_file())
        self.press(dialog, APPLY_BUTTON)
        return wait_until(self.stored, "the settings file")

    def webcam_on(self):
        self.click_button(WEBCAM)
        return wait_until(self.overlays, "the overlay")


class SettingsWindow(DialogTest):

    def test_close_keeps_apply_stores_moves_the_overlay_and_survives_a_restart(self):
        dialog = self.open_settings()
        self.assertEqual(self.place(dialog), self.centred(SETTINGS_SIZE))
        self.shot("settings-window")
        self.choose_last_row(dialog, POSITION_LIST)
        self.press(dialog, CLOSE_BUTTON)
        self.assertFalse(os.path.exists(self.settings_file()), "Close stores nothing")

        self.assertEqual(self.webcam_on(), [(20, 20) + OVERLAY_SIZE])  # still Top-Left
        dialog = self.open_settings()
        self.choose_last_row(dialog, POSITION_LIST)
        self.press(dialog, APPLY_BUTTON)
        self.assertEqual(self.stored(), {"ResolutionIndex": "0", "AudioDeviceIndex": "0",
                                         "WebcamPosition": str(BOTTOM_RIGHT)})
        corner = (self.WIDTH - 228, self.HEIGHT - 178) + OVERLAY_SIZE
        wait_until(lambda: self.overlays() == [corner], "the overlay in the bottom-right corner")

        self.assertEqual(self.apply_as_shown()["WebcamPosition"], str(BOTTOM_RIGHT))

        # Leaving through the menu while the window is open ends the program.
        self.open_settings()
        self.menu(FILE_MENU, ["x"])  # E&xit
        self.assert_ends("Exit with the settings window open")

        self.start_program()
        self.assertEqual(self.webcam_on(), [corner])
        self.assertEqual(self.apply_as_shown()["WebcamPosition"], str(BOTTOM_RIGHT))


class AboutWindow(DialogTest):

    def about_windows(self):
        return self.visible_windows("^About Kestrelia$")

    def test_menu_and_accelerators_open_one_window_over_the_main_one(self):
        openings = {
            "the menu": lambda: self.menu(HELP_MENU, ["Down", "Return"]),
            "Alt+/": lambda: self.xdotool("key", "alt+slash"),
            "Alt+?": lambda: self.xdotool("key", "alt+question"),
        }
        for name, opening in openings.items():
            with self.subTest(name):
                # No window manager gives the main window the keyboard.
                self.xdotool("windowfocus", "--sync", self.window)
                opening()
                about = self.wait_for_window("^About Kestrelia$")
                self.assertEqual(self.place(about), self.centred(ABOUT_SIZE))
                self.menu(HELP_MENU, ["Down", "Return"])  # a second opening
                self.assertEqual(self.about_windows(), [about])
                close_window(self.session.display, about)
                wait_until(lambda: not self.about_windows(), "the About window to close")

        self.xdotool("windowfocus", "--sync", self.window)
        self.xdotool("key", "alt+slash")
        self.wait_for_window("^About Kestrelia$")
        self.shot("about-window")
        close_window(self.session.display, self.window)  # the main window's close box
        self.assert_ends("closing the main window with the About window open")


class StoredSettings(DialogTest):
    """A damaged file from an earlier run: each bad value falls back to its
    default, the good ones are kept; a folder that has gone gives way to the
    default one."""

    def prepare_home(self):
        self.chosen = os.path.join(self.home.path, "chosen")
        os.makedirs(self.chosen)
        os.makedirs(os.path.dirname(self.settings_file()))
        with open(self.settings_file(), "w") as out:
            out.write("[General]\nResolutionIndex=9\nAudioDeviceIndex=banana\nWebcamPosition=2\n"
                      f"OutputFolder={self.chosen}\n")

    def test_bad_values_and_a_vanished_folder_fall_back_one_by_one(self):
        self.assertFalse(os.path.exists(self.folder), "the stored folder is taken")
        self.assertEqual(self.webcam_on(), [(20, self.HEIGHT - 178) + OVERLAY_SIZE])
        dialog = self.open_settings()
        self.press(dialog, APPLY_BUTTON)
        self.assertEqual(self.stored(), {"ResolutionIndex": "0", "AudioDeviceIndex": "0",
                                         "WebcamPosition": "2", "OutputFolder": self.chosen})

        self.stop_program()
        shutil.rmtree(self.chosen)
        self.start_program()
        wait_until(lambda: os.path.isdir(self.folder), "the default folder, made at start-up")
        self.assertFalse(os.path.exists(self.chosen))


class AudioInputs(DialogTest):
    """The inputs of a private server: two that share a name, one whose name
    is not ASCII, and an output whose monitor must be left out. Then the
    same program once the server has gone."""

    def prepare_home(self):
        folder = os.path.join(self.home.path, "pulse")
        self.server = PulseServer(folder, [
            "load-module module-null-source source_name=usb_one description=USB",
            "load-module module-null-sink sink_name=speakers "
            "sink_properties=device.description=Speakers",
            "load-module module-null-source source_name=usb_two description=USB",
            "load-module module-null-source source_name=team "
            "description=\"Micro de l'\u00e9quipe\"",
        ])
        self.addCleanup(self.server.close)
        client = os.path.join(folder, "client.conf")
        with open(client, "w") as out:
            out.write("autospawn = no\n")
        self.env.update(PULSE_SERVER=self.server.address, PULSE_CLIENTCONFIG=client)

    def test_sources_are_listed_then_only_no_audio_once_the_server_has_gone(self):
        dialog = self.open_settings()
        self.shot("settings-audio")
        self.choose_last_row(dialog, AUDIO_LIST)
        self.press(dialog, APPLY_BUTTON)
        # "No Audio" and three inputs.
        self.assertEqual(self.stored()["AudioDeviceIndex"], "3")

        self.server.close()
        before = time.monotonic()
        dialog = self.open_settings()
        # A missing server is refused at once; the bound is far above that,
        # for a loaded machine, and only catches a long wait.
        self.assertLess(time.monotonic() - before, 15)
        self.press(dialog, APPLY_BUTTON)
        # The stored row is past the end of a list of one: its last row.
        self.assertEqual(self.stored()["AudioDeviceIndex"], "0")


if __name__ == "__main__":
    unittest.main()
