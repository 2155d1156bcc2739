# Compiler cache and linker, when installed (scripts/setup.sh installs both).
#
# ccache keeps compiled objects keyed by their contents in its own folder outside the clone (~/.cache/ccache,
# or CCACHE_DIR), so a fresh clone on the same machine compiles nothing that an earlier clone compiled. With
# the clone as its base folder, ccache rewrites the clone's absolute paths to paths relative to the build
# folder, so clones at different places share the cache; Ninja compiles from the build folder itself, and the
# relative prefix maps beside the absolute ones (top-level CMakeLists.txt) keep the console's source names as
# they are. The tests' precompiled header (cmake/Testing.cmake) is cached as well: ccache then compares the
# header's contents instead of its time stamps, and Clang leaves the time out of the header it writes. A launcher given on the command line or in the environment (CMAKE_CXX_COMPILER_LAUNCHER) wins.
option(TALDOR_COMPILER_CACHE "Compile through ccache when it is installed (Ninja generators)" ON)
find_program(TALDOR_CCACHE ccache)
if(TALDOR_COMPILER_CACHE AND TALDOR_CCACHE AND CMAKE_GENERATOR MATCHES "Ninja")
  foreach(lang C CXX)
    if(NOT CMAKE_${lang}_COMPILER_LAUNCHER)
      set(CMAKE_${lang}_COMPILER_LAUNCHER env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime" ${TALDOR_CCACHE})
    endif()
  endforeach()
endif()

# mold links the many test executables (each with the physics, model and shader libraries) several times
# faster than the default linker; both GCC and Clang accept it.
find_program(TALDOR_MOLD ld.mold)
if(TALDOR_MOLD)
  add_link_options(-fuse-ld=mold)
endif()
