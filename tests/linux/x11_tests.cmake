# X11 screen grabbing (src/linux/x11), under private Xvfb servers.

# The pure parts: clipping, pixel formats and cursor blending.
add_executable(x11_grabber_unit_tests
    cursor_blend_test.cpp
    pixel_layout_test.cpp
    visible_area_test.cpp
)
target_link_libraries(x11_grabber_unit_tests PRIVATE kestrelia_x11_grabber)
kestrelia_add_gtest(x11_grabber_unit_tests)

# Against real X servers: every test process starts the Xvfb it needs.
add_executable(x11_grabber_display_tests
    child_process.cpp
    primary_screen_region_test.cpp
    x11_grabber_pointer_test.cpp
    x11_grabber_test.cpp
    x11_test_screen.cpp
    xvfb_server.cpp
)
target_include_directories(x11_grabber_display_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(x11_grabber_display_tests
    PRIVATE kestrelia_x11_grabber PkgConfig::KESTRELIA_X11)
kestrelia_add_gtest(x11_grabber_display_tests)

# The sound sync test's screen flasher and click writer.
add_executable(sync_flasher sync_flasher.cpp)
target_link_libraries(sync_flasher PRIVATE PkgConfig::KESTRELIA_X11)
