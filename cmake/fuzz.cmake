# libFuzzer targets, one per fuzz/*.cpp. The libraries they link get coverage
# and sanitizer instrumentation so that faults inside them are seen too.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KALDREN_FUZZ needs clang (configure with CC=clang CXX=clang++)")
endif()

set(kaldren_fuzz_sanitizers address,undefined)
set(kaldren_fuzz_common -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

foreach(lib platform frame screen console figure frontends)
  target_compile_options(kaldren_${lib} PRIVATE
    -fsanitize=fuzzer-no-link,${kaldren_fuzz_sanitizers} ${kaldren_fuzz_common})
  # Whatever links an instrumented library needs the sanitizer run-times.
  target_link_options(kaldren_${lib} INTERFACE -fsanitize=${kaldren_fuzz_sanitizers})
endforeach()

# The terminal's code, where the terminal's own bytes and sizes come in.
if(TARGET kaldren_terminal_code)
  target_compile_options(kaldren_terminal_code PRIVATE
    -fsanitize=fuzzer-no-link,${kaldren_fuzz_sanitizers} ${kaldren_fuzz_common})
  target_link_options(kaldren_terminal_code INTERFACE -fsanitize=${kaldren_fuzz_sanitizers})
endif()

file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
foreach(src ${fuzz_sources})
  get_filename_component(fuzz_name ${src} NAME_WE)
  add_executable(${fuzz_name} ${src})
  target_include_directories(${fuzz_name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  # The headless front end is header-only: no window or terminal libraries needed.
  target_link_libraries(${fuzz_name} PRIVATE kaldren_figure)
  if(fuzz_name MATCHES "^fuzz_terminal_")
    target_link_libraries(${fuzz_name} PRIVATE kaldren_terminal_code)
  endif()
  target_compile_options(${fuzz_name} PRIVATE
    -fsanitize=fuzzer,${kaldren_fuzz_sanitizers} ${kaldren_fuzz_common})
  target_link_options(${fuzz_name} PRIVATE -fsanitize=fuzzer,${kaldren_fuzz_sanitizers})
endforeach()
# The settings' reading is in the front ends' shared code (choice, snapshots).
target_link_libraries(fuzz_settings PRIVATE kaldren_frontends)
