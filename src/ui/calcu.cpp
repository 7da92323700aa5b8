/*
 * Drives a modeless desk calculator window over the single Calcu state given to it. Each button is
 * identified by a number and found as the widget "c<id>". pressed() turns that number into a call
 * on the Calcu object: a digit, an operator, equals, sign, delete, clear or percentage. After any
 * of these it repaints the peseta and euro lines and puts the focus back on the equals button.
 * Keys reach the buttons through TECLAS, which is installed as an event filter on every button and
 * on the window. CALCULADOR always closes an open window and opens a fresh one, whose constructor
 * resets the state.
 */
#include "ui/calcu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include "ui/dialog_support.h"
#include "ui/otroscal.h"
#include "ui/services.h"
#include "ui/tget.h"
#include "ui_CALCU.h"
#include "ui_PORCIEN.h"

namespace ui {

namespace {

// Colours used by colourLine: the active currency's line is drawn black on white, the other line
// yellow on black.
const QColor kActiveLine(0, 0, 0);
const QColor kOtherLine(255, 255, 0);
const QColor kLinePane(0, 0, 0);
const QColor kActivePane(255, 255, 255);

constexpr int kEquals = 1;
constexpr int kOtherCalcs = 106;
constexpr int kExit = 309;
constexpr int kClear = 310;
constexpr int kDelete = 305;
constexpr int kSign = 304;
constexpr int kPercent = 306;
constexpr int kPoint = 300;
// Every button wired up in the constructor: ids 200..209 are the digits 0..9. An id with no widget
// is skipped.
const int kButtons[] = {200, 201, 202, 203, 204, 205, 206, 207, 208, 209, kPoint, 301, 302, 303, 307,
                        kSign, kDelete, kPercent, kExit, kClear, kEquals, kOtherCalcs};

// Ids that are not operators give an empty text, so pressed() goes on to its own switch.
QString operatorOf(int id) {
  switch (id) {
    case 301: return QStringLiteral("+");
    case 302: return QStringLiteral("-");
    case 303: return QStringLiteral("*");
    case 307: return QStringLiteral("/");
    default: return {};
  }
}

// Silent when no sound service is present.
void beep() {
  if (services().sound) services().sound->beep();
}

void colourLine(QLabel* label, bool active) {
  QPalette p = label->palette();
  p.setColor(QPalette::Window, active ? kActivePane : kLinePane);
  p.setColor(QPalette::WindowText, active ? kActiveLine : kOtherLine);
  label->setPalette(p);
}

QPointer<CalcuDialog>& openWindow() {
  static QPointer<CalcuDialog> window;
  return window;
}

}  // namespace

// The four operators count only when they come from the numeric pad; the same keys on the main
// keyboard return 0 and are left alone. S, Backspace and C work from either.
int TECLAS(int key, bool keypad) {
  if (keypad) {
    switch (key) {
      case Qt::Key_Plus: return 301;
      case Qt::Key_Minus: return 302;
      case Qt::Key_Asterisk: return 303;
      case Qt::Key_Slash: return 307;
      default: break;
    }
  }
  switch (key) {
    case Qt::Key_S: return kSign;
    case Qt::Key_Backspace: return kDelete;
    case Qt::Key_C: return kClear;
    default: return 0;
  }
}

CalcuDialog::CalcuDialog(Calcu& calcu, QWidget* parent)
    : QDialog(parent), calcu_(calcu), ui_(std::make_unique<Ui::CALCU>()) {
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setPicture(ui_->c106, QStringLiteral("LEVELBL"));
  setPicture(ui_->c309, QStringLiteral("SALIR"));
  useHandCursor(this);

  for (int id : kButtons) {
    QAbstractButton* b = button(id);
    if (!b) continue;
    auto* push = qobject_cast<QPushButton*>(b);
    // Only c1 (equals) may be a default button, so Enter or Return presses equals whatever button
    // has the focus.
    if (push && id != kEquals) push->setAutoDefault(false);
    // Keys go to the focused widget, so each button needs the filter as well as the window.
    b->installEventFilter(this);
    connect(b, &QAbstractButton::clicked, this, [this, id] { pressed(id); });
  }
  ui_->c1->setDefault(true);
  connect(ui_->c400, &QRadioButton::clicked, this, [this] {
    calcu_.CAMBIO(kCalcuPesetas);
    repaintLines();
  });
  connect(ui_->c401, &QRadioButton::clicked, this, [this] {
    calcu_.CAMBIO(kCalcuEuros);
    repaintLines();
  });
  installEventFilter(this);

  // Every opening starts afresh in euros, shown without conversion.
  calcu_.reset();
  ui_->c401->setChecked(true);
  repaintLines();
  ui_->c1->setFocus();
}

CalcuDialog::~CalcuDialog() = default;

QAbstractButton* CalcuDialog::button(int id) const {
  return findChild<QAbstractButton*>(QStringLiteral("c%1").arg(id));
}
QLabel* CalcuDialog::pesetaLine() const { return ui_->c101; }
QLabel* CalcuDialog::euroLine() const { return ui_->c102; }

QPoint CalcuDialog::percentPlace() const { return frameGeometry().topLeft() + QPoint(10, 105); }

bool CalcuDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      // Any key TECLAS maps is consumed, even if its button is missing; Ctrl and Alt combinations
      // pass through untouched.
      if (const int id = TECLAS(key->key(), key->modifiers() & Qt::KeypadModifier)) {
        if (QAbstractButton* b = button(id)) b->click();
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CalcuDialog::pressed(int id) {
  bool ok = true;
  if (id >= 200 && id <= 209) {
    // A digit button's number gives its character: 203 gives '3'.
    ok = calcu_.DISPLAY(QChar(static_cast<char>('0' + id - 200)));
  } else if (id == kPoint) {
    ok = calcu_.DISPLAY(QLatin1Char('.'));
  } else if (const QString op = operatorOf(id); !op.isEmpty()) {
    ok = calcu_.OPERA(op);
  } else {
    switch (id) {
      case kEquals: ok = calcu_.IGUAL(); break;
      case kSign: ok = calcu_.SIGNO(); break;
      case kDelete: calcu_.BORRAR(); break;
      case kClear: calcu_.clear(); break;
      case kPercent: {
        int mode = calcu_.state().percentMode;
        QString percent = calcu_.state().percent;
        // The Calcu state is updated only when runPercent reports an answer; its mode and text may
        // have been changed there.
        if (runPercent(mode, percent)) ok = calcu_.PORCIEN(mode, percent);
        break;
      }
      // These two leave the lines and focus alone: the window either opens another one or is
      // closing.
      case kOtherCalcs: OTROSCAL(this); return;
      case kExit: close(); return;
      default: return;
    }
  }
  // A refusal from the Calcu state only beeps; the lines are still repainted.
  if (!ok) beep();
  repaintLines();
  ui_->c1->setFocus();
}

bool CalcuDialog::runPercent(int& mode, QString& percent) {
  // When askPercent is set it answers instead of the dialog.
  if (askPercent) return askPercent(mode, percent);
  QDialog dialog(this);
  Ui::PORCIEN form;
  form.setupUi(&dialog);
  dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  using platform::expr::Value;
  // The percentage is an edit field like every other: the first key replaces the old figure,
  // and a key the picture cannot take is refused in the field.
  Value typed = Value::ofNum(percent.toDouble());
  TGet* field = form.c102;
  field->setAccessor(bindTo(typed));
  field->setPicture(QStringLiteral("99.99"));
  field->setSpinner(true, {}, {}, [] { return Value::ofNum(0); }, [] { return Value::ofNum(99.99); });
  field->setValid([](TGet& g) {
    const std::optional<Value> v = g.bufferValue();
    return v && v->num >= 0;
  });
  // The dialog has no cancel: closing it in any way applies what it shows, so Escape asks nothing.
  escapeNeverCloses(&dialog);
  QRadioButton* modes[] = {form.c103, form.c104, form.c105};
  // A stored mode outside 1..3 is clamped, so 0 selects the first option.
  modes[std::clamp(mode, 1, 3) - 1]->setChecked(true);
  connect(form.c1, &QPushButton::clicked, &dialog, &QDialog::accept);
  dialog.move(percentPlace());
  field->setFocus();
  dialog.exec();
  for (int i = 0; i < 3; ++i)
    if (modes[i]->isChecked()) mode = i + 1;
  // A figure outside 0..99.99, or one that cannot be read, leaves the previous percentage.
  if (const std::optional<Value> v = field->bufferValue(); v && v->num >= 0 && v->num <= 99.99) typed = *v;
  // The result is stored with two decimals: 7.5 gives "7.50". The function always reports an
  // answer, since the dialog cannot be cancelled.
  percent = QString::number(typed.num, 'f', 2);
  return true;
}

void CalcuDialog::repaintLines() {
  const bool pesetas = calcu_.state().currency == kCalcuPesetas;
  ui_->c101->setText(calcu_.pesetaLine());
  ui_->c102->setText(calcu_.euroLine());
  colourLine(ui_->c101, pesetas);
  colourLine(ui_->c102, !pesetas);
}

QString CALCULADOR(QWidget* parent) {
  QPointer<CalcuDialog>& window = openWindow();
  // closing an open window first means a second call never leaves two windows over the same state.
  if (window) window->close();  // the state is single: a new opening starts it again
  window = new CalcuDialog(calcuState(), modelessOwner(parent));
  showCentred(window);
  // The display is read right after opening, before the user presses anything.
  return calcuState().state().display;
}

}  // namespace ui
