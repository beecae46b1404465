# Declares what kestrelia.rc reads. windres reports no dependencies of its own,
# so without this a changed picture or icon would leave a stale .res behind.
# Include it from each directory whose targets list ${KESTRELIA_RC}: source
# file properties belong to the directory that sets them.
set(KESTRELIA_RC ${CMAKE_CURRENT_LIST_DIR}/kestrelia.rc)
set(_kestrelia_rc_inputs
    resource.h
    kestrelia.manifest
    kestrelia.ico
    kestrelia-small.ico
    ../png/150.png
    ../png/151.png
    ../png/152.png
    ../png/153.png
    ../png/154.png
    ../png/155.png
    ../png/156.png
    ../png/157.png
    ../png/158.png
)
list(TRANSFORM _kestrelia_rc_inputs PREPEND ${CMAKE_CURRENT_LIST_DIR}/)

# VERSIONINFO's numbers and texts, from the project's version (CMakeLists.txt).
configure_file(${CMAKE_CURRENT_LIST_DIR}/version_info.h.in
               ${PROJECT_BINARY_DIR}/generated/resources/version_info.h @ONLY)
list(APPEND _kestrelia_rc_inputs ${PROJECT_BINARY_DIR}/generated/resources/version_info.h)
set_source_files_properties(${KESTRELIA_RC} PROPERTIES
    OBJECT_DEPENDS "${_kestrelia_rc_inputs}"
    INCLUDE_DIRECTORIES ${PROJECT_BINARY_DIR}/generated/resources)
unset(_kestrelia_rc_inputs)
