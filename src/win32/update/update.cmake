# The updater's Windows side: WinHTTP, the installer file and the registry.
# Target kestrelia_win32_update.
add_library(kestrelia_win32_update STATIC
    update/acknowledged_version.cpp
    update/installer_file.cpp
    update/update_check_thread.cpp
    update/winhttp_async_request.cpp
    update/winhttp_download.cpp
    update/winhttp_get_text.cpp
    update/winhttp_url.cpp
)
# Headers are included as "update/...", beside those of the core.
target_include_directories(kestrelia_win32_update PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kestrelia_win32_update PUBLIC kestrelia_core winhttp advapi32 user32 shell32)
