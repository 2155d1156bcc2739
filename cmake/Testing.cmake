# taldor_add_test(<name> LABELS <labels...> SOURCES <files...> LIBRARIES <targets...>)
# One GoogleTest executable registered as one CTest test. Labels: unit (no GPU), gpu (real driver under
# the virtual X server, validation on), e2e (the real executable).
function(taldor_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS;SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main taldor_warnings)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
endfunction()
