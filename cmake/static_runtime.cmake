# The C++ run-time library and the unwinder linked into the program and into
# each front-end module, a private copy in each: a headless run then starts
# without the dynamic linker binding libstdc++, a tenth of its instructions.
#
# What the images share is memory and records of one layout (the same headers
# built them, and both copies of operator new take their memory from malloc),
# never an exception or the run-time's own state: a module exports its factory
# alone, and its entry points let no exception out (front_end_module.h).
# Sanitizer and fuzzing builds keep the shared library: the sanitizers' own
# operator new would not be the one a module's copy calls.
option(KALDREN_STATIC_RUNTIME "Link the C++ run-time into the program and its modules" ON)

set(kaldren_static_runtime OFF)
if(KALDREN_STATIC_RUNTIME AND NOT KALDREN_SANITIZE AND NOT KALDREN_FUZZ)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-libstdc++ -static-libgcc)
  check_cxx_source_compiles(
    "#include <string>\nint main(int argc, char** argv) { return std::string(argv[0]).empty() ? argc : 0; }"
    kaldren_static_runtime_links)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(kaldren_static_runtime_links)
    set(kaldren_static_runtime ON)
  else()
    message(STATUS "Kaldren: no static C++ run-time here; the program links the shared one")
  endif()
endif()

# kaldren_link_runtime(TARGET): the run-time's linking for the program or a module.
function(kaldren_link_runtime target)
  if(kaldren_static_runtime)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
