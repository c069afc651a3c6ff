# The icons are the program's own picture: a headless run for 1428 twists writes
# its final screen, and make_icon scales a square around the band out of it, to
# the PNGs the desktop shows and to the pixels the window sets as its own.
# (In a cross build both run through the emulator where the target needs one.)
add_executable(make_icon tools/make_icon.cpp)
target_link_libraries(make_icon PRIVATE PNG::PNG)

# The program once more, for that run: kaldren itself waits for the window's
# module, which holds the icon.
add_executable(kaldren_icon_run src/main.cpp)
target_link_libraries(kaldren_icon_run PRIVATE kaldren_figure kaldren_frontends)

set(kaldren_icon_dir ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(kaldren_icon_snapshot ${kaldren_icon_dir}/snapshot.png)
add_custom_command(
  OUTPUT ${kaldren_icon_snapshot}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${kaldren_icon_dir}
  COMMAND ${CMAKE_COMMAND} -E env KALDREN_DISPLAY=none KALDREN_SNAPSHOT=${kaldren_icon_snapshot}
          sh -c "printf '1428\\r\\n' | \"$@\" >/dev/null" sh ${CMAKE_CROSSCOMPILING_EMULATOR}
          $<TARGET_FILE:kaldren_icon_run>
  DEPENDS kaldren_icon_run
  COMMENT "Drawing the figure for the icons"
  VERBATIM)

# The band covers columns 80..239 and rows 56..143; the 134 rows 33..166 make
# its 160 columns a square as the screen shows them (pixels 6:5 tall).
set(kaldren_icon_crop 80 33 160 134)
set(kaldren_icon_sizes 32 64 128)
set(kaldren_icons)
foreach(size ${kaldren_icon_sizes})
  set(icon ${kaldren_icon_dir}/${size}x${size}/kaldren.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${kaldren_icon_dir}/${size}x${size}
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:make_icon> ${kaldren_icon_snapshot} ${icon} ${size} ${kaldren_icon_crop}
    DEPENDS make_icon ${kaldren_icon_snapshot}
    COMMENT "Making the ${size}x${size} icon"
    VERBATIM)
  list(APPEND kaldren_icons ${icon})
endforeach()
add_custom_target(kaldren_icons ALL DEPENDS ${kaldren_icons})

# The window's icon, as pixels compiled into its module: nothing to look for
# at run time. 64x64, which window managers scale down well.
if(KALDREN_WINDOW)
  set(kaldren_window_icon ${kaldren_icon_dir}/window_icon_pixels.h)
  add_custom_command(
    OUTPUT ${kaldren_window_icon}
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:make_icon> ${kaldren_icon_snapshot} ${kaldren_window_icon} 64 ${kaldren_icon_crop}
    DEPENDS make_icon ${kaldren_icon_snapshot}
    COMMENT "Making the window's icon"
    VERBATIM)
  target_sources(kaldren_window_code PRIVATE ${kaldren_window_icon})
  target_include_directories(kaldren_window_code PRIVATE ${kaldren_icon_dir})
endif()

# kaldren.exe's own icon, for Explorer and the taskbar: 128x128, kept as PNG.
if(WIN32)
  enable_language(RC)
  set(kaldren_exe_icon ${kaldren_icon_dir}/kaldren.ico)
  add_custom_command(
    OUTPUT ${kaldren_exe_icon}
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:make_icon> ${kaldren_icon_snapshot} ${kaldren_exe_icon} 128 ${kaldren_icon_crop}
    DEPENDS make_icon ${kaldren_icon_snapshot}
    COMMENT "Making kaldren.exe's icon"
    VERBATIM)
  set(kaldren_exe_resources ${kaldren_icon_dir}/kaldren.rc)
  file(WRITE ${kaldren_exe_resources} "1 ICON \"kaldren.ico\"\n")
  set_source_files_properties(${kaldren_exe_resources} PROPERTIES OBJECT_DEPENDS ${kaldren_exe_icon})
  target_sources(kaldren PRIVATE ${kaldren_exe_resources})
endif()
