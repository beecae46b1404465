# Tests of kestrelia_win32_capture under Wine.
