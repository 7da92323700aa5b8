#include <gtest/gtest.h>

#include <QApplication>

#include "support/child.h"

int main(int argc, char** argv) {
  bool child = false;
  int rc = testsupport::dispatchChild(argc, argv, &child);
  if (child) return rc;
  ::testing::InitGoogleTest(&argc, argv);
  // Widgets need a QApplication; without a display (CI, test discovery at build time) it runs
  // on the offscreen platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
