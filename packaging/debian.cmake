# The Debian package, kestrelia_<version>_amd64.deb, made by CPack's DEB
# generator from the install rules (`cpack -G DEB` in the build tree, or
# scripts/package). Its dependencies come from dpkg-shlibdeps.
include(GNUInstallDirs)

set(_kestrelia_packaging ${PROJECT_BINARY_DIR}/packaging)
# The dates of the build (SOURCE_DATE_EPOCH's when set).
string(TIMESTAMP KESTRELIA_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP KESTRELIA_YEAR "%Y" UTC)
string(TIMESTAMP KESTRELIA_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(file kestrelia.1 kestrelia-record.1 changelog copyright app.kestrelia.Kestrelia.metainfo.xml)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/linux/${file} ${_kestrelia_packaging}/${file} @ONLY)
endforeach()

# Debian wants manual pages and the changelog compressed, without a time
# stamp inside.
find_program(GZIP gzip REQUIRED)
set(_kestrelia_compressed "")
foreach(file kestrelia.1 kestrelia-record.1 changelog)
    add_custom_command(
        OUTPUT ${_kestrelia_packaging}/${file}.gz
        COMMAND ${GZIP} -9nkf ${_kestrelia_packaging}/${file}
        DEPENDS ${_kestrelia_packaging}/${file}
        VERBATIM)
    list(APPEND _kestrelia_compressed ${_kestrelia_packaging}/${file}.gz)
endforeach()
add_custom_target(kestrelia_package_files ALL DEPENDS ${_kestrelia_compressed})

install(FILES ${_kestrelia_packaging}/kestrelia.1.gz ${_kestrelia_packaging}/kestrelia-record.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_kestrelia_packaging}/app.kestrelia.Kestrelia.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_kestrelia_packaging}/changelog.gz ${_kestrelia_packaging}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrelia)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrelia)
set(CPACK_PACKAGE_VERSION ${KESTRELIA_VERSION})
set(CPACK_PACKAGE_VENDOR Kestrelia)
set(CPACK_PACKAGE_CONTACT "Kestrelia <packages@kestrelia.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen recorder with pause, region and webcam overlay")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrelia records the primary screen, or a rectangle dragged out on it,
pointer included, into an MP4 file with one H.264 video stream. It has
pause and resume, a small control window, a tray icon and an always-on-top
webcam preview. kestrelia-record records from the command line.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Kestrelia)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/dist)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://kestrelia.app)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the programs load at run time rather than link, which dpkg-shlibdeps
# cannot see: Qt's X11 platform plugin, without which the window cannot open;
# the GStreamer elements of the webcam preview (a camera, converters, appsink).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Only the programs and their files: not the tests' or the benchmarks' helpers.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};Kestrelia;Unspecified;/")
include(CPack)
unset(_kestrelia_packaging)
unset(_kestrelia_compressed)
