// Pictures for the screenshot tests, run under a real display with AGRO_SCREENSHOTS naming the
// folder they go to (skipped without it): for looking at, not for asserting.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "platform/gui/resources.h"

namespace testsupport {

// Runs `fn` on the next modal dialog once it is on screen.
inline void onNextModal(std::function<void(QDialog*)> fn) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, fn = std::move(fn)] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    fn(dlg);
  });
  timer->start();
}

// The next modal dialog that shows is grabbed into `path` and closed.
inline void shootNextDialog(const QString& path) {
  onNextModal([path](QDialog* dlg) {
    QTest::qWait(100);
    EXPECT_TRUE(dlg->grab().save(path));
    dlg->reject();
  });
}

// The pictures of the resource library when AGRO_RESOURCES names the folder holding it.
inline void useResourceLibrary() {
  if (const QString library = qEnvironmentVariable("AGRO_RESOURCES"); !library.isEmpty()) {
    EXPECT_TRUE(platform::gui::loadResourceLibrary(library));
  }
}

// `w` left to settle, then held on screen for AGRO_HOLD_MS milliseconds after `shown` is written
// on the error output, so that the whole screen can be taken from outside; then saved to `path`.
inline void holdAndSave(QWidget& w, const QString& path, const QString& shown) {
  QTest::qWait(500);
  std::fprintf(stderr, "%s\n", qPrintable(shown));
  std::fflush(stderr);
  QTest::qWait(qEnvironmentVariableIntValue("AGRO_HOLD_MS"));
  EXPECT_TRUE(w.grab().save(path));
}

}  // namespace testsupport
