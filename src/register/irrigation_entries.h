#pragma once
// CUADER6, the irrigation entries: the new-entry dialog "PANCUADER62" for the enclosures
// selected in the register window (or the current one when none is), the change dialog
// "PANCUADER6" of one row, and their saves (SALVARCUADER6).
#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/cursor.h"
#include "platform/services.h"
#include "register/irrigation_logic.h"
#include "register/register_store.h"

namespace Ui {
class PANCUADER6;
class PANCUADER62;
}  // namespace Ui

class QGridLayout;

namespace ui {
class TGet;
}

namespace farmregister {

inline constexpr auto kIrrigations = tables::alias::CUADER6;

// The crop and price of the last irrigation row, in date order, of the cursor's scope (the
// holding's campaign); the cursor comes back to its row. Blank and zero without rows.
std::pair<QString, double> lastIrrigation(platform::db::Cursor& irrigations);

// SALVARCUADER6 for one row: a change of the current row of `irrigations` (target null; only
// what differs from `shown`, the row as the dialog read it, is written, the stamp only along
// with another change), or a new row for `*target`. Under the row's lock; a value the table
// cannot hold is refused with its message and nothing is written. False when a lock or a value
// refused the save.
bool saveIrrigation(const platform::Services& services, platform::db::Cursor& irrigations, const IrrigationValues& v,
                    const QString& hora, int year, const EnclosureRow* target, const data::ShownRow& shown = {});

// SALVARCUADER6 for the selected enclosures: the question (No: Cancelled, nothing written), then
// one row per enclosure with its own crop, plants and surface and its share of the cubic metres
// and the amount. Every row is checked against the table before any is written. `enclosures`
// comes back to its row.
EntryOutcome saveIrrigationEntry(const platform::Services& services, platform::db::Cursor& irrigations,
                                 platform::db::Cursor& enclosures, const IrrigationValues& v, const QString& hora, int year,
                                 const std::vector<uint32_t>& selection);

class IrrigationDialog : public QDialog {
  Q_OBJECT
 public:
  // A new entry: `enclosures` stands on the current row; `selection` and `labels` are the
  // window's selection (empty: the current enclosure alone).
  IrrigationDialog(const platform::Services& services, platform::db::Cursor& irrigations, platform::db::Cursor& enclosures,
                   platform::db::Cursor& holdings, const std::vector<uint32_t>& selection, const QStringList& labels,
                   const QString& title, int year, QWidget* parent = nullptr);
  // A change of the current row of `irrigations`.
  IrrigationDialog(const platform::Services& services, platform::db::Cursor& irrigations, platform::db::Cursor& holdings,
                   const QString& title, int year, QWidget* parent = nullptr);
  ~IrrigationDialog() override;

  IrrigationValues& values() { return v_; }
  bool isNew() const { return isNew_; }
  // The save behind "    Aceptar": false keeps the dialog open with its values.
  bool save();

 private:
  void build(QWidget* form, QGridLayout* grid);
  void recompute();
  void refreshAll();

  const platform::Services& services_;
  platform::db::Cursor& irrigations_;
  platform::db::Cursor* enclosures_ = nullptr;
  std::unique_ptr<Ui::PANCUADER6> change_;
  std::unique_ptr<Ui::PANCUADER62> new_;
  bool isNew_;
  int year_;
  QString hora_;
  std::vector<uint32_t> selection_;
  data::ShownRow shown_;  // a change: the row as it was read
  EnclosureRow current_;  // the enclosure of a new entry with nothing selected
  IrrigationValues v_;
  platform::text::Date periodDate_;  // the date the period was last set for
};

}  // namespace farmregister
