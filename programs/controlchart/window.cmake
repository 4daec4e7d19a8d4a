# The QC graph program's windows: the Levey-Jennings chart (rules, painter, control).
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Test)

vl_add_library(controlchart
  SOURCES chartrules.cpp chartcontent.cpp chartpainter.cpp ljchart.cpp
  LIBS Qt6::Widgets)

vl_add_tests(controlchart_tests
  SOURCES tests/chartrules_test.cpp tests/chartpainter_test.cpp
  LIBS controlchart platformcore Qt6::Test)
