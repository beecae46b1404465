# Tests of kestrelia_win32_webcam under Wine, which has no camera.
add_executable(webcam_tests
    capture_under_wine.cpp
    gdi_object_count.cpp
    webcam_graph_events_test.cpp
    webcam_overlay_test.cpp
)
target_include_directories(webcam_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
# ntdll: the GDI object count under Wine is read from the process's handle table.
target_link_libraries(webcam_tests PRIVATE kestrelia_win32_webcam ntdll strmiids ole32 uuid)
# It puts a top-most window on the shared display.
kestrelia_add_gtest(webcam_tests SCREEN)
