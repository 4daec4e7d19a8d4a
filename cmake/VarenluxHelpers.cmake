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

# vl_add_tests(name SOURCES ... LIBS ...): a GoogleTest executable registered with CTest. Each test
# runs as a process of its own; parameterised tests are known by their instance names alone, so that
# their names stay the same from build to build.
function(vl_add_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  vl_test_compile_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
