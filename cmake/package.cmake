# The Debian package: the files it installs and how CPack builds it (./package).
include(GNUInstallDirs)

set(BKT_MAINTAINER
    "The BOUNDARIUM KELVOR TIVASH developers <maintainers@users.noreply.c-seed-f8359031.example>")
set(BKT_PACKAGING_DIR "${CMAKE_SOURCE_DIR}/packaging")
set(BKT_PACKAGE_OUT "${CMAKE_BINARY_DIR}/package-files")
set(BKT_ICON_SIZES 16 32 48 64 128 256)

# The changelog's newest entry names the version the package is built with.
file(STRINGS "${BKT_PACKAGING_DIR}/changelog" newest_entry LIMIT_COUNT 1)
if(NOT newest_entry MATCHES "^boundarium \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${newest_entry}', "
                      "not an entry for version ${PROJECT_VERSION}")
endif()

add_executable(make_icon src/packaging/make_icon.cpp)
target_link_libraries(make_icon PRIVATE bkt_packaging)
add_executable(make_manual_page src/packaging/make_manual_page.cpp)
target_link_libraries(make_manual_page PRIVATE bkt_packaging)

set(generated_files)
foreach(size ${BKT_ICON_SIZES})
  set(icon "${BKT_PACKAGE_OUT}/icons/${size}x${size}/boundarium.png")
  file(MAKE_DIRECTORY "${BKT_PACKAGE_OUT}/icons/${size}x${size}")
  add_custom_command(OUTPUT "${icon}"
                     COMMAND make_icon ${size} "${icon}"
                     DEPENDS make_icon VERBATIM)
  list(APPEND generated_files "${icon}")
  install(FILES "${icon}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()

# Debian wants man pages and changelogs compressed, with no time stamp inside.
function(bkt_gzip input output)
  add_custom_command(OUTPUT "${output}"
                     COMMAND sh -c "gzip -9 -n -c \"$0\" > \"$1\"" "${input}" "${output}"
                     DEPENDS "${input}" VERBATIM)
endfunction()

set(manual "${BKT_PACKAGE_OUT}/boundarium.6")
add_custom_command(OUTPUT "${manual}" COMMAND make_manual_page "${manual}"
                   DEPENDS make_manual_page VERBATIM)
bkt_gzip("${manual}" "${manual}.gz")
bkt_gzip("${BKT_PACKAGING_DIR}/changelog" "${BKT_PACKAGE_OUT}/changelog.gz")
list(APPEND generated_files "${manual}.gz" "${BKT_PACKAGE_OUT}/changelog.gz")
add_custom_target(package_files ALL DEPENDS ${generated_files})

# The game, and the meeting point's bridge between desktops and pages.
install(TARGETS boundarium boundarium-bridge
        RUNTIME DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}/boundarium")
# Stripped as Debian's own packages are, notes and compiler comments included.
foreach(installed boundarium boundarium-bridge)
  install(CODE "execute_process(COMMAND strip --strip-unneeded --remove-section=.comment
                                --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/boundarium/${installed}\"
                                COMMAND_ERROR_IS_FATAL ANY)")
endforeach()
install(PROGRAMS "${BKT_PACKAGING_DIR}/boundarium.sh" DESTINATION games RENAME boundarium)
install(FILES "${BKT_PACKAGING_DIR}/boundarium.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${BKT_PACKAGING_DIR}/io.github.boundarium.boundarium.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${manual}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
install(FILES "${BKT_PACKAGING_DIR}/copyright" "${BKT_PACKAGE_OUT}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/boundarium")

# The meeting point: ./web's server as a service that is off until enabled,
# serving a page that says what it is (the browser version is not packaged).
file(GLOB BKT_MEET_MODULES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/scripts/*.py")
install(FILES ${BKT_MEET_MODULES} DESTINATION "${CMAKE_INSTALL_DATADIR}/boundarium/meet")
install(FILES "${BKT_PACKAGING_DIR}/meet-index.html"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/boundarium/meet/site" RENAME index.html)
install(FILES "${BKT_PACKAGING_DIR}/boundarium-meet.service" DESTINATION /lib/systemd/system)
install(FILES "${BKT_PACKAGING_DIR}/boundarium-meet.default" DESTINATION /etc/default
        RENAME boundarium-meet)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME boundarium)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${BKT_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bounce-and-shoot action game for two to four players")
# Lines as the control file shows them (at most 80 characters).
set(CPACK_PACKAGE_DESCRIPTION
    "Fighters bounce between the top of the screen and a pad at the bottom;
each player steers only the speed of the bounce and fires shots across at
the other team. Two to four players share one keyboard and one screen, in
four match modes, and the first team to the chosen number of kills wins.
.
The game runs on an emulated PC with a virtual clock, so it plays at the
same speed on every machine; it also runs headless from an input script.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BKT_MAINTAINER}")
# Depends comes from the shared libraries the binary links (dpkg-shlibdeps):
# SDL 2 for the window, ENet for online play, the C and C++ runtimes.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The meeting point's server, its relay and its bridge's page side.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3, python3-aiohttp, coturn, python3-aiortc")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${BKT_PACKAGING_DIR}/conffiles")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
