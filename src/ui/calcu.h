#pragma once
// CALCULADOR: the modeless desk calculator with its euro/peseta lines and percentage helper.
// The sums live in calcu_logic.h; this is the window over the run's one state.
#include <QDialog>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>

#include "ui/calcu_logic.h"

class QAbstractButton;
class QLabel;
namespace Ui {
class CALCU;
}

namespace ui {

class CalcuDialog : public QDialog {
  Q_OBJECT
 public:
  CalcuDialog(Calcu& calcu, QWidget* parent = nullptr);
  ~CalcuDialog() override;

  QAbstractButton* button(int id) const;
  QLabel* pesetaLine() const;
  QLabel* euroLine() const;
  // The percentage dialog's answer; tests replace it (mode, percentage; false when cancelled).
  std::function<bool(int& mode, QString& percent)> askPercent;

  // Where the percentage dialog opens: 105 pixels below and 10 to the right of the window.
  QPoint percentPlace() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void pressed(int id);
  void repaintLines();
  bool runPercent(int& mode, QString& percent);

  Calcu& calcu_;
  std::unique_ptr<Ui::CALCU> ui_;
};

// TECLAS: the button a key presses in the window (numeric-pad operators, S, C, Backspace), or 0.
int TECLAS(int key, bool keypad);

// Opens the window (a window already open is reset and brought forward) and returns the
// display text at once.
QString CALCULADOR(QWidget* parent = nullptr);

}  // namespace ui
