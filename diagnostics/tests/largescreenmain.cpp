// The diagnostics window's tests on the offscreen platform with one screen larger than any window size
// they try (up to 1920 x 1080): the window keeps itself within its screen's free area, so a size beyond
// the screen would be taken back before it could be measured.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" VL_LARGE_SCREEN_CONFIG);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
