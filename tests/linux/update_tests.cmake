# The reference update server that both platforms' updater tests start.
set(KESTRELIA_UPDATE_SERVER_DIR ${PROJECT_SOURCE_DIR}/tests/update_server)
add_test(NAME UpdateServer.Routes
         COMMAND Python3::Interpreter -m unittest -v update_server_test
         WORKING_DIRECTORY ${KESTRELIA_UPDATE_SERVER_DIR})
set_tests_properties(UpdateServer.Routes PROPERTIES
    ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1" TIMEOUT 300)
