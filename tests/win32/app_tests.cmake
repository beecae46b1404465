# The control window, its region selector and the program's single instance.
include(${PROJECT_SOURCE_DIR}/resources/windows/resources.cmake)
add_executable(app_window_tests
    app_region_selector_test.cpp
    app_window_test.cpp
    dialog_test_support.cpp
    ${KESTRELIA_RC}
)
target_include_directories(app_window_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(app_window_tests PRIVATE
    kestrelia_win32_app kestrelia_win32_capture kestrelia_mp4_test_support gdiplus)
kestrelia_add_gtest(app_window_tests SCREEN)

# kestrelia.exe itself, started as a user would.
add_executable(app_program_tests
    app_program_dialogs_test.cpp
    app_program_test.cpp
    app_single_instance_test.cpp
    capture_under_wine.cpp
    program_process.cpp
    program_settings_key.cpp
    ${KESTRELIA_RC}
)
target_compile_definitions(app_program_tests PRIVATE KESTRELIA_EXE="$<TARGET_FILE:kestrelia>")
target_link_libraries(app_program_tests PRIVATE kestrelia_win32_app)
add_dependencies(app_program_tests kestrelia)
kestrelia_add_gtest(app_program_tests SCREEN)

