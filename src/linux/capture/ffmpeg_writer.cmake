# FFmpeg writer: defines the library target kestrelia_ffmpeg_writer.
