# The QC graph program's windows: the Levey-Jennings chart (rules, painter, control), the points grid,
# the graph window, the help picture, the print-outs, the error routines, and the program vl-qcgraph.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Test Concurrent)

vl_add_library(controlchart
  SOURCES chartrules.cpp chartcontent.cpp chartpainter.cpp chartfill.cpp ljchart.cpp pointsgrid.cpp
          trendscopefunctions.cpp frmmessage.cpp helppicture.cpp frmmoreinfo.cpp qcreport.cpp chartprintout.cpp
          frmljgraph.cpp parentwatch.cpp loadlanguage.cpp
  LIBS controlchart_data controlchart_comments programcommonwindow reportingkit platformcore Qt6::Widgets Qt6::Concurrent)
set_target_properties(controlchart PROPERTIES AUTOMOC ON)

add_executable(vl-qcgraph main.cpp)
target_link_libraries(vl-qcgraph PRIVATE controlchart)

vl_add_tests(controlchart_tests
  SOURCES tests/chartrules_test.cpp tests/chartpainter_test.cpp tests/chartfill_test.cpp tests/pointsgrid_test.cpp
          tests/frmmoreinfo_test.cpp tests/trendscopefunctions_test.cpp tests/printouts_test.cpp
          tests/frmljgraph_test.cpp
  LIBS controlchart controlchart_testing reportingtesting Qt6::Test)

vl_add_tests(qcgraphprogram_tests
  SOURCES tests/qcgraphprogram_test.cpp
  LIBS controlchart_testing)
target_compile_definitions(qcgraphprogram_tests PRIVATE VL_QCGRAPH_PROGRAM="$<TARGET_FILE:vl-qcgraph>"
                                                      VL_QCHELP_PROGRAM="$<TARGET_FILE:vl-qchelp-pictures>")

# The help pictures beside the program (folder "multimedia"), painted by the chart's painter.
add_executable(vl-qchelp-pictures helppictures.cpp)
target_link_libraries(vl-qchelp-pictures PRIVATE controlchart)
set(VL_QCHELP_FOLDER ${CMAKE_CURRENT_BINARY_DIR}/multimedia)
add_custom_command(
  OUTPUT ${VL_QCHELP_FOLDER}/TrendscopeHelpFile_English.bmp
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:vl-qchelp-pictures> ${VL_QCHELP_FOLDER}
  DEPENDS vl-qchelp-pictures
  COMMENT "Painting the QC graph's help pictures")
add_custom_target(qchelp_pictures ALL DEPENDS ${VL_QCHELP_FOLDER}/TrendscopeHelpFile_English.bmp)
add_dependencies(vl-qcgraph qchelp_pictures)
add_dependencies(qcgraphprogram_tests vl-qcgraph vl-qchelp-pictures)
target_compile_definitions(controlchart_tests PRIVATE VL_REPORT_LAYOUTS="${PROJECT_SOURCE_DIR}/reports/layouts"
                                                     VL_QCHELP_PICTURES="${VL_QCHELP_FOLDER}")
add_dependencies(controlchart_tests qchelp_pictures)

# The graph window on a 1024 x 768 screen.
vl_add_tests(controlchart_smallscreen_tests
  SOURCES ../common/tests/smallscreenmain.cpp tests/frmljgraph_smallscreen_test.cpp
  LIBS controlchart controlchart_testing reportingtesting Qt6::Test)
target_compile_definitions(controlchart_smallscreen_tests PRIVATE
  VL_SMALL_SCREEN_CONFIG="${PROJECT_SOURCE_DIR}/programs/common/tests/screen-1024x768.json")
