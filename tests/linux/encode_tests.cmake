# FFmpeg encoding (src/linux/encode): files written by the recording writer with
# the Linux encoders, checked with ffprobe.
add_executable(linux_writer_tests
    bgrx_picture.cpp
    linux_writer_colour_test.cpp
    linux_writer_crash_test.cpp
    linux_writer_errors_test.cpp
    linux_writer_moved_test.cpp
    linux_writer_names_test.cpp
    linux_writer_output_test.cpp
    linux_writer_queue_test.cpp
    media_probe.cpp
    mp4_finish_on_disk_test.cpp
    mp4_two_tracks_on_disk_test.cpp
    posix_recovery_folder_test.cpp
    quiet_ffmpeg_logs.cpp
    scratch_directory.cpp
    tmpfs_mount.cpp
    x264_picture_encoder_test.cpp
)
target_link_libraries(linux_writer_tests PRIVATE kestrelia_ffmpeg_writer)
kestrelia_add_gtest(linux_writer_tests)
