# Tests of kestrelia_win32_update under Wine.

# The acknowledged version, in the registry of the test's Wine prefix.
add_executable(update_registry_tests acknowledged_version_test.cpp)
target_link_libraries(update_registry_tests PRIVATE kestrelia_win32_update)
kestrelia_add_gtest(update_registry_tests)

# WinHTTP against the reference update server, which a wrapper around Wine
# starts for each test process and stops after it.
set(update_server_wrapper ${CMAKE_CURRENT_SOURCE_DIR}/with_update_server.sh)
add_executable(winhttp_tests
    scratch_folder.cpp
    update_test_server.cpp
    update_test_sockets.cpp
    winhttp_download_test.cpp
    winhttp_get_text_test.cpp
)
target_include_directories(winhttp_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(winhttp_tests PRIVATE kestrelia_win32_update ws2_32)
set_target_properties(winhttp_tests PROPERTIES
    CROSSCOMPILING_EMULATOR "${update_server_wrapper};${CMAKE_CROSSCOMPILING_EMULATOR}")
kestrelia_add_gtest(winhttp_tests)

# The same server named as the system's proxy.
add_executable(winhttp_proxy_tests update_test_server.cpp winhttp_proxy_test.cpp)
target_include_directories(winhttp_proxy_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(winhttp_proxy_tests PRIVATE kestrelia_win32_update)
set_target_properties(winhttp_proxy_tests PROPERTIES
    CROSSCOMPILING_EMULATOR "${update_server_wrapper};--proxy;${CMAKE_CROSSCOMPILING_EMULATOR}")
kestrelia_add_gtest(winhttp_proxy_tests)

# kestrelia.exe itself against the server, with a stand-in installer for it
# to download and start.
add_executable(fake_installer WIN32 fake_installer.cpp)
target_link_options(fake_installer PRIVATE -municode)
add_executable(app_update_tests
    app_program_update_test.cpp
    program_process.cpp
    program_settings_key.cpp
    update_test_server.cpp
)
target_include_directories(app_update_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(app_update_tests PRIVATE
    KESTRELIA_EXE="$<TARGET_FILE:kestrelia>"
    KESTRELIA_FAKE_INSTALLER="$<TARGET_FILE:fake_installer>")
target_link_libraries(app_update_tests PRIVATE kestrelia_win32_app comctl32)
add_dependencies(app_update_tests kestrelia fake_installer)
set_target_properties(app_update_tests PROPERTIES
    CROSSCOMPILING_EMULATOR "${update_server_wrapper};${CMAKE_CROSSCOMPILING_EMULATOR}")
kestrelia_add_gtest(app_update_tests SCREEN)
