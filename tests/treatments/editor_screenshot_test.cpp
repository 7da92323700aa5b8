// The order editor on the screen it runs on, for looking at: run under a real display with
// AGRO_SCREENSHOTS set (skipped without it). Each kind stays on screen for AGRO_HOLD_MS
// milliseconds after a line on the error output names it, so that the whole screen can be taken
// from outside; the window is also saved there as editor-<kind>.png.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "platform/gui/screen_fit.h"
#include "support/screenshots.h"
#include "treatments/editor.h"
#include "treatments_testing.h"

using namespace treatmentstest;

TEST(EditorScreenshots, OrderAndApplication) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  testsupport::useResourceLibrary();
  platform::gui::ScreenFit fit;
  Farm f;
  const std::pair<treatments::Kind, const char*> kinds[] = {{treatments::Kind::Order, "order"},
                                                            {treatments::Kind::Application, "application"}};
  for (const auto& [kind, name] : kinds) {
    treatments::OrderRecord r = f.newApplication();
    r.kind = kind;
    if (kind == treatments::Kind::Order) {  // stored, finished and posted, with six products
      r.isNew = false;
      r.terminar = true;
      r.anotar = true;
      r.numePro = 6;
      for (int i = 2; i < 6; ++i) r.productSlots[static_cast<size_t>(i)] = r.productSlots[i % 2];
    }
    treatments::OrderEditor editor(f.s(), r, QStringLiteral("Alta de nueva orden de tratamiento"));
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    testsupport::holdAndSave(editor, QDir(folder).filePath(QStringLiteral("editor-%1.png").arg(QLatin1String(name))),
                             QStringLiteral("editor %1 shown").arg(QLatin1String(name)));
    for (int page = 1; page < editor.folder()->count(); ++page) {
      editor.folder()->setCurrentIndex(page);
      QTest::qWait(200);
      EXPECT_TRUE(editor.grab().save(QDir(folder).filePath(QStringLiteral("editor-%1-%2.png").arg(QLatin1String(name)).arg(page + 1))));
    }
    editor.close();
  }
}
