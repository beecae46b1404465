# The user's choices kept in the registry: target kestrelia_win32_settings.
add_library(kestrelia_win32_settings STATIC settings/registry_settings_store.cpp)
# Headers are included as "settings/...", beside those of the core.
target_include_directories(kestrelia_win32_settings PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kestrelia_win32_settings PUBLIC kestrelia_core advapi32)
