# Installing Trevan like a Linux application, and the Debian package made from it:
#   bin/trevan, bin/trevan-monitor
#   lib/trevan/                 the modules trevan loads on first use (the web page engine)
#   share/trevan/               the resources, found at run time relative to bin/
#   share/applications/, share/metainfo/, share/icons/hicolor/   the desktop's view of it
#   share/man/man1/             man pages made from the programs' own --help texts
#   lib/systemd/user/trevan.service   the headless board mode as a user service
include(GNUInstallDirs)

set(TREVAN_APP_ID app.trevan.Trevan)
# The date of the release named by PROJECT_VERSION, for the AppStream metadata.
set(TREVAN_RELEASE_DATE 2026-12-16)

install(TARGETS trevan trevan-monitor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The modules the program loads on first use, where it looks for them: lib/trevan/ beside bin/.
get_property(trevan_module_layers GLOBAL PROPERTY TREVAN_MODULES)
foreach(layer ${trevan_module_layers})
  get_property(module GLOBAL PROPERTY TREVAN_MODULE_TARGET_${layer})
  install(TARGETS ${module} LIBRARY DESTINATION lib/trevan)
endforeach()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/trevan
        PATTERN src EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/${TREVAN_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${CMAKE_SOURCE_DIR}/packaging/linux/${TREVAN_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/${TREVAN_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${TREVAN_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/packaging/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
# The unit names the program by its full path, which is known only when installing (cpack
# installs under /usr, a user perhaps under ~/.local), so it is written then.
install(CODE "
  set(TREVAN_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/user/trevan.service\")
  message(STATUS \"Installing: \${unit}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/linux/trevan.service.in\" \"\${unit}\" @ONLY)
")

# The man pages are the programs' --help and --version output, turned into roff by help2man
# with the sections that --help has no room for (packaging/man/*.h2m), so that the two
# cannot drift apart. The sanitizer build, which is for tests, makes none.
if(NOT TREVAN_SANITIZE)
  find_program(HELP2MAN help2man REQUIRED)
  find_program(GZIP gzip REQUIRED)
  set(man_pages "")
  foreach(program trevan trevan-monitor)
    if(program STREQUAL trevan)
      set(summary "tilt and touch controller for a program on another computer")
    else()
      set(summary "receive Trevan's control datagrams, show them and pass them on")
    endif()
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    add_custom_command(OUTPUT ${page} ${page}.gz
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                       COMMAND ${HELP2MAN} --no-info --section=1 --name=${summary}
                               --include=${CMAKE_SOURCE_DIR}/packaging/man/${program}.h2m
                               --output=${page} $<TARGET_FILE:${program}>
                       COMMAND ${GZIP} -9nkf ${page}
                       DEPENDS ${program} ${CMAKE_SOURCE_DIR}/packaging/man/${program}.h2m
                       COMMENT "Writing the man page of ${program}"
                       VERBATIM)
    list(APPEND man_pages ${page}.gz)
  endforeach()
  add_custom_target(trevan_man_pages ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# cpack -G DEB: the libraries' packages come from their shlibs (dpkg-shlibdeps); the fonts
# are the one thing no library links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trevan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Trevan developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tilt and touch controller for a program on another computer")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Install with DESTDIR, so that the prefix seen while installing is /usr itself.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Trevan developers <trevan@invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Trevan turns a device with an accelerometer and a touch screen into a controller:\n"
    "tilt gives two axes and a touch pad two more, sent twenty times a second as one\n"
    "UDP datagram. It runs in a window, full screen, or headless as a user service.\n"
    "trevan-monitor, on the receiving computer, shows the values and passes them on as\n"
    "a virtual joystick (uinput) or as OSC messages.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
include(CPack)
