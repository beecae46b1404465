# The small Linux services of src/linux/platform.
add_executable(linux_platform_tests
    utf16_to_utf8_test.cpp
)
target_link_libraries(linux_platform_tests PRIVATE kestrelia_linux_platform)
kestrelia_add_gtest(linux_platform_tests)
