#pragma once
// The options dialogs of the economics reports: "LISTAGAS" (expenses and income), "LISTAPRODU"
// (production) and "LGASTOS" (the dated general list).
#include <QDialog>
#include <memory>

#include "economics/report_logic.h"
#include "economics/reports.h"
#include "platform/core/value.h"

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;

namespace data {
class Store;
}
namespace ui {
class TGet;
}

namespace economics {

// The three check boxes the report dialogs keep in FRECU2.
struct PrintFlags {
  bool doubleLine = false, cellLines = false, preview = false;
};
PrintFlags storedPrintFlags(data::Store& store);
// Under a record lock; a failed lock sounds, says so and returns false.
bool storePrintFlags(data::Store& store, const PrintFlags& flags);

class ReportOptionsDialog : public QDialog {
  Q_OBJECT
 public:
  ReportOptionsDialog(data::Store& store, int campaign, bool production, QWidget* parent);
  ~ReportOptionsDialog() override;
  ReportOptions options() const;
  PrintFlags flags() const;

 private:
  void enable();
  void print();

  data::Store& store_;
  int campaign_;
  bool production_;
  struct Widgets;
  std::unique_ptr<Widgets> w_;
  platform::expr::Value from_, to_;
};

class GeneralListDialog : public QDialog {
  Q_OBJECT
 public:
  GeneralListDialog(data::Store& store, const Date& from, const Date& to, bool cellLines, bool doubleLine, QWidget* parent);
  ~GeneralListDialog() override;
  GeneralListOptions options() const;

 private:
  data::Store& store_;
  struct Widgets;
  std::unique_ptr<Widgets> w_;
  platform::expr::Value from_, to_;
};

}  // namespace economics
