#pragma once
// The expense dialog ("PANGASTOS", "PANGASTOS2"), the production dialog ("PANPRODU") and its
// same-day breakdown ("VARIASCAN"). Each edits a copy of its row; "Aceptar" saves through the
// entries' save step and keeps the dialog open when that step refuses or a lock fails.
#include <QDialog>
#include <memory>

#include "economics/entries.h"

namespace Ui {
class PANGASTOS;
class PANGASTOS2;
class PANPRODU;
class VARIASCAN;
}  // namespace Ui

class QComboBox;

namespace economics {

class ExpenseDialog : public QDialog {
  Q_OBJECT
 public:
  ExpenseDialog(data::Store& store, ExpenseForm& form, bool isNew, const std::vector<uint32_t>& plots,
                const QStringList& plotTexts, const QString& title, QWidget* parent = nullptr);
  ~ExpenseDialog() override;
  bool saved() const { return saved_; }

 private:
  void accept() override;
  void reject() override;
  void fillConcepts();
  void colour();
  void recompute();

  data::Store& store_;
  ExpenseForm& form_;
  bool isNew_;
  std::vector<uint32_t> plots_;
  std::unique_ptr<Ui::PANGASTOS> single_;
  std::unique_ptr<Ui::PANGASTOS2> several_;
  QComboBox* groups_ = nullptr;
  QComboBox* suppliers_ = nullptr;
  QComboBox* concepts_ = nullptr;
  bool saved_ = false;
  bool tried_ = false;    // a save was attempted (and failed): learning runs when the user gives up
  bool learned_ = false;  // learning runs once per entry
};

class ProductionDialog : public QDialog {
  Q_OBJECT
 public:
  ProductionDialog(data::Store& store, ProductionForm& form, bool isNew, int campaign, const QString& title,
                   QWidget* parent = nullptr);
  ~ProductionDialog() override;
  bool saved() const { return saved_; }
  // VARIASCANTIDADES.
  void openBreakdown();

 private:
  void accept() override;
  void recompute();
  void showIndicator();

  data::Store& store_;
  ProductionForm& form_;
  bool isNew_;
  int campaign_;
  bool direct_;
  std::unique_ptr<Ui::PANPRODU> ui_;
  // The shown-only figures.
  Value perDay1_, perDayAll_, netPerUnit_, costsPerUnit_, marginPerUnit_, margin_, netShown_;
  bool saved_ = false;
};

class BreakdownDialog : public QDialog {
  Q_OBJECT
 public:
  BreakdownDialog(const std::array<BreakdownLine, kBreakdownLines>& lines, QWidget* parent = nullptr);
  ~BreakdownDialog() override;
  const std::array<BreakdownLine, kBreakdownLines>& lines() const { return lines_; }
  const Breakdown& result() const { return result_; }

 private:
  void recompute();

  std::array<BreakdownLine, kBreakdownLines> lines_;
  Breakdown result_;
  std::array<Value, kBreakdownLines * 3> values_;
  Value totalGross_, totalYield_, totalNet_;
  std::unique_ptr<Ui::VARIASCAN> ui_;
};

}  // namespace economics
