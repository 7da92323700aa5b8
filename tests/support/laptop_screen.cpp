/*
 * Gives a child process a QApplication whose only screen is an offscreen one of kWidth x kHeight,
 * and checks shown windows against that screen's available area. laptopApplication must run before
 * any widget is made. misfits is the check itself. misfitsOfDialog and misfitsOfWindow show a
 * dialog or window, check it and close it again. report writes the findings out and turns their
 * count into the child's exit code.
 */
#include "support/laptop_screen.h"

#include <QDir>
#include <QFile>
#include <QAbstractButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

#include "support/child.h"
#include "support/dialogs.h"

namespace testsupport::laptop {

namespace {
// What a window manager's frame usually takes around a window: the title bar and thin borders.
const QMargins kFrame(4, 30, 4, 4);

// True when some ancestor between `w` and `top` is a QScrollArea; the walk stops at `top`, so the
// window itself never counts.
bool scrolls(const QWidget* w, const QWidget* top) {
  for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
    if (qobject_cast<const QScrollArea*>(p)) return true;
  return false;
}
}  // namespace

// One child run with an empty argument list; its single exit code is returned.
int run(const std::string& name) { return runChildren(name, {{}}).at(0); }

std::unique_ptr<QApplication> laptopApplication() {
  // The file name carries the process id, so children running at the same time each write their
  // own file.
  const QString config = QDir::temp().filePath(QStringLiteral("agro_laptop_%1.json").arg(getpid()));
  QFile f(config);
  if (f.open(QIODevice::WriteOnly)) {
    f.write(QStringLiteral(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": %1, "height": %2,
                            "logicalDpi": 96, "logicalBpi": 96, "dpr": 1}]})")
                .arg(kWidth)
                .arg(kHeight)
                .toUtf8());
    f.close();
  }
  // The offscreen platform reads this configuration when QApplication is built, so the file is
  // removed only afterwards.
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
  // Static because QApplication keeps referring to argc and argv for as long as it lives.
  static int argc = 1;
  static char name[] = "laptop";
  static char* argv[] = {name, nullptr};
  auto app = std::make_unique<QApplication>(argc, argv);
  QFile::remove(config);
  return app;
}

QStringList misfits(QWidget& w) {
  QStringList out;
  const QString who = w.windowTitle().isEmpty() ? QString::fromLatin1(w.metaObject()->className()) : w.windowTitle();
  const QRect area = w.screen()->availableGeometry();
  if (area.width() != kWidth || area.height() != kHeight)
    out << QStringLiteral("la pantalla mide %1x%2").arg(area.width()).arg(area.height());
  // With its frame around it (the platform's, else a window manager's usual one) the window
  // fits, and where the platform put it, it lies within the area.
  QSize framed = w.frameGeometry().size();
  // A frame equal to the client size means the platform drew none, so the usual frame is added: a
  // 1358x734 window becomes 1366x768, which still fits exactly.
  if (framed == w.size()) framed = w.size().grownBy(kFrame);
  if (framed.width() > area.width() || framed.height() > area.height())
    out << who + QStringLiteral(": %1x%2 con su marco, más que la pantalla").arg(framed.width()).arg(framed.height());
  const QRect at = w.frameGeometry();
  if (!area.contains(at))
    out << who + QStringLiteral(": ventana en %1,%2 %3x%4, fuera de la pantalla").arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height());
  // Every kind of button: the bitmap buttons beside the panels (guides, pest management, the
  // register) are reached as much as the captioned ones.
  for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
    if (!b->isVisibleTo(&w)) continue;
    // Corner buttons of grids and other scroll areas are skipped.
    if (b->parentWidget() && b->parentWidget()->inherits("QAbstractScrollArea")) continue;  // a grid's corner button
    const QString text = b->text().trimmed();
    const bool closing = text == QLatin1String("Aceptar") || text == QLatin1String("Cancelar") || text == QLatin1String("Salir");
    // Buttons inside a scrolling part are reached by scrolling, except the closing captions, which
    // must be in reach as they stand.
    if (scrolls(b, &w) && !closing) continue;
    const QRect global(b->mapToGlobal(QPoint(0, 0)), b->size());
    // A button cut off by its parents has a visible region smaller than its own rectangle.
    if (!area.contains(global) || b->visibleRegion().boundingRect() != b->rect())
      out << who + QStringLiteral(": botón «%1» (%2) fuera de alcance").arg(text, b->objectName());
  }
  return out;
}

QStringList misfitsOfDialog(const std::function<void()>& open) {
  QStringList out;
  bool shown = false;
  dialogs::onNextDialog([&](QDialog* d) {
    shown = true;
    // Lets the dialog finish laying itself out before it is measured.
    QApplication::processEvents();
    out << misfits(*d);
    // Rejecting ends the dialog's modal loop, so `open()` returns.
    d->reject();
  });
  open();
  // `shown` is still false when `open()` came back without showing any dialog.
  if (!shown) out << QStringLiteral("no se abrió ningún diálogo");
  return out;
}

QStringList misfitsOfWindow(QWidget& w) {
  w.show();
  if (!QTest::qWaitForWindowExposed(&w)) return {QStringLiteral("%1 no se mostró").arg(w.windowTitle())};
  QApplication::processEvents();
  QStringList out = misfits(w);
  w.close();
  return out;
}

int report(const QStringList& misfits) {
  for (const QString& m : misfits) std::fprintf(stderr, "%s\n", m.toUtf8().constData());
  // Zero when everything fits, which the laptop test expects as the exit code.
  return static_cast<int>(misfits.size());
}

}  // namespace testsupport::laptop
