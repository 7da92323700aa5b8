#include "ui/tget.h"

#include <stdexcept>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPointer>
#include <QProxyStyle>
#include <QShowEvent>
#include <QStyleOptionFrame>
#include <QStyleFactory>
#include <QTextEdit>
#include <QTimer>
#include <QAbstractButton>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/core/strings.h"
#include "platform/db/error.h"
#include "platform/gui/colors.h"
#include "platform/gui/cursor_model.h"
#include "platform/text/codepage.h"
#include "ui/services.h"
#include "ui/storable_text.h"

namespace ui {

using platform::expr::Type;
using platform::expr::Value;
using platform::text::Picture;
namespace gui = platform::gui;

namespace {

bool gInsert = false;  // overwrite at start, one switch for the whole program
TGet::FileChooser gChooser;
// The field taking the focus back after a refused value: the field that had just received it
// must let go without checking anything of its own.
TGet* gReclaiming = nullptr;
// The field that has just refused its value as a click took the focus away: the button that
// click pressed does not act.
TGet* gJustRefused = nullptr;
const char* const kLastKey = "agroLastKey";
const char* const kEscapeKeeps = "agroEscapeKeeps";

constexpr int kBlankWidth = 30;  // a variable holding nothing becomes this many blanks
constexpr int kOwnWidth = 50;    // the text of a field without accessor
constexpr int kSpinWidth = 16;
constexpr int kShortField = 12;  // characters: years, dates, codes, small numbers

// The caret is a block in insert mode and a thin bar in overwrite mode; the line edit asks its
// style for the width every time it paints.
class CaretStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override {
    if (m == PM_TextCursorWidth) return gInsert ? 6 : 2;
    return QProxyStyle::pixelMetric(m, o, w);
  }
  // A password shows one "•" per character, whatever the desktop's style would draw.
  int styleHint(StyleHint h, const QStyleOption* o, const QWidget* w, QStyleHintReturn* r) const override {
    if (h == SH_LineEdit_PasswordCharacter) return 0x2022;
    return QProxyStyle::styleHint(h, o, w, r);
  }
};

QStyle* caretStyle() {
  static QPointer<CaretStyle> style;
  if (!style) {
    style = new CaretStyle(QStyleFactory::create(QApplication::style()->name()));
    style->setParent(qApp);
  }
  return style;
}

using platform::core::rtrim;

bool sameValue(const Value& a, const Value& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case Type::Nil: return true;
    case Type::Char: return rtrim(a.str) == rtrim(b.str);
    case Type::Num: return a.num == b.num;
    case Type::Date: return a.date == b.date;
    case Type::Logical: return a.log == b.log;
  }
  return false;
}

// <0, 0, >0; nullopt when the two cannot be compared (a limit of another type is no limit).
std::optional<int> compare(const Value& a, const Value& b) {
  if (a.type != b.type) return std::nullopt;
  if (a.type == Type::Num) return a.num < b.num ? -1 : a.num > b.num ? 1 : 0;
  if (a.type == Type::Date) {
    if (b.date.isEmpty()) return std::nullopt;
    return a.date < b.date ? -1 : a.date > b.date ? 1 : 0;
  }
  return std::nullopt;
}

// Decimals a number without picture needs to show as it is (up to 6).
int decimalsOf(double v) {
  if (!std::isfinite(v)) return 0;
  for (int d = 0; d < 6; ++d) {
    double s = v * std::pow(10.0, d);
    if (std::fabs(s - std::round(s)) < 1e-6) return d;
  }
  return 6;
}

int rtrimmedLength(const QString& s) {
  int n = static_cast<int>(s.size());
  while (n > 0 && s[n - 1] == u' ') --n;
  return n;
}

class SpinArrows : public QWidget {
 public:
  explicit SpinArrows(QWidget* owner) : QWidget(owner) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    for (QToolButton** b : {&up, &down}) {
      *b = new QToolButton(this);
      (*b)->setFocusPolicy(Qt::NoFocus);
      (*b)->setAutoRepeat(true);
      (*b)->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
      box->addWidget(*b);
    }
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    setCursor(Qt::ArrowCursor);
  }
  QToolButton* up = nullptr;
  QToolButton* down = nullptr;
};

// Escape on a dialog whose fields were changed asks before what was typed is thrown away, and
// so does the window's close box (or Alt+F4), which the window manager sends as a close the
// program did not ask for. One guard per dialog, set up by its first edit field shown; it takes
// what every control shows when the dialog opens and compares with it when Escape or the close
// reaches the dialog.
class DiscardGuard : public QObject {
 public:
  explicit DiscardGuard(QDialog* dialog) : QObject(dialog), dialog_(dialog) {
    setObjectName(QStringLiteral("agroDiscardGuard"));
    dialog->installEventFilter(this);
    if (dialog->isVisible()) takeSnapshot();
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o != dialog_) return false;
    if (e->type() == QEvent::Show && !static_cast<QShowEvent*>(e)->spontaneous()) takeSnapshot();
    if (e->type() == QEvent::Close) {
      // Closes the program makes itself (its own buttons, a save) have decided already.
      if (!e->spontaneous() || !dialog_->isVisible() || mayDiscard()) return false;
      e->ignore();  // the dialog stays open with what was typed
      return true;
    }
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() != Qt::Key_Escape || (k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    if (mayDiscard()) return false;  // the dialog closes as Escape asks
    e->accept();
    return true;
  }

 private:
  // Whether what the user changed may be thrown away: nothing was changed, or the user says so.
  bool mayDiscard() const {
    if (dialog_->property(kEscapeKeeps).toBool() || !changed()) return true;
    platform::Prompter* p = services().prompter;
    return !p || p->yesNo(QStringLiteral("¿Desea salir sin guardar los cambios?"), QStringLiteral("¡¡¡ Atención !!!"), false);
  }

  static QString stateOf(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->isCheckable() ? QString(b->isChecked() ? u'1' : u'0') : QString();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* t = qobject_cast<QPlainTextEdit*>(w)) return t->toPlainText();
    if (auto* t = qobject_cast<QTextEdit*>(w)) return t->toPlainText();
    return {};
  }
  void takeSnapshot() {
    fields_.clear();
    others_.clear();
    for (TGet* g : dialog_->findChildren<TGet*>()) fields_.emplace_back(g, g->value());
    for (QWidget* w : dialog_->findChildren<QWidget*>())
      if (!qobject_cast<TGet*>(w) && (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                                       qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w)))
        others_.emplace_back(w, stateOf(w));
  }
  bool changed() const {
    for (const auto& [g, at] : fields_) {
      if (!g || g->isReadOnly() || g->isPassword()) continue;
      std::optional<Value> now = g->bufferValue();
      if (!now || !sameValue(*now, at)) return true;
    }
    for (const auto& [w, at] : others_)
      if (w && stateOf(w) != at) return true;
    return false;
  }

  QDialog* dialog_;
  std::vector<std::pair<QPointer<TGet>, Value>> fields_;
  std::vector<std::pair<QPointer<QWidget>, QString>> others_;
};

}  // namespace

void escapeNeverCloses(QDialog* dialog) {
  if (dialog) dialog->setProperty(kEscapeKeeps, true);
}

void nothingToSave(QDialog* dialog) { escapeNeverCloses(dialog); }

namespace {

// The buttons that leave a dialog without taking what it shows.
bool leavesTheDialog(QWidget* w) {
  auto* b = qobject_cast<QAbstractButton*>(w);
  if (!b) return false;
  if (auto* box = qobject_cast<QDialogButtonBox*>(b->parentWidget()))
    return box->buttonRole(b) == QDialogButtonBox::RejectRole;
  QString caption = b->text();
  caption.remove(u'&');
  caption = caption.trimmed();
  return caption.compare(u"Cancelar", Qt::CaseInsensitive) == 0 || caption.compare(u"Salir", Qt::CaseInsensitive) == 0;
}

// A button pressed while a field is being edited acts on what the field holds only after the
// field's checks, as when the focus leaves it: a button that takes no focus (a tool button, a
// mnemonic) would otherwise act on the variable as it was before the typing, and one whose
// click the field has just refused must not act at all. Buttons that leave the dialog are
// never held.
class ButtonGuard : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    const bool press = e->type() == QEvent::MouseButtonPress &&
                       static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
    if (!press && e->type() != QEvent::Shortcut) return false;
    // Push and tool buttons act; a check box or radio button is itself a value of the window.
    auto* button = qobject_cast<QAbstractButton*>(o);
    if (!button || button->isCheckable() || !(qobject_cast<QPushButton*>(o) || qobject_cast<QToolButton*>(o)) ||
        !button->isEnabled() || leavesTheDialog(button))
      return false;
    if (press && gJustRefused) {
      // The press whose focus change the field has just refused: it goes no further.
      TGet* refused = gJustRefused;
      gJustRefused = nullptr;
      if (refused->window() == button->window()) {
        if (refused->isVisible() && refused->isEnabled()) refused->setFocus(Qt::OtherFocusReason);
        return true;
      }
    }
    auto* field = qobject_cast<TGet*>(QApplication::focusWidget());
    if (!field || !field->isEditing() || field->isAncestorOf(button) || field->window() != button->window()) return false;
    // Untouched, the variable already holds what the field shows: it is judged when left.
    const std::optional<Value> shown = field->bufferValue();
    if (shown && sameValue(*shown, field->value())) return false;
    return !field->validate();
  }
};

void guardButtons() {
  static QPointer<ButtonGuard> guard;
  if (guard || !qApp) return;
  guard = new ButtonGuard(qApp);
  qApp->installEventFilter(guard);
}

void guardDiscard(QWidget* window) {
  auto* dialog = qobject_cast<QDialog*>(window);
  if (!dialog || dialog->findChild<DiscardGuard*>(QStringLiteral("agroDiscardGuard"), Qt::FindDirectChildrenOnly)) return;
  new DiscardGuard(dialog);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Accessors over plain variables

TGet::Accessor bindTo(Value& v) {
  return {[&v] { return v; }, [&v](const Value& x) { v = x; }};
}

TGet::Accessor bindTo(QString& s) {
  using platform::text::CodePage;
  // The field edits the variable's Windows-1252 form, where a character that form lacks shows
  // as '?'. That '?' never takes the character's place in the variable: a text given back
  // untouched leaves the variable as it was, and an edited one that still holds such a '?' is
  // refused naming the characters (the user removes them or chooses again).
  return {[&s] { return Value::ofChar(platform::text::encode(s, CodePage::Win1252)); },
          [&s](const Value& x) {
            if (x.type != Type::Char) return;
            QString t = platform::text::decode(x.str, CodePage::Win1252);
            t.truncate(rtrimmedLength(t));
            if (const QString bad = platform::text::unstorable(s); !bad.isEmpty()) {
              QString shown = platform::text::decode(platform::text::encode(s, CodePage::Win1252), CodePage::Win1252);
              shown.truncate(rtrimmedLength(shown));
              if (t == shown) return;
              if (t.contains(QLatin1Char('?'))) throw std::runtime_error(platform::text::unstorableMessage(bad).toStdString());
            }
            s = t;
          }};
}

TGet::Accessor bindTo(double& n) {
  return {[&n] { return Value::ofNum(n); },
          [&n](const Value& x) {
            if (x.type == Type::Num) n = x.num;
          }};
}

TGet::Accessor bindTo(platform::text::Date& d) {
  return {[&d] { return Value::ofDate(d); },
          [&d](const Value& x) {
            if (x.type == Type::Date) d = x.date;
          }};
}

TGet::Accessor bindTo(bool& b) {
  return {[&b] { return Value::ofLogical(b); },
          [&b](const Value& x) {
            if (x.type == Type::Logical) b = x.log;
          }};
}

// ---------------------------------------------------------------------------------------------
// Construction and binding

TGet::TGet(QWidget* parent) : QLineEdit(parent) {
  setContextMenuPolicy(Qt::NoContextMenu);  // its cut and paste would bypass the picture
  setAcceptDrops(false);
  setStyle(caretStyle());
  own_ = Value::ofChar(std::string(kOwnWidth, ' '));
  acc_ = {[this] { return own_; }, [this](const Value& v) { own_ = v; }};
  adopt(own_);
  applyPalette(false);
  showIdle();
  guardButtons();
}

TGet::TGet(Accessor accessor, const QString& picture, QWidget* parent) : TGet(parent) {
  pictureText_ = picture;
  setAccessor(std::move(accessor));
}

TGet::~TGet() {
  if (gReclaiming == this) gReclaiming = nullptr;
  if (gJustRefused == this) gJustRefused = nullptr;
}

void TGet::setAccessor(Accessor accessor) {
  acc_ = std::move(accessor);
  Value v = read();
  if (v.type == Type::Nil) {
    v = Value::ofChar(std::string(kBlankWidth, ' '));
    try {
      write(v);
    } catch (const std::exception&) {
      // a variable that cannot take text still gets a text field
    }
  }
  textWidth_ = 0;
  contentWidth_ = 0;
  defaultDecimals_ = 0;
  adopt(v);
  refresh();
}

void TGet::setWidth(int chars) {
  maxWidth_ = chars;
  reparse();
  refresh();
}

void TGet::setPicture(const QString& picture) {
  pictureText_ = picture;
  reparse();
  refresh();
}

void TGet::setTableField(platform::db::Alias table, std::string field) {
  table_ = std::move(table);
  tableField_ = std::move(field);
  adopt(read());
  refresh();
}

Value TGet::read() const {
  if (!acc_.get) return Value{};
  try {
    return acc_.get();
  } catch (const std::exception&) {
    return Value{};
  }
}

void TGet::write(const Value& v) {
  if (acc_.set) acc_.set(v);
}

bool TGet::writeChecked(const Value& v) {
  try {
    write(v);
    return true;
  } catch (const std::exception& e) {
    say(QString::fromUtf8(e.what()));
    return false;
  }
}

// Takes the variable's type (and a text's width) as the field's.
void TGet::adopt(const Value& v) {
  type_ = typeLetter(v.type);
  if (type_ == 'C') {
    textWidth_ = std::max(textWidth_, static_cast<int>(v.str.size()));
    contentWidth_ = std::max(contentWidth_, static_cast<int>(rtrim(v.str).size()));
  }
  if (type_ == 'N') defaultDecimals_ = std::max(defaultDecimals_, decimalsOf(v.num));
  reparse();
}

void TGet::reparse() {
  int width = 0;
  int decimals = 0;
  bool fromTable = false;
  if (table_) {
    try {
      const auto& dbf = (*table_)->table().dbf();
      int i = dbf.fieldIndex(tableField_);
      if (i >= 0) {
        width = dbf.fields()[static_cast<size_t>(i)].length;
        decimals = dbf.fields()[static_cast<size_t>(i)].decimals;
        fromTable = true;
      }
    } catch (const std::exception&) {
      // the table is closed for now; the field keeps the variable's shape
    }
  }
  if (type_ == 'C') {
    // A text takes no more than its stored width; only a longer value the window set widens it,
    // so that it shows whole (and is refused when the field is left, never cut).
    const int limit = fromTable ? width : maxWidth_;
    width = limit > 0 ? std::max(limit, contentWidth_) : std::max(width, textWidth_);
    if (width == 0) width = kBlankWidth;
  } else if (type_ == 'N' && !fromTable) {
    width = 0;
    decimals = defaultDecimals_;
  }
  // Numbers show the decimal comma, as the grids beside them do, whatever the window's picture;
  // what is typed takes '.' or ',' for the decimals alike.
  pic_ = Picture::parse(type_ == 'N' ? platform::gui::screenPicture(pictureText_) : pictureText_, type_, width, decimals);
  if (type_ == 'N' && fromTable) {
    // A picture narrower than its field takes what the field holds (N 7,2: 9999.99).
    const int integers = width - (decimals > 0 ? decimals + 1 : 0);
    if (pic_.integerDigits() < integers) pic_ = Picture::parse(Picture::widened(pictureText_, integers), type_, width, decimals);
  }
  fitShortField();
}

void TGet::setWhen(WhenFn f) {
  when_ = std::move(f);
  evalWhen();
}

void TGet::setColors(const QColor& text, const QColor& pane) {
  textColor_ = text;
  paneColor_ = pane;
  applyPalette(hasFocus());
}

void TGet::setReadOnly(bool on) {
  readOnly_ = on;
  QLineEdit::setReadOnly(on);
  if (on && spinner_) {
    delete spinner_;
    spinner_ = nullptr;
    setTextMargins(0, 0, 0, 0);
  }
  applyPalette(hasFocus());
}

void TGet::setPassword(bool on) {
  password_ = on;
  setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
  if (on && !testAttribute(Qt::WA_SetFont)) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(14);
    f.setBold(true);
    setFont(f);
  }
  if (editing_) showBuffer();
  else showIdle();
}

bool TGet::isPassword() const { return password_ || echoMode() == QLineEdit::Password; }

void TGet::setSpinner(bool on, ActionFn up, ActionFn down, LimitFn min, LimitFn max) {
  upAction_ = std::move(up);
  downAction_ = std::move(down);
  setLimits(std::move(min), std::move(max));
  delete spinner_;
  spinner_ = nullptr;
  setTextMargins(0, 0, 0, 0);
  if (!on || readOnly_) return;
  auto* arrows = new SpinArrows(this);
  auto step = [this](int direction) {
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    const ActionFn& action = direction > 0 ? upAction_ : downAction_;
    if (action) action(*this);
    else spin(direction);
  };
  connect(arrows->up, &QToolButton::clicked, this, [step] { step(+1); });
  connect(arrows->down, &QToolButton::clicked, this, [step] { step(-1); });
  spinner_ = arrows;
  setTextMargins(0, 0, kSpinWidth, 0);
  placeSpinner();
  arrows->show();
  fitShortField();
}

void TGet::setLimits(LimitFn min, LimitFn max) {
  min_ = std::move(min);
  max_ = std::move(max);
}

void TGet::placeSpinner() {
  if (!spinner_) return;
  spinner_->setGeometry(width() - kSpinWidth - 1, 1, kSpinWidth, std::max(height() - 2, 2));
}

// ---------------------------------------------------------------------------------------------
// Value and display

Value TGet::value() const { return read(); }

void TGet::varPut(const Value& v) {
  if (!writeChecked(v)) return;
  if (typeLetter(v.type) != type_) {
    textWidth_ = 0;
    contentWidth_ = 0;
    defaultDecimals_ = 0;
  }
  adopt(v);
  if (!editing_) baseline();
}

void TGet::refresh() {
  Value v = read();
  if (typeLetter(v.type) != type_ || (type_ == 'C' && static_cast<int>(v.str.size()) > textWidth_) ||
      (type_ == 'N' && decimalsOf(v.num) > defaultDecimals_))
    adopt(v);
  if (!editing_) {
    showIdle();
    baseline();
    return;
  }
  edit_.buffer = pic_.editText(v);
  edited();
  edit_.pos = pic_.startPos(edit_.buffer);
  badDate_ = false;
  firstKey_ = pic_.clearsOnFirstKey();
  showBuffer();
  baseline();
}

void TGet::editUpdate() {
  int pos = editing_ ? cursorPosition() : edit_.pos;
  refresh();
  if (!editing_) return;
  edit_.pos = std::clamp(pos, 0, pic_.length());
  showBuffer();
}

QString TGet::cText() const { return editing_ ? edit_.buffer : pic_.display(read()); }

void TGet::setCText(const QString& text) {
  std::optional<Value> v = readText(text, text);
  if (v && pic_.fits(*v)) writeChecked(*v);
  else if (v) say(tooWide(*v));
  refresh();
}

std::optional<Value> TGet::readText(const QString& candidate, const QString& given) {
  std::optional<Value> v = pic_.value(candidate);
  if (v) return v;
  // A text longer than the field reads as nothing; say which of the two it is.
  if (const QString m = unstorableMessage(QStringLiteral("El texto"), given); !m.isEmpty()) {
    say(m);
    return std::nullopt;
  }
  std::optional<Value> whole =
      type_ == 'C' ? Picture::parse(QString(), 'C', static_cast<int>(candidate.size())).value(candidate)
                   : std::nullopt;
  say(whole ? tooWide(*whole) : QStringLiteral("«%1» no es un valor válido para este campo.").arg(given));
  return std::nullopt;
}

std::optional<Value> TGet::bufferValue() const {
  if (!editing_) return read();
  return pic_.value(edit_.buffer);
}

bool TGet::assign() {
  std::optional<Value> v = bufferValue();
  if (!v) {
    beep();
    return false;
  }
  if (!pic_.fits(*v)) {
    say(tooWide(*v));
    return false;
  }
  if (!fitsTable(*v)) return false;
  if (readOnly_ || sameValue(*v, read())) return true;
  return writeChecked(*v);
}

void TGet::showIdle() {
  QString t = pic_.display(read());
  if (isPassword()) t.truncate(rtrimmedLength(t));
  setText(t);
  setCursorPosition(0);
}

void TGet::showBuffer() {
  QString shown = edit_.buffer;
  if (isPassword()) {
    // One mark per character typed, and the blanks up to the caret so that it does not jump.
    shown.truncate(std::max(rtrimmedLength(shown), std::min(edit_.pos, static_cast<int>(shown.size()))));
  }
  setText(shown);
  setCursorPosition(std::clamp(edit_.pos, 0, static_cast<int>(shown.size())));
}

void TGet::beginEdit() {
  editing_ = true;
  atFocus_ = read();
  if (typeLetter(atFocus_.type) != type_) {
    textWidth_ = 0;
    contentWidth_ = 0;
    defaultDecimals_ = 0;
  }
  adopt(atFocus_);
  edit_.buffer = pic_.editText(atFocus_);
  edited();
  const int first = pic_.startPos(edit_.buffer);
  edit_.pos = type_ == 'C' && rememberedPos_ >= 0 ? std::clamp(rememberedPos_, 0, pic_.length()) : first;
  firstKey_ = pic_.clearsOnFirstKey();
  badDate_ = false;
  showBuffer();
}

void TGet::endEdit() {
  editing_ = false;
  edited();
  rememberedPos_ = type_ == 'C' ? edit_.pos : -1;
  showIdle();
}

// ---------------------------------------------------------------------------------------------
// Caret and selection

void TGet::takeCaretFromView() { edit_.pos = cursorPosition(); }

bool TGet::hasSelection() const { return hasSelectedText(); }

std::pair<int, int> TGet::selection() const {
  if (!hasSelectedText()) return {cursorPosition(), cursorPosition()};
  return {selectionStart(), selectionEnd()};
}

void TGet::selectRange(int from, int to) {
  const int len = static_cast<int>(text().size());
  from = std::clamp(from, 0, len);
  to = std::clamp(to, 0, len);
  setSelection(from, to - from);
  edit_.pos = to;
}

void TGet::moveCaret(int pos, bool extend) {
  firstKey_ = false;
  if (extend) {
    int anchor = edit_.pos;
    if (hasSelectedText()) anchor = cursorPosition() == selectionStart() ? selectionEnd() : selectionStart();
    selectRange(anchor, pos);
    return;
  }
  edit_.pos = pos;
  deselect();
  setCursorPosition(std::clamp(pos, 0, static_cast<int>(text().size())));
}

int TGet::caret() const { return cursorPosition(); }

void TGet::setPos(int start, int end) {
  firstKey_ = false;
  if (end < 0) moveCaret(start, false);
  else selectRange(start, end);
}

void TGet::selectAll() {
  firstKey_ = false;
  selectRange(0, static_cast<int>(text().size()));
}

void TGet::hideSel() { deselect(); }

QString TGet::getSel() const { return selectedText(); }

std::pair<int, int> TGet::getSelPos() const { return selection(); }

void TGet::goHome() { moveCaret(pic_.startPos(edit_.buffer), false); }

void TGet::unDo() {
  if (readOnly_) return;
  if (!sameValue(atFocus_, read()) && !writeChecked(atFocus_)) return;
  if (!editing_) {
    showIdle();
    return;
  }
  edit_.buffer = pic_.editText(atFocus_);
  edited();
  edit_.pos = pic_.startPos(edit_.buffer);
  badDate_ = false;
  firstKey_ = pic_.clearsOnFirstKey();
  showBuffer();
}

int TGet::wordLeft(int pos) const {
  const QString& b = edit_.buffer;
  int i = std::min(pos, static_cast<int>(b.size()));
  while (i > 0 && b[i - 1] == u' ') --i;
  while (i > 0 && b[i - 1] != u' ') --i;
  if (!pic_.isEditable(i)) i = std::max(pic_.nextEditable(i), 0);
  return i;
}

int TGet::wordRight(int pos) const {
  const QString& b = edit_.buffer;
  const int n = static_cast<int>(b.size());
  int i = pos;
  while (i < n && b[i] != u' ') ++i;
  while (i < n && b[i] == u' ') ++i;
  if (i >= n || !pic_.isEditable(i)) {
    int next = pic_.nextEditable(i - 1);
    i = next >= 0 ? next : std::max(pic_.lastEditable(), 0);
  }
  return i;
}

// ---------------------------------------------------------------------------------------------
// Keys

bool TGet::event(QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Tab is the field's own key: it may refuse to let the focus go.
    if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) &&
        !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      keyPressEvent(k);
      return true;
    }
  }
  return QLineEdit::event(e);
}

void TGet::recordKey(int key) {
  if (QWidget* w = window()) w->setProperty(kLastKey, key);
}

int TGet::lastKey(const QWidget* dialog) { return dialog ? dialog->property(kLastKey).toInt() : 0; }

void TGet::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  const bool shift = mods & Qt::ShiftModifier;
  const bool ctrl = mods & Qt::ControlModifier;
  const bool alt = mods & Qt::AltModifier;
  recordKey(key);
  if (!editing_) beginEdit();
  takeCaretFromView();
  e->accept();

  switch (key) {
    case Qt::Key_Escape:
      e->ignore();  // the dialog closes
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
      const bool back = key == Qt::Key_Backtab || (key == Qt::Key_Tab && shift);
      bool moved = false;
      if (back) {
        if (!change_) {
          moved = leaveTo(Move::Previous);
        } else {
          std::optional<bool> r = runChange(Qt::Key_Backtab, mods);
          if (!hasFocus()) return;  // the handler moved the focus itself
          if (r && *r) moved = leaveTo(Move::Previous);
        }
      } else if (change_ && changedSinceFocus()) {
        std::optional<bool> r = runChange(key, mods);
        if (!hasFocus()) return;
        if (r && *r) moved = leaveTo(Move::Next);
      } else {
        moved = leaveTo(Move::Next);
      }
      // Enter then goes on to the dialog, which presses its default button.
      if (moved && (key == Qt::Key_Return || key == Qt::Key_Enter)) e->ignore();
      return;
    }
    case Qt::Key_Up:
      if (!ctrl && !alt) leaveTo(Move::Previous);
      return;
    case Qt::Key_Down:
      if (!ctrl && !alt) leaveTo(Move::Next);
      return;
    case Qt::Key_Left: {
      int to = ctrl ? wordLeft(edit_.pos) : pic_.prevEditable(edit_.pos);
      if (to >= 0) moveCaret(to, shift);
      else firstKey_ = false;
      return;
    }
    case Qt::Key_Right: {
      int to = ctrl ? wordRight(edit_.pos) : pic_.nextEditable(edit_.pos);
      if (to >= 0) moveCaret(to, shift);
      else firstKey_ = false;
      return;
    }
    case Qt::Key_Home:
      moveCaret(pic_.startPos(edit_.buffer), shift);
      return;
    case Qt::Key_End:
      // A text's caret stands on its last position (a selection reaches through it); a
      // number's goes after its last digit.
      moveCaret(type_ == 'N' ? pic_.endPos() : pic_.endPos() + (shift ? 1 : 0), shift);
      return;
    case Qt::Key_Insert:
      if (shift) paste();
      else if (ctrl) copy();
      else if (!alt) setInsertMode(!gInsert);
      return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace: {
      if (readOnly_) return;
      const QString before = edit_.buffer;
      if (hasSelection()) {
        auto [from, to] = selection();
        pic_.deleteRange(edit_, from, to);
      } else if (key == Qt::Key_Delete) {
        pic_.deleteChar(edit_);
      } else {
        pic_.backspace(edit_);
      }
      // A key that took nothing leaves the field as it was: the next key still replaces the
      // whole value.
      if (edit_.buffer != before) {
        firstKey_ = false;
        edited();
      }
      badDate_ = false;
      showBuffer();
      afterKey(key, mods);
      return;
    }
    default:
      break;
  }

  if (ctrl && !alt) {
    switch (key) {
      case Qt::Key_V: paste(); return;
      case Qt::Key_X: cut(); return;
      case Qt::Key_C: copy(); return;
      case Qt::Key_Z: unDo(); return;
      case Qt::Key_A: selectAll(); return;
      default: break;
    }
  }

  const QString t = e->text();
  // AltGr arrives as Ctrl+Alt on some systems and types characters ('@', '#').
  if (!t.isEmpty() && t[0].unicode() >= 32 && t[0] != QChar(0x7F) && ctrl == alt) {
    for (QChar c : t) typeChar(c, c.unicode(), mods);
    return;
  }
  e->ignore();  // function keys and the like belong to the window
}

void TGet::inputMethodEvent(QInputMethodEvent* e) {
  if (!e->commitString().isEmpty()) {
    if (!editing_) beginEdit();
    takeCaretFromView();
    for (QChar c : e->commitString()) typeChar(c, c.unicode(), Qt::NoModifier);
  }
  e->accept();
}

void TGet::typeChar(QChar c, int key, Qt::KeyboardModifiers mods) {
  if (readOnly_ || !editing_) return;
  Picture::Edit trial = edit_;
  // Typing over the whole value or a selection corrects a refused key; typing on does not.
  bool replaces = false;
  if (firstKey_ && pic_.clearsOnFirstKey()) {
    pic_.clear(trial);
    replaces = true;
  } else if (hasSelection()) {
    auto [from, to] = selection();
    pic_.deleteRange(trial, from, to);
    replaces = true;
  }
  Picture::Outcome o = pic_.key(trial, c, gInsert);
  if (o == Picture::Outcome::NoRoom) {
    refuseForRoom();
    return;
  }
  if (o == Picture::Outcome::Refused) {
    // A character the picture refuses leaves the characters around it closing up into another
    // value ("45O01" as 451 in a postcode, as 4501 in a number): it is refused where the user
    // looks, whatever the field's type. A blank is simply not taken. One the file cannot store
    // is said by name, so that a text is not quietly stored without it (never for a password,
    // whose characters are not shown anywhere).
    if (type_ == 'C' && !isPassword()) {
      if (const QString m = unstorableMessage(QStringLiteral("El texto escrito"), QString(c)); !m.isEmpty()) {
        say(m);
        return;
      }
    }
    if (!c.isSpace()) refuseCharacter(c, trial.pos);
    return;
  }
  firstKey_ = false;
  badDate_ = false;
  edit_ = trial;
  const QChar refused = charRefused_;
  edited();
  if (!replaces && !refused.isNull()) {
    charRefused_ = refused;  // still to be corrected
    setRefused(true);
    showTip(refusedCharText());
  }
  showBuffer();
  if (o == Picture::Outcome::TypedOut) leaveTo(Move::Next);
  afterKey(key, mods);
}

void TGet::afterKey(int key, Qt::KeyboardModifiers mods) {
  std::optional<bool> r = runChange(key, mods);
  if ((r && !*r) || !postKey_ || !editing_) return;
  QString b = postKey_(*this, edit_.buffer);
  if (b == edit_.buffer) return;
  // The function may not lengthen the buffer past its blanks: nothing is cut unseen.
  const int len = pic_.length();
  if (b.size() > len && rtrimmedLength(b) > len) return;
  b = b.left(len);
  if (b.size() < len) b += QString(len - b.size(), u' ');
  edit_.buffer = b;
  showBuffer();
}

std::optional<bool> TGet::runChange(int key, Qt::KeyboardModifiers mods) {
  if (!change_) return std::nullopt;
  try {
    return change_(key, mods, *this);
  } catch (const std::exception& e) {
    say(QString::fromUtf8(e.what()));
    return false;
  }
}

bool TGet::changedSinceFocus() const {
  std::optional<Value> v = bufferValue();
  return !v || !sameValue(*v, atFocus_);
}

// ---------------------------------------------------------------------------------------------
// Leaving the field

bool TGet::leaveTo(Move m) {
  if (!checkAndStore(true)) return false;
  leaving_ = true;
  focusNextPrevChild(m == Move::Next);
  leaving_ = false;
  if (hasFocus()) {
    // Nowhere else to go: the field starts over on the value it stored.
    editing_ = false;
    beginEdit();
    return false;
  }
  return true;
}

QString TGet::tooWide(const Value& v) const {
  if (v.type == Type::Char) {
    int len = static_cast<int>(rtrim(v.str).size());
    return QStringLiteral("El texto no cabe en este campo: tiene %1 caracteres y el campo %2.")
        .arg(len)
        .arg(pic_.length());
  }
  return QStringLiteral("El valor %1 no cabe en este campo.").arg(pic_.display(v).trimmed());
}

QString TGet::roomText() const {
  if (type_ == 'N')
    return QStringLiteral("Este campo admite como máximo %1.").arg(pic_.display(Value::ofNum(pic_.largest())).trimmed());
  return QStringLiteral("Este campo admite como máximo %1 caracteres.").arg(pic_.length());
}

// A key dropped for want of room is never dropped unseen: the field marks itself and says its
// limit, and it cannot be left until the user has corrected what it holds (what is left would
// be another magnitude, or a text cut short).
void TGet::refuseForRoom() {
  roomRefused_ = true;
  setRefused(true);
  showTip(roomText());
  beep();
}

QString TGet::refusedCharText() const {
  const QString c = QString(charRefused_);
  if (type_ == 'N') return QStringLiteral("«%1» no es una cifra: este campo sólo admite números.").arg(c);
  if (type_ == 'D') return QStringLiteral("«%1» no es una cifra: la fecha se teclea como día, mes y año en cifras.").arg(c);
  if (refusedSlotDigits_) return QStringLiteral("«%1» no es una cifra: en este campo sólo caben cifras.").arg(c);
  return QStringLiteral("«%1» no se admite en esta posición del campo.").arg(c);
}

void TGet::refuseCharacter(QChar c, int pos) {
  charRefused_ = c;
  const int at = pic_.isEditable(pos) ? pos : pic_.nextEditable(pos);
  refusedSlotDigits_ = at >= 0 && pic_.accepts(at, u'0') && !pic_.accepts(at, u'A');
  setRefused(true);
  showTip(refusedCharText());
  beep();
}

void TGet::edited() {
  if (!roomRefused_ && charRefused_.isNull()) return;
  roomRefused_ = false;
  charRefused_ = QChar();
  showTip({});
  setRefused(false);  // the key is answered; the value is judged again when the field is left
}

void TGet::showTip(const QString& text) {
  if (text.isEmpty()) {
    if (tipShown_) {
      setToolTip(ownTip_);
      QToolTip::hideText();
    }
    tipShown_ = false;
    return;
  }
  if (!tipShown_) ownTip_ = toolTip();
  tipShown_ = true;
  setToolTip(text);
  if (isVisible()) QToolTip::showText(mapToGlobal(QPoint(0, height())), text, this);
}

bool TGet::fitsTable(const Value& v, QString* why) {
  if (!table_) return true;
  const platform::db::Dbf* dbf = nullptr;
  int index = -1;
  try {
    dbf = &(*table_)->table().dbf();
    index = dbf->fieldIndex(tableField_);
  } catch (const std::exception&) {
    return true;  // the table is not open now; it is checked again when written
  }
  if (index < 0) return true;
  try {
    std::string scratch = dbf->blankRecord();
    dbf->putField(scratch, index, v);
    return true;
  } catch (const platform::db::DbError& e) {
    if (why) *why = QString::fromUtf8(e.what());
    else say(QString::fromUtf8(e.what()));
    return false;
  }
}

void TGet::refuseTyped(const QString& why) {
  markChecked(false, false);
  if (editing_ && changedSinceFocus()) {
    // What the user typed: said in the field, where the next keys still go.
    beep();
    showTip(why);
  } else {
    say(why);
  }
}

QString TGet::candidate() const { return editing_ ? edit_.buffer : pic_.editText(read()); }

namespace {
// Two judged texts are the same when they read as the same value (a number typed "12  " and
// shown "  12" is one value), else when they are the same text.
bool sameJudged(const Picture& pic, const QString& a, const QString& b) {
  if (a == b) return true;
  std::optional<Value> va = pic.value(a);
  std::optional<Value> vb = pic.value(b);
  return va && vb && sameValue(*va, *vb);
}
}  // namespace

void TGet::markChecked(bool ok, bool validated) {
  checked_ = Checked{candidate(), ok, validated};
  setRefused(!ok);
}

void TGet::baseline() {
  checked_ = Checked{candidate(), true, false};
  refusedLeaving_ = false;
  setRefused(false);
}

void TGet::uncheck() { checked_.reset(); }

void TGet::setRefused(bool on) {
  if (!on && !roomRefused_ && charRefused_.isNull()) showTip({});
  if (refused_ == on) return;
  refused_ = on;
  applyPalette(hasFocus());
  update();
}

bool TGet::checkAndStore(bool runValid, bool forAccept) {
  const QString judged = candidate();
  const bool same = checked_ && sameJudged(pic_, checked_->text, judged);
  // A refused key was answered in the field when it was typed (mark, tip, beep) and is
  // forgotten now: what the field holds is judged as it is, and a value that is right may go.
  if (roomRefused_ || !charRefused_.isNull()) {
    roomRefused_ = false;
    charRefused_ = QChar();
    showTip({});
    setRefused(false);
  }
  std::optional<Value> v = bufferValue();
  if (!v) {
    // Text another program stored (control bytes a picture would not take) may always be left
    // as it was; only what the user changed must read.
    const bool untouched = editing_ && edit_.buffer == pic_.editText(atFocus_) && sameValue(read(), atFocus_);
    if (!untouched) {
      beep();
      if (type_ == 'D') {
        badDate_ = true;
        edit_.pos = 0;
        if (hasFocus()) showBuffer();
      }
      markChecked(false, false);
      // The mark says that something is wrong; the tip says what.
      showTip(type_ == 'D' ? QStringLiteral("La fecha %1 no existe.").arg(edit_.buffer.trimmed())
                           : QStringLiteral("«%1» no es un valor válido para este campo.").arg(edit_.buffer.trimmed()));
      return false;
    }
  } else {
    badDate_ = false;
    if (!pic_.fits(*v)) {
      refuseTyped(tooWide(*v));
      return false;
    }
    if (QString why; !fitsTable(*v, &why)) {
      refuseTyped(why);
      return false;
    }
  }
  // The window's validation judges the typed value (bufferValue) while the variable still holds
  // the one before it: a refused value never reaches the variable, and a check can tell what
  // changed.
  const Value before = read();
  // The window's validation runs once for each text it judges: a text it passed is not judged
  // again (its side effects, such as values copied from a look-up, would overwrite later
  // corrections). Aceptar leaves a value the window itself set to the window, except a date:
  // the date a window proposes (today) is the value a year check most often refuses, and date
  // checks copy nothing into other fields.
  const bool passedBefore = same && checked_->ok && (checked_->validated || (forAccept && type_ != 'D'));
  if (runValid && valid_ && !passedBefore) {
    bool ok = false;
    try {
      ok = valid_(*this);
    } catch (const std::exception& e) {
      say(QString::fromUtf8(e.what()));
    }
    if (!ok) {
      // A check that stored the value itself before refusing it: the variable goes back.
      if (!readOnly_ && !sameValue(read(), before)) {
        try {
          write(before);
        } catch (const std::exception&) {
          // the setter refused the old value too: nothing more can be put back
        }
      }
      if (QWidget* w = window()) w->setProperty(kLastKey, 0);
      markChecked(false, false);
      return false;
    }
    if (!storePassed(v, before)) return false;
    markChecked(true, true);
    return true;
  }
  if (!storePassed(v, before)) return false;
  if (!passedBefore) markChecked(true, !valid_);
  else setRefused(false);
  return true;
}

// A value the checks passed goes to the variable, unless the window's validation already put a
// value there itself (a look-up, a computation): that one stands.
bool TGet::storePassed(const std::optional<Value>& typed, const Value& before) {
  if (!typed || readOnly_ || !sameValue(read(), before) || sameValue(*typed, before)) return true;
  if (writeChecked(*typed)) return true;
  markChecked(false, false);
  return false;
}

bool TGet::checkForAccept() {
  if (!isEnabled() || readOnly_) return true;
  // Refused a moment ago as the focus left for the button that asks: the user has the message.
  if (refusedLeaving_ && !hasFocus() && checked_ && !checked_->ok && sameJudged(pic_, checked_->text, candidate()))
    return false;
  return checkAndStore(true, true);
}

bool TGet::validate() { return checkAndStore(true); }

void TGet::reclaimFocus() {
  if (!isVisible() || !isEnabled() || hasFocus()) return;
  gReclaiming = this;
  setFocus(Qt::OtherFocusReason);
  gReclaiming = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Focus

void TGet::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  refusedLeaving_ = false;
  if (gJustRefused == this) gJustRefused = nullptr;
  applyPalette(true);
  if (!editing_) beginEdit();
  else showBuffer();
}

void TGet::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  applyPalette(false);
  const Qt::FocusReason reason = e->reason();
  if (!editing_) {
    showIdle();
    return;
  }
  // A message box or a menu over the window: the field is still being edited.
  if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
  // A click on Cancelar or Salir leaves the dialog: the field's check does not run (its
  // message would keep the dialog open). Should the dialog stay after all, the field is still
  // being edited and Aceptar asks it.
  if (reason == Qt::MouseFocusReason && leavesTheDialog(QApplication::focusWidget())) return;
  if (leaving_ || (gReclaiming && gReclaiming != this)) {
    endEdit();
    return;
  }
  // Hidden with its tab page, or switched off, the field is left all the same: what was typed
  // is judged by the window's check as on any other way out, and only a value it passes
  // reaches the variable.
  const bool ok = checkAndStore(true);
  if (!isEnabled()) {
    // The window switched the field off: what it shows now is the variable's value.
    endEdit();
    if (!ok) baseline();
    return;
  }
  if (ok) {
    endEdit();
    return;
  }
  // A refused value on a page out of view stays typed and marked there, where Aceptar (or a
  // button that checks the window) finds it and brings it back.
  if (!isVisible()) return;
  // Refused: the field keeps what was typed and takes the focus back once the event that
  // moved it (a click elsewhere) is over; a button pressed by that click does nothing.
  refusedLeaving_ = true;
  if (reason == Qt::MouseFocusReason) gJustRefused = this;
  showBuffer();
  QTimer::singleShot(0, this, [this] {
    if (gJustRefused == this) gJustRefused = nullptr;
    reclaimFocus();
  });
}

void TGet::applyPalette(bool focused) {
  QPalette p;
  if (focused) {
    p.setColor(QPalette::Base, gui::fromWinColor(gui::wincolor::Yellow));
    p.setColor(QPalette::Text, gui::fromWinColor(gui::wincolor::Black));
  } else if (!textColor_.isValid() && !paneColor_.isValid() && readOnly_) {
    p.setColor(QPalette::Base, gui::syscolor::buttonFace());
    p.setColor(QPalette::Text, gui::syscolor::grayText());
  } else {
    // The window's own colours come back every time the focus leaves.
    if (paneColor_.isValid()) p.setColor(QPalette::Base, paneColor_);
    if (textColor_.isValid()) p.setColor(QPalette::Text, textColor_);
  }
  if (!focused && refused_) {
    p.setColor(QPalette::Base, QColor(255, 214, 214));
    p.setColor(QPalette::Text, Qt::black);
  }
  p.setColor(QPalette::Disabled, QPalette::Base, gui::syscolor::window());
  p.setColor(QPalette::Disabled, QPalette::Text, gui::syscolor::grayText());
  setPalette(p);
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TGet::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton) {
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    if (rightClick_) rightClick_(*this);
    e->accept();
    return;
  }
  if (e->button() == Qt::MiddleButton) {
    e->accept();  // no paste of the mouse selection behind the picture's back
    return;
  }
  QLineEdit::mousePressEvent(e);
  if (!editing_ || e->button() != Qt::LeftButton) return;
  firstKey_ = false;
  edit_.pos = cursorPosition();
  if ((type_ == 'C' || type_ == 'D') && edit_.pos == 0 && !hasSelectedText())
    moveCaret(std::max(pic_.firstEditable(), 0), false);
  else if (!hasSelectedText())
    afterTheText();
}

// The buffer runs to the field's whole width: a click in the blanks after a text puts the caret
// right after it, where the next key goes on, not at the field's end, where no key has room.
void TGet::afterTheText() {
  if (type_ != 'C') return;
  const int end = rtrimmedLength(edit_.buffer);
  if (cursorPosition() > end) moveCaret(end, false);
}

void TGet::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::MiddleButton) {
    e->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(e);
  if (!editing_ || e->button() != Qt::LeftButton || hasSelectedText()) return;
  const QString t = edit_.buffer.trimmed();
  std::optional<Value> v = pic_.value(edit_.buffer);
  const bool empty = t.isEmpty() || (v && v->type == Type::Num && v->num == 0) ||
                     (v && v->type == Type::Date && v->date.isEmpty());
  if (t.startsWith(u'(')) {
    moveCaret(1, false);
  } else if (empty) {
    moveCaret(std::max(pic_.firstEditable(), 0), false);
    firstKey_ = pic_.clearsOnFirstKey();  // typing over an empty value starts it afresh
  } else {
    afterTheText();
    edit_.pos = cursorPosition();
  }
}

void TGet::mouseDoubleClickEvent(QMouseEvent* e) {
  QLineEdit::mouseDoubleClickEvent(e);
  if (editing_) {
    firstKey_ = false;
    edit_.pos = cursorPosition();
  }
}

// ---------------------------------------------------------------------------------------------
// Clipboard and file

void TGet::say(const QString& text) {
  if (platform::Prompter* p = services().prompter) p->alert(text, QStringLiteral("¡¡¡ Atención !!!"));
}

void TGet::beep() {
  if (platform::Sound* s = services().sound) s->beep();
}

void TGet::copy() {
  if (isPassword()) return;
  QClipboard* cb = QGuiApplication::clipboard();
  if (!cb) {
    say(QStringLiteral("El portapapeles no está disponible en este momento."));
    return;
  }
  if (hasSelectedText()) cb->setText(selectedText());
}

void TGet::cut() {
  if (readOnly_) {
    if (platform::Prompter* p = services().prompter)
      p->alert(QStringLiteral("Este campo es de solo lectura."), QStringLiteral("No se puede cortar"));
    return;
  }
  if (isPassword() || !editing_ || !hasSelectedText()) return;
  QClipboard* cb = QGuiApplication::clipboard();
  if (!cb) {
    say(QStringLiteral("El portapapeles no está disponible en este momento."));
    return;
  }
  auto [from, to] = selection();
  cb->setText(edit_.buffer.mid(from, to - from));
  const QString before = edit_.buffer;
  pic_.deleteRange(edit_, from, to);
  firstKey_ = false;
  edited();
  showBuffer();
  // As a typed Delete: judged when the field is left.
  badDate_ = type_ == 'D' && !pic_.value(edit_.buffer);
  if (edit_.buffer != before) runChange(0, Qt::NoModifier);
}

void TGet::paste() {
  QClipboard* cb = QGuiApplication::clipboard();
  if (!cb) {
    say(QStringLiteral("El portapapeles no está disponible."));
    return;
  }
  pasteText(cb->text().trimmed());
}

void TGet::paste(const QString& text) { pasteText(text.trimmed()); }

void TGet::pasteText(const QString& pasted) {
  // Line ends and tabs of copied text become blanks: a one-line field stores no control bytes.
  QString text = pasted;
  for (QChar& c : text)
    if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F)) c = u' ';
  text = text.trimmed();
  if (readOnly_ || text.isEmpty()) return;
  // Text goes in at the caret; a number, date or logical is replaced as a whole, since a
  // pasted "1.234,50" inside a formatted number would read as nothing sensible.
  QString candidate = text;
  int caretAfter = -1;
  if (type_ == 'C' && editing_) {
    Picture::Edit e = edit_;
    e.pos = cursorPosition();
    if (hasSelectedText()) {
      auto [from, to] = selection();
      pic_.deleteRange(e, from, to);
    }
    candidate = e.buffer.left(e.pos) + text + e.buffer.mid(e.pos);
    caretAfter = e.pos + static_cast<int>(text.size());
  }
  std::optional<Value> v = readText(candidate, text);
  if (!v) return;
  if (!pic_.fits(*v)) {
    say(tooWide(*v));
    return;
  }
  if (!fitsTable(*v)) return;
  std::optional<Value> shown = bufferValue();
  const bool changed = !shown || !sameValue(*v, *shown);
  if (editing_) {
    // Pasted while the user edits is typed: judged when the field is left.
    edit_.buffer = pic_.editText(*v);
    edited();
    edit_.pos = caretAfter >= 0 ? std::min(caretAfter, pic_.length()) : pic_.startPos(edit_.buffer);
    badDate_ = false;
    firstKey_ = false;
    showBuffer();
  } else if (changed && !takeWhole(*v)) {
    return;
  }
  if (changed) runChange(0, Qt::NoModifier);
}

void TGet::setFileChooser(FileChooser chooser) { gChooser = std::move(chooser); }

void TGet::selFile(const QString& mask, const QString& title) {
  if (readOnly_) return;
  QString path;
  if (gChooser) {
    path = gChooser(mask, title);
  } else if (platform::Prompter* p = services().prompter) {
    // "*.*" means every file, also those without an extension.
    const QString pattern = mask.trimmed().isEmpty() || mask.trimmed() == u"*.*" ? QStringLiteral("*") : mask.trimmed();
    path = p->openFile(title, QString(), QStringLiteral("All Files (%1)").arg(pattern));
  }
  if (path.isEmpty()) return;
  // A path the file cannot hold is refused whole: a "?" in its place would name another file.
  if (const QString m = unstorableMessage(QStringLiteral("La ruta del archivo elegido"), path, renameFileAdvice()); !m.isEmpty()) {
    say(m);
    return;
  }
  const Value v = Value::ofChar(platform::text::encode(path, platform::text::CodePage::Win1252));
  if (type_ != 'C' || !pic_.fits(v)) {
    say(tooWide(v));
    return;
  }
  if (!fitsTable(v)) return;
  takeWhole(v);
}

// A whole value chosen for the field (a spin step, a file, a paste into a field not being
// edited) replaces what it holds and is judged at once, as a value typed and left: the
// window's check sees it before the variable does.
bool TGet::takeWhole(const Value& v) {
  const bool wasEditing = editing_;
  if (!editing_) beginEdit();
  edit_.buffer = pic_.editText(v);
  edited();
  edit_.pos = pic_.startPos(edit_.buffer);
  badDate_ = false;
  firstKey_ = false;
  showBuffer();
  const bool ok = checkAndStore(true);
  if (ok && !wasEditing && !hasFocus()) endEdit();
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Spin steps

bool TGet::spin(int direction) {
  if (readOnly_ || (type_ != 'N' && type_ != 'D')) return false;
  std::optional<Value> cur = bufferValue();
  if (!cur) {
    beep();
    return false;
  }
  int pos = editing_ ? cursorPosition() : std::max(pic_.firstEditable(), 0);
  std::optional<Value> next;
  if (type_ == 'D' && cur->date.isEmpty()) {
    // An empty date starts from today.
    if (platform::Clock* c = services().clock) {
      QDate today = c->now().date();
      next = Value::ofDate(platform::text::Date::fromYmd(today.year(), today.month(), today.day()));
    }
  } else {
    next = pic_.spin(*cur, pos, direction);
  }
  if (!next) {
    beep();
    return false;
  }
  const LimitFn& limit = direction > 0 ? max_ : min_;
  if (limit) {
    std::optional<int> c = compare(*next, limit());
    if (c && (direction > 0 ? *c > 0 : *c < 0)) {
      beep();
      return false;
    }
  }
  if (!pic_.fits(*next)) {
    beep();
    return false;
  }
  if (!fitsTable(*next) || !takeWhole(*next)) return false;
  if (editing_) {
    if (type_ == 'D') {
      auto [start, len] = Picture::datePartRange(Picture::datePartAt(pos));
      edit_.pos = start + len;
      showBuffer();
      selectRange(start, start + len);
    } else {
      edit_.pos = pos;
      showBuffer();
    }
  } else {
    showIdle();
  }
  runChange(0, Qt::NoModifier);
  return true;
}

// ---------------------------------------------------------------------------------------------
// When-condition, insert mode, layout

void TGet::evalWhen() {
  if (!when_) return;
  bool on = false;
  try {
    on = when_();
  } catch (const std::exception& e) {
    say(QString::fromUtf8(e.what()));
  }
  setEnabled(on);
}

void TGet::evalWhenAll(QWidget* dialog) {
  if (!dialog) return;
  for (TGet* g : dialog->findChildren<TGet*>()) g->evalWhen();
}

bool TGet::insertMode() { return gInsert; }

void TGet::setInsertMode(bool on) {
  gInsert = on;
  if (QWidget* w = QApplication::focusWidget()) w->update();
}

// A short field (a year, a date, a code) is drawn as wide as what it holds, not stretched to the
// width of the longest field beside it. A width the form gives the field itself stays.
void TGet::fitShortField() {
  if (maximumWidth() != QWIDGETSIZE_MAX && maximumWidth() != fittedWidth_) return;
  const int chars = std::max<int>(pic_.length(), static_cast<int>(pic_.display(read()).size()));
  if (chars > kShortField) {
    if (fittedWidth_ > 0) setMaximumWidth(QWIDGETSIZE_MAX);
    fittedWidth_ = 0;
    return;
  }
  // As the line edit reckons its own size: the text, its margins (the spin arrows' room) and the
  // caret's, then the frame the style draws around it.
  const QFontMetrics fm = fontMetrics();
  const int perChar = std::max(fm.horizontalAdvance(u'0'), type_ == 'C' ? fm.horizontalAdvance(u'M') : 0);
  const QMargins text = textMargins();
  const QMargins contents = contentsMargins();
  const int inner = perChar * std::max(chars, 1) + 2 * 2 + 2 + text.left() + text.right() + contents.left() + contents.right();
  QStyleOptionFrame frame;
  initStyleOption(&frame);
  const int outer = style()->sizeFromContents(QStyle::CT_LineEdit, &frame, QSize(inner, fm.height()), this).width();
  fittedWidth_ = std::max(outer, minimumWidth());
  setMaximumWidth(fittedWidth_);
}

QSize TGet::sizeHint() const {
  QSize s = QLineEdit::sizeHint();
  const int chars = std::max<int>(pic_.length(), static_cast<int>(pic_.display(read()).size()));
  const int w = fontMetrics().horizontalAdvance(QString(std::max(chars, 1), u'0')) + 12 +
                (spinner_ ? kSpinWidth : 0);
  s.setWidth(w);
  if (spinner_) s.setHeight(std::max(s.height(), 15));
  return s;
}

void TGet::paintEvent(QPaintEvent* e) {
  QLineEdit::paintEvent(e);
  if (!refused_) return;
  // The refused value is shown, not only beeped: a red frame until a check passes.
  QPainter p(this);
  p.setPen(QPen(QColor(214, 0, 0), 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void TGet::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  placeSpinner();
}

void TGet::hideEvent(QHideEvent* e) {
  QLineEdit::hideEvent(e);
  // A dialog closed with Esc leaves its field unstored; shown again, it shows the variable.
  // Nothing is read here: a closing window may already have let its variables go. A refused
  // value on a tab page that goes out of view stays, for Aceptar to bring back.
  const bool pageChange = refused_ && window() && window()->isVisible();
  if (editing_ && !hasFocus() && !pageChange) {
    editing_ = false;
    rememberedPos_ = type_ == 'C' ? edit_.pos : -1;
  }
}

void TGet::showEvent(QShowEvent* e) {
  QLineEdit::showEvent(e);
  if (e->spontaneous()) return;
  fitShortField();
  guardDiscard(window());
  evalWhen();
  if (!editing_) showIdle();
}

void TGet::changeEvent(QEvent* e) {
  QLineEdit::changeEvent(e);
  if (e->type() == QEvent::FontChange) fitShortField();
  if (e->type() == QEvent::EnabledChange && !isEnabled() && editing_ && !hasFocus()) endEdit();
}

}  // namespace ui
