# vl_add_library(name SOURCES ... LIBS ...): a static library whose headers are found from the
# project root ("platform/core/error.h").
function(vl_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# vl_test_compile_options(target): a test program's own sources carry line tables only (-g1): a failure's
# stack trace still names functions, files and lines, and the compile skips the type and variable
# descriptions of every Qt, standard and GoogleTest template it uses, a third of its time. The libraries
# under test keep their full debug information.
function(vl_test_compile_options name)
  target_compile_options(${name} PRIVATE $<$<OR:$<CONFIG:RelWithDebInfo>,$<CONFIG:Debug>>:-g1>)
endfunction()

# Every test has a time limit, so that a test that hangs (a peer that never answers, a window waiting
# for a thread that was never released) fails with "Timeout" instead of holding the run: a test case
# VL_TEST_TIMEOUT seconds, one that runs the main job's script or a whole road of programs
# VL_LONG_TEST_TIMEOUT. The sanitizer build runs several times slower and gets three times as long.
if(VL_SANITIZE)
  set(vl_timeout_factor 3)
else()
  set(vl_timeout_factor 1)
endif()
math(EXPR vl_default_timeout "300 * ${vl_timeout_factor}")
math(EXPR vl_default_long_timeout "1200 * ${vl_timeout_factor}")
set(VL_TEST_TIMEOUT ${vl_default_timeout} CACHE STRING "Seconds a test may run before it fails as hung")
set(VL_LONG_TEST_TIMEOUT ${vl_default_long_timeout} CACHE STRING "Seconds a long test (a whole program road) may run")

# vl_discover_tests(target [LONG <gtest filter>]): registers the test cases of a GoogleTest executable
# with CTest, each as a process of its own with the time limit VL_TEST_TIMEOUT; the cases LONG names
# (a GoogleTest filter, "Suite.*"; "*" for all of them) get VL_LONG_TEST_TIMEOUT. Parameterised tests are
# known by their instance names alone, so that their names stay the same from build to build.
function(vl_discover_tests target)
  cmake_parse_arguments(ARG "" "LONG" "" ${ARGN})
  # One variable only: discovery passes the properties on as one flat list, so a second variable would be
  # read as a property's name and the time limit after it lost.
  set(environment "QT_QPA_PLATFORM=offscreen")
  if(ARG_LONG STREQUAL "*")
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
      PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${VL_LONG_TEST_TIMEOUT})
  elseif(ARG_LONG)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES TEST_FILTER "-${ARG_LONG}"
      PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${VL_TEST_TIMEOUT})
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES TEST_FILTER "${ARG_LONG}"
      PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${VL_LONG_TEST_TIMEOUT})
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
      PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${VL_TEST_TIMEOUT})
  endif()
endfunction()

# vl_add_tests(name SOURCES ... LIBS ... [LONG <gtest filter>]): a GoogleTest executable registered with
# CTest (vl_discover_tests).
function(vl_add_tests name)
  cmake_parse_arguments(ARG "" "LONG" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  vl_test_compile_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_LONG)
    vl_discover_tests(${name} LONG ${ARG_LONG})
  else()
    vl_discover_tests(${name})
  endif()
endfunction()
