# The capture thread's scheduling (src/linux/record), granted and refused.
add_executable(capture_priority_tests
    capture_priority_test.cpp
)
target_link_libraries(capture_priority_tests PRIVATE kestrelia_capture_priority)
kestrelia_add_gtest(capture_priority_tests)
