/*
 * Builds and saves the register's section entries: analysis rows (CUADER2), harvest rows (CUADER3)
 * and tillage or sowing rows (CUADER5), each from a dialog laid out in code on a form template. A
 * SectionDialog subclass reads either the section row being changed or the current enclosure and
 * the last row into its values, binds them to fields, and on acceptance checks the date and calls
 * the matching save function. A change, or a new entry without a selection, writes one row through
 * writeOne. A new harvest or tillage entry over several selected enclosures shares its figure by
 * treated surface and writes every row through writeEntry, while HeldEnclosures keeps each
 * enclosure row locked. guardedSave turns database errors raised during a save into a message and
 * a refusal.
 */
#include "register/section_entries.h"

#include <QButtonGroup>
#include <algorithm>
#include <QComboBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "data/locks.h"
#include "data/own_cursor.h"
#include "data/tables.h"
#include "platform/db/error.h"
#include "register/section_support.h"
#include "ui/accept.h"
#include "ui/dialog_support.h"
#include "ui/typed_room.h"
#include "ui_PANCUADER2.h"
#include "ui_PANCUADER3.h"
#include "ui_PANCUADER4N.h"
#include "ui_PANCUADER4N2.h"
#include "ui_PANCUADER32.h"
#include "ui_PANCUADER5.h"
#include "ui_PANCUADER52.h"
#include "ui_PANCUADER7.h"
#include "ui_PANCUADER72.h"
#include "ui_PANCUADER8.h"
#include "ui_PANCUADER82.h"

namespace farmregister {

using platform::db::Cursor;
using platform::db::Field;
using platform::db::RowValues;
using platform::text::Date;
using E = tables::CUADERNO;
using A = tables::CUADER2;
using H = tables::CUADER3;
using L = tables::CUADER5;
using X = tables::EXPLOTA;

namespace entry {

namespace {
// Shown when a new entry has no enclosure row to go on: either there is no current row, or every
// selected row was gone when the selection was read.
const QString kNoEnclosure = QStringLiteral("No hay ningún recinto seleccionado. No se grabará el registro.");
// Refuses a row whose nexplota or identifi trims to empty, as blank() tests.
const QString kBlankEnclosure = QStringLiteral("Un recinto seleccionado no tiene explotación o código. No se grabará el registro.");
}  // namespace

// Given by writeEntry when take() finds a target row deleted after the selection was read.
const QString kDeletedMeanwhile =
    QStringLiteral("Otro puesto ha eliminado un recinto seleccionado mientras se grababa el apunte. No se grabará el registro.");

// Without a prompter the message is dropped and nothing is shown, but the caller's refusal still
// stands.
void stop(const platform::Services& s, const QString& text) {
  if (platform::Prompter* p = s.prompter) p->stop(text, data::kAttentionTitle);
}

EntryOutcome refused(const platform::Services& s, const QString& text) {
  stop(s, text);
  return {EntryResult::Refused};
}

// Left-justifies to the field's width with spaces, so a 3-character value in a 5-wide field
// becomes those 3 characters plus 2 spaces. A longer value is kept whole, not cut.
QString padded(const QString& v, const Field<QString>& f) { return v.leftJustified(f.width, QLatin1Char(' ')); }

// Each value is put into a blank scratch record that is then thrown away. The values are thus
// tried against the table's field layout before anything is locked or saved, and the table itself
// is left untouched.
void checkFits(Cursor& c, const RowValues& row) {
  const platform::db::Dbf& dbf = c.table().dbf();
  std::string scratch = dbf.blankRecord();
  for (const RowValues::Entry& e : row.entries()) dbf.putField(scratch, e.index, e.value);
}

// A value made only of whitespace counts as empty.
bool blank(const EnclosureRow& t) { return t.nexplota.trimmed().isEmpty() || t.identifi.trimmed().isEmpty(); }

// Rows come back in the order of records with gone rows left out. The result may therefore be
// shorter than the selection, and out[i] need not match records[i].
std::vector<EnclosureRow> readSelected(Cursor& enclosures, const std::vector<uint32_t>& records) {
  // One look at the header and the index's counter for the whole selection, its rows read by
  // blocks.
  const platform::db::ReadSession reading(enclosures.tablePtr());
  ComeBack back(enclosures);
  std::vector<EnclosureRow> out;
  for (uint32_t recno : records) {
    enclosures.go(recno);
    // A row another station deleted since it was selected takes neither an entry nor a share.
    if (enclosures.eof() || enclosures.deleted()) continue;
    out.push_back(enclosureRow(enclosures));
  }
  return out;
}

// Locks in advance, in as few calls as it can, the targets this table does not already show as
// locked. Record numbers are sorted and made unique, and each run of consecutive numbers longer
// than one is locked with a single lockRun call. For 3, 4, 5 and 9, one call of count 3 locks
// 3..5, and 9 is left for take(). A run whose lockRun fails is also left for take().
HeldEnclosures::HeldEnclosures(Cursor& enclosures, platform::Clock& clock, const std::vector<EnclosureRow>& targets)
    : c_(enclosures), clock_(clock) {
  platform::db::Table& table = c_.table();
  std::vector<uint32_t> rows;
  for (const EnclosureRow& t : targets)
    if (!table.isLocked(t.recno)) rows.push_back(t.recno);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  try {
    for (size_t i = 0; i < rows.size();) {
      size_t j = i;
      while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
      if (j > i && table.lockRun(rows[i], static_cast<uint32_t>(j - i + 1))) {
        const auto from = rows.begin() + static_cast<std::ptrdiff_t>(i), to = rows.begin() + static_cast<std::ptrdiff_t>(j + 1);
        // Runs are appended in ascending order, so inRuns_ stays sorted for the binary_search in
        // take(). taken_ lists every lock that release() must undo.
        inRuns_.insert(inRuns_.end(), from, to);
        taken_.insert(taken_.end(), from, to);
      }
      i = j + 1;
    }
  } catch (...) {
    release();  // no destructor runs for an object that failed to be made
    throw;
  }
}

// Holds one target for writeEntry and reports whether it can be written under. A row already
// locked in a run needs nothing more, and a free row is locked at once. Anything else (already
// locked, a failed lock, or past the end) goes to a SaveLock, and an empty SaveLock gives Busy.
// The read session opens on the first call and is dropped before a waiting lock and on a deleted
// row, so the next call opens a new one.
HeldEnclosures::Got HeldEnclosures::take(uint32_t recno) {
  if (!reading_) reading_.emplace(c_.tablePtr());
  c_.go(recno);
  platform::db::Table& table = c_.table();
  if (!c_.eof() && std::binary_search(inRuns_.begin(), inRuns_.end(), recno)) {
    // locked with its run before the session began: the row read now is the row under the lock
  } else if (!c_.eof() && !table.isLocked(recno) && table.lock(recno)) {
    taken_.push_back(recno);
  } else {
    reading_.reset();
    data::SaveLock lock(c_, data::SaveLock::Record, clock_);
    if (!lock) return Got::Busy;
    waited_.push_back(std::move(lock));
  }
  // Deletion is tested only once the row is held, in each of the three ways above.
  if (!c_.deleted()) return Got::Held;
  reading_.reset();
  return Got::Deleted;
}

// Can be called more than once: std::exchange empties taken_ as it hands the whole list to one
// unlockMany call, so a later call has nothing left to unlock. The waited locks go last, when
// waited_ is cleared.
void HeldEnclosures::release() noexcept {
  reading_.reset();
  try {
    inRuns_.clear();
    c_.table().unlockMany(std::exchange(taken_, {}));
  } catch (...) {
    // The locks go with the file when it closes; an unlock that failed leaves nothing to undo.
  }
  waited_.clear();
}

// Checks in this order and returns the first refusal: no row left, then a blank row, then whatever
// groupConflict reports. nullopt lets the entry go on.
std::optional<QString> selectionRefused(const std::vector<EnclosureRow>& chosen) {
  if (chosen.empty()) return kNoEnclosure;
  for (const EnclosureRow& t : chosen)
    if (blank(t)) return kBlankEnclosure;
  return groupConflict(chosen);
}

// With no prompter this answers no, so a multi-row entry is cancelled rather than written without
// being asked.
bool askAll(const platform::Services& s) {
  platform::Prompter* p = s.prompter;
  return p && p->yesNo(QStringLiteral("¡¡¡ Atención !!! :\n\n¿ Seguro que quiere añadir ese apunte a todos los recintos seleccionados ?\n "),
                       QStringLiteral("Añadir apunte a todos los recintos seleccionados"), false);
}

// Writes an entry's rows as one save while every enclosure row of it is held, so no enclosure
// changes under the share-out; when one stays locked nothing is written.
EntryOutcome writeEntry(const platform::Services& s, Cursor& section, Cursor& enclosures, const std::vector<EnclosureRow>& targets,
                        const std::vector<RowValues>& rows) {
  // The enclosure cursor's place is remembered and put back on every return below: at its row, or
  // at the top if it stood past the end.
  const bool wasEof = enclosures.eof();
  const uint32_t at = wasEof ? 0 : enclosures.recno();
  const auto back = [&] {
    if (wasEof) enclosures.goTop();
    else enclosures.go(at);
  };
  // Targets are taken one by one in the given order. The first Busy or Deleted releases everything
  // held so far, and nothing is written.
  HeldEnclosures held(enclosures, *s.clock, targets);
  for (const EnclosureRow& t : targets) {
    const HeldEnclosures::Got got = held.take(t.recno);
    if (got == HeldEnclosures::Got::Busy) {
      held.release();
      back();
      data::saveFailed(s, data::SaveKind::NewRow);
      return {EntryResult::Refused};
    }
    if (got == HeldEnclosures::Got::Deleted) {
      held.release();
      back();
      return refused(s, kDeletedMeanwhile);
    }
  }
  held.doneReading();
  // All rows go to saveNewRows together while every target is still held. The locks are released
  // whether or not the save succeeded.
  const bool saved = data::saveNewRows(s, section, rows);
  held.release();
  back();
  if (!saved) return {EntryResult::Refused};
  // The count is the number of rows written, one for each target.
  return {EntryResult::Saved, static_cast<int>(rows.size())};
}

// A new row needs a current enclosure row that is not blank; identifyFn copies that row's identity
// into the new row. A change needs the ShownRow read when the dialog opened, and is refused
// without a message when that is empty. stamp is passed on to saveChangedFields as a field name:
// harvest and tillage pass their Hora field, and analysis leaves the default.
EntryOutcome writeOne(const platform::Services& s, const SectionCursors& c, RowValues row, bool isNew,
                      const std::function<void(RowValues&, const EnclosureRow&)>& identifyFn, const data::ShownRow& shown,
                      std::string_view stamp) {
  if (isNew) {
    if (c.enclosures.eof()) return refused(s, kNoEnclosure);
    const EnclosureRow t = enclosureRow(c.enclosures);
    if (blank(t)) return refused(s, kBlankEnclosure);
    identifyFn(row, t);
  } else if (shown.empty()) {
    return {EntryResult::Refused};
  }
  checkFits(c.section, row);
  const bool saved = isNew ? data::saveNew(s, c.section, row) : saveChangedFields(s, c.section, shown, row, stamp);
  return saved ? EntryOutcome{EntryResult::Saved, 1} : EntryOutcome{EntryResult::Refused};
}

// Only DbError is turned into a message and a refusal. Any other exception goes on to the caller.
EntryOutcome guardedSave(const platform::Services& s, const std::function<EntryOutcome()>& fn) {
  try {
    return fn();
  } catch (const platform::db::DbError& e) {
    return refused(s, QString::fromUtf8(e.what()) + QStringLiteral("\nNo se grabará el registro."));
  }
}

// The campaign key of the year as a QString, written into the CAMPANA fields.
QString campaign(int year) { return QString::fromStdString(campaignKey(year)); }

}  // namespace entry

using namespace entry;

// ---------------------------------------------------------------------------------------------

QStringList CARGAMODALIDAD(platform::db::Workspace& ws) {
  // Walks CUADER5 in its MODALIDAD index order and hands every stored modality, repeats included,
  // to modalityLines for the combo's list.
  data::OwnCursor c(ws, L::kName, L::Tag::MODALIDAD);
  QStringList seen;
  for (c->goTop(); !c->eof(); c->skip()) seen << c->get(L::Modalidad);
  return modalityLines(seen);
}

EntryOutcome saveAnalysis(const platform::Services& s, const SectionCursors& c, const AnalysisValues& v, bool isNew, int year) {
  return guardedSave(s, [&] {
    RowValues row;
    // CAMPANA is set only on a new row, so a change leaves the stored campaign as it is.
    if (isNew) row.set(A::CAMPANA, campaign(year));
    // Muestra and Objeto keep the first two characters of the chosen list line. When the row is
    // opened again, codeLine maps that stored code back to its line.
    row.set(A::Fecha, v.fecha)
        .set(A::Muestra, v.muestra.left(2))
        .set(A::Objeto, v.objeto.left(2))
        .set(A::Cultivo, v.cultivo)
        .set(A::NombreLa, v.nombreLa)
        .set(A::DomiciLa, v.domiciLa)
        .set(A::Boletin, v.boletin)
        .set(A::Materia, v.materia)
        .set(A::Concentra, v.concentra)
        .set(A::Observa, v.observa);
    return writeOne(s, c, row, isNew, [](RowValues& r, const EnclosureRow& t) { identify<A>(r, t); }, v.shown);
  });
}

// A change, or a new entry with no selection, writes one row with the dialog's crop and kilos. A
// new entry over a selection first asks for confirmation and reads the selected enclosures. It
// then shares the kilos among them by treated surface with harvestShares, and each row takes its
// own enclosure's usoSig as crop.
EntryOutcome SALVARCUADER3(const platform::Services& s, const SectionCursors& c, const HarvestValues& v, bool isNew, int year,
                           const std::vector<uint32_t>& selection) {
  // Unlike analysis rows, CAMPANA is set here on a change as well, from the year the dialog was
  // given.
  const auto common = [&](RowValues& row) {
    row.set(H::CAMPANA, campaign(year))
        .set(H::Fecha, v.fecha)
        .set(H::RecepNom, v.recepNom)
        .set(H::RecepDom, v.recepDom)
        .set(H::RecepLoc, v.recepLoc)
        .set(H::Observa, v.observa)
        .set(H::Hora, v.hora);
  };
  if (!isNew || selection.empty()) {
    return guardedSave(s, [&] {
      RowValues row;
      common(row);
      row.set(H::Cultivo, v.cultivo).set(H::Kilos, v.kilos);
      return writeOne(s, c, row, isNew, [](RowValues& r, const EnclosureRow& t) { identify<H>(r, t); }, v.shown, H::Hora.name);
    });
  }
  if (!askAll(s)) return {EntryResult::Cancelled};
  const std::vector<EnclosureRow> chosen = readSelected(c.enclosures, selection);
  if (const std::optional<QString> why = selectionRefused(chosen)) return refused(s, *why);
  std::vector<double> surfaces;
  for (const EnclosureRow& t : chosen) surfaces.push_back(t.superTra);
  // Shares follow the order of chosen, so kilos[i] belongs to chosen[i].
  const std::vector<double> kilos = harvestShares(surfaces, v.kilos);
  return guardedSave(s, [&] {
    std::vector<RowValues> rows;
    for (size_t i = 0; i < chosen.size(); ++i) {
      RowValues row;
      common(row);
      identify<H>(row, chosen[i]);
      row.set(H::Cultivo, chosen[i].usoSig).set(H::Kilos, kilos[i]);
      // Every row is tested before writeEntry locks any enclosure, so one value that does not fit
      // stops the whole entry.
      checkFits(c.section, row);
      rows.push_back(std::move(row));
    }
    return writeEntry(s, c.section, c.enclosures, chosen, rows);
  });
}

// Takes the same two paths as SALVARCUADER3, for tillage and sowing. Over a selection, each row
// takes its own enclosure's usoSig and superTra, and the dose is shared by surface with
// seedShares. Recintos is the number of rows read, so three enclosures put 3 on every row.
EntryOutcome SALVARCUADER5(const platform::Services& s, const SectionCursors& c, const TillageValues& v, bool isNew, int year,
                           const std::vector<uint32_t>& selection) {
  const auto common = [&](RowValues& row) {
    row.set(L::CAMPANA, campaign(year))
        .set(L::Fecha, v.fecha)
        .set(L::Tipo, v.tipo)
        .set(L::Modalidad, v.modalidad)
        .set(L::Observa, v.observa)
        .set(L::Hora, v.hora);
  };
  if (!isNew || selection.empty()) {
    return guardedSave(s, [&] {
      RowValues row;
      common(row);
      // The single-row path writes the surface and enclosure count the dialog shows, either as
      // read or as worked out when the dialog opened.
      row.set(L::Cultivo, v.cultivo).set(L::Dosis, v.dosis).set(L::SuperTra, v.superTra).set(L::Recintos, v.recintos);
      return writeOne(s, c, row, isNew, [](RowValues& r, const EnclosureRow& t) { identify<L>(r, t); }, v.shown, L::Hora.name);
    });
  }
  if (!askAll(s)) return {EntryResult::Cancelled};
  const std::vector<EnclosureRow> chosen = readSelected(c.enclosures, selection);
  if (const std::optional<QString> why = selectionRefused(chosen)) return refused(s, *why);
  std::vector<double> surfaces;
  for (const EnclosureRow& t : chosen) surfaces.push_back(t.superTra);
  const std::vector<double> doses = seedShares(surfaces, v.dosis);
  return guardedSave(s, [&] {
    std::vector<RowValues> rows;
    for (size_t i = 0; i < chosen.size(); ++i) {
      RowValues row;
      common(row);
      identify<L>(row, chosen[i]);
      row.set(L::Cultivo, chosen[i].usoSig)
          .set(L::SuperTra, chosen[i].superTra)
          .set(L::Recintos, static_cast<double>(chosen.size()))
          .set(L::Dosis, doses[i]);
      checkFits(c.section, row);
      rows.push_back(std::move(row));
    }
    return writeEntry(s, c.section, c.enclosures, chosen, rows);
  });
}

// ---------------------------------------------------------------------------------------------

namespace {

// The window system writes the title in a bold face between the frame's icon and its buttons,
// and cuts whatever does not fit with an ellipsis in the middle: where the entry's enclosure is
// named. So a dialog is at least that wide, with room for the frame's own buttons.
constexpr int kFrameButtons = 110;

// For a title 400 pixels wide in the bold face, this gives 510.
int titleWidth(const QWidget& w) {
  QFont bold = w.font();
  bold.setBold(true);
  return QFontMetrics(bold).horizontalAdvance(w.windowTitle()) + kFrameButtons;
}

// shared_ptr<void> still destroys the form object as a U, so one member can own any of the
// generated form classes.
template <class U>
std::shared_ptr<void> setUp(QDialog* d) {
  auto u = std::make_shared<U>();
  u->setupUi(d);
  return u;
}

// Any name not listed falls through to PANCUADER52.
std::shared_ptr<void> setUpTemplate(const QString& name, QDialog* d) {
  if (name == QLatin1String("PANCUADER2")) return setUp<Ui::PANCUADER2>(d);
  if (name == QLatin1String("PANCUADER3")) return setUp<Ui::PANCUADER3>(d);
  if (name == QLatin1String("PANCUADER32")) return setUp<Ui::PANCUADER32>(d);
  if (name == QLatin1String("PANCUADER4N")) return setUp<Ui::PANCUADER4N>(d);
  if (name == QLatin1String("PANCUADER4N2")) return setUp<Ui::PANCUADER4N2>(d);
  if (name == QLatin1String("PANCUADER5")) return setUp<Ui::PANCUADER5>(d);
  if (name == QLatin1String("PANCUADER7")) return setUp<Ui::PANCUADER7>(d);
  if (name == QLatin1String("PANCUADER72")) return setUp<Ui::PANCUADER72>(d);
  if (name == QLatin1String("PANCUADER8")) return setUp<Ui::PANCUADER8>(d);
  if (name == QLatin1String("PANCUADER82")) return setUp<Ui::PANCUADER82>(d);
  return setUp<Ui::PANCUADER52>(d);
}

}  // namespace

namespace entry {

// A form without that label is left as it is. Otherwise the text is set bold, three points above
// the base size, in the given colour.
void header(QLabel* label, const QString& text, const QColor& colour, const QFont& base) {
  if (!label) return;
  QFont bold = base;
  bold.setBold(true);
  bold.setPointSize(base.pointSize() + 3);
  label->setFont(bold);
  label->setText(text);
  ui::paint(label, colour);
}

// A selection lists its own labels. Without one, the current enclosure row is listed alone, or
// nothing at end of file.
QStringList listedLabels(const RegisterSelection& selection, Cursor& enclosures) {
  if (!selection.empty()) return selection.labels();
  if (enclosures.eof()) return {};
  return {selectionLabel(enclosureRow(enclosures))};
}

}  // namespace entry

// Sets up the named form and looks up its widgets by object name. field() and finish() use form_,
// grid_, accept_ and cancel_ without checking them, so every template needs widgets named form,
// formGrid, btnAccept and btnCancel. The holding header is read from the current holdings row.
SectionDialog::SectionDialog(const platform::Services& services, const SectionCursors& cursors, const QString& templateName,
                             bool isNew, bool severalEnclosures, const QString& title, int year, QWidget* parent)
    : QDialog(parent), services_(services), cursors_(cursors), isNew_(isNew), year_(year) {
  uiHolder_ = setUpTemplate(templateName, this);
  setObjectName(templateName);
  // severalEnclosures adds the words for several enclosures to the title; single-row subclasses
  // append the enclosure itself later.
  setWindowTitle(severalEnclosures ? title + QStringLiteral(" en varios recintos ") : title);
  form_ = findChild<QWidget*>(QStringLiteral("form"));
  grid_ = findChild<QGridLayout*>(QStringLiteral("formGrid"));
  accept_ = findChild<QPushButton*>(QStringLiteral("btnAccept"));
  cancel_ = findChild<QPushButton*>(QStringLiteral("btnCancel"));
  Cursor& h = cursors_.holdings;
  header(findChild<QLabel*>(QStringLiteral("label604")), h.get(X::NExplota).trimmed() + QStringLiteral(" - ") + h.get(X::Nombre).trimmed(),
         kHolding, font());
}

SectionDialog::~SectionDialog() = default;

// Each field is named field<id>, which is how setKind finds field204. refresh() shows the bound
// value before the field is placed on the next grid row.
ui::TGet* SectionDialog::field(int id, ui::TGet::Accessor acc, const QString& caption, const QString& picture) {
  auto* g = new ui::TGet(form_);
  g->setObjectName(QStringLiteral("field%1").arg(id));
  g->setAccessor(std::move(acc));
  if (!picture.isEmpty()) g->setPicture(picture);
  g->refresh();
  addWidget(g, caption);
  return g;
}

// The caption goes in column 0 and the widget in column 1. Rows follow the order of the calls, so
// the subclass's call order is the form's order.
void SectionDialog::addWidget(QWidget* w, const QString& caption) {
  grid_->addWidget(new QLabel(caption, form_), row_, 0);
  grid_->addWidget(w, row_, 1);
  ++row_;
}

// The check runs on what is typed: an unreadable buffer becomes an empty Date, which is then
// judged by the same rule save() uses. Harvest dates use the harvest rule.
ui::TGet* SectionDialog::dateField(bool harvest, Date& date) {
  ui::TGet* f = field(201, ui::bindTo(date), QStringLiteral("Fecha:"));
  f->setValid([this, harvest](ui::TGet& g) {
    const std::optional<platform::expr::Value> v = g.bufferValue();
    const Date d = v ? v->date : Date();
    return !refused(harvest ? VALIDAFECHACOSECHA(d, year_) : VALIDAFECHA(d, year_));
  });
  // A new entry's empty date is asked too when Aceptar is pressed.
  if (isNew_) f->uncheck();
  return f;
}

// Must run after the last field, because the stretch goes below row_ and the minimum width is
// worked out from the layout as it stands at that point.
void SectionDialog::finish() {
  grid_->setRowStretch(row_, 1);
  ui::setPicture(accept_, QStringLiteral("ACEPTAR"));
  ui::setPicture(cancel_, QStringLiteral("CANCELAR"));
  // A minimum width of our own replaces the one the layout would give: it must still hold
  // every field and caption, the title being the wider only when it is.
  setMinimumWidth(std::max({minimumWidth(), layout()->minimumSize().width(), titleWidth(*this)}));
  // Neither button becomes the dialog's default button on its own.
  accept_->setAutoDefault(false);
  cancel_->setAutoDefault(false);
  // The accept button runs save() through Acceptance.
  new ui::Acceptance(this, accept_, [this] { return save(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  ui::useHandCursor(this);
}

// The time from the services' clock as an entry stamp, for the Hora fields of new and changed
// rows.
QString SectionDialog::stamp() const {
  const QDateTime now = services_.now();
  return entryStamp(now.time());
}

// Cancelled and Refused both give false.
bool SectionDialog::outcome(const EntryOutcome& out) { return out.result == EntryResult::Saved; }

// Returns true for a refusal, after its message is shown; nullopt passes.
bool SectionDialog::refused(const std::optional<QString>& refusal) {
  if (refusal) stop(services_, *refusal);
  return refusal.has_value();
}

// ---------------------------------------------------------------------------------------------

AnalysisDialog::AnalysisDialog(const platform::Services& services, const SectionCursors& cursors, const QString& title, bool isNew,
                               int year, QWidget* parent)
    : SectionDialog(services, cursors, QStringLiteral("PANCUADER2"), isNew, false, title, year, parent) {
  // For a new entry, the identity comes from the current enclosure row (blank at end of file), and
  // crop and laboratory come from the row fromLastRow hands over. A change reads everything from
  // the section row and keeps a ShownRow of it for the save.
  QString identifi, identi2;
  if (isNew) {
    Cursor& e = cursors_.enclosures;
    if (!e.eof()) identifi = e.get(E::Identifi), identi2 = e.get(E::Identi2);
    // A new entry starts on the first sample line and the first object line.
    v_.muestra = sampleList().first();
    v_.objeto = objectList().first();
    fromLastRow([this](Cursor& c) {
      v_.cultivo = c.get(A::Cultivo);
      v_.nombreLa = c.get(A::NombreLa);
      v_.domiciLa = c.get(A::DomiciLa);
    });
  } else {
    Cursor& c = cursors_.section;
    v_.shown = data::ShownRow(c);
    identifi = c.get(A::Identifi);
    identi2 = c.get(A::Identi2);
    v_.fecha = c.get(A::Fecha);
    v_.muestra = codeLine(sampleList(), c.get(A::Muestra));
    v_.objeto = codeLine(objectList(), c.get(A::Objeto));
    v_.cultivo = c.get(A::Cultivo);
    v_.nombreLa = c.get(A::NombreLa);
    v_.domiciLa = c.get(A::DomiciLa);
    v_.boletin = c.get(A::Boletin);
    v_.materia = c.get(A::Materia);
    v_.concentra = c.get(A::Concentra);
    v_.observa = c.get(A::Observa);
  }
  // Padding is applied after both branches, so the fields open at full width whether their values
  // were read or carried over.
  v_.cultivo = padded(v_.cultivo, A::Cultivo);
  v_.nombreLa = padded(v_.nombreLa, A::NombreLa);
  v_.domiciLa = padded(v_.domiciLa, A::DomiciLa);
  v_.boletin = padded(v_.boletin, A::Boletin);
  v_.materia = padded(v_.materia, A::Materia);
  v_.concentra = padded(v_.concentra, A::Concentra);
  v_.observa = padded(v_.observa, A::Observa);
  // The title trims both codes, while the header below keeps identi2 untrimmed.
  setWindowTitle(windowTitle() + QStringLiteral(" en el recinto ") + identifi.trimmed() + QLatin1Char(' ') + identi2.trimmed());
  header(findChild<QLabel*>(QStringLiteral("label605")),
         QStringLiteral("Recinto SIGPAC código ") + identifi.trimmed() + QLatin1Char(' ') + identi2, kEnclosure, font());

  dateField(false, v_.fecha);
  auto* sample = new QComboBox(form_);
  sample->setObjectName(QStringLiteral("combo210"));
  sample->addItems(sampleList());
  sample->setCurrentText(v_.muestra);
  // The combo writes its text into v_ on every change, so save() needs no read-back.
  connect(sample, &QComboBox::currentTextChanged, this, [this](const QString& t) { v_.muestra = t; });
  addWidget(sample, QStringLiteral("Muestra:"));
  auto* object = new QComboBox(form_);
  object->setObjectName(QStringLiteral("combo202"));
  object->addItems(objectList());
  object->setCurrentText(v_.objeto);
  connect(object, &QComboBox::currentTextChanged, this, [this](const QString& t) { v_.objeto = t; });
  addWidget(object, QStringLiteral("Objeto:"));
  field(203, ui::bindTo(v_.cultivo), QStringLiteral("Cultivo:"));
  field(204, ui::bindTo(v_.nombreLa), QStringLiteral("Nombre laboratorio:"));
  field(205, ui::bindTo(v_.domiciLa), QStringLiteral("Domicilio laboratorio:"));
  field(206, ui::bindTo(v_.boletin), QStringLiteral("Nº boletín:"));
  field(207, ui::bindTo(v_.materia), QStringLiteral("Materias activas:"));
  field(208, ui::bindTo(v_.concentra), QStringLiteral("Concentración:"));
  field(209, ui::bindTo(v_.observa), QStringLiteral("Observaciones:"));
  finish();
}

bool AnalysisDialog::save() {
  // The date is checked again here because a new entry's date field starts unchecked and may never
  // have been validated.
  if (refused(VALIDAFECHA(v_.fecha, year_))) return false;
  return outcome(saveAnalysis(services_, cursors_, v_, isNew_, year_));
}

// ---------------------------------------------------------------------------------------------

HarvestDialog::HarvestDialog(const platform::Services& services, const SectionCursors& cursors, const RegisterSelection& selection,
                             const QString& title, bool isNew, int year, QWidget* parent)
    : SectionDialog(services, cursors, isNew ? QStringLiteral("PANCUADER32") : QStringLiteral("PANCUADER3"), isNew, isNew, title,
                    year, parent) {
  // The stamp is taken when the dialog opens, for new and changed rows alike.
  v_.hora = stamp();
  // A new harvest uses the multi-enclosure template and title even without a selection. records_
  // then stays empty, and SALVARCUADER3 writes a single row.
  if (isNew) {
    records_ = selection.records();
    fromLastRow([this](Cursor& c) {
      v_.cultivo = c.get(H::Cultivo);
      v_.recepNom = c.get(H::RecepNom);
      v_.recepDom = c.get(H::RecepDom);
      v_.recepLoc = c.get(H::RecepLoc);
    });
    const QStringList labels = listedLabels(selection, cursors_.enclosures);
    // Counts the labels listed: one for the current row when there is no selection, or none at end
    // of file.
    if (auto* count = findChild<QLabel*>(QStringLiteral("label800")))
      count->setText(QString::number(labels.size()) + QStringLiteral(" Recintos seleccionados"));
    if (auto* list = findChild<QListWidget*>(QStringLiteral("list801"))) {
      list->addItems(labels);
      // A fixed-pitch font gives every character of the labels the same width.
      list->setFont(QFont(QStringLiteral("Liberation Mono"), font().pointSize()));
    }
  } else {
    Cursor& c = cursors_.section;
    v_.shown = data::ShownRow(c);
    v_.fecha = c.get(H::Fecha);
    v_.cultivo = c.get(H::Cultivo);
    v_.kilos = c.get(H::Kilos);
    v_.recepNom = c.get(H::RecepNom);
    v_.recepDom = c.get(H::RecepDom);
    v_.recepLoc = c.get(H::RecepLoc);
    v_.observa = c.get(H::Observa);
    setWindowTitle(windowTitle() + QStringLiteral(" en el recinto ") + c.get(H::Identifi).trimmed() + QLatin1Char(' ') +
                   c.get(H::Identi2).trimmed());
    header(findChild<QLabel*>(QStringLiteral("label605")),
           QStringLiteral("Recinto SIGPAC código ") + c.get(H::Identifi).trimmed() + QLatin1Char(' ') + c.get(H::Identi2), kEnclosure,
           font());
  }
  v_.cultivo = padded(v_.cultivo, H::Cultivo);
  v_.recepNom = padded(v_.recepNom, H::RecepNom);
  v_.recepDom = padded(v_.recepDom, H::RecepDom);
  v_.recepLoc = padded(v_.recepLoc, H::RecepLoc);
  v_.observa = padded(v_.observa, H::Observa);

  dateField(true, v_.fecha);
  field(202, ui::bindTo(v_.cultivo), QStringLiteral("Cultivo:"));
  field(203, ui::bindTo(v_.kilos), QStringLiteral("Kilos:"), QStringLiteral("@E 9,999,999"));
  field(204, ui::bindTo(v_.recepNom), QStringLiteral("Identificación receptor:"));
  field(205, ui::bindTo(v_.recepDom), QStringLiteral("Domicilio receptor:"));
  field(206, ui::bindTo(v_.recepLoc), QStringLiteral("Localidad receptor:"));
  field(207, ui::bindTo(v_.observa), QStringLiteral("Observaciones:"));
  finish();
}

bool HarvestDialog::save() {
  // As in AnalysisDialog::save, the date is checked again on acceptance, here with the harvest
  // rule.
  if (refused(VALIDAFECHACOSECHA(v_.fecha, year_))) return false;
  return outcome(SALVARCUADER3(services_, cursors_, v_, isNew_, year_, records_));
}

// ---------------------------------------------------------------------------------------------

TillageDialog::TillageDialog(const platform::Services& services, const SectionCursors& cursors, const RegisterSelection& selection,
                             const QStringList& modalities, const QString& title, bool isNew, int year, QWidget* parent)
    : SectionDialog(services, cursors, isNew ? QStringLiteral("PANCUADER52") : QStringLiteral("PANCUADER5"), isNew, isNew, title,
                    year, parent) {
  v_.hora = stamp();
  if (isNew) {
    records_ = selection.records();
    fromLastRow([this](Cursor& c) { v_.cultivo = c.get(L::Cultivo); });
    // Starts as spaces the width of the field rather than empty.
    v_.modalidad = QString(L::Modalidad.width, QLatin1Char(' '));
    // With no selection, the surface shown is the current enclosure's (0 at end of file). With a
    // selection, it is the sum over the selected rows still present, so 1.5 and 0.75 give 2.25.
    // recintos counts the selection as given, whereas SALVARCUADER5 counts the rows actually read.
    if (selection.empty()) {
      v_.superTra = cursors_.enclosures.eof() ? 0 : cursors_.enclosures.get(E::SuperTra);
      v_.recintos = 1;
    } else {
      const std::vector<EnclosureRow> chosen = readSelected(cursors_.enclosures, records_);
      v_.superTra = 0;
      for (const EnclosureRow& t : chosen) v_.superTra += t.superTra;
      v_.recintos = static_cast<double>(selection.size());
    }
    const QStringList labels = listedLabels(selection, cursors_.enclosures);
    if (auto* count = findChild<QLabel*>(QStringLiteral("label800")))
      count->setText(QString::number(labels.size()) + QStringLiteral(" Recintos seleccionados"));
    if (auto* list = findChild<QListWidget*>(QStringLiteral("list801"))) {
      list->addItems(labels);
      list->setFont(QFont(QStringLiteral("Liberation Mono"), font().pointSize()));
    }
  } else {
    Cursor& c = cursors_.section;
    v_.shown = data::ShownRow(c);
    v_.fecha = c.get(L::Fecha);
    v_.cultivo = c.get(L::Cultivo);
    // Any stored type other than kSowing opens as tillage.
    v_.tipo = static_cast<int>(c.get(L::Tipo)) == kSowing ? kSowing : kTillage;
    v_.modalidad = c.get(L::Modalidad);
    v_.dosis = c.get(L::Dosis);
    v_.observa = c.get(L::Observa);
    v_.superTra = c.get(L::SuperTra);
    v_.recintos = c.get(L::Recintos);
    setWindowTitle(windowTitle() + QStringLiteral(" en el recinto ") + c.get(L::Identifi).trimmed() + QLatin1Char(' ') +
                   c.get(L::Identi2).trimmed());
    header(findChild<QLabel*>(QStringLiteral("label605")),
           QStringLiteral("Recinto SIGPAC código ") + c.get(L::Identifi).trimmed() + QLatin1Char(' ') + c.get(L::Identi2), kEnclosure,
           font());
  }
  v_.cultivo = padded(v_.cultivo, L::Cultivo);
  v_.observa = padded(v_.observa, L::Observa);

  tillage_ = new QRadioButton(QStringLiteral("Laboreo"), form_);
  tillage_->setObjectName(QStringLiteral("radio301"));
  sowing_ = new QRadioButton(QStringLiteral("Siembra"), form_);
  sowing_->setObjectName(QStringLiteral("radio302"));
  auto* kinds = new QButtonGroup(this);
  kinds->addButton(tillage_, kTillage);
  kinds->addButton(sowing_, kSowing);
  auto* kindRow = new QWidget(form_);
  auto* kindLayout = new QHBoxLayout(kindRow);
  kindLayout->setContentsMargins(0, 0, 0, 0);
  kindLayout->addWidget(tillage_);
  kindLayout->addWidget(sowing_);
  kindLayout->addStretch();
  addWidget(kindRow, QStringLiteral("Acción:"));
  dateField(false, v_.fecha);
  field(202, ui::bindTo(v_.cultivo), QStringLiteral("Cultivo:"));
  modality_ = new QComboBox(form_);
  modality_->setObjectName(QStringLiteral("combo203"));
  // The first modality ever recorded can only be typed.
  modality_->setEditable(true);
  // NoInsert keeps a typed modality out of the list, and limitTypedText caps it at the field's
  // width.
  modality_->setInsertPolicy(QComboBox::NoInsert);
  modality_->addItems(modalities);
  ui::limitTypedText(modality_, L::Modalidad.width);
  modality_->setCurrentText(v_.modalidad);
  connect(modality_, &QComboBox::currentTextChanged, this, [this](const QString& t) { v_.modalidad = t; });
  addWidget(modality_, QStringLiteral("Modalidad:"));
  field(204, ui::bindTo(v_.dosis), QStringLiteral("Cantidad (Kgr./Unidades):"), QStringLiteral("@E 99999.99"));
  field(205, ui::bindTo(v_.observa), QStringLiteral("Observaciones:"));
  field(211, ui::bindTo(v_.superTra), QStringLiteral("Superficie tratada:"), QStringLiteral("@E 999.9999"));
  connect(kinds, &QButtonGroup::idClicked, this, [this](int id) { setKind(id); });
  setKind(v_.tipo);
  finish();
}

// Normalises to one of the two kinds, checks the matching radio button, and makes the quantity
// field editable only for sowing.
void TillageDialog::setKind(int tipo) {
  v_.tipo = tipo == kSowing ? kSowing : kTillage;
  (v_.tipo == kSowing ? sowing_ : tillage_)->setChecked(true);
  if (auto* quantity = findChild<ui::TGet*>(QStringLiteral("field204"))) quantity->setReadOnly(v_.tipo != kSowing);
}

bool TillageDialog::save() {
  if (refused(VALIDAFECHA(v_.fecha, year_))) return false;
  // The modality is read from the combo once more, so the text in its edit line is what gets
  // saved.
  v_.modalidad = modality_->currentText();
  return outcome(SALVARCUADER5(services_, cursors_, v_, isNew_, year_, records_));
}

}  // namespace farmregister
