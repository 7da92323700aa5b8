#include "platform/gui/screen_fit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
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
constexpr int kSettleTries = 10;
const char* const kScrollName = "screenFitScroll";

// A row of the dialog's closing buttons: push buttons (at least one), other buttons, captions and
// spacing, nothing that edits.
bool buttonRow(QLayoutItem* item, bool* push) {
  if (QWidget* w = item->widget()) {
    if (qobject_cast<QPushButton*>(w) || qobject_cast<QDialogButtonBox*>(w)) *push = true;
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QDialogButtonBox*>(w) || qobject_cast<QLabel*>(w);
  }
  if (QLayout* l = item->layout()) {
    for (int i = 0; i < l->count(); ++i)
      if (!buttonRow(l->itemAt(i), push)) return false;
    return true;
  }
  return item->spacerItem() != nullptr;
}

bool isButtonRow(QLayoutItem* item) {
  bool push = false;
  return buttonRow(item, &push) && push;
}

// The program's dialogs (Qt's own message boxes and file dialogs lay themselves out).
bool ownDialog(const QWidget* w) {
  if (!w->inherits("QDialog")) return false;
  const char* cls = w->metaObject()->className();
  return qstrcmp(cls, "QDialog") == 0 || cls[0] != 'Q';
}

}  // namespace

bool giveWay(QWidget* w) {
  QLayout* top = w->layout();
  if (!top || !ownDialog(w) || w->findChild<QScrollArea*>(QLatin1String(kScrollName), Qt::FindDirectChildrenOnly))
    return false;
  // The closing rows, bottom first, taken out of the fields' layout.
  std::vector<QLayoutItem*> closing;
  if (auto* box = qobject_cast<QBoxLayout*>(top); box && box->direction() == QBoxLayout::TopToBottom)
    while (box->count() > 1 && isButtonRow(box->itemAt(box->count() - 1))) closing.insert(closing.begin(), box->takeAt(box->count() - 1));
  const QMargins margins = top->contentsMargins();
  const int spacing = top->spacing();

  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("screenFitContent"));
  content->setLayout(top);  // takes the layout over with its widgets
  auto* scroll = new QScrollArea(w);
  scroll->setObjectName(QLatin1String(kScrollName));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  content->setAutoFillBackground(false);  // the dialog's own colour shows through
  auto* outer = new QVBoxLayout(w);
  outer->setContentsMargins(0, 0, 0, closing.empty() ? 0 : margins.bottom());
  outer->setSpacing(std::max(spacing, 0));
  outer->addWidget(scroll, 1);
  for (QLayoutItem* item : closing) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(margins.left(), 0, margins.right(), 0);
    if (QLayout* l = item->layout()) {
      l->setParent(nullptr);
      row->addLayout(l);
    } else if (QWidget* b = item->widget()) {
      row->addWidget(b, 0, item->alignment());
      delete item;
    }
    outer->addLayout(row);
  }
  scroll->show();
  w->setMinimumSize(0, 0);  // the layout's new minimum applies from here
  outer->activate();
  return true;
}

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

namespace {

bool fittable(const QWidget* w) {
  return w->isWindow() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip &&
         !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

QMargins frameOf(const QWidget* w) {
  if (w->windowFlags() & Qt::FramelessWindowHint) return {};
  if (w->frameGeometry() != w->geometry() && w->testAttribute(Qt::WA_WState_Created))
    return {w->geometry().left() - w->frameGeometry().left(), w->geometry().top() - w->frameGeometry().top(),
            w->frameGeometry().right() - w->geometry().right(), w->frameGeometry().bottom() - w->geometry().bottom()};
  return kUsualFrame;
}

// Makes `w` no larger than the area less its frame: a layout that needs more gives way first.
void shrinkToFit(QWidget* w, const QMargins& frame, const QRect& area) {
  const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
  // What the layout needs, which it may enforce only after the window shows.
  QSize need = w->minimumSize();
  if (QLayout* l = w->layout()) need = need.expandedTo(l->totalMinimumSize());
  if (need.height() > room.height() || need.width() > room.width()) giveWay(w);
  const QRect fitted = fitWithin(w->geometry(), frame, area, w->minimumSize());
  if (fitted.size() != w->size()) w->resize(fitted.size());
}

const char* const kRefitPending = "screenFitPending";

void refit(QWidget* w) {
  w->setProperty(kRefitPending, false);
  const QScreen* screen = w->screen();
  if (!screen || !w->isVisible() || !fittable(w)) return;
  const QRect area = screen->availableGeometry();
  const QMargins frame = frameOf(w);
  if (w->width() + frame.left() + frame.right() > area.width() || w->height() + frame.top() + frame.bottom() > area.height())
    shrinkToFit(w, frame, area);
  // A window that grew to the right or downwards comes back inside, its frame with it.
  const QRect f(w->pos(), w->size().grownBy(frame));
  QPoint at = f.topLeft();
  at.setX(std::max(std::min(at.x(), area.right() + 1 - f.width()), area.left()));
  at.setY(std::max(std::min(at.y(), area.bottom() + 1 - f.height()), area.top()));
  if (at != f.topLeft()) w->move(at);
}

// Brings a shown window's frame inside the area once the window manager has framed it. A frame
// not known yet (a slow window manager reparents the window later) is waited for a while: the
// title bar it adds could otherwise stay above the top edge.
void settle(QWidget* w, int tries) {
  QTimer::singleShot(kSettleMs, w, [w, tries] {
    const QScreen* s = w->screen();
    if (!s || !w->isVisible() || (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return;
    const QRect f = w->frameGeometry();
    if (f == w->geometry() && !(w->windowFlags() & Qt::FramelessWindowHint) && tries > 1) {
      settle(w, tries - 1);
      return;
    }
    const QRect area = s->availableGeometry();
    QPoint at = f.topLeft();
    at.setX(std::max(std::min(at.x(), area.right() + 1 - f.width()), area.left()));
    at.setY(std::max(std::min(at.y(), area.bottom() + 1 - f.height()), area.top()));
    if (at != f.topLeft()) w->move(at);
  });
}

}  // namespace

bool ScreenFit::eventFilter(QObject* watched, QEvent* event) {
  if (!watched->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(watched);
  // A window on screen that grows (it shows more panels, its layout asks for more) is fitted
  // again once the change is over: the layout enforces its new minimum with a resize.
  if (event->type() == QEvent::Resize) {
    if (w->isWindow() && w->isVisible() && fittable(w) && !w->property(kRefitPending).toBool()) {
      w->setProperty(kRefitPending, true);
      QTimer::singleShot(0, w, [w] { refit(w); });
    }
    return false;
  }
  // The window manager frames and places a window after it shows: a frame it leaves reaching out
  // of the area (a title bar above the top edge) is brought in once it has done so.
  if (event->type() == QEvent::Move) {
    if (w->isWindow() && w->isVisible() && fittable(w) && !w->property(kRefitPending).toBool())
      if (const QScreen* s = w->screen(); s && !s->availableGeometry().contains(w->frameGeometry())) settle(w, 1);
    return false;
  }
  if (event->type() != QEvent::Show || event->spontaneous()) return false;
  if (!fittable(w)) return false;
  const QScreen* screen = w->screen();
  if (!screen) return false;
  const QMargins frame = frameOf(w);
  const QRect area = screen->availableGeometry();
  shrinkToFit(w, frame, area);
  // A window nobody placed is placed after this (a dialog centres itself over its parent within
  // the screen, the window manager places the others): moving it now would stop that. Once it
  // is on the screen and its frame is known, a frame that reaches out of the area (a title bar
  // above the top edge) is brought in.
  settle(w, kSettleTries);
  return false;
}

}  // namespace platform::gui
