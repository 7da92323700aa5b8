#include <gtest/gtest.h>

#include <QApplication>

#include "support/child.h"
#include "support/dialogs.h"

namespace {

// A test that armed an answer for a dialog that never showed leaves its wait behind; it must
// not answer the next test's dialog.
class DropWaits : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { testsupport::dialogs::dropWaiting(); }
};

}  // namespace

int main(int argc, char** argv) {
  bool child = false;
  int rc = testsupport::dispatchChild(argc, argv, &child);
  if (child) return rc;
  ::testing::InitGoogleTest(&argc, argv);
  // Widgets need a QApplication; without a display (CI, test discovery at build time) it runs
  // on the offscreen platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new DropWaits);
  return RUN_ALL_TESTS();
}
