# The Windows installer, Kestrelia-Setup-<version>.exe beside the build's
# kestrelia.exe, made with NSIS (Debian's makensis cross-builds it). Without
# makensis the build goes on without an installer.
find_program(MAKENSIS makensis)
if(NOT MAKENSIS)
    message(STATUS "makensis not found: no Windows installer")
    return()
endif()

set(KESTRELIA_INSTALLER ${PROJECT_BINARY_DIR}/Kestrelia-Setup-${KESTRELIA_VERSION}.exe)
# NSIS's own VERSIONINFO takes four numbers, as kestrelia.rc's does.
string(REPLACE "," "." _kestrelia_version4 "${KESTRELIA_VERSION_NUMBERS}")
add_custom_command(
    OUTPUT ${KESTRELIA_INSTALLER}
    COMMAND ${MAKENSIS} -V2 -NOCD
            "-DVERSION=${KESTRELIA_VERSION}"
            "-DVERSION4=${_kestrelia_version4}"
            "-DPROGRAM=$<TARGET_FILE:kestrelia>"
            "-DICON=${PROJECT_SOURCE_DIR}/resources/windows/kestrelia.ico"
            "-DOUTFILE=${KESTRELIA_INSTALLER}"
            "-DCOPYRIGHT=${KESTRELIA_COPYRIGHT}"
            ${CMAKE_CURRENT_LIST_DIR}/windows/kestrelia.nsi
    DEPENDS kestrelia ${CMAKE_CURRENT_LIST_DIR}/windows/kestrelia.nsi
            ${PROJECT_SOURCE_DIR}/resources/windows/kestrelia.ico
    COMMENT "Building the installer Kestrelia-Setup-${KESTRELIA_VERSION}.exe"
    VERBATIM)
add_custom_target(kestrelia_installer ALL DEPENDS ${KESTRELIA_INSTALLER})
unset(_kestrelia_version4)
