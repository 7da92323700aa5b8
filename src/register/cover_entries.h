#pragma once
// CUADER7 and CUADER8, the plant-cover and pruning-remains entries: the new-entry dialogs
// "PANCUADER72" and "PANCUADER82" for the enclosures selected in the register window (or the
// current one when none is), the change dialogs "PANCUADER7" and "PANCUADER8", and their saves
// (SALVARCUADER7, SALVARCUADER8). Their dates of work are free texts of ten characters, as the
// regional forms print them.
#include <QString>
#include <cstdint>
#include <vector>

#include "platform/core/date.h"
#include "register/cover_logic.h"
#include "register/section_entries.h"

namespace farmregister {

// The values of a dialog; a plant-cover dialog leaves the pruning dates alone and the other way
// round.
struct CoverValues {
  data::ShownRow shown;  // a change: the row as the dialog read it (only what differs is written)
  platform::text::Date fecha;
  QString hora;  // the entry stamp of the dialog, which a change takes only along with another
  QString nexpe, nano, cultivo, observa;
  QString anchura, metodo, fechaSie, fechaAbo, fechaSga, fechaApr, fechaApl, fitoAct, fitoNum;  // plant cover
  QString fechaPod, fechaTri, fechaEsp;                                                          // pruning
};

// The saves. A change writes what the user changed from the row as read (its identification,
// SIGPAC codes and surface stay; an edit-free Aceptar writes nothing); a new entry with nothing selected writes one row for the current enclosure with
// the crop as typed (blank); with a selection it asks first (No: Cancelled, nothing written),
// then writes one row per selected enclosure with that enclosure's identification and crop, as
// one save while every enclosure row is held. Nothing is shared out.
EntryOutcome SALVARCUADER7(const platform::Services& s, const SectionCursors& c, const CoverValues& v, bool isNew, int year,
                           const std::vector<uint32_t>& selection);
EntryOutcome SALVARCUADER8(const platform::Services& s, const SectionCursors& c, const CoverValues& v, bool isNew, int year,
                           const std::vector<uint32_t>& selection);

// CUADER7 and CUADER8: the entry dialogs.
class CoverDialog : public SectionDialog {
  Q_OBJECT
 public:
  CoverDialog(const platform::Services& services, const SectionCursors& cursors, const RegisterSelection& selection,
              CoverTable table, const QString& title, bool isNew, int year, QWidget* parent = nullptr);
  CoverValues& values() { return v_; }
  bool save() override;

 private:
  CoverTable table_;
  CoverValues v_;
  std::vector<uint32_t> records_;
};

}  // namespace farmregister
