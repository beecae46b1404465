# FFmpeg encoding (src/linux/encode): files written by the writer, checked with ffprobe.
add_executable(ffmpeg_writer_tests
    bgrx_picture.cpp
    ffmpeg_writer_colour_test.cpp
    ffmpeg_writer_crash_test.cpp
    ffmpeg_writer_errors_test.cpp
    ffmpeg_writer_moved_test.cpp
    ffmpeg_writer_names_test.cpp
    ffmpeg_writer_output_test.cpp
    ffmpeg_writer_queue_test.cpp
    media_probe.cpp
    mp4_finish_on_disk_test.cpp
    mp4_two_tracks_on_disk_test.cpp
    posix_recovery_folder_test.cpp
    quiet_ffmpeg_logs.cpp
    scratch_directory.cpp
    tmpfs_mount.cpp
)
target_link_libraries(ffmpeg_writer_tests PRIVATE kestrelia_ffmpeg_writer)
kestrelia_add_gtest(ffmpeg_writer_tests)
