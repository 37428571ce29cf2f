// The shared main of the window tests: GoogleTest on Qt's offscreen platform, one application
// object for the whole run.
#include <gtest/gtest.h>

#include "Application.h"

int main(int argc, char** argv) {
  // Running a test program by hand (or listing its tests) needs no display either.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  tessary::app::TApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
