# FFmpeg writer: defines the library target kestrelia_ffmpeg_writer.
# GLOBAL: test targets elsewhere in the tree link the library and with it FFmpeg.
pkg_check_modules(KESTRELIA_FFMPEG REQUIRED IMPORTED_TARGET GLOBAL
    libavformat libavcodec libavutil libswscale)
find_package(Threads REQUIRED)

add_library(kestrelia_ffmpeg_writer STATIC
    bgrx_to_yuv420.cpp
    ffmpeg_error.cpp
    ffmpeg_writer.cpp
    fragmented_mp4_layout.cpp
    fragmented_mp4_muxer.cpp
    frame_queue.cpp
    h264_encoder.cpp
    h264_nominal_rate.cpp
    mp4_box.cpp
    mp4_bytes.cpp
    mp4_finaliser.cpp
    mp4_fragment_parser.cpp
    mp4_fragmented_moov.cpp
    mp4_moov_builder.cpp
    utf16_to_utf8.cpp
)
# Headers are included as "capture/...", beside those of the core.
target_include_directories(kestrelia_ffmpeg_writer PUBLIC ${PROJECT_SOURCE_DIR}/src/linux)
# Public: the writer's header hands out FFmpeg handles.
target_link_libraries(kestrelia_ffmpeg_writer
    PUBLIC kestrelia_core PkgConfig::KESTRELIA_FFMPEG Threads::Threads)
