# The Qt control window and its parts, on Qt's offscreen platform so that no
# display is needed.
find_package(Qt6 REQUIRED COMPONENTS Test)

add_executable(app_window_tests
    app_button_tile_test.cpp
    app_desktop_test.cpp
    app_download_progress_test.cpp
    app_off_ui_thread_test.cpp
    app_qt_application.cpp
    app_recording_sound_test.cpp
    app_region_selector_test.cpp
    app_single_instance_test.cpp
    app_update_check_thread_test.cpp
    app_widgets_test.cpp
    app_window_dialogs_test.cpp
    app_window_test.cpp
    dialog_test_support.cpp
)
# The fake engine is the core tests' own.
target_include_directories(app_window_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/core)
target_link_libraries(app_window_tests PRIVATE
    kestrelia_linux_app Qt6::Test GTest::gtest GTest::gtest_main)
gtest_discover_tests(app_window_tests
    TEST_PREFIX "App."
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
