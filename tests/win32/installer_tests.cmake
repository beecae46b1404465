# The installer under Wine: a silent install and uninstall, an install over a
# running copy, and the updater's round trip through the installer of the
# next version, which a second build of the same sources makes.
if(NOT TARGET kestrelia_installer)
    return()
endif()

# The next version: the project's with its last number raised by one. The
# project's own version stays as it is; only this second build, in a tree of
# its own beside this one (the same depth, so that the compiler cache finds
# what this tree compiled), takes the other.
string(REPLACE "." ";" _next_parts "${KESTRELIA_VERSION}")
list(POP_BACK _next_parts _last)
math(EXPR _last "${_last} + 1")
list(APPEND _next_parts ${_last})
list(JOIN _next_parts "." KESTRELIA_NEXT_VERSION)
set(next_tree ${PROJECT_BINARY_DIR}-next)
set(next_installer ${next_tree}/Kestrelia-Setup-${KESTRELIA_NEXT_VERSION}.exe)

include(ExternalProject)
ExternalProject_Add(kestrelia_next
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${next_tree}
    CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
        -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
        -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
        -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
        -DKESTRELIA_BUILD_TESTS=OFF
        -DKESTRELIA_VERSION_OVERRIDE=${KESTRELIA_NEXT_VERSION}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${next_tree} --target kestrelia_installer
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${next_installer}
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)

list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " wine_command)
foreach(test_case VersionsAgree SilentInstall InstallOverRunningCopy UpdateThroughInstaller)
    add_test(NAME InstallerE2E.${test_case}
             COMMAND ${Python3_EXECUTABLE} -m unittest -v installer_e2e_test.${test_case}
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
    set_tests_properties(InstallerE2E.${test_case} PROPERTIES
        ENVIRONMENT "KESTRELIA_EXE=$<TARGET_FILE:kestrelia>;KESTRELIA_INSTALLER=${KESTRELIA_INSTALLER};KESTRELIA_NEXT_INSTALLER=${next_installer};KESTRELIA_VERSION=${KESTRELIA_VERSION};KESTRELIA_NEXT_VERSION=${KESTRELIA_NEXT_VERSION};KESTRELIA_DRIVER=$<TARGET_FILE:kestrelia_driver>;KESTRELIA_WINE=${wine_command};PYTHONDONTWRITEBYTECODE=1"
        RUN_SERIAL TRUE RESOURCE_LOCK kestrelia_screen TIMEOUT 900)
endforeach()
unset(_next_parts)
unset(_last)
