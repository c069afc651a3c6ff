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

# The icons are the program's own picture: a headless run for 1428 twists writes
# its final screen, and make_icon scales a square around the band out of it.
# (In a cross build both run through the emulator where the target needs one.)
add_executable(make_icon tools/make_icon.cpp)
target_link_libraries(make_icon PRIVATE PNG::PNG)

set(kaldren_icon_dir ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(kaldren_icon_snapshot ${kaldren_icon_dir}/snapshot.png)
add_custom_command(
  OUTPUT ${kaldren_icon_snapshot}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${kaldren_icon_dir}
  COMMAND ${CMAKE_COMMAND} -E env KALDREN_DISPLAY=none KALDREN_SNAPSHOT=${kaldren_icon_snapshot}
          sh -c "printf '1428\\r\\n' | \"$1\" >/dev/null" sh ${kaldren_runner}
  DEPENDS kaldren
  COMMENT "Drawing the figure for the icons"
  VERBATIM)

# The band covers columns 80..239 and rows 56..143; the 134 rows 33..166 make
# its 160 columns a square as the screen shows them (pixels 6:5 tall).
set(kaldren_icon_crop 80 33 160 134)
set(kaldren_icons)
foreach(size 32 64 128)
  set(icon ${kaldren_icon_dir}/${size}x${size}/kaldren.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${kaldren_icon_dir}/${size}x${size}
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:make_icon> ${kaldren_icon_snapshot} ${icon} ${size} ${kaldren_icon_crop}
    DEPENDS make_icon ${kaldren_icon_snapshot}
    COMMENT "Making the ${size}x${size} icon"
    VERBATIM)
  list(APPEND kaldren_icons ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(kaldren_icons ALL DEPENDS ${kaldren_icons})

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
