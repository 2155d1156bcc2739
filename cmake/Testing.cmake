# taldor_add_test(<name> LABELS <labels...> SOURCES <files...> LIBRARIES <targets...> [SHARDS <n>])
# One GoogleTest executable registered as one CTest test, or as n tests <name>_<i>_of_<n> that run its cases in
# n interleaved shards (GoogleTest's own sharding), for a long suite of independent cases that one core would
# otherwise run alone. Labels: unit (no GPU), gpu (real driver under
# the virtual X server, validation on), e2e (the real executable). Every test runs with the validation
# layer's synchronisation checks enabled (harmless where no Vulkan is used).
function(taldor_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT;SHARDS" "LABELS;SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main taldor_warnings)
  taldor_test_compile_options(${name})
  target_precompile_headers(${name} REUSE_FROM taldor_test_pch)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  if(NOT ARG_SHARDS OR ARG_SHARDS EQUAL 1)
    set(tests ${name})
    add_test(NAME ${name} COMMAND ${name})
  else()
    set(tests "")
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(index RANGE ${last})
      math(EXPR number "${index} + 1")
      set(test ${name}_${number}_of_${ARG_SHARDS})
      list(APPEND tests ${test})
      add_test(NAME ${test} COMMAND ${name})
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS}"
        "GTEST_SHARD_INDEX=${index}")
    endforeach()
  endif()
  set_tests_properties(${tests} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
  taldor_validate_synchronization(${tests})
  taldor_without_player_settings(${tests})
endfunction()

# A developer's own settings files (in ~/.config/taldor) must not change what the tests see: these tests get a
# player settings folder that does not exist. Nor do they play aloud on a developer's speakers, or warn about a
# missing sound card on a machine without one: OpenAL mixes into its null output unless a test chooses another.
function(taldor_without_player_settings)
  foreach(test IN LISTS ARGN)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/no-player-settings")
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "ALSOFT_DRIVERS=null")
  endforeach()
endfunction()

# The validation layer's synchronisation checks (within and across submissions) on top of its default ones, for
# the tests that drive the GPU: hazards that the in-order software driver never shows become messages, and
# every such test fails on any message. Appended, so later ENVIRONMENT settings must append as well.
set(TALDOR_SYNC_VALIDATION_ENVIRONMENT
  "VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT:VALIDATION_CHECK_ENABLE_SYNCHRONIZATION_VALIDATION_QUEUE_SUBMIT")
function(taldor_validate_synchronization)
  foreach(test IN LISTS ARGN)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "${TALDOR_SYNC_VALIDATION_ENVIRONMENT}")
  endforeach()
endfunction()

# Test sources are compiled to check, not to run fast: the code under test keeps the build's optimisation (the
# libraries and the game); in the test command's build (RelWithDebInfo) the tests' own code is optimised for
# debugging, which keeps the flow-based warnings, with line tables only, enough for every stack trace. That
# halves their compile time; a Debug build keeps full debugging information for stepping through a test. Every test shares one precompiled header of GoogleTest and the standard
# headers most tests include; the header target carries no definitions, so that each test may add its own.
function(taldor_test_compile_options name)
  target_compile_options(${name} PRIVATE "$<$<CONFIG:RelWithDebInfo>:-Og;-g1>")
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${name} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()
function(taldor_add_test_precompiled_header)
  # An executable like the tests, so that the header is compiled with their flags (-fPIE among them).
  add_executable(taldor_test_pch ${CMAKE_SOURCE_DIR}/tests/support/PrecompiledHeader.cpp)
  target_link_libraries(taldor_test_pch PRIVATE GTest::gtest taldor_warnings)
  taldor_test_compile_options(taldor_test_pch)
  target_precompile_headers(taldor_test_pch PRIVATE
    <gtest/gtest.h> <algorithm> <cstdint> <cstdlib> <filesystem> <fstream> <functional> <iostream> <sstream>
    <string> <vector>)
endfunction()
