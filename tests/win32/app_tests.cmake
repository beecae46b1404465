# The control window, its region selector and the program's single instance.
include(${PROJECT_SOURCE_DIR}/resources/windows/resources.cmake)
add_executable(app_window_tests
    app_region_selector_test.cpp
    app_window_test.cpp
    dialog_test_support.cpp
    fake_aac_transform.cpp
    scratch_folder.cpp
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

# What the end-to-end tests on the host ask of the running program from inside
# Wine: pressing its buttons and reading its texts and boxes.
add_executable(kestrelia_driver e2e/program_driver.cpp program_process.cpp)
target_include_directories(kestrelia_driver PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/resources/windows)
target_compile_definitions(kestrelia_driver PRIVATE KESTRELIA_EXE="$<TARGET_FILE:kestrelia>")
target_link_libraries(kestrelia_driver PRIVATE kestrelia_core kestrelia_win32_audio user32 version)

# End-to-end tests of kestrelia.exe, run on the host: Python unittest classes
# that start the program under Wine on the run's display and prefix, work it
# through kestrelia_driver.exe and xdotool, and read the recordings back with
# ffprobe and ffmpeg. One class is one test, run alone: recordings are timed.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " wine_command)
# Those with sound run against a private PulseAudio server.
foreach(test_case RegionRecording PausedRecording SavingRecording CrashedRecording FullDisk
        SoundWithoutAac ForeignFiles)
    set(pulse_server)
    if(test_case MATCHES "^Sound")
        set(pulse_server ${CMAKE_CURRENT_SOURCE_DIR}/with_pulse_server.sh)
    endif()
    add_test(NAME ProgramE2E.${test_case}
             # A path, not the imported target: CTest would run a target
             # of the cross build through Wine.
             COMMAND ${pulse_server} ${Python3_EXECUTABLE} -m unittest -v
                     program_e2e_test.${test_case}
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
    set_tests_properties(ProgramE2E.${test_case} PROPERTIES
        ENVIRONMENT "KESTRELIA_EXE=$<TARGET_FILE:kestrelia>;KESTRELIA_DRIVER=$<TARGET_FILE:kestrelia_driver>;KESTRELIA_WINE=${wine_command};PYTHONDONTWRITEBYTECODE=1"
        RUN_SERIAL TRUE RESOURCE_LOCK kestrelia_screen TIMEOUT 600
        SKIP_REGULAR_EXPRESSION "skipped 'mounting a small disk needs root'")
endforeach()

# The control window's sound: the chosen endpoint opened off the window's
# thread and handed to the writer, and the settings window's choice of
# endpoint in kestrelia.exe, against a private PulseAudio server.
add_executable(app_sound_tests
    app_program_sound_test.cpp
    app_recording_sound_test.cpp
    program_process.cpp
    program_settings_key.cpp
    scratch_folder.cpp
)
target_include_directories(app_sound_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(app_sound_tests PRIVATE KESTRELIA_EXE="$<TARGET_FILE:kestrelia>")
target_link_libraries(app_sound_tests PRIVATE kestrelia_win32_app kestrelia_win32_capture)
add_dependencies(app_sound_tests kestrelia)
set_target_properties(app_sound_tests PROPERTIES CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_SOURCE_DIR}/with_pulse_server.sh;${CMAKE_CROSSCOMPILING_EMULATOR}")
kestrelia_add_gtest(app_sound_tests SCREEN)
