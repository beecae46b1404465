# The webcam overlay and its DirectShow preview graph: target kestrelia_win32_webcam.
add_library(kestrelia_win32_webcam STATIC
    webcam/graph_events.cpp
    webcam/webcam_overlay.cpp
    webcam/webcam_overlay_window.cpp
)
# Headers are included as "webcam/...", beside those of the core. The app
# library gives the DPI helpers; strmiids the DirectShow identifiers.
target_include_directories(kestrelia_win32_webcam PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kestrelia_win32_webcam
    PUBLIC kestrelia_core kestrelia_win32_app strmiids ole32 user32 gdi32)
