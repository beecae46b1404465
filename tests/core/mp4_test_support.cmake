# MP4 files in memory: defines kestrelia_mp4_test_support, which the core
# tests and the fuzz targets share.
if(NOT TARGET kestrelia_mp4_test_support)
    add_library(kestrelia_mp4_test_support STATIC
        ${CMAKE_CURRENT_LIST_DIR}/fragmented_mp4_fixture.cpp
        ${CMAKE_CURRENT_LIST_DIR}/memory_byte_file.cpp
        ${CMAKE_CURRENT_LIST_DIR}/mp4_table_reader.cpp
    )
    target_include_directories(kestrelia_mp4_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(kestrelia_mp4_test_support PUBLIC kestrelia_core)
endif()
