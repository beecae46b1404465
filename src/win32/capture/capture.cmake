# GDI screen grabber, and the recording pipeline's Windows parts: the H.264
# and AAC encoder transforms and the files on disk. Target kestrelia_win32_capture.
add_library(kestrelia_win32_capture STATIC
    capture/file_failure.cpp
    capture/gdi_grabber.cpp
    capture/mf_aac_encoder.cpp
    capture/media_foundation_session.cpp
    capture/mf_h264_encoder.cpp
    capture/mf_h264_profile.cpp
    capture/mf_media_types.cpp
    capture/mf_transform.cpp
    capture/mft_picture_encoder.cpp
    capture/mft_recording_encoders.cpp
    capture/mft_sound_encoder.cpp
    capture/pointer_overlay.cpp
    capture/win32_byte_file.cpp
    capture/win32_recording_files.cpp
    capture/win32_recovery_folder.cpp
)
# Every header is included from src/, as "win32/capture/...".
target_include_directories(kestrelia_win32_capture PUBLIC ${PROJECT_SOURCE_DIR}/src)
# Public: the headers hand out Media Foundation and GDI types.
target_link_libraries(kestrelia_win32_capture
    PUBLIC kestrelia_core mfplat mfuuid strmiids ole32 uuid gdi32 user32)
