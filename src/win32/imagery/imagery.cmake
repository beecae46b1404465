# Button images (GDI+) and dark owner-drawn buttons: target kestrelia_win32_imagery.
