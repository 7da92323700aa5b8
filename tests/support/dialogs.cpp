#include "support/dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <memory>

namespace testsupport::dialogs {

// A dialog shows before the window system has made it the active window: that arrives later
// as an event of its own. Keys sent before it land in a field that has no focus yet, and the
// activation then moves the focus under the test's feet; how far apart the two are depends on
// the machine's load. So a dialog is only handed over once it is active, which also puts the
// focus in it. A dialog that never becomes active is handed over after a long wait anyway,
// so that the test fails on what it checks instead of hanging.
void onNextDialog(DialogFill fill, std::function<bool(QDialog*)> passOver) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  auto waited = std::make_shared<QElapsedTimer>();
  QObject::connect(timer, &QTimer::timeout, [timer, waited, fill = std::move(fill), passOver = std::move(passOver)] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible() || (passOver && passOver(dlg))) return;
    if (QApplication::activeWindow() != dlg) {
      if (!waited->isValid()) waited->start();
      if (waited->elapsed() < 10000) {
        dlg->activateWindow();
        return;
      }
    }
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
  // The keys must reach a field that is being edited, not one that only gets its focus later.
  if (!g->hasFocus()) QTest::qWaitFor([g] { return g->hasFocus(); }, 10000);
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
