#pragma once
// The order editor CONFECCIONORDENTRATAMIENTO: the window template PANCUADER1N with its three
// pages (PANCUADER1NC or PANCUADER1ND, PANCUADER1NA, PANCUADER1NB) over a copy of one record.
// Every value is a ui::TGet bound to that copy, shaped by its picture and the width of the
// header field it is saved to; leaving a slot's dose, litres or price recalculates the slot.
// Aceptar checks every field, then the dates and the number, and saves, staying open on any
// refusal.
#include <QDialog>
#include <array>
#include <memory>

#include "treatments/order_store.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QTabWidget;

namespace data {
class Store;
}
namespace ui {
class TGet;
}

namespace treatments {

namespace Ui {
class PANCUADER1N;
class PANCUADER1NA;
class PANCUADER1NB;
class PANCUADER1NC;
class PANCUADER1ND;
}  // namespace Ui

class OrderEditor : public QDialog {
  Q_OBJECT
 public:
  OrderEditor(data::Store& store, OrderRecord record, const QString& title, QWidget* parent = nullptr);
  ~OrderEditor() override;

  const OrderRecord& record() const { return r_; }
  bool saved() const { return saved_; }
  // Aceptar's save step: the dates, the number, the stock check and the save.
  bool acceptRecord();

  // Controls by role, for tests.
  ui::TGet* treatmentDate() const;
  ui::TGet* number() const { return get(341); }
  ui::TGet* issueDate() const { return get(340); }
  ui::TGet* total(int slot) const { return get(421 + slot); }  // the first page's quantity
  ui::TGet* dose(int slot) const { return slotGet(slot, 25); }
  ui::TGet* quantity(int slot) const { return slotGet(slot, 30); }
  QComboBox* productPicker(int slot) const;
  QCheckBox* editBox(int slot) const;
  QComboBox* machinePicker() const { return combo(1110); }
  QComboBox* applicatorPicker() const { return combo(1111); }
  QTabWidget* folder() const;

 private:
  // Controls are numbered per page, as the templates number them: a slot's fields are found
  // in their slot's box, the others on the first page.
  ui::TGet* get(int id) const;
  ui::TGet* slotGet(int slot, int offset) const;
  QComboBox* combo(int id) const;
  void bindGeneralPage();
  void bindSecondPage();
  void bindSlot(int i);
  void refreshSlot(int i, const ui::TGet* except = nullptr);
  void showSlot(int i);
  void showPickedProduct(int i);
  void recalculate(int i, int which, double value, const ui::TGet* edited);
  void runStockCheck();
  void showStatus();

  data::Store& store_;
  OrderRecord r_;
  bool saved_ = false;
  bool stockOk_ = true;
  std::unique_ptr<Ui::PANCUADER1N> ui_;
  std::unique_ptr<Ui::PANCUADER1NC> orderPage_;
  std::unique_ptr<Ui::PANCUADER1ND> applicationPage_;
  std::unique_ptr<Ui::PANCUADER1NA> secondPage_;
  std::unique_ptr<Ui::PANCUADER1NB> thirdPage_;
  QWidget* firstPage_ = nullptr;
  std::array<QWidget*, kSlots> slotBoxes_{};
  QStringList catalogue_;
};

}  // namespace treatments
