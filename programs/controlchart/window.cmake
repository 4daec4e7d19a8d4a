# The QC graph program's windows: the Levey-Jennings chart (rules, painter, control), the points grid,
# the graph window, the help picture, the print-outs, the error routines, and the program vl-qcgraph.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets PrintSupport Test)

vl_add_library(controlchart
  SOURCES chartrules.cpp chartcontent.cpp chartpainter.cpp chartfill.cpp ljchart.cpp pointsgrid.cpp
          trendscopefunctions.cpp helppicture.cpp frmmoreinfo.cpp qcreport.cpp chartprintout.cpp
          frmljgraph.cpp parentwatch.cpp loadlanguage.cpp
  LIBS controlchart_data programcommonwindow reportingkit platformcore Qt6::Widgets Qt6::PrintSupport)

vl_add_tests(controlchart_tests
  SOURCES tests/chartrules_test.cpp tests/chartpainter_test.cpp tests/chartfill_test.cpp tests/pointsgrid_test.cpp
          tests/frmmoreinfo_test.cpp tests/trendscopefunctions_test.cpp tests/printouts_test.cpp
  LIBS controlchart strongboxtesting Qt6::Test)
target_compile_definitions(controlchart_tests PRIVATE VL_REPORT_LAYOUTS="${PROJECT_SOURCE_DIR}/reports/layouts")
