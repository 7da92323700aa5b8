// The application-wide net under every window: an error escaping a slot becomes a message and
// the program goes on (without the net it ends). Windows open within the screen's available
// area, and Qt's own texts are Spanish.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <string>
#include <vector>

#include "platform/db/error.h"
#include "platform/gui/event_guard.h"
#include "platform/gui/screen_fit.h"
#include "platform/gui/spanish_qt.h"
#include "support/child.h"
#include "support/fakes.h"

namespace {

using platform::gui::fitWithin;

// A slot that fails the way a refused value fails deep in a save, then a timer that must
// still run afterwards. The child's exit code tells what happened: 0 all well, 3 the message
// was not shown, 4 the later event never ran.
int runFailingSlot(QApplication& app, testsupport::ScriptedPrompter* prompter) {
  QPushButton button;
  QObject::connect(&button, &QPushButton::clicked, [] {
    throw platform::db::DbError(platform::db::DbError::Kind::TooWide, "El texto tiene caracteres que no se pueden guardar: «ł».");
  });
  button.show();
  QTest::mouseClick(&button, Qt::LeftButton);
  bool later = false;
  QTimer::singleShot(0, &app, [&] {
    later = true;
    app.quit();
  });
  app.exec();
  if (prompter && (prompter->shown.size() != 1 || prompter->lastText().indexOf(QStringLiteral("«ł»")) < 0)) return 3;
  return later ? 0 : 4;
}

char* childArgv[] = {const_cast<char*>("agro"), nullptr};

AGRO_CHILD(guardedSlot) {
  (void)args;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  platform::gui::GuardedApplication app(argc, childArgv);
  testsupport::ScriptedPrompter prompter;
  app.setPrompter(&prompter);
  const int rc = runFailingSlot(app, &prompter);
  if (rc == 0 && (app.caught() != 1 || prompter.shown[0].title != QStringLiteral("¡¡¡ Atención !!!"))) return 5;
  return rc;
}

AGRO_CHILD(unguardedSlot) {
  (void)args;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  QApplication app(argc, childArgv);
  return runFailingSlot(app, nullptr);
}

TEST(EventGuard, AnErrorEscapingASlotIsShownAndTheProgramGoesOn) {
  const std::vector<int> codes = testsupport::runChildren("guardedSlot", {{}});
  EXPECT_EQ(codes[0], 0);
  // What the net is for: without it the same slot ends the program.
  const std::vector<int> without = testsupport::runChildren("unguardedSlot", {{}});
  EXPECT_NE(without[0], 0);
  EXPECT_TRUE(platform::gui::GuardedApplication::message(QStringLiteral("X")).contains(QStringLiteral("sigue en marcha")));
}

TEST(ScreenFit, WindowsLargerThanTheAreaShrinkAndMoveInside) {
  const QRect laptop(0, 0, 1366, 728);  // 1366x768 less a 40-pixel panel
  const QMargins frame(4, 30, 4, 4);
  struct Case {
    QRect window;
    QSize minimum;
    QRect expected;
  };
  const std::vector<Case> cases = {
      {{100, 100, 800, 600}, {}, {100, 100, 800, 600}},    // fits: untouched
      {{0, 0, 1560, 940}, {}, {4, 30, 1358, 694}},         // the holdings window's template
      {{900, 300, 800, 600}, {}, {562, 124, 800, 600}},    // fits, but off the right and bottom
      {{0, 0, 1560, 940}, {1400, 500}, {4, 30, 1400, 694}}, // its layout needs more: top-left kept in
  };
  for (const Case& c : cases) {
    const QRect got = fitWithin(c.window, frame, laptop, c.minimum);
    EXPECT_EQ(got, c.expected) << got.x() << "," << got.y() << " " << got.width() << "x" << got.height();
  }
}

TEST(ScreenFit, ADialogShownLargerThanTheScreenOpensWithinIt) {
  platform::gui::ScreenFit fit;
  QDialog big;
  big.resize(5000, 4000);
  big.show();
  QApplication::processEvents();
  const QRect area = big.screen()->availableGeometry();
  EXPECT_LE(big.width(), area.width());
  EXPECT_LE(big.height(), area.height());
  EXPECT_TRUE(area.contains(big.geometry().topLeft()));
}

TEST(SpanishQt, QtsOwnDialogTextsAreSpanish) {
  ASSERT_TRUE(platform::gui::installSpanishQtTranslations(*qApp)) << "qt6-translations-l10n is not installed (scripts/setup)";
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), QStringLiteral("Abrir"));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
  for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(t);
    delete t;
  }
}

}  // namespace
