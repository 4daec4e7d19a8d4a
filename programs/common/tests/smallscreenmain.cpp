// Window tests on the smallest screen a lab meets: the offscreen platform with one 1024 x 768 screen
// (and a thin frame around each window), whatever platform the environment names.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" VL_SMALL_SCREEN_CONFIG);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
