#pragma once
// The codes window "CODIGAS" (BROWCODIGAS): the expense and income groups, the concepts of the
// positioned group, the suppliers, and for the machinery group the log of the positioned
// machine with its total, each pane with its buttons.
#include <QDialog>
#include <memory>
#include <string>

#include "platform/gui/hotkeys.h"

namespace Ui {
class CODIGAS;
}

namespace data {
class Store;
}

namespace platform::gui {
class CursorModel;
class DataGrid;
}  // namespace platform::gui

class QBoxLayout;

namespace economics {

class CodesWindow : public QDialog {
  Q_OBJECT
 public:
  CodesWindow(data::Store& store, int campaign, QWidget* parent = nullptr);
  ~CodesWindow() override;

  // ACTUALIZA1: after a group change.
  void groupChanged();
  // ACTUALIZA2: after a concept change; the total follows.
  void conceptChanged();
  // CALCULAALMACEN: the machine's total.
  void machineTotal();
  // The supplier order: 1 by code, 2 by name (stored through GRABAPROVEORD).
  void setSupplierOrder(int order);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void arrangePanes();
  void buildGrids();
  void connectButtons();
  void enableLog();
  void editGroup(const QString& title);
  void editConcept(const QString& title);
  void editSupplier(const QString& title);
  void editLog(const QString& title);
  void deleteRow(std::string_view alias, const QString& description);
  QString groupCode();

  data::Store& store_;
  int campaign_;
  std::string selectedBefore_;
  platform::gui::WipeSuspension noWipe_;
  std::unique_ptr<Ui::CODIGAS> ui_;
  QBoxLayout* bottomRow_ = nullptr;  // the suppliers and machinery panes side by side
  platform::gui::CursorModel* groups_ = nullptr;
  platform::gui::CursorModel* concepts_ = nullptr;
  platform::gui::CursorModel* suppliers_ = nullptr;
  platform::gui::CursorModel* log_ = nullptr;
};

}  // namespace economics
