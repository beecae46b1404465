# The harness: a test program that leaves a process holding its output must
# still be listed and run within the timeouts below, far shorter than the
# time that process lingers.
add_executable(harness_tests harness_leftover_process_test.cpp)
target_link_libraries(harness_tests PRIVATE GTest::gtest)
gtest_discover_tests(harness_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 90
                     PROPERTIES TIMEOUT 90)
