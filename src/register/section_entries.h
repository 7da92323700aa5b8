#pragma once
// The entry dialogs of the register's simple sections and their saves: analyses of a
// plant-protection product ("PANCUADER2", one enclosure), harvest sold ("PANCUADER3" for a
// change, "PANCUADER32" for a new entry over the selected enclosures) and tillage and sowing
// ("PANCUADER5", "PANCUADER52"). A new harvest or tillage entry shares its kilograms or seed
// quantity out by each enclosure's surface to treat.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/date.h"
#include "platform/db/cursor.h"
#include "platform/db/workspace.h"
#include "platform/services.h"
#include "register/register_store.h"
#include "register/section_logic.h"
#include "ui/tget.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QGridLayout;

namespace ui {
class TGet;
}

namespace farmregister {

struct AnalysisValues {
  data::ShownRow shown;  // a change: the row as the dialog read it (only what differs is written)
  platform::text::Date fecha;
  QString muestra;  // the list lines; the row keeps their first two characters
  QString objeto;
  QString cultivo, nombreLa, domiciLa, boletin, materia, concentra, observa;
};

struct HarvestValues {
  data::ShownRow shown;  // a change: the row as the dialog read it (only what differs is written)
  platform::text::Date fecha;
  QString hora;  // the entry stamp of the dialog
  QString cultivo;
  double kilos = 0;
  QString recepNom, recepDom, recepLoc, observa;
};

struct TillageValues {
  data::ShownRow shown;  // a change: the row as the dialog read it (only what differs is written)
  platform::text::Date fecha;
  QString hora;
  QString cultivo;
  int tipo = kTillage;
  QString modalidad;
  double dosis = 0;
  QString observa;
  double superTra = 0;
  double recintos = 1;
};

// The register cursors an entry dialog works on: the section table's cursor (scoped to the
// window's campaign and holding, on the row to change), the enclosure rows standing on the
// current row, and the holding.
struct SectionCursors {
  platform::db::Cursor& section;
  platform::db::Cursor& enclosures;
  platform::db::Cursor& holdings;
};

// CARGAMODALIDAD: the modality list from every CUADER5 row of all holdings and campaigns.
QStringList CARGAMODALIDAD(platform::db::Workspace& ws);

// The saves. A change rewrites the current section row (its holding, plot and enclosure stay);
// a new entry with no selection writes one row for the current enclosure with the figures as
// typed; a new entry with a selection asks first (No: Cancelled, nothing written), then writes
// one row per selected enclosure in selection order, shared out, as one save while every
// enclosure row is held. Values that do not fit, enclosures without holding or code, and a
// group row selected with its own enclosures are refused before anything is written.
EntryOutcome saveAnalysis(const platform::Services& s, const SectionCursors& c, const AnalysisValues& v, bool isNew, int year);
EntryOutcome SALVARCUADER3(const platform::Services& s, const SectionCursors& c, const HarvestValues& v, bool isNew, int year,
                           const std::vector<uint32_t>& selection);
EntryOutcome SALVARCUADER5(const platform::Services& s, const SectionCursors& c, const TillageValues& v, bool isNew, int year,
                           const std::vector<uint32_t>& selection);

// What the three dialogs share: header labels, the form grid, the selection list of a new
// several-enclosures entry, and Aceptar through ui::Acceptance.
class SectionDialog : public QDialog {
  Q_OBJECT
 public:
  ~SectionDialog() override;
  // The save Aceptar runs once every field passed: true when written (the dialog closes).
  virtual bool save() = 0;

 protected:
  SectionDialog(const platform::Services& services, const SectionCursors& cursors, const QString& templateName, bool isNew,
                bool severalEnclosures, const QString& title, int year, QWidget* parent);
  ui::TGet* field(int id, ui::TGet::Accessor acc, const QString& caption, const QString& picture = {});
  void addWidget(QWidget* w, const QString& caption);
  ui::TGet* dateField(bool harvest, platform::text::Date& date);
  // The last row of the section in date order within the window's scope (the cursor comes back).
  template <typename Fn>
  void fromLastRow(Fn fn);
  void finish();
  QString stamp() const;
  bool outcome(const EntryOutcome& out);
  // Shows a date's refusal (VALIDAFECHA, VALIDAFECHACOSECHA), if any; true when there was one.
  bool refused(const std::optional<QString>& refusal);

  const platform::Services& services_;
  SectionCursors cursors_;
  bool isNew_;
  int year_;
  QGridLayout* grid_ = nullptr;
  QWidget* form_ = nullptr;
  int row_ = 0;
  QPushButton* accept_ = nullptr;
  QPushButton* cancel_ = nullptr;
  std::shared_ptr<void> uiHolder_;
};

class AnalysisDialog : public SectionDialog {
  Q_OBJECT
 public:
  AnalysisDialog(const platform::Services& services, const SectionCursors& cursors, const QString& title, bool isNew, int year,
                 QWidget* parent = nullptr);
  AnalysisValues& values() { return v_; }
  bool save() override;

 private:
  AnalysisValues v_;
};

class HarvestDialog : public SectionDialog {
  Q_OBJECT
 public:
  // `selection`: the register selection (record numbers and labels); a change ignores it.
  HarvestDialog(const platform::Services& services, const SectionCursors& cursors, const RegisterSelection& selection,
                const QString& title, bool isNew, int year, QWidget* parent = nullptr);
  HarvestValues& values() { return v_; }
  bool save() override;

 private:
  HarvestValues v_;
  std::vector<uint32_t> records_;
};

class TillageDialog : public SectionDialog {
  Q_OBJECT
 public:
  TillageDialog(const platform::Services& services, const SectionCursors& cursors, const RegisterSelection& selection,
                const QStringList& modalities, const QString& title, bool isNew, int year, QWidget* parent = nullptr);
  TillageValues& values() { return v_; }
  void setKind(int tipo);
  bool save() override;

 private:
  TillageValues v_;
  std::vector<uint32_t> records_;
  QComboBox* modality_ = nullptr;
  QRadioButton* tillage_ = nullptr;
  QRadioButton* sowing_ = nullptr;
};

template <typename Fn>
void SectionDialog::fromLastRow(Fn fn) {
  platform::db::Cursor& c = cursors_.section;
  ComeBack back(c);
  c.goBottom();
  if (!c.eof()) fn(c);
}

}  // namespace farmregister
