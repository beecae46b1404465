# X11 grabber: defines the library target kestrelia_x11_grabber.
