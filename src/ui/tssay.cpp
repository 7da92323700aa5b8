/*
 * Implements a text label that behaves as a link, lighting up under the mouse and acting on a
 * left-button release. setText splits the caption into trimmed lines with layoutLines, and both
 * sizeHint and paintEvent read those lines, so every change of text goes through setText. The
 * hover is shared program-wide through gHovered: hoverStart ends any other label's hover before
 * taking it, while hoverEnd, the destructor and disabling the label release it. Values and fixed
 * texts pass through the label's picture before they show, and refresh pulls the text function's
 * result.
 */
#include "ui/tssay.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

#include "platform/gui/colors.h"
#include "platform/gui/cursor_model.h"
#include "platform/text/codepage.h"
#include "platform/text/picture.h"
#include "ui/services.h"

namespace ui {

namespace gui = platform::gui;
using platform::expr::Type;
using platform::expr::Value;

namespace {

// Cleared by hoverEnd and by the destructor, so clearHover never calls into a destroyed label.
TSSay* gHovered = nullptr;  // the one label of the program shown in its hover colour
// A caption line of 600 characters becomes lines of 252, 252 and 96 (fewer when trimming drops
// blanks at the cuts).
constexpr int kMaxLine = 252;

}  // namespace

TSSay::TSSay(QWidget* parent) : QWidget(parent) {
  // Tracking delivers mouse moves with no button pressed, which mouseMoveEvent needs to relight
  // the label.
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
}

TSSay::TSSay(const QString& text, QWidget* parent) : TSSay(parent) { setText(text); }

TSSay::~TSSay() {
  if (gHovered == this) gHovered = nullptr;
}

TSSay* TSSay::hovered() { return gHovered; }

void TSSay::clearHover() {
  if (gHovered) gHovered->hoverEnd();
}

// ---------------------------------------------------------------------------------------------
// Text and layout

void TSSay::setText(const QString& text) {
  // The lines are rebuilt before updateGeometry because sizeHint measures lines_.
  text_ = text;
  layoutLines();
  updateGeometry();
  update();
}

void TSSay::setValue(const Value& v) {
  const char type = typeLetter(v.type);
  // A text value gives its own length as the picture's width; other types pass 0.
  const int width = v.type == Type::Char ? static_cast<int>(v.str.size()) : 0;
  // A number reads with the decimal comma, as in the grids and fields beside the label.
  setText(platform::text::Picture::parse(type == 'N' ? platform::gui::screenPicture(picture_) : picture_, type, width).display(v));
}

void TSSay::refresh() {
  // Without a text function the shown text stays as it is.
  if (textFn_) setText(textFn_());
}

void TSSay::varPut(const QString& text) {
  QString shown = text;
  // Display only: a text with a character the picture's Windows-1252 form lacks is shown as
  // given rather than with '?' in its place.
  if (!picture_.isEmpty() && platform::text::unstorable(text).isEmpty()) {
    Value v = Value::ofChar(platform::text::encode(text, platform::text::CodePage::Win1252));
    shown = platform::text::Picture::parse(picture_, 'C', static_cast<int>(text.size())).display(v);
  }
  // The shown text is captured by value, fixed at this call; nothing repaints until refresh.
  textFn_ = [shown] { return shown; };
}

// Lines at the caption's breaks, each trimmed; an overlong line goes on to the next rather
// than being cut.
void TSSay::layoutLines() {
  lines_.clear();
  QString t = text_;
  // CRLF is folded first so it gives one break, not an empty line between two.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(u'\r', u'\n');
  for (QString line : t.split(u'\n')) {
    line = line.trimmed();
    // Each pass takes 252 characters off the front until the rest fits.
    while (line.size() > kMaxLine) {
      lines_ << line.left(kMaxLine).trimmed();
      line = line.mid(kMaxLine).trimmed();
    }
    lines_ << line;
  }
}

int TSSay::margin() const {
  switch (frame_) {
    // Box draws two nested one-pixel shade rectangles, so it needs two pixels.
    case Frame::Box: return 2;
    case Frame::Inset:
    case Frame::Raised: return 1;
    case Frame::None: return 0;
  }
  return 0;
}

QSize TSSay::sizeHint() const {
  QFontMetrics fm(font());
  int w = 0;
  for (const QString& l : lines_) w = std::max(w, fm.horizontalAdvance(l));
  // At least one line tall, even with no lines.
  const int h = fm.height() * std::max<int>(static_cast<int>(lines_.size()), 1);
  return {w + 2 * margin() + 2, h + 2 * margin()};
}

// ---------------------------------------------------------------------------------------------
// Look

void TSSay::setColors(const QColor& text, const QColor& pane) {
  textColor_ = text;
  pane_ = pane;
  update();
}

void TSSay::setHoverColor(const QColor& c) {
  over_ = c;
  update();
}

void TSSay::setLinkColors(uint32_t winText, uint32_t winHover) {
  textColor_ = gui::fromWinColor(winText);
  over_ = gui::fromWinColor(winHover);
  update();
}

QColor TSSay::textColor() const { return textColor_.isValid() ? textColor_ : palette().color(QPalette::WindowText); }

QColor TSSay::hoverColor() const { return over_.isValid() ? over_ : gui::syscolor::activeCaption(); }

QColor TSSay::currentColor() const { return hovered_ ? hoverColor() : textColor(); }

void TSSay::setAlignment(Qt::Alignment a) {
  align_ = a;
  update();
}

void TSSay::setFrame(Frame f) {
  frame_ = f;
  updateGeometry();
  update();
}

void TSSay::setTransparent(bool on) {
  transparent_ = on;  // a child widget that paints no background lets its parent show
  update();
}

void TSSay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // No fill when transparent or when no pane colour was set, so the parent shows through.
  if (!transparent_ && pane_.isValid()) p.fillRect(rect(), pane_);

  const QFontMetrics fm(font());
  const int lh = fm.height();
  const int m = margin();
  const QRect inner = rect().adjusted(m, m, -m, -m);
  const int total = lh * static_cast<int>(lines_.size());
  // Bottom alignment ends the last line at the inner bottom: inner top 2, bottom 41, two lines of
  // 16 give y = 42 - 32 = 10.
  int y = (align_ & Qt::AlignBottom) ? inner.bottom() + 1 - total : inner.top();
  const Qt::Alignment h = (align_ & Qt::AlignHorizontal_Mask) ? (align_ & Qt::AlignHorizontal_Mask) : Qt::AlignLeft;
  // Each line is centred vertically in its own line-height rectangle.
  const int flags = static_cast<int>(h | Qt::AlignVCenter) | Qt::TextSingleLine;

  for (const QString& line : lines_) {
    const QRect r(inner.left(), y, inner.width(), lh);
    if (isEnabled()) {
      p.setPen(currentColor());
      p.drawText(r, flags, line);
    } else {
      // Embossed: a light copy one pixel down and right, the shadow colour on top.
      p.setPen(gui::syscolor::highlight3d());
      p.drawText(r.translated(1, 1), flags, line);
      p.setPen(gui::syscolor::buttonShadow());
      p.drawText(r, flags, line);
    }
    y += lh;
  }

  // The frame is drawn after the text, over the margin.
  switch (frame_) {
    case Frame::Inset:
      qDrawShadeRect(&p, rect(), palette(), true, 1);
      break;
    case Frame::Raised:
      qDrawShadeRect(&p, rect(), palette(), false, 1);
      break;
    case Frame::Box:
      qDrawShadeRect(&p, rect(), palette(), true, 1);
      qDrawShadeRect(&p, rect().adjusted(1, 1, -1, -1), palette(), false, 1);
      break;
    case Frame::None:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TSSay::hoverStart() {
  // Repeated moves over a lit label do not replay the sound or onEnter.
  if (hovered_ || !isEnabled()) return;
  // The label lit until now goes back to its colour first.
  if (gHovered && gHovered != this) gHovered->hoverEnd();
  gHovered = this;
  hovered_ = true;
  update();
  if (!enterSound_.isEmpty())
    if (platform::Sound* s = services().sound) s->wave(enterSound_);
  if (onEnter_) onEnter_(*this);
}

void TSSay::hoverEnd() {
  if (!hovered_) return;
  hovered_ = false;
  if (gHovered == this) gHovered = nullptr;
  update();
  if (onLeave_) onLeave_(*this);
}

void TSSay::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  hoverStart();
}

void TSSay::mouseMoveEvent(QMouseEvent* e) {
  QWidget::mouseMoveEvent(e);
  // A move inside relights the label when clearHover ended its hover while the pointer stayed over
  // it.
  if (rect().contains(e->position().toPoint())) hoverStart();
}

void TSSay::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  hoverEnd();
}

void TSSay::mouseReleaseEvent(QMouseEvent* e) {
  QWidget::mouseReleaseEvent(e);
  // Releasing outside the label, after dragging off it, runs no action.
  if (e->button() != Qt::LeftButton || !isEnabled() || !rect().contains(e->position().toPoint())) return;
  if (action_) action_(*this);
}

void TSSay::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // Disabling ends the hover so the label does not stay lit and gHovered is freed; a new font
  // changes the size hint.
  if (e->type() == QEvent::EnabledChange && !isEnabled()) hoverEnd();
  if (e->type() == QEvent::FontChange) updateGeometry();
}

}  // namespace ui
