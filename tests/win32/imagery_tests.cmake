# Tests of kestrelia_win32_imagery under Wine.
