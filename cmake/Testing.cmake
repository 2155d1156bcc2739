# taldor_add_test(<name> LABELS <labels...> SOURCES <files...> LIBRARIES <targets...> [SHARDS <n>])
# One GoogleTest executable registered as one CTest test, or as n tests <name>_<i>_of_<n> that run its cases in
# n interleaved shards (GoogleTest's own sharding), for a long suite of independent cases that one core would
# otherwise run alone. Labels: unit (no GPU), gpu (real driver under
# the virtual X server, validation on), e2e (the real executable). Every test runs with the validation
# layer's synchronisation checks enabled (harmless where no Vulkan is used), and through
# tests/support/test-launcher.sh, with a virtual X server of its own (tests/support/own-display.sh): tests that
# type into windows, switch to fullscreen or resize run beside the others, since nothing they do reaches another
# test's display. The launcher also gives each test player folders of its own (taldor_without_player_settings).
set(TALDOR_TEST_LAUNCHER bash ${CMAKE_SOURCE_DIR}/tests/support/test-launcher.sh)
function(taldor_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT;SHARDS" "LABELS;SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main taldor_warnings)
  taldor_test_compile_options(${name})
  if(TARGET taldor_test_pch)
    target_precompile_headers(${name} REUSE_FROM taldor_test_pch)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  if(NOT ARG_SHARDS OR ARG_SHARDS EQUAL 1)
    set(tests ${name})
    add_test(NAME ${name} COMMAND ${TALDOR_TEST_LAUNCHER} $<TARGET_FILE:${name}>)
  else()
    set(tests "")
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(index RANGE ${last})
      math(EXPR number "${index} + 1")
      set(test ${name}_${number}_of_${ARG_SHARDS})
      list(APPEND tests ${test})
      add_test(NAME ${test} COMMAND ${TALDOR_TEST_LAUNCHER} $<TARGET_FILE:${name}>)
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS}"
        "GTEST_SHARD_INDEX=${index}")
    endforeach()
  endif()
  set_tests_properties(${tests} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
  taldor_validate_synchronization(${tests})
  taldor_without_player_settings(${tests})
  set_property(TARGET ${name} PROPERTY TALDOR_TESTS ${tests})
endfunction()

# taldor_add_test_run(<test> <executable of taldor_add_test> <arguments...>)
# One more CTest test of a test executable (a filter of its cases, say), with the executable's paths.
function(taldor_add_test_run test target)
  add_test(NAME ${test} COMMAND ${TALDOR_TEST_LAUNCHER} $<TARGET_FILE:${target}> ${ARGN})
  taldor_validate_synchronization(${test})
  taldor_without_player_settings(${test})
  set_property(TARGET ${target} APPEND PROPERTY TALDOR_TESTS ${test})
  get_property(paths TARGET ${target} PROPERTY TALDOR_TEST_PATHS)
  if(paths)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${paths})
  endif()
endfunction()

# taldor_test_paths(<executable of taldor_add_test> NAME=path...)
# The folders and programs a test reads (the clone, the game, fixtures), handed over in the environment of each
# of its CTest tests and read with testPath (tests/support/TestPaths.h). Compiled in, they would make every
# clone compile the tests anew; in the environment they leave the tests' objects the same everywhere.
function(taldor_test_paths target)
  set_property(TARGET ${target} APPEND PROPERTY TALDOR_TEST_PATHS ${ARGN})
  target_link_libraries(${target} PRIVATE test_support)
  get_property(tests TARGET ${target} PROPERTY TALDOR_TESTS)
  foreach(test IN LISTS tests)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${ARGN})
  endforeach()
endfunction()

# A developer's own settings files (in ~/.config/taldor) must not change what the tests see, nor may a test read
# or add to a player's best times: the launcher (tests/support/test-launcher.sh) gives every test a player
# settings folder and a player data folder that do not exist, in a temporary folder of the test's own, new for
# each run; nothing that another test or an earlier run wrote there is left. Nor do the tests play aloud on a
# developer's speakers, or warn about a missing sound card on a machine without one: OpenAL mixes into its null
# output unless a test chooses another.
function(taldor_without_player_settings)
  foreach(test IN LISTS ARGN)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "ALSOFT_DRIVERS=null")
  endforeach()
endfunction()

# The validation layer's synchronisation checks (within and across submissions) and its best practices, with
# every vendor's own, on top of its default checks, for the tests that drive the GPU: hazards that the in-order
# software driver never shows, and uses that a real GPU would pay for or trip on, become messages, and every such
# test fails on any message (but the few the framework keeps on purpose, crvIsKeptOnPurposeValidationMessage).
# Appended, so later ENVIRONMENT settings must append as well.
set(TALDOR_SYNC_VALIDATION_ENVIRONMENT
  "VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT:VALIDATION_CHECK_ENABLE_SYNCHRONIZATION_VALIDATION_QUEUE_SUBMIT:VK_VALIDATION_FEATURE_ENABLE_BEST_PRACTICES_EXT:VALIDATION_CHECK_ENABLE_VENDOR_SPECIFIC_ALL")
function(taldor_validate_synchronization)
  foreach(test IN LISTS ARGN)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "${TALDOR_SYNC_VALIDATION_ENVIRONMENT}")
  endforeach()
endfunction()

# Test sources are compiled to check, not to run fast: the code under test keeps the build's optimisation (the
# libraries and the game); in the test command's build (RelWithDebInfo) the tests' own code is optimised for
# debugging, which keeps the flow-based warnings, with line tables only, enough for every stack trace. That
# halves their compile time; a Debug build keeps full debugging information for stepping through a test.
# Every test of a GCC build shares one precompiled header of GoogleTest and the standard headers most tests
# include; the header's carrier has no definitions, so that each test may add its own.
function(taldor_test_compile_options name)
  target_compile_options(${name} PRIVATE "$<$<CONFIG:RelWithDebInfo>:-Og;-g1>")
endfunction()
function(taldor_add_test_precompiled_header)
  # GCC only: Clang's header records the clone's absolute paths, so every user of it would miss the compiler
  # cache in another clone, which costs more than the header saves.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  # An executable like the tests, so that the header is compiled with their flags (-fPIE among them).
  add_executable(taldor_test_pch ${CMAKE_SOURCE_DIR}/tests/support/PrecompiledHeader.cpp)
  target_link_libraries(taldor_test_pch PRIVATE GTest::gtest taldor_warnings)
  taldor_test_compile_options(taldor_test_pch)
  target_precompile_headers(taldor_test_pch PRIVATE
    <gtest/gtest.h> <algorithm> <cstdint> <cstdlib> <filesystem> <fstream> <functional> <iostream> <sstream>
    <string> <vector>)
endfunction()
