/*
 * CalculadoraDialog is the window over a TCalc it does not own: each button click and each mapped
 * key becomes an id passed to TCalc::press, after which refresh reloads the tape and copies the
 * entry and result lines into the window. TapeModel reads the calculator's tape rows directly, so
 * a model reset after each press is all it needs. TCalc::calculadora opens the dialog modally, at
 * most one at a time, and returns the calculator's result when it closes.
 */
#include "ui/tcalc.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>

#include "ui/dialog_support.h"
#include "ui_Calculadora.h"

namespace ui {

namespace {

const QColor kTapePaper(255, 255, 200);
const QColor kResultRow(200, 255, 125);

// The tape as the window shows it: the value right-aligned, results on green.
class TapeModel : public QAbstractTableModel {
 public:
  // Holds a reference, so the calculator must outlive the model; the dialog is its parent.
  TapeModel(const TCalc& calc, QObject* parent) : QAbstractTableModel(parent), calc_(calc) {}

  int rowCount(const QModelIndex& parent = {}) const override {
    // A flat table: a valid parent has no children, and the rows are the calculator's tape rows.
    return parent.isValid() ? 0 : static_cast<int>(calc_.aRolloCalc().size());
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    // Column 0 shows the value text, column 1 the sign beside it.
    const TapeRow& row = calc_.aRolloCalc()[static_cast<size_t>(index.row())];
    switch (role) {
      case Qt::DisplayRole: return index.column() == 0 ? row.value : row.sign;
      case Qt::TextAlignmentRole:
        return QVariant::fromValue(index.column() == 0 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
      // Rows signed "=" are results and show green; every other row shows the pale paper colour.
      case Qt::BackgroundRole: return row.sign == QLatin1String("=") ? kResultRow : kTapePaper;
      case Qt::ForegroundRole: return QColor(Qt::black);
      default: return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) return section == 0 ? QStringLiteral("valor") : QStringLiteral(" ");
    if (role == Qt::TextAlignmentRole && section == 0) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
  }

  // The rows live in the calculator, so a full reset is enough to show any change without
  // row-level signals.
  void reload() {
    beginResetModel();
    endResetModel();
  }

 private:
  const TCalc& calc_;
};

// Every id a button can carry; button() finds each one by the object name "c" followed by the id,
// so 100 is "c100".
const int kButtonIds[] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, calc::kPoint, calc::kSign,
                          calc::kSubtract, calc::kAdd, calc::kMultiply, calc::kDivide, calc::kEquals,
                          calc::kToPesetas, calc::kToEuros, calc::kClearAll, calc::kDeleteLast, calc::kExit};

}  // namespace

CalculadoraDialog::CalculadoraDialog(TCalc& calc, bool clear, QWidget* parent)
    : QDialog(parent), calc_(calc), ui_(std::make_unique<Ui::Calculadora>()) {
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setPicture(ui_->c500, QStringLiteral("SALIR"));
  useHandCursor(this);

  auto* model = new TapeModel(calc_, this);
  tape_ = model;
  ui_->c212->setModel(model);
  ui_->c212->verticalHeader()->hide();
  ui_->c212->setShowGrid(false);
  QHeaderView* header = ui_->c212->horizontalHeader();
  // Widths are counted in '0' characters: 17 for the value column, 3 for the sign.
  const int charWidth = ui_->c212->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  header->resizeSection(0, charWidth * 17);
  header->resizeSection(1, charWidth * 3);
  header->setStretchLastSection(true);

  for (int id : kButtonIds) {
    QAbstractButton* b = button(id);
    if (!b) continue;
    // The filter on each button lets typed keys reach the calculator while that button has focus.
    b->installEventFilter(this);
    auto* push = qobject_cast<QPushButton*>(b);
    // Enter belongs to "=" alone, whichever button was clicked.
    if (push && id != calc::kEquals) push->setAutoDefault(false);
    connect(b, &QAbstractButton::clicked, this, [this, id] { pressed(id); });
  }
  // Enter clicks "=" as the dialog's default button.
  if (auto* eq = qobject_cast<QPushButton*>(button(calc::kEquals))) eq->setDefault(true);
  installEventFilter(this);

  // beginOpening empties the entry before any clear; without `clear` the tape and result of
  // earlier openings stay.
  calc_.beginOpening();
  if (clear) calc_.clearAll();
  refresh();
  // Focus starts on "=", where Enter acts and the filtered keys arrive.
  button(calc::kEquals)->setFocus();
}

CalculadoraDialog::~CalculadoraDialog() = default;

// Null for an id the form has no button for; the constructor skips such ids.
QAbstractButton* CalculadoraDialog::button(int id) const {
  return findChild<QAbstractButton*>(QStringLiteral("c%1").arg(id));
}

QString CalculadoraDialog::entryLine() const { return ui_->c211->text(); }
QString CalculadoraDialog::resultLine() const { return ui_->c200->text(); }
QAbstractTableModel* CalculadoraDialog::tape() const { return tape_; }

bool CalculadoraDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Space and Backspace would otherwise click the focused button or go nowhere.
    QChar c;
    if (key->key() == Qt::Key_Backspace) c = QLatin1Char('\b');
    else if (key->key() == Qt::Key_Space) c = QLatin1Char(' ');
    else if (key->text().size() == 1 && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) c = key->text().at(0);
    // A mapped key clicks its button, so keyboard and mouse share one path through pressed; a key
    // whose button is disabled, such as the point, is still consumed.
    if (const int id = TCalc::TCalc_Teclas(c)) {
      if (QAbstractButton* b = button(id); b && b->isEnabled()) b->click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CalculadoraDialog::pressed(int id) {
  // Exit is handled by the window itself, since press has no case for it.
  if (id == calc::kExit) {
    accept();
    return;
  }
  calc_.press(id);
  refresh();
  // Focus goes back to "=" after each press, so Space and Backspace never click the last button
  // used.
  button(calc::kEquals)->setFocus();
}

void CalculadoraDialog::refresh() {
  static_cast<TapeModel*>(tape_)->reload();
  // After a clear the tape scrolls to its top; otherwise it scrolls to the newest row.
  if (calc_.cUltimaop() == QLatin1String("R")) ui_->c212->scrollToTop();
  else ui_->c212->scrollToBottom();
  ui_->c211->setText(calc_.entryLine());
  ui_->c200->setText(calc_.resultLine());
  // The point button follows the calculator's rule, so it greys out once the entry has a point or
  // fraction.
  button(calc::kPoint)->setEnabled(calc_.pointEnabled());
}

double TCalc::calculadora(QWidget* over, const QString& picture, bool clear) {
  (void)picture;
  // F9 inside the open window would open a second one on the same tape.
  if (windowOpen_) return nResult_;
  windowOpen_ = true;
  // The guard clears the flag on every way out of the function, exceptions included.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{windowOpen_};
  CalculadoraDialog dialog(*this, clear, over);
  dialog.adjustSize();
  // Centred on the widget it is called over; with no widget Qt places it.
  if (over) dialog.move(over->frameGeometry().center() - QPoint(dialog.width() / 2, dialog.height() / 2));
  dialog.exec();
  return nResult_;
}

}  // namespace ui
