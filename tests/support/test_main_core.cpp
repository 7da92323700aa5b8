#include <gtest/gtest.h>

#include <QCoreApplication>

#include "support/child.h"

// The engine's and the data layer's tests: no windows, so no GUI library is loaded.
int main(int argc, char** argv) {
  bool child = false;
  int rc = testsupport::dispatchChild(argc, argv, &child);
  if (child) return rc;
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
