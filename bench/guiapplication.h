#pragma once
// The GUI application that fonts and PDF output need, made once per benchmark program (offscreen
// unless another platform is named).
#include <QGuiApplication>

namespace vlbench {

inline void ensureGuiApplication() {
  if (QGuiApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "vl_bench";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
}

}  // namespace vlbench
