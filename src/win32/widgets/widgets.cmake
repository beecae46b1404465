# What the control window, the dialogs, the webcam overlay and the settings
# share: scaling by the monitor's DPI, wide text, GDI handles.
add_library(kestrelia_win32_widgets STATIC widgets/window_dpi.cpp)
target_include_directories(kestrelia_win32_widgets PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kestrelia_win32_widgets PUBLIC kestrelia_core user32 gdi32)

