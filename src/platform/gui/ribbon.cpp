/*
 * Draws a ribbon of tabbed pages, each holding groups of large picture buttons. The tab bar and
 * the stacked pages are kept in step by connecting the bar's currentChanged to the stack, and
 * tabIndex adds a tab and its page together, so tab i always shows page i. Each page is a
 * horizontal row that ends in a stretch, and groups are inserted before it. A button fixes its own
 * width once, from its caption, and paints itself. groups(), buttons() and button() find their
 * results by walking the page layouts rather than keeping separate lists.
 */
#include "platform/gui/ribbon.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QStackedWidget>
#include <QTabBar>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "platform/gui/resources.h"

namespace platform::gui {

namespace {

// Also fixes the height of the pages, so changing it resizes the whole ribbon.
constexpr int kButtonHeight = 75;
constexpr int kPictureSize = 32;
// Used as a group's bottom margin, and its title is painted inside that band.
constexpr int kGroupTitleHeight = 18;

const QColor kAccent(46, 125, 50);
const QColor kRibbonTop(250, 252, 248);
const QColor kRibbonBottom(232, 239, 228);
const QColor kSeparator(196, 208, 190);
const QColor kCaption(40, 48, 40);

// One point under the widget's font, but never below 7 points: 9 gives 8, and 7.5 gives 7.
QFont captionFont(const QFont& base) {
  QFont f = base;
  f.setPointSizeF(std::max(7.0, base.pointSizeF() - 1));
  return f;
}

// The caption as painted: runs of blanks closed up, and a hot key in brackets kept on one line.
QString paintedCaption(const QString& caption) {
  QString s = caption.simplified();
  static const QRegularExpression key(QStringLiteral("\\( (\\S+) \\)"));
  s.replace(key, QStringLiteral("(\u00A0\\1\u00A0)"));
  return s;
}

}  // namespace

RibbonButton::RibbonButton(const QString& caption, const QPixmap& picture, int width, QWidget* parent)
    : QAbstractButton(parent), picture_(picture), width_(width) {
  setText(caption);
  // Wide enough for the longest word of the caption: a word is never cut.
  // Wide enough for the caption in two lines at most, and never a word cut.
  const QFontMetrics fm(captionFont(font()));
  const QString shown = paintedCaption(caption);
  // The bracketed hot key counts as one word here. A 62-pixel word raises the width to at least
  // 72.
  for (const QString& word : shown.split(QLatin1Char(' '), Qt::SkipEmptyParts))
    width_ = std::max(width_, fm.horizontalAdvance(word) + 10);
  // Measures with the same width minus 6 that paintEvent gives the text. The loop widens by 4
  // pixels until the caption fits in two lines, and stops once the width reaches 220.
  while (width_ < 220 &&
         fm.boundingRect(QRect(0, 0, width_ - 6, 1000), Qt::TextWordWrap, shown).height() > 2 * fm.lineSpacing())
    width_ += 4;
  setCursor(handCursor());
  setFocusPolicy(Qt::TabFocus);
  setFixedSize(sizeHint());
  // text() keeps the raw caption, which Ribbon::button matches exactly; only the accessible name
  // is simplified.
  setAccessibleName(caption.simplified());
}

QSize RibbonButton::sizeHint() const { return {width_, kButtonHeight}; }

void RibbonButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void RibbonButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void RibbonButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF frame = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  // With no press, hover or focus no frame is drawn, and the ribbon's gradient shows through.
  if (isDown() || hovered_ || hasFocus()) {
    QLinearGradient g(frame.topLeft(), frame.bottomLeft());
    if (isDown()) {
      g.setColorAt(0, QColor(190, 222, 182));
      g.setColorAt(1, QColor(168, 206, 160));
    } else {
      g.setColorAt(0, QColor(236, 246, 232));
      g.setColorAt(1, QColor(212, 234, 205));
    }
    p.setPen(QPen(QColor(136, 180, 126), 1));
    p.setBrush(g);
    p.drawRoundedRect(frame, 4, 4);
  }
  // A pressed button moves its picture and caption one pixel down and to the right.
  const int shift = isDown() ? 1 : 0;
  const QRect pic((width() - kPictureSize) / 2 + shift, 5 + shift, kPictureSize, kPictureSize);
  if (!picture_.isNull()) {
    // Scaled in device pixels and then tagged with the ratio, so it draws sharp at a logical 32
    // pixels. A picture of another shape is centred: 64×32 at ratio 1 draws as 32×16, 8 pixels
    // lower.
    const QPixmap scaled = picture_.scaled(pic.size() * devicePixelRatioF(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap shown = scaled;
    shown.setDevicePixelRatio(devicePixelRatioF());
    const QSizeF logical = QSizeF(shown.size()) / devicePixelRatioF();
    p.drawPixmap(QPointF(pic.x() + (pic.width() - logical.width()) / 2, pic.y() + (pic.height() - logical.height()) / 2),
                 shown);
  }
  p.setFont(captionFont(font()));
  p.setPen(isEnabled() ? kCaption : QColor(140, 140, 140));
  // pic.bottom() is 36 when the button is not pressed, so the caption starts at y 40.
  const QRect textRect(3 + shift, pic.bottom() + 4 + shift, width() - 6, height() - pic.bottom() - 6);
  p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, paintedCaption(text()));
}

RibbonGroup::RibbonGroup(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
  auto* outer = new QVBoxLayout(this);
  // The bottom margin leaves room for the title, and the wider right margin leaves room for the
  // separator line.
  outer->setContentsMargins(5, 4, 7, kGroupTitleHeight);
  outer->setSpacing(0);
  row_ = new QHBoxLayout;
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(5);
  outer->addLayout(row_);
  // Keeps the buttons at the top when the group is taller than its row.
  outer->addStretch();
  setAccessibleName(title.simplified());
}

RibbonButton* RibbonGroup::addButton(const QString& caption, const QPixmap& picture, const QString& tooltip,
                                     std::function<void()> action, int width) {
  auto* b = new RibbonButton(caption, picture, width, this);
  if (!tooltip.isEmpty()) b->setToolTip(tooltip);
  // Using the button as the context ends the connection when the button is destroyed.
  if (action) connect(b, &QAbstractButton::clicked, b, [action = std::move(action)] { action(); });
  row_->addWidget(b);
  buttons_.push_back(b);
  return b;
}

void RibbonGroup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(captionFont(font()));
  p.setPen(QColor(96, 112, 92));
  const QRect titleRect(0, height() - kGroupTitleHeight, width() - 2, kGroupTitleHeight - 2);
  p.drawText(titleRect, Qt::AlignCenter, title_.simplified());
  p.setPen(QPen(kSeparator, 1));
  p.drawLine(QPointF(width() - 1.5, 6), QPointF(width() - 1.5, height() - 6));
}

Ribbon::Ribbon(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  tabs_ = new QTabBar(this);
  tabs_->setDrawBase(false);
  tabs_->setExpanding(false);
  tabs_->setCursor(handCursor());
  tabs_->setStyleSheet(QStringLiteral(
      "QTabBar { background: transparent; }"
      "QTabBar::tab { padding: 5px 18px; margin-left: 2px; border: 1px solid transparent;"
      "  border-bottom: none; border-top-left-radius: 4px; border-top-right-radius: 4px; color: #f3f8f1; }"
      "QTabBar::tab:hover { background: rgba(255,255,255,40); }"
      "QTabBar::tab:selected { background: #fafcf8; color: #1b5e20; font-weight: bold; border-color: #9fbf96; }"));
  pages_ = new QStackedWidget(this);
  layout->addWidget(tabs_);
  layout->addWidget(pages_, 1);
  connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
  // 75 + 18 + 8 gives 101 pixels.
  pages_->setFixedHeight(kButtonHeight + kGroupTitleHeight + 8);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Looks a tab up by its exact text. An unknown tab is created here together with its page, and
// this is the only place pages are added, so the indices agree.
int Ribbon::tabIndex(const QString& tab) {
  for (int i = 0; i < tabs_->count(); ++i)
    if (tabs_->tabText(i) == tab) return i;
  const int i = tabs_->addTab(tab);
  auto* page = new QWidget(pages_);
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(6, 0, 6, 0);
  row->setSpacing(6);
  // The trailing stretch keeps the groups packed to the left; addGroup inserts before it.
  row->addStretch();
  pages_->addWidget(page);
  return i;
}

RibbonGroup* Ribbon::addGroup(const QString& tab, const QString& title) {
  const int i = tabIndex(tab);
  QWidget* page = pages_->widget(i);
  // Relies on tabIndex having given every page a QHBoxLayout.
  auto* row = static_cast<QHBoxLayout*>(page->layout());
  auto* group = new RibbonGroup(title, page);
  row->insertWidget(row->count() - 1, group);
  return group;
}

int Ribbon::tabCount() const { return tabs_->count(); }
QString Ribbon::tabText(int index) const { return tabs_->tabText(index); }
int Ribbon::currentTab() const { return tabs_->currentIndex(); }
void Ribbon::setCurrentTab(int index) { tabs_->setCurrentIndex(index); }

std::vector<RibbonGroup*> Ribbon::groups(int tab) const {
  std::vector<RibbonGroup*> out;
  // A tab out of range gives an empty list.
  if (tab < 0 || tab >= pages_->count()) return out;
  QLayout* row = pages_->widget(tab)->layout();
  for (int i = 0; i < row->count(); ++i)
    if (auto* g = qobject_cast<RibbonGroup*>(row->itemAt(i)->widget())) out.push_back(g);
  return out;
}

std::vector<RibbonButton*> Ribbon::buttons(int tab) const {
  std::vector<RibbonButton*> out;
  for (RibbonGroup* g : groups(tab)) out.insert(out.end(), g->buttons().begin(), g->buttons().end());
  return out;
}

RibbonButton* Ribbon::button(int tab, const QString& caption) const {
  for (RibbonButton* b : buttons(tab))
    if (b->text() == caption) return b;
  return nullptr;
}

void Ribbon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Dark green behind the tab bar, with the light gradient from its bottom edge down.
  const int band = tabs_->geometry().bottom() + 1;
  QLinearGradient top(0, 0, 0, band);
  top.setColorAt(0, QColor(38, 104, 48));
  top.setColorAt(1, QColor(27, 84, 38));
  p.fillRect(QRect(0, 0, width(), band), top);
  QLinearGradient body(0, band, 0, height());
  body.setColorAt(0, kRibbonTop);
  body.setColorAt(1, kRibbonBottom);
  p.fillRect(QRect(0, band, width(), height() - band), body);
  p.setPen(QColor(160, 186, 152));
  p.drawLine(0, height() - 1, width(), height() - 1);
}

}  // namespace platform::gui
