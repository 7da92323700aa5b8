#include "platform/gui/screen_fit.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace platform::gui {

namespace {
// What a window manager's frame usually takes before the window is mapped and its own frame is
// known: the title bar on top, thin borders elsewhere.
const QMargins kUsualFrame(4, 30, 4, 4);
// Time for the window manager to map the window and tell its frame.
constexpr int kSettleMs = 150;
}  // namespace

QRect fitWithin(const QRect& window, const QMargins& frame, const QRect& available, const QSize& minimum) {
  const QSize room(available.width() - frame.left() - frame.right(), available.height() - frame.top() - frame.bottom());
  QSize size = window.size().boundedTo(room).expandedTo(minimum);
  const bool shrunk = size != window.size();
  QPoint at = window.topLeft();
  if (shrunk) at = available.center() - QPoint((size.width() + frame.left() + frame.right()) / 2,
                                               (size.height() + frame.top() + frame.bottom()) / 2) +
                   QPoint(frame.left(), frame.top());
  // The frame inside the area; a window larger than the area keeps its top-left corner in it.
  const int maxX = available.right() + 1 - frame.right() - size.width();
  const int maxY = available.bottom() + 1 - frame.bottom() - size.height();
  at.setX(std::max(std::min(at.x(), maxX), available.left() + frame.left()));
  at.setY(std::max(std::min(at.y(), maxY), available.top() + frame.top()));
  return QRect(at, size);
}

ScreenFit::ScreenFit(QObject* parent) : QObject(parent) {
  if (qApp) qApp->installEventFilter(this);
}

ScreenFit::~ScreenFit() {
  if (qApp) qApp->removeEventFilter(this);
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Show || event->spontaneous() || !watched->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(watched);
  if (!w->isWindow() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip ||
      (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
    return false;
  const QScreen* screen = w->screen();
  if (!screen) return false;
  QMargins frame = kUsualFrame;
  if (w->windowFlags() & Qt::FramelessWindowHint) frame = QMargins();
  else if (w->frameGeometry() != w->geometry() && w->testAttribute(Qt::WA_WState_Created))
    frame = QMargins(w->geometry().left() - w->frameGeometry().left(), w->geometry().top() - w->frameGeometry().top(),
                     w->frameGeometry().right() - w->geometry().right(),
                     w->frameGeometry().bottom() - w->geometry().bottom());
  const QRect fitted = fitWithin(w->geometry(), frame, screen->availableGeometry(), w->minimumSize());
  if (fitted.size() != w->size()) w->resize(fitted.size());
  // A window nobody placed is placed after this (a dialog centres itself over its parent within
  // the screen, the window manager places the others): moving it now would stop that. Once it
  // is on the screen and its frame is known, a frame that reaches out of the area (a title bar
  // above the top edge) is brought in.
  QTimer::singleShot(kSettleMs, w, [w] {
    const QScreen* s = w->screen();
    if (!s || !w->isVisible() || (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return;
    const QRect area = s->availableGeometry();
    const QRect f = w->frameGeometry();
    QPoint at = f.topLeft();
    at.setX(std::max(std::min(at.x(), area.right() + 1 - f.width()), area.left()));
    at.setY(std::max(std::min(at.y(), area.bottom() + 1 - f.height()), area.top()));
    if (at != f.topLeft()) w->move(at);
  });
  return false;
}

}  // namespace platform::gui
