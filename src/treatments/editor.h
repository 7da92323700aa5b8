#pragma once
// The order editor CONFECCIONORDENTRATAMIENTO: three pages over a copy of one record; leaving
// a slot's dose, litres or price recalculates it; Aceptar checks the dates and the number and
// saves, staying open on any refusal.
#include <QDialog>
#include <array>

#include "treatments/order_store.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;

namespace data {
class Store;
}

namespace treatments {

class OrderEditor : public QDialog {
  Q_OBJECT
 public:
  OrderEditor(data::Store& store, OrderRecord record, const QString& title, QWidget* parent = nullptr);

  const OrderRecord& record() const { return r_; }
  bool saved() const { return saved_; }
  // Aceptar: the checks, the stock check and the save.
  bool acceptRecord();

  // Controls by role, for tests.
  QLineEdit* treatmentDate() const { return fecha_; }
  QLineEdit* number() const { return nOrden_; }
  QLineEdit* dose(int slot) const { return slotUi_[static_cast<size_t>(slot)].dose; }
  QLineEdit* quantity(int slot) const { return slotUi_[static_cast<size_t>(slot)].cantidad; }
  QTabWidget* folder() const { return folder_; }

 private:
  struct SlotUi {
    QComboBox* picker = nullptr;
    QLineEdit *plaga = nullptr, *reg = nullptr, *nombre = nullptr, *materia = nullptr, *dose = nullptr, *litros = nullptr,
              *precio = nullptr, *superficie = nullptr, *superTra = nullptr, *cantidad = nullptr, *volumen = nullptr,
              *importe = nullptr, *cmxhl = nullptr, *sl = nullptr, *plazo = nullptr, *toxi = nullptr;
    QComboBox* eficacia = nullptr;
    QCheckBox* edit = nullptr;
    QLabel *label = nullptr, *lot = nullptr, *queda = nullptr, *fechaAd = nullptr, *total = nullptr, *warning = nullptr;
  };
  QWidget* buildGeneralPage();
  QWidget* buildSecondPage();
  QWidget* buildThirdPage();
  QWidget* buildSlot(int i);
  void showSlot(int i);
  void readSlot(int i);
  void leftSlotField(int i, int which);
  void runStockCheck();
  bool stockOk_ = true;
  void readBack();
  void showStatus();

  data::Store& store_;
  OrderRecord r_;
  bool saved_ = false;
  QTabWidget* folder_ = nullptr;
  QLineEdit *titulo_ = nullptr, *fOrden_ = nullptr, *nOrden_ = nullptr, *fLimite_ = nullptr, *plaga11_ = nullptr, *plaga22_ = nullptr,
            *observa1_ = nullptr, *observa2_ = nullptr, *condicion1_ = nullptr, *condicion2_ = nullptr, *justiAl_ = nullptr,
            *tiMedida_ = nullptr, *inMedida_ = nullptr, *feMedida_ = nullptr, *fecha_ = nullptr, *cultivo_ = nullptr,
            *nifApli_ = nullptr, *carApli_ = nullptr, *nomApli_ = nullptr, *nifAse_ = nullptr, *ropoAse_ = nullptr,
            *nomAse_ = nullptr, *desEqui_ = nullptr, *cuba_ = nullptr, *observa_ = nullptr;
  std::array<QLineEdit*, kSlots> justifi_{};
  QCheckBox* lImportes_ = nullptr;
  QComboBox* objeto_ = nullptr;
  QListWidget* enclosures_ = nullptr;
  std::array<QLabel*, 2> finished_{}, posted_{};
  std::array<SlotUi, kSlots> slotUi_;
  QStringList catalogue_;
};

}  // namespace treatments
