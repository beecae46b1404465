# The webcam overlay with real GStreamer pipelines, on a private Xvfb that
# each test process starts for itself.
add_executable(webcam_overlay_tests
    child_process.cpp
    qt_on_xvfb.cpp
    webcam_overlay_test.cpp
    x11_window_probe.cpp
    xvfb_server.cpp
)
target_include_directories(webcam_overlay_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(webcam_overlay_tests PRIVATE
    kestrelia_linux_webcam Qt6::Test PkgConfig::KESTRELIA_X11 GTest::gtest GTest::gtest_main)
gtest_discover_tests(webcam_overlay_tests
    TEST_PREFIX "Webcam."
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT 300)
