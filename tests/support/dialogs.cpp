#include "support/dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

namespace testsupport::dialogs {

void onNextDialog(DialogFill fill, std::function<bool(QDialog*)> passOver) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, fill = std::move(fill), passOver = std::move(passOver)] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible() || (passOver && passOver(dlg))) return;
    timer->stop();
    timer->deleteLater();
    fill(dlg);
  });
  timer->start();
}

void onNextDialog(DialogFill fill, const QDialog* over) {
  onNextDialog(std::move(fill), [over](QDialog* d) { return d == over; });
}

// The input fields are the ui layer's own line edits; they are told by class name, so that
// these helpers serve the widget tests below that layer too.
void type(QDialog* dlg, const char* field, const QString& keys, Typing how) {
  QLineEdit* g = nullptr;
  for (QLineEdit* e : dlg->findChildren<QLineEdit*>(QString::fromLatin1(field)))
    if (e->inherits("ui::TGet")) {
      g = e;
      break;
    }
  ASSERT_NE(g, nullptr) << field;
  dlg->activateWindow();
  g->setFocus(Qt::TabFocusReason);
  if (how == Typing::Replace) g->selectAll();
  QTest::keyClicks(g, keys);
  QTest::keyClick(g, Qt::Key_Tab);
}

void accept(QDialog* dlg, AfterAccept after) {
  QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("btnAccept")), Qt::LeftButton);
  if (after == AfterAccept::MustClose && dlg->isVisible()) {
    ADD_FAILURE() << "dialog stayed open: " << dlg->windowTitle().toStdString();
    dlg->reject();
  }
}

}  // namespace testsupport::dialogs
