# Button images (GDI+) and dark owner-drawn buttons: target kestrelia_win32_imagery.
add_library(kestrelia_win32_imagery STATIC
    imagery/button_image.cpp
    imagery/dark_button.cpp
    imagery/opaque_tile.cpp
    imagery/picture_resource.cpp
)
# Headers are included as "imagery/...", beside those of the core. Callers
# start GDI+ themselves, so gdiplus belongs to the public link interface.
target_include_directories(kestrelia_win32_imagery PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kestrelia_win32_imagery PUBLIC kestrelia_core gdiplus gdi32 user32 ole32)
