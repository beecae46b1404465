# The control window and its parts, as a library that kestrelia.exe and the
# window tests share.
add_library(kestrelia_win32_app STATIC
    app/download_window.cpp
    app/main_window.cpp
    app/main_window_update.cpp
    app/message_loop.cpp
    app/nested_loop.cpp
    app/recording_sound.cpp
    app/region_selector.cpp
    app/single_instance.cpp
    app/stored_start.cpp
    app/tray_icon.cpp
    app/win32_desktop.cpp
)
target_include_directories(kestrelia_win32_app PUBLIC
    ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/resources/windows)
target_link_libraries(kestrelia_win32_app PUBLIC
    kestrelia_core kestrelia_win32_widgets kestrelia_win32_imagery kestrelia_win32_dialogs
    kestrelia_win32_audio kestrelia_win32_capture kestrelia_win32_update comctl32 shell32 ole32 user32 gdi32
    userenv)

include(${PROJECT_SOURCE_DIR}/resources/windows/resources.cmake)
add_executable(kestrelia WIN32 app/main.cpp ${KESTRELIA_RC})
target_link_options(kestrelia PRIVATE -municode)
target_link_libraries(kestrelia PRIVATE
    kestrelia_win32_app kestrelia_win32_capture kestrelia_win32_webcam kestrelia_win32_settings
    kestrelia_win32_update gdiplus)
