# Tests of kestrelia_ffmpeg_writer, checked with ffprobe.
