#pragma once
// CUADER1's new-entry dialog "PANCUADER1N": one treatment with up to six products for every
// selected enclosure, shared out by surface; and the efficacy choice of a whole entry
// ("MODIFITODOS").
#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "register/treatment_logic.h"

namespace Ui {
class PANCUADER1N;
}

namespace data {
class Store;
}

class QComboBox;
class QCheckBox;

namespace ui {
class TGet;
}

namespace farmregister {

class TreatmentDialog : public QDialog {
  Q_OBJECT
 public:
  TreatmentDialog(data::Store& store, int year, const QString& mode, const QString& title, QWidget* parent = nullptr);
  ~TreatmentDialog() override;

  double treatedSurface() const { return surface_; }
  const Slots& products() const { return products_; }
  // Picks line `index` of the pick list into slot n (1-based), as the list does.
  void pick(int slot, int index);
  // The save: true when the entry was written (the dialog then closes).
  bool save();

 private:
  QWidget* buildFirstPage();
  QWidget* buildSlotsPage(int first, int last);
  QWidget* buildJustificationPage();
  QWidget* buildSlot(int n);
  void refreshSlot(int n);
  void enableSlots();

  data::Store& store_;
  std::unique_ptr<Ui::PANCUADER1N> ui_;
  int year_;
  double surface_ = 0;
  double sigpac_ = 0;
  TreatmentHeader header_;
  QString crop_;
  Slots products_;
  QStringList pickList_;
  QStringList machines_;
  std::vector<ui::TGet*> fields_;
};

// "MODIFITODOS": the efficacy to give a whole entry, nothing when cancelled.
std::optional<QString> chooseEfficacy(const QString& title, QWidget* parent);

}  // namespace farmregister
