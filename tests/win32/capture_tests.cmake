# Tests of kestrelia_win32_capture under Wine.

# The pure parts: where the pointer goes, and what failures mean.
add_executable(capture_win32_unit_tests
    file_failure_test.cpp
    gdi_pointer_placement_test.cpp
)
target_link_libraries(capture_win32_unit_tests PRIVATE kestrelia_win32_capture)
kestrelia_add_gtest(capture_win32_unit_tests)

# GDI grabbing on the real (virtual) display, through a test window.
add_executable(gdi_grabber_tests
    capture_under_wine.cpp
    gdi_frame_check.cpp
    gdi_grabber_pointer_test.cpp
    gdi_grabber_test.cpp
    gdi_object_count.cpp
    gdi_test_cursor.cpp
    gdi_test_window.cpp
)
target_include_directories(gdi_grabber_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
# ntdll: the GDI object count under Wine is read from the process's handle table.
target_link_libraries(gdi_grabber_tests PRIVATE kestrelia_win32_capture ntdll)
# It puts a top-most window on the shared display and moves the pointer.
kestrelia_add_gtest(gdi_grabber_tests SCREEN)

# The recording's file on disk, and the folder that recovery goes through.
add_executable(capture_file_tests
    capture_under_wine.cpp
    scratch_folder.cpp
    win32_byte_file_test.cpp
    win32_recording_files_test.cpp
    win32_recovery_folder_test.cpp
)
target_include_directories(capture_file_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(capture_file_tests PRIVATE kestrelia_win32_capture)
kestrelia_add_gtest(capture_file_tests)

# Media Foundation: media types, the H.264 and AAC encoder transforms, and
# the writer that puts its pictures into a file.
add_executable(mf_writer_tests
    fake_aac_transform.cpp
    mf_aac_encoder_test.cpp
    mf_h264_encoder_test.cpp
    mf_h264_profile_test.cpp
    mf_media_types_test.cpp
    mf_session_test.cpp
    recording_writer_win32_sound_test.cpp
    recording_writer_win32_test.cpp
    mft_picture_encoder_test.cpp
    mft_recording_encoders_test.cpp
    scratch_folder.cpp
)
target_include_directories(mf_writer_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(mf_writer_tests PRIVATE kestrelia_win32_capture kestrelia_mp4_test_support)
kestrelia_add_gtest(mf_writer_tests)
