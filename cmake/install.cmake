# Installing Kaldren: the program, its manual page, its desktop entry and its
# icons, and the Debian package CPack makes of them (cpack -G DEB).
include(GNUInstallDirs)

install(TARGETS kaldren RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(name ${kaldren_front_ends})
  install(TARGETS kaldren_${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/kaldren)
endforeach()

# The manual page, compressed as Debian installs manual pages.
find_program(KALDREN_GZIP gzip REQUIRED)
set(kaldren_man_page ${CMAKE_CURRENT_BINARY_DIR}/kaldren.1.gz)
add_custom_command(
  OUTPUT ${kaldren_man_page}
  COMMAND ${KALDREN_GZIP} -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/docs/kaldren.1 > ${kaldren_man_page}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs/kaldren.1
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(kaldren_man_page ALL DEPENDS ${kaldren_man_page})
install(FILES ${kaldren_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/data/kaldren.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The icons, made by cmake/icons.cmake.
foreach(size ${kaldren_icon_sizes})
  install(FILES ${kaldren_icon_dir}/${size}x${size}/kaldren.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kaldren)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kaldren maintainers")
set(CPACK_PACKAGE_CONTACT "Kaldren maintainers <maintainers@kaldren.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "draws a twisted band of coloured points")
set(CPACK_PACKAGE_DESCRIPTION
    "Kaldren asks for a number of twists, then draws a twisted band of 57,130\n"
    "coloured points on a 320x200, 16-colour screen, in a window, in the\n"
    "terminal, or headless. When the band is complete it prints a closing\n"
    "prompt, waits for a key, and ends.\n"
    "\n"
    "With standard input and output redirected it runs as a script, and it\n"
    "can write its final screen to a PNG file.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS console-data)
include(CPack)
