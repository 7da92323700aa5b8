#pragma once
// The fertilisation section of the register: the fertiliser pick list, the entry dialog
// ("PANCUADER4N2" for a new entry over the selected enclosures, "PANCUADER4N" for a change of
// one row) and its save, which shares the total quantity and the amount out by each
// enclosure's surface to treat.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/workspace.h"
#include "register/fertilisation_logic.h"
#include "register/section_entries.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;

namespace farmregister {

struct FertilisationValues {
  data::ShownRow shown;  // a change: the row as the dialog read it (only what differs is written)
  platform::text::Date fecha;
  QString hora;  // the entry stamp of the dialog
  QString periodo;
  QString cultivo;
  double momento = 1;
  int tipoFer = kBaseDressing;
  bool fertigation = false;
  double produEst = 0, produFin = 0;
  QString tipoAbo;  // the fertiliser's name
  QString riqueza;  // no control writes it: blank when new, a changed row keeps its own
  double kilosH = 0;
  double days = 0;
  QString observa;
  double precio = 0;
  double tanNi = 0, tanFo = 0, tanPo = 0;
  double superTra = 0;
  double plantas = 0;
  double recintos = 1;
  NutrientLoads loads;  // VALIDAFERTILIZA's results, as the read-only fields show them

  NutrientInput input() const;
};

// FILTRANOMFERTILIZA: the blank line, then one line per fertiliser: every row of the
// fertiliser catalogue in the order `catalogueOrder` (QUINDAR and PLEXIRAN), or the expense
// concepts of group "002" (TARNELO, `catalogue` false).
QStringList FILTRANOMFERTILIZA(platform::db::Workspace& ws, bool catalogue, int catalogueOrder);

// SALVARCUADER4. A change rewrites the current row (its holding, plot and enclosure stay); a new
// entry with no selection writes one row for the current enclosure with the figures as shown;
// a new entry with a selection asks first (No: Cancelled, nothing written), then writes one row
// per selected enclosure with its crop, plants and surface, its share of the total quantity
// and of the amount, as one save while every enclosure row is held. Values that do not fit,
// enclosures without holding or code, and a group row selected with its own enclosures are
// refused before anything is written.
EntryOutcome SALVARCUADER4(const platform::Services& s, const SectionCursors& c, const FertilisationValues& v, bool isNew,
                           int year, const std::vector<uint32_t>& selection);

// CUADER4: the dialog of a new entry (isNew) or of the current CUADER4 row.
class FertilisationDialog : public SectionDialog {
  Q_OBJECT
 public:
  FertilisationDialog(const platform::Services& services, const SectionCursors& cursors, const RegisterSelection& selection,
                      const QStringList& pickList, const QString& title, bool isNew, int year, QWidget* parent = nullptr);
  FertilisationValues& values() { return v_; }
  // Picks line `index` of the pick list, as the list does.
  void pick(int index);
  // A fertilisation type 1-4 chosen: the third is fertigation.
  void setType(int tipoFer);
  void setFertigation(bool on);
  bool save() override;

 private:
  // VALIDAFERTILIZA: the derived fields again, shown.
  void recompute();
  void showFertigation();
  ui::TGet* numberField(int id, double& value, const QString& caption, const QString& picture, bool readOnly);
  void place(QWidget* w, const QString& caption);

  FertilisationValues v_;
  std::vector<uint32_t> records_;
  QStringList pickList_;
  QButtonGroup* types_ = nullptr;
  QCheckBox* fertigation_ = nullptr;
  QLabel* unit_ = nullptr;      // 410
  QLabel* daysLabel_ = nullptr; // 411
  ui::TGet* days_ = nullptr;
  int column_ = 0;
  QLabel* lastCaption_ = nullptr;  // the caption place() gave the last field
};

}  // namespace farmregister
