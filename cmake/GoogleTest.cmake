# GoogleTest for both builds. The native build uses Debian's prebuilt
# libraries; the cross build compiles the sources that the same package ships.
include(GoogleTest)

if(CMAKE_CROSSCOMPILING)
    set(KESTRELIA_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    # The source tree defines the GTest:: aliases itself.
    add_subdirectory(${KESTRELIA_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
    find_package(GTest REQUIRED)
endif()

# One ctest entry per test case. Discovery happens when ctest runs, so that
# test binaries of the cross build are listed under Wine with the runner's
# prefix and display, not at build time.
#
# SCREEN marks tests that put windows on the shared display or move the
# pointer: no two of them run at the same time.
function(kestrelia_add_gtest target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "SCREEN" "" "")
    set(properties TIMEOUT 300)
    if(ARG_SCREEN)
        list(APPEND properties RESOURCE_LOCK kestrelia_screen)
    endif()
    target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         PROPERTIES ${properties})
endfunction()
