#pragma once
// The holding dialog "EXPLO": general data, staff, machines and documents of one holding, on a
// copy of its row that reaches the table only through "Aceptar".
#include <QDialog>
#include <functional>
#include <memory>

#include "holdings/holding_logic.h"

namespace Ui {
class EXPLO;
}

namespace data {
class Store;
}

class QTreeWidgetItem;

namespace holdings {

class HoldingDialog : public QDialog {
  Q_OBJECT
 public:
  // "Aceptar" runs `save` through ui/accept.h: the dialog stays open when it did not save.
  HoldingDialog(data::Store& store, Fields& fields, HoldingForm form, bool isNew, const QString& title,
                QWidget* parent = nullptr, std::function<bool()> save = {});
  ~HoldingDialog() override;

 private:
  void bindLists();
  void fillDocuments();
  void openDocument(QTreeWidgetItem* item);

  data::Store& store_;
  Fields& fields_;
  bool isNew_;
  std::unique_ptr<Ui::EXPLO> ui_;
};

// EXPLOTA: the dialog on a new holding or on the positioned one; on "Aceptar" the holding is
// saved (and, when new, EXPLOTA stands on it). Returns whether a row was written.
bool editHolding(data::Store& store, bool isNew, const QString& title, HoldingForm form, QWidget* parent);

// Opens "EXENTOS.PDF" of the program folder with the desktop.
void openExemptionList(data::Store& store);

}  // namespace holdings
