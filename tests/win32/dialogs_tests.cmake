# The settings and About windows, with their nested loops, on the display.
add_executable(dialogs_tests
    dialog_test_support.cpp
    dialogs_about_window_test.cpp
    dialogs_nested_loop_test.cpp
    dialogs_settings_window_test.cpp
)
target_include_directories(dialogs_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(dialogs_tests PRIVATE kestrelia_win32_dialogs)
kestrelia_add_gtest(dialogs_tests SCREEN)
