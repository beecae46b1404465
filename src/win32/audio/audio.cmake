# The audio inputs: the settings window's list, and capture from one of
# them through WASAPI. Target kestrelia_win32_audio.
add_library(kestrelia_win32_audio STATIC
    audio/audio_capture_devices.cpp
    audio/packet_times.cpp
    audio/pcm_conversion.cpp
    audio/wasapi_audio_input.cpp
    audio/wasapi_capture.cpp
)
# Headers are included as "audio/...", beside those of the core; the COM
# pointer comes from capture/, whose header stands alone.
target_include_directories(kestrelia_win32_audio PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kestrelia_win32_audio PUBLIC kestrelia_core ole32 uuid)
