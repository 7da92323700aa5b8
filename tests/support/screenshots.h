// Pictures of modal dialogs for the screenshot tests: the next one that shows is grabbed into
// `path` and closed.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

namespace testsupport {

inline void shootNextDialog(const QString& path) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, path] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    QTest::qWait(100);
    EXPECT_TRUE(dlg->grab().save(path));
    dlg->reject();
  });
  timer->start();
}

}  // namespace testsupport
