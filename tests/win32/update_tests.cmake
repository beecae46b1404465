# Tests of kestrelia_win32_update under Wine.

# The acknowledged version, in the registry of the test's Wine prefix.
add_executable(update_registry_tests acknowledged_version_test.cpp)
target_link_libraries(update_registry_tests PRIVATE kestrelia_win32_update)
kestrelia_add_gtest(update_registry_tests)

# WinHTTP against the reference update server, which a wrapper around Wine
# starts for each test process and stops after it.
set(update_server_wrapper ${CMAKE_CURRENT_SOURCE_DIR}/with_update_server.sh)
add_executable(winhttp_tests
    mf_scratch_folder.cpp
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
