# Tests of kestrelia_x11_grabber under a private Xvfb.
