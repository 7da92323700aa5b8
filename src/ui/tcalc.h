#pragma once
// The window of the tape calculator ("Calculadora"): modal, over the object of the run, which
// keeps its tape and result when the window closes.
#include <QDialog>
#include <memory>

#include "ui/tcalc_logic.h"

class QAbstractButton;
class QAbstractTableModel;
namespace Ui {
class Calculadora;
}

namespace ui {

class CalculadoraDialog : public QDialog {
  Q_OBJECT
 public:
  CalculadoraDialog(TCalc& calc, bool clear, QWidget* parent = nullptr);
  ~CalculadoraDialog() override;

  QAbstractButton* button(int id) const;
  QString entryLine() const;   // control 211
  QString resultLine() const;  // control 200
  QAbstractTableModel* tape() const;  // control 212

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void pressed(int id);
  void refresh();

  TCalc& calc_;
  std::unique_ptr<Ui::Calculadora> ui_;
  QAbstractTableModel* tape_ = nullptr;
};

}  // namespace ui
