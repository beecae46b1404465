# KESTRELIA_VERSION and what Windows' resources and the installer make of it.
# The version in project() is the only one: the program, its Windows resources, the
# installer and the Debian package all take it from here. Tests that need a
# build at another version (the updater's installer round trip) set this.
set(KESTRELIA_VERSION_OVERRIDE "" CACHE STRING "Build at this version instead of the project's (tests)")
if(KESTRELIA_VERSION_OVERRIDE)
    set(KESTRELIA_VERSION ${KESTRELIA_VERSION_OVERRIDE})
else()
    set(KESTRELIA_VERSION ${PROJECT_VERSION})
endif()
if(NOT KESTRELIA_VERSION MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
    message(FATAL_ERROR "A version is one to four numbers with dots between: ${KESTRELIA_VERSION}")
endif()
# Windows' VERSIONINFO blocks take four numbers: the version padded with zeros.
string(REPLACE "." ";" _kestrelia_version_parts "${KESTRELIA_VERSION}")
list(LENGTH _kestrelia_version_parts _kestrelia_version_count)
while(_kestrelia_version_count LESS 4)
    list(APPEND _kestrelia_version_parts 0)
    math(EXPR _kestrelia_version_count "${_kestrelia_version_count} + 1")
endwhile()
list(SUBLIST _kestrelia_version_parts 0 4 _kestrelia_version_parts)
list(JOIN _kestrelia_version_parts "," KESTRELIA_VERSION_NUMBERS)
# The year of the build (SOURCE_DATE_EPOCH's when set, for reproducible builds).
string(TIMESTAMP _kestrelia_year "%Y")
set(KESTRELIA_COPYRIGHT "Copyright (C) ${_kestrelia_year} Kestrelia. All rights reserved.")
unset(_kestrelia_version_parts)
unset(_kestrelia_version_count)
unset(_kestrelia_year)
