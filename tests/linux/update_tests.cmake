# The reference update server that both platforms' updater tests start.
set(KESTRELIA_UPDATE_SERVER_DIR ${PROJECT_SOURCE_DIR}/tests/update_server)
add_test(NAME UpdateServer.Routes
         COMMAND Python3::Interpreter -m unittest -v update_server_test
         WORKING_DIRECTORY ${KESTRELIA_UPDATE_SERVER_DIR})
set_tests_properties(UpdateServer.Routes PROPERTIES
    ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1" TIMEOUT 300)

# The Linux HTTP client and the installer's file, against that server run as
# a child process of each test.
add_executable(update_client_tests
    child_process.cpp
    curl_cancel_test.cpp
    curl_download_test.cpp
    curl_text_test.cpp
    installer_download_file_test.cpp
    loopback_peer.cpp
    scratch_directory.cpp
    tmpfs_mount.cpp
    update_server_process.cpp
    utf8_encode_test.cpp
)
target_include_directories(update_client_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(update_client_tests PRIVATE
    KESTRELIA_PYTHON="${Python3_EXECUTABLE}"
    KESTRELIA_UPDATE_SERVER_SCRIPT="${KESTRELIA_UPDATE_SERVER_DIR}/update_server.py")
target_link_libraries(update_client_tests PRIVATE kestrelia_linux_update)
kestrelia_add_gtest(update_client_tests)
