# The Debian package: built by CPack from this tree, checked by lintian and
# appstreamcli, carrying the project's version, and installed, run and
# removed in a fresh Debian 12.
set(deb ${PROJECT_BINARY_DIR}/dist/kestrelia_${KESTRELIA_VERSION}_amd64.deb)
add_test(NAME Package.BuildDeb
         COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake
         WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
set_tests_properties(Package.BuildDeb PROPERTIES FIXTURES_SETUP kestrelia_deb TIMEOUT 600)

find_program(LINTIAN lintian)
if(LINTIAN)
    add_test(NAME Package.DebHasNoLintianErrors
             COMMAND ${LINTIAN} --fail-on error --tag-display-limit 0 --display-info ${deb})
    set_tests_properties(Package.DebHasNoLintianErrors PROPERTIES
        FIXTURES_REQUIRED kestrelia_deb TIMEOUT 600)
endif()

find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
    add_test(NAME Package.MetainfoValidates
             COMMAND ${APPSTREAMCLI} validate --no-net --explain
                     ${PROJECT_BINARY_DIR}/packaging/app.kestrelia.Kestrelia.metainfo.xml)
endif()

add_test(NAME Package.VersionsAgree
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/../packaging/versions_agree.py
                 ${PROJECT_VERSION} ${deb})
set_tests_properties(Package.VersionsAgree PROPERTIES FIXTURES_REQUIRED kestrelia_deb)

add_test(NAME Package.DebInstallsRunsAndRemovesInCleanDebian
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/../packaging/deb_in_clean_debian.sh ${deb})
set_tests_properties(Package.DebInstallsRunsAndRemovesInCleanDebian PROPERTIES
    FIXTURES_REQUIRED kestrelia_deb RUN_SERIAL TRUE TIMEOUT 1500 SKIP_RETURN_CODE 77)
