#pragma once
// The dialogs on one register row: the enclosure-row dialog "CUADER" (a change of the current
// CUADERNO row, or a new group-total row "TODAS <letter>"), the change of one treatment row
// "PANCUADER1", and the justification and non-chemical alternative of a treatment row
// "ALTERNA".
#include <QDialog>
#include <QString>
#include <memory>
#include <string>

#include "data/locks.h"
#include "platform/db/cursor.h"
#include "platform/services.h"
#include "register/treatment_logic.h"
#include "ui/tget.h"

namespace Ui {
class CUADER;
class PANCUADER1;
class ALTERNA;
}  // namespace Ui

class QCheckBox;
class QComboBox;

namespace farmregister {

// What the enclosure-row dialog shows and changes.
struct EnclosureValues {
  QString nexplota, nparcela, nrecinto, identifi, identi2;
  platform::text::Date fecha;
  QString provincia, municipio, poligono, parcela, recinto, localidad;
  double superficie = 0, superCul = 0, superTra = 0, plantas = 0;
  QString siAgua, nota1, nota2, nota3, nota4, usoSig, secaRi, airePro, sisteCer, usoSig1;
  bool cuaderno = false;
};

class EnclosureDialog : public QDialog {
  Q_OBJECT
 public:
  // `enclosures` stands on the current row of the window's scope. `isNew` makes a group-total
  // row of the current row's letter (its sums shown, not editable).
  EnclosureDialog(const platform::Services& services, platform::db::Cursor& enclosures, const QString& title, bool isNew,
                  int year, QWidget* parent = nullptr);
  ~EnclosureDialog() override;
  EnclosureValues& values() { return v_; }
  // The one accept path: every field checked, then the save; false keeps the dialog open.
  bool save();

 private:
  ui::TGet* field(int id, ui::TGet::Accessor acc, const QString& caption, int row, int col, const QString& picture = {},
                  bool editable = true);

  const platform::Services& services_;
  platform::db::Cursor& enclosures_;
  std::unique_ptr<Ui::CUADER> ui_;
  bool isNew_;
  bool group_;
  int year_;
  EnclosureValues v_;
  data::ShownRow shown_;  // the row as it was read: only what differs from it is written
};

// ALTERNA on the current CUADER1 row; saves at once on acceptance.
class AlternativeDialog : public QDialog {
  Q_OBJECT
 public:
  AlternativeDialog(const platform::Services& services, platform::db::Cursor& treatments, QWidget* parent = nullptr);
  ~AlternativeDialog() override;
  bool save();
  QString justiAl, tiMedida, inMedida;
  platform::text::Date feMedida;

 private:
  const platform::Services& services_;
  platform::db::Cursor& treatments_;
  std::unique_ptr<Ui::ALTERNA> ui_;
  data::ShownRow shown_;
};

// ALTERNATIVANOQUIMICA: the dialog on the current treatment row.
void ALTERNATIVANOQUIMICA(const platform::Services& services, platform::db::Cursor& treatments, QWidget* parent);

// What the change dialog of one treatment row holds.
struct TreatmentChange {
  platform::text::Date fecha;
  QString objeto;  // the list line
  QString cultivo, nifApli, carApli, nifAse, ropoAse, desEqui, cenEqui, observa;
  ProductSlot product;
  Surfaces surfaces;
};

class TreatmentChangeDialog : public QDialog {
  Q_OBJECT
 public:
  // `treatments` stands on the row to change; `holdings` on the window's holding;
  // `enclosureSuperficie` is the SIGPAC surface of the row's own enclosure row (the fall-back
  // shown for a row stored without surfaces).
  TreatmentChangeDialog(const platform::Services& services, platform::db::Cursor& treatments, platform::db::Cursor& holdings,
                        const QStringList& pickList, double enclosureSuperficie, const QString& title, int year,
                        QWidget* parent = nullptr);
  ~TreatmentChangeDialog() override;
  TreatmentChange& values() { return v_; }
  void setModify(bool on);
  // Picks line `index` of the pick list, multiplying by the row's surface to treat.
  void pick(int index);
  bool save();

 private:
  void refreshAll();

  const platform::Services& services_;
  platform::db::Cursor& treatments_;
  std::unique_ptr<Ui::PANCUADER1> ui_;
  QStringList pickList_;
  int year_;
  TreatmentChange v_;
  TreatmentChange shown_;  // as the dialog opened: surfaces and dose are written only once a figure changes
  data::ShownRow read_;  // the row as it was read: only what differs from it is written
  QCheckBox* modify_ = nullptr;
  QComboBox* object_ = nullptr;
  QComboBox* products_ = nullptr;
  QComboBox* efficacy_ = nullptr;
};

}  // namespace farmregister
