# Tests of kestrelia_win32_imagery under Wine.
# The real button pictures come from the program's own resource script; the
# test script adds broken "PNG" resources for the failure paths.
include(${PROJECT_SOURCE_DIR}/resources/windows/resources.cmake)
add_executable(imagery_tests
    imagery_button_image_test.cpp
    imagery_dark_button_test.cpp
    imagery_gdi_leak_test.cpp
    imagery_opaque_tile_test.cpp
    imagery_resources_test.cpp
    imagery_test_support.cpp
    imagery_test_resources.rc
    ${KESTRELIA_RC}
)
# windres reports no dependencies; name what the test script reads.
set(imagery_test_resource_inputs
    ${CMAKE_CURRENT_SOURCE_DIR}/imagery_test_resources.h
    ${CMAKE_CURRENT_SOURCE_DIR}/imagery_not_a_picture.txt
    ${CMAKE_CURRENT_SOURCE_DIR}/imagery_empty.bin
)
set_source_files_properties(imagery_test_resources.rc
    PROPERTIES OBJECT_DEPENDS "${imagery_test_resource_inputs}")
target_include_directories(imagery_tests PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/resources/windows)
target_link_libraries(imagery_tests PRIVATE kestrelia_win32_imagery)
kestrelia_add_gtest(imagery_tests)
