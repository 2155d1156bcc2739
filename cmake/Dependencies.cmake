# Imported targets for the Debian packages the game builds against (installed by scripts/setup.sh).
find_package(PkgConfig REQUIRED)
find_package(Vulkan REQUIRED)
find_package(glfw3 REQUIRED)
# The X library itself, for the game's own handling of a display that goes away.
find_package(X11 REQUIRED)
find_package(glm REQUIRED)
find_package(assimp REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
# The overlay's immediate-mode interface, with its window-system and Vulkan backends inside the one static library.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
# The window icon's PNG.
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
# The screenshots' PNG encoder.
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
# The sound: OpenAL Soft plays the effects, libsndfile reads them.
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)

# Debian ships glslang as static libraries only, and libshaderc.so leaves glslang's symbols undefined.
# Both compilers link against the one set of static glslang libraries, followed by shaderc_combined.
add_library(taldor_glslang INTERFACE)
target_link_libraries(taldor_glslang INTERFACE
  glslang glslang-default-resource-limits SPIRV MachineIndependent OSDependent GenericCodeGen
  OGLCompiler SPIRV-Tools-opt SPIRV-Tools Threads::Threads)
add_library(taldor_shaderc INTERFACE)
target_link_libraries(taldor_shaderc INTERFACE taldor_glslang shaderc_combined)
# Its version, part of the key of every shader it compiles that the game keeps in its cache.
pkg_check_modules(SHADERC_PACKAGE QUIET shaderc)

if(TALDOR_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TALDOR_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
