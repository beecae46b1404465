# The settings and About windows: target kestrelia_win32_dialogs.
add_library(kestrelia_win32_dialogs STATIC
    dialogs/about_window.cpp
    dialogs/dialog_loop.cpp
    dialogs/settings_window.cpp
)
# Headers are included as "dialogs/...", beside those of the core. The DPI
# helpers are those of the control window, so both scale alike.
target_include_directories(kestrelia_win32_dialogs PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kestrelia_win32_dialogs PUBLIC
    kestrelia_core kestrelia_win32_widgets kestrelia_win32_imagery user32 gdi32)
