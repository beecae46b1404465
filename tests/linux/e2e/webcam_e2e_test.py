"""End-to-end tests of the webcam overlay of the kestrelia control window,
with GStreamer test sources standing in for the camera."""

import os
import unittest

from media import frame_rgb, probe, recorded_so_far_s
from window_e2e_test import BACKGROUND, BUTTON_PX, RECORD, REGION, ControlWindowTest
from xsession import wait_until

WEBCAM = 5
OVERLAY_SIZE = (208, 158)
FRAME = (0x14, 0x14, 0x14)
RED = (0xFF, 0x00, 0x00)
# A plain colour behind everything: in a recording, red can only come from
# the overlay.
SCREEN_COLOUR = "0x204080"
SCREEN_RGB = (0x20, 0x40, 0x80)
# Where the control window is moved, clear of the overlay's corner and of
# the region recorded without it.
WINDOW_AT = (1000, 80)


def near(rgb, wanted, tolerance):
    return max(abs(a - b) for a, b in zip(rgb, wanted)) <= tolerance


class OverlayTest(ControlWindowTest):
    WIDTH, HEIGHT, CONTENT = 1600, 900, SCREEN_COLOUR

    def start_program(self):
        super().start_program()
        self.xdotool("windowmove", self.window, str(WINDOW_AT[0]), str(WINDOW_AT[1]))
        self.origin = wait_until(
            lambda: (origin := self.client_origin()) and origin[0] >= WINDOW_AT[0] and origin,
            "the control window at its new place")
        self.park_pointer()
        self.webcam_off = wait_until(
            lambda: (picture := self.button_picture(WEBCAM)) != bytes(BACKGROUND) * BUTTON_PX ** 2
            and picture, "the webcam button's tile")

    def overlays(self, only_visible=True):
        """(x, y, width, height) of each window of the program of the
        overlay's size; hidden ones too unless only_visible."""
        search = ["search", "--onlyvisible"] if only_visible else ["search"]
        found = []
        for window in self.xdotool(*search, "--pid", str(self.program.pid)).split():
            geometry = self.geometry(window)
            size = (int(geometry["WIDTH"]), int(geometry["HEIGHT"]))
            if size == OVERLAY_SIZE:
                found.append((int(geometry["X"]), int(geometry["Y"])) + size)
        return found

    def log(self):
        with open(os.path.join(self.home.path, "kestrelia.log")) as f:
            return f.read()

    def close_box(self, box):
        """Clicks OK, at the bottom right of a message box, until it is gone:
        a click that reached a box not yet ready for input is lost."""
        geometry = self.geometry(box)
        ok_x = int(geometry["X"]) + int(geometry["WIDTH"]) - 50
        ok_y = int(geometry["Y"]) + int(geometry["HEIGHT"]) - 24

        def gone():
            if box not in self.visible_windows("^Webcam$"):
                return True
            self.xdotool("mousemove", str(ok_x), str(ok_y), "click", "1")
            return False
        wait_until(gone, "the box to close", interval_s=0.5)
        self.park_pointer()


class WebcamPreview(OverlayTest):
    PROGRAM_ENV = {"KESTRELIA_WEBCAM_SOURCE": "videotestsrc is-live=true pattern=red"}

    def record(self, besides=()):
        """Records a second and a half through the window; the file."""
        idle = self.pause_picture()
        self.click_button(RECORD)
        self.wait_for_pause_picture(lambda picture: picture != idle, "the pause sign")
        path = wait_until(lambda: [p for p in self.recordings() if p not in besides],
                          "the recording's file")[0]
        wait_until(lambda: recorded_so_far_s(path) >= 1.5, "a second and a half recorded")
        self.click_button(RECORD)
        self.wait_for_pause_picture(lambda picture: picture == idle, "the idle picture")
        self.wait_until_ready()
        return self.wait_for_new_recording(besides)

    def test_overlay_shows_the_camera_is_recorded_with_the_screen_and_goes_away(self):
        self.click_button(WEBCAM)
        self.assertEqual(wait_until(self.overlays, "the overlay"), [(20, 20) + OVERLAY_SIZE])
        frame_points = [(20, 20), (23, 23), (227, 177), (124, 21), (21, 99), (226, 99)]
        preview_points = [(24, 24), (223, 173), (124, 99)]

        def painted():
            raw = self.session.screen()
            return (all(self.session.pixel(raw, x, y) == FRAME for x, y in frame_points) and
                    all(self.session.pixel(raw, x, y) == RED for x, y in preview_points))
        wait_until(painted, "a dark frame around a red picture")
        self.shot("webcam-overlay")
        self.assertNotEqual(self.button_picture(WEBCAM), self.webcam_off, "the button is lit")

        # Recorded like any window when it lies in the region.
        whole = self.record()
        frame = frame_rgb(whole, 0.5, self.WIDTH, self.HEIGHT, area=(0, 0, 240, 420))
        self.assertTrue(near(frame[99][124], RED, 40), frame[99][124])
        self.assertTrue(near(frame[99][21], FRAME, 16), frame[99][21])
        self.assertTrue(near(frame[400][124], SCREEN_RGB, 16), frame[400][124])

        # Dragged with the mouse.
        self.xdotool("mousemove", "100", "100", "mousedown", "1")
        self.xdotool("mousemove", "200", "150")
        self.xdotool("mousemove", "400", "300")
        self.xdotool("mouseup", "1")
        self.park_pointer()
        wait_until(lambda: self.overlays() == [(320, 220) + OVERLAY_SIZE], "the overlay dragged")

        # Left out of a region that does not hold it.
        self.click_button(REGION)
        self.wait_for_window("^Select Region$")
        self.xdotool("mousemove", "600", "450", "mousedown", "1")
        self.xdotool("mousemove", "800", "600")
        self.xdotool("mousemove", "1000", "800")
        self.xdotool("mouseup", "1")
        wait_until(lambda: not self.visible_windows("^Select Region$"),
                   "the region selector to close")
        wait_until(lambda: self.window in self.visible_windows("^kestrelia$"),
                   "the window to be back")
        self.park_pointer()
        region = self.record(besides=(whole,))
        video = probe(region)["streams"][0]
        self.assertEqual((video["width"], video["height"]), (400, 350))
        frame = frame_rgb(region, 0.5, 400, 350)
        off = [(x, y, rgb) for y, row in enumerate(frame) for x, rgb in enumerate(row)
               if not near(rgb, SCREEN_RGB, 24)]
        self.assertEqual(off[:5], [], f"{len(off)} pixels besides the screen's colour")

        # Switched off: the window is gone, not hidden.
        self.click_button(WEBCAM)
        wait_until(lambda: not self.overlays(only_visible=False), "the overlay to be destroyed")
        wait_until(lambda: self.button_picture(WEBCAM) == self.webcam_off, "the button dimmed")
        self.assertIsNone(self.program.poll())


class WebcamFailure(OverlayTest):
    """A camera that cannot be opened, or is lost while previewing: the box
    captioned "Webcam", no overlay left behind, the button dimmed."""

    def assert_box_then_dimmed(self):
        box = self.wait_for_window("^Webcam$")
        self.assertEqual(self.overlays(only_visible=False), [])
        self.shot("webcam-warning")
        self.close_box(box)
        wait_until(lambda: self.button_picture(WEBCAM) == self.webcam_off, "the button dimmed")
        self.assertEqual(self.overlays(only_visible=False), [])


class WebcamUnavailable(WebcamFailure):
    PROGRAM_ENV = {"KESTRELIA_WEBCAM_SOURCE": "nosuchelement"}

    def test_each_press_tells_and_leaves_no_overlay(self):
        for _ in range(2):
            self.click_button(WEBCAM)
            self.assert_box_then_dimmed()
        self.assertIn('no element "nosuchelement"', self.log())


class WebcamLost(WebcamFailure):
    # A camera that fails after three seconds of pictures, as when unplugged.
    PROGRAM_ENV = {"KESTRELIA_WEBCAM_SOURCE":
                   "videotestsrc is-live=true pattern=red ! identity error-after=90"}

    def test_a_camera_failing_while_previewing_closes_the_overlay(self):
        self.click_button(WEBCAM)
        self.assert_box_then_dimmed()
        self.assertIn("kestrelia: webcam: ", self.log(), "told as a loss, not a failed start")


if __name__ == "__main__":
    unittest.main()
