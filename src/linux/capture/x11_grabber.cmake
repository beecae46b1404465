# X11 grabber: defines the library target kestrelia_x11_grabber.
pkg_check_modules(KESTRELIA_X11 REQUIRED IMPORTED_TARGET GLOBAL x11 xext xfixes xrandr)

add_library(kestrelia_x11_grabber STATIC
    cursor_blend.cpp
    pixel_layout.cpp
    primary_screen_region.cpp
    visible_area.cpp
    x11_error_trap.cpp
    x11_get_image_source.cpp
    x11_grabber.cpp
    x11_handles.cpp
    x11_pointer_overlay.cpp
    x11_shared_memory_source.cpp
)
# Headers are included as "capture/...", beside those of the core.
target_include_directories(kestrelia_x11_grabber PUBLIC ${PROJECT_SOURCE_DIR}/src/linux)
target_link_libraries(kestrelia_x11_grabber
    PUBLIC kestrelia_core
    PRIVATE PkgConfig::KESTRELIA_X11)
