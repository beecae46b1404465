# GDI screen grabber and Media Foundation writer: target kestrelia_win32_capture.
