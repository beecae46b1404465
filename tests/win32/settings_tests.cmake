# The user's choices in the registry, under a key of each test process's own.
add_executable(settings_store_tests settings_registry_store_test.cpp)
target_link_libraries(settings_store_tests PRIVATE kestrelia_win32_settings)
kestrelia_add_gtest(settings_store_tests)
