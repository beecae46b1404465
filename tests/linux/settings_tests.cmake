# The settings window's parts: the audio input list against private
# PulseAudio servers, the settings file, and the two windows on a private
# Xvfb.
add_executable(pulse_audio_tests
    child_process.cpp
    pulse_audio_inputs_test.cpp
    pulse_test_server.cpp
    scratch_directory.cpp
)
target_include_directories(pulse_audio_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(pulse_audio_tests PRIVATE kestrelia_linux_audio)
kestrelia_add_gtest(pulse_audio_tests)

add_executable(settings_store_tests
    qt_settings_store_test.cpp
    scratch_directory.cpp
)
target_include_directories(settings_store_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(settings_store_tests PRIVATE kestrelia_linux_settings)
kestrelia_add_gtest(settings_store_tests)

find_package(Qt6 REQUIRED COMPONENTS Test)
add_executable(dialog_window_tests
    about_window_test.cpp
    child_process.cpp
    dialog_test_support.cpp
    qt_on_xvfb.cpp
    settings_window_test.cpp
    xvfb_server.cpp
)
target_include_directories(dialog_window_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(dialog_window_tests PRIVATE kestrelia_linux_dialogs Qt6::Test)
kestrelia_add_gtest(dialog_window_tests)
