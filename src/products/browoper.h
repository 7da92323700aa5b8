#pragma once
// BROWOPER, the products edition's hub: operators, their lots, applications, orders and
// supplies, and the product catalogue, each a grid with its buttons; the panels shown follow
// the positioned operator's type.
#include <QDialog>
#include <QString>
#include <memory>

#include "platform/gui/hotkeys.h"

namespace Ui {
class CODIOPER;
}

namespace data {
class Store;
}

namespace platform::gui {
class CursorModel;
class DataGrid;
}  // namespace platform::gui

namespace products {

class OperatorsWindow : public QDialog {
  Q_OBJECT
 public:
  OperatorsWindow(data::Store& store, int startYear, int activeYear, QWidget* parent = nullptr);
  ~OperatorsWindow() override;

  // ACTUALIZAOPER
  void ACTUALIZAOPER();
  int activeYear() const { return activeYear_; }
  const QString& templateName() const { return template_; }
  const QString& filterText() const { return filter_; }
  void done(int result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* e) override;

 private:
  void buildGrids();
  void connectButtons();
  void restoreContext();
  void catalogueRowChanged();
  void checkSix(platform::gui::DataGrid* grid, const QString& message);
  void deleteRow(const std::string& alias, platform::gui::DataGrid* grid, const QString& description);
  void later();
  void printerSetup();
  void editOperator(bool isNew);
  void editProduct(bool isNew);
  void editLot(bool isNew);
  void editTreatment(bool order, bool isNew);
  void editSupply(bool isNew, bool fromDoubleClick);
  void yearlyRegister(const QString& table);
  void yearlyTreatments(bool orders);
  void applyToxicityColours();

  data::Store& store_;
  platform::gui::WipeSuspension wipeOff_;
  std::unique_ptr<Ui::CODIOPER> ui_;
  int startYear_;
  int activeYear_;
  QString template_;
  QString filter_;
  // Toxicity colours of the catalogue: the toxicity column alone (opened with the box clear),
  // whole rows (box ticked), or none (box cleared while open).
  enum class Toxicity { Column, Rows, None };
  Toxicity toxicity_ = Toxicity::Column;
  bool shownOnce_ = false;
  bool lotsMultiple_ = false;
  bool lotsFilterShown_ = false;
  QString registerTip_;
};

}  // namespace products
