# The audio input list, on Wine's real enumeration. A wrapper around Wine
# gives each test run its own PulseAudio server, or none.
set(pulse_wrapper ${CMAKE_CURRENT_SOURCE_DIR}/with_pulse_server.sh)

add_executable(audio_devices_tests audio_devices_test.cpp)
target_link_libraries(audio_devices_tests PRIVATE kestrelia_win32_audio)
set_target_properties(audio_devices_tests PROPERTIES
    CROSSCOMPILING_EMULATOR "${pulse_wrapper};--no-server;${CMAKE_CROSSCOMPILING_EMULATOR}")
kestrelia_add_gtest(audio_devices_tests)

add_executable(audio_devices_pulse_tests audio_devices_pulse_test.cpp)
target_link_libraries(audio_devices_pulse_tests PRIVATE kestrelia_win32_audio)
set_target_properties(audio_devices_pulse_tests PROPERTIES
    CROSSCOMPILING_EMULATOR "${pulse_wrapper};${CMAKE_CROSSCOMPILING_EMULATOR}")
kestrelia_add_gtest(audio_devices_pulse_tests)

# Capture through WASAPI from the private server's tone source, and the
# times and conversion of what endpoints give.
add_executable(wasapi_capture_tests
    packet_times_test.cpp
    pcm_conversion_test.cpp
    wasapi_audio_input_test.cpp
    wasapi_capture_test.cpp
)
target_link_libraries(wasapi_capture_tests PRIVATE kestrelia_win32_audio)
set_target_properties(wasapi_capture_tests PROPERTIES
    CROSSCOMPILING_EMULATOR "${pulse_wrapper};${CMAKE_CROSSCOMPILING_EMULATOR}")
kestrelia_add_gtest(wasapi_capture_tests)
