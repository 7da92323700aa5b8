#include "support/dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <vector>

namespace testsupport::dialogs {

namespace {

// Where the keyboard focus of the application is, when it lies in `dlg`: null otherwise.
QWidget* focusIn(QDialog* dlg) {
  QWidget* f = QApplication::focusWidget();
  return f && (f == dlg || dlg->isAncestorOf(f)) ? f : nullptr;
}

// The waits not yet handed a dialog. One whose dialog never came must not outlive its test: the
// next test's dialog would go to it.
std::vector<QPointer<QTimer>>& waiting() {
  static std::vector<QPointer<QTimer>> timers;
  return timers;
}

}  // namespace

// A dialog shows before the window system has made it the active window: that arrives later as
// an event of its own, and only then does the dialog's first field get the focus and start its
// edit. Keys sent before it reach a field that is not being edited, and the focus arriving
// afterwards starts the edit over them, checks the field it leaves or selects what was typed;
// how far apart the two are depends on the machine's load. So `fill` runs only once the dialog
// is the active window and its focus has stayed on one widget for a whole tick, the events of
// the activation done. A dialog that never gets there is handed over after a long wait anyway,
// so that the test fails on what it checks instead of hanging.
void onNextDialog(DialogFill fill, std::function<bool(QDialog*)> passOver) {
  struct Wait {
    QElapsedTimer shown;
    QPointer<QWidget> focus;
  };
  auto* timer = new QTimer;
  timer->setInterval(5);
  auto wait = std::make_shared<Wait>();
  QObject::connect(timer, &QTimer::timeout, [timer, wait, fill = std::move(fill), passOver = std::move(passOver)] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible() || (passOver && passOver(dlg))) return;
    if (!wait->shown.isValid()) wait->shown.start();
    const bool active = QApplication::activeWindow() == dlg;
    QWidget* focus = active ? focusIn(dlg) : nullptr;
    // A dialog with nothing to focus is ready once active.
    const bool settled = active && (focus ? focus == wait->focus : wait->shown.elapsed() > 500);
    if (!settled && wait->shown.elapsed() < 20000) {
      wait->focus = focus;
      // The window system activates a shown dialog by itself; asking again covers one that
      // lost the activation to a window closing at the same time.
      if (!active && wait->shown.elapsed() > 100) dlg->activateWindow();
      return;
    }
    timer->stop();
    timer->deleteLater();
    fill(dlg);
  });
  waiting().emplace_back(timer);
  timer->start();
}

int dropWaiting() {
  int dropped = 0;
  for (QPointer<QTimer>& t : waiting())
    if (t && t->isActive()) {
      t->stop();
      t->deleteLater();
      ++dropped;
    }
  waiting().clear();
  return dropped;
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
  // The keys must reach a field that is being edited, not one whose focus only arrives later.
  if (!g->hasFocus()) {
    EXPECT_TRUE(QTest::qWaitFor([g] { return g->hasFocus(); }, 10000)) << field << " never got the focus";
  }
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
