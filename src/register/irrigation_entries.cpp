/*
 * Handles the irrigation section's entry dialog and its saving. One constructor opens a new entry
 * over the selected enclosures, or over the current one when nothing is selected; the other opens
 * a change of the current irrigation row. build() binds TGet fields to v_, and leaving a field
 * that feeds a formula runs VALIDARIEGO and refreshes the other fields. save() checks the date,
 * then either writes one row through saveIrrigation or shares the entry over every selected
 * enclosure through saveIrrigationEntry.
 */
#include "register/irrigation_entries.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "data/locks.h"
#include "data/tables.h"
#include "platform/db/error.h"
#include "platform/text/rounding.h"
#include "register/section_support.h"
#include "ui/accept.h"
#include "ui/dialog_support.h"
#include "ui/tget.h"
#include "ui_PANCUADER6.h"
#include "ui_PANCUADER62.h"

namespace farmregister {

using platform::db::Cursor;
using platform::db::RowValues;
using E = tables::CUADERNO;
using R = tables::CUADER6;
using X = tables::EXPLOTA;
using entry::header;
using entry::kEnclosure;
using entry::kHolding;
using entry::stop;

namespace {

// The values every row of an entry takes as the dialog shows them.
RowValues entryValues(const IrrigationValues& v, const QString& hora) {
  // Holds only the columns that are the same on every row of an entry. Crop, plants, surface,
  // amount and m3 differ between a single save and a shared one, so each caller sets them.
  RowValues row;
  row.set(R::Fecha, v.fecha)
      .set(R::Observa, v.observa)
      .set(R::Hora, hora)
      .set(R::Precio, v.precio)
      .set(R::Recintos, v.recintos)
      .set(R::Periodo, v.periodo)
      .set(R::PlantasH, v.plantasH)
      .set(R::Horas, v.horas)
      .set(R::Riegos, v.riegos)
      .set(R::Emisor, v.emisor)
      .set(R::Caudal, v.caudal)
      .set(R::ConDP, v.conDP)
      .set(R::ConDH, v.conDH)
      .set(R::ConDS, v.conDS)
      .set(R::ConPH, v.conPH)
      .set(R::ConPS, v.conPS);
  return row;
}

// Stamps the row with the campaign key of `year` and with the enclosure's identity. It returns the
// same row so the caller can keep chaining set().
RowValues& identify(RowValues& row, const EnclosureRow& t, int year) {
  return row.set(R::CAMPANA, QString::fromStdString(campaignKey(year)))
      .set(R::Identifi, t.identifi)
      .set(R::Identi2, t.identi2)
      .set(R::NExplota, t.nexplota)
      .set(R::NParcela, t.nparcela)
      .set(R::NRecinto, t.nrecinto);
}

const QString kNoHolding = QStringLiteral("Un recinto seleccionado no tiene explotación o código. No se grabará el registro.");

}  // namespace

// ---------------------------------------------------------------------------------------------

std::pair<QString, double> lastIrrigation(Cursor& irrigations) {
  // Prefills a new entry from the last irrigation row. An empty table gives a blank crop and a
  // price of 0.
  ComeBack back(irrigations);
  irrigations.goBottom();
  if (irrigations.eof()) return {QString(), 0};
  return {irrigations.get(R::Cultivo), irrigations.get(R::Precio)};
}

bool saveIrrigation(const platform::Services& s, Cursor& irrigations, const IrrigationValues& v, const QString& hora, int year,
                    const EnclosureRow* target, const data::ShownRow& shown) {
  // With one target, the figures go in exactly as the dialog shows them, with no sharing. Only the
  // m3 total is rounded to a whole number.
  RowValues row = entryValues(v, hora);
  row.set(R::Cultivo, v.cultivo)
      .set(R::SuperTra, v.superTra)
      .set(R::Importe, v.importe)
      .set(R::TotalM3, platform::text::roundHalfAway(v.totalM3, 0))
      .set(R::Plantas, v.plantas);
  // A target means a new row for that one enclosure. A null target means a change to the current
  // row, compared against `shown`.
  if (target) {
    // An enclosure with no holding or code is refused before anything is written.
    if (entry::blank(*target)) {
      stop(s, kNoHolding);
      return false;
    }
    identify(row, *target, year);
  }
  try {
    return target ? data::saveNew(s, irrigations, row) : saveChangedFields(s, irrigations, shown, row, R::Hora.name);
  } catch (const platform::db::DbError& e) {
    stop(s, QString::fromUtf8(e.what()) + QStringLiteral("\nNo se grabará el registro."));
    return false;
  }
}

EntryOutcome saveIrrigationEntry(const platform::Services& s, Cursor& irrigations, Cursor& enclosures, const IrrigationValues& v,
                                 const QString& hora, int year, const std::vector<uint32_t>& selection) {
  platform::Prompter* p = s.prompter;
  // A missing prompter counts as No, and No is also the default answer. Either way nothing is read
  // or written.
  if (!p || !p->yesNo(QStringLiteral("¡¡¡ Atención !!! :\n\n¿ Seguro que quiere añadir ese apunte a todos los recintos seleccionados ?\n "),
                      QStringLiteral("Añadir apunte a todos los recintos seleccionados"), false))
    return {EntryResult::Cancelled};

  ComeBack back(enclosures);
  // The enclosure rows are read again at save time, so the figures match the enclosures as they
  // are now.
  const std::vector<EnclosureRow> targets = entry::readSelected(enclosures, selection);
  if (targets.empty()) {
    stop(s, QStringLiteral("No hay ningún recinto seleccionado. No se grabará el registro."));
    return {EntryResult::Refused};
  }
  // One blank enclosure refuses the whole entry; no rows are written for the others.
  for (const EnclosureRow& t : targets)
    if (entry::blank(t)) {
      stop(s, kNoHolding);
      return {EntryResult::Refused};
    }
  if (const std::optional<QString> conflict = groupConflict(targets)) {
    stop(s, *conflict);
    return {EntryResult::Refused};
  }

  // S as the enclosures stand now, not as they stood when the dialog opened.
  const double total = irrigationStart(targets).superTra;
  std::vector<RowValues> rows;
  rows.reserve(targets.size());
  for (const EnclosureRow& t : targets) {
    // Each enclosure gets its own part of the m3 total and of the amount, in proportion to its
    // surface over the selection's total surface.
    const IrrigationShare share = shareIrrigation(t.superTra, total, v.totalM3, v.importe);
    RowValues row = entryValues(v, hora);
    identify(row, t, year)
        .set(R::Cultivo, t.usoSig)
        .set(R::Plantas, t.plantas)
        .set(R::SuperTra, t.superTra)
        .set(R::Importe, share.importe)
        .set(R::TotalM3, share.totalM3);
    rows.push_back(std::move(row));
  }

  // Every enclosure that can be locked is held while the rows of all of them go in as one save;
  // the rows are encoded whole before the first is written, so a value too wide refuses them all.
  EntryOutcome out{EntryResult::Saved};
  entry::HeldEnclosures held(enclosures, *s.clock, targets);
  std::vector<RowValues> toSave;
  for (size_t k = 0; k < targets.size(); ++k) {
    const entry::HeldEnclosures::Got got = held.take(targets[k].recno);
    // An enclosure held elsewhere is reported and skipped, and the other enclosures are still
    // saved. The caller can see how many were skipped in out.skipped.
    if (got == entry::HeldEnclosures::Got::Busy) {
      data::saveFailed(s, data::SaveKind::NewRow);
      ++out.skipped;
      continue;
    }
    // An enclosure deleted since it was read refuses the whole entry. This happens before any row
    // is written.
    if (got == entry::HeldEnclosures::Got::Deleted) {
      stop(s, entry::kDeletedMeanwhile);
      return {EntryResult::Refused};
    }
    toSave.push_back(std::move(rows[k]));
  }
  // Reading is finished before the rows are written. The enclosures stay held until release()
  // below.
  held.doneReading();
  try {
    if (data::saveNewRows(s, irrigations, toSave)) out.rows = static_cast<int>(toSave.size());
  } catch (const platform::db::DbError& e) {
    stop(s, QString::fromUtf8(e.what()) + QStringLiteral("\nNo se grabará el registro."));
    return {EntryResult::Refused};
  }
  // The holds are released and the enclosure cursor is committed only after the save succeeds. The
  // error path above returns before reaching these lines.
  held.release();
  enclosures.commit();
  return out;
}

// ---------------------------------------------------------------------------------------------

namespace {

QString holdingText(Cursor& h) { return h.get(X::NExplota).trimmed() + QStringLiteral(" - ") + h.get(X::Nombre).trimmed(); }

// The stamp is taken once, when the dialog opens, so every row one entry writes carries the same
// Hora.
QString stampNow(const platform::Services& s) {
  const QDateTime now = s.now();
  return entryStamp(now.time());
}

}  // namespace

IrrigationDialog::IrrigationDialog(const platform::Services& services, Cursor& irrigations, Cursor& enclosures, Cursor& holdings,
                                   const std::vector<uint32_t>& selection, const QStringList& labels, const QString& title,
                                   int year, QWidget* parent)
    : QDialog(parent),
      services_(services),
      irrigations_(irrigations),
      enclosures_(&enclosures),
      new_(std::make_unique<Ui::PANCUADER62>()),
      isNew_(true),
      year_(year),
      hora_(stampNow(services)),
      selection_(selection) {
  new_->setupUi(this);
  setWindowTitle(title + QStringLiteral(" en varios recintos "));
  std::vector<EnclosureRow> targets;
  QStringList shown = labels;
  current_ = enclosureRow(enclosures);
  targets = entry::readSelected(enclosures, selection_);
  // With no selection, the entry covers only the current enclosure, and the list shows just its
  // label.
  if (selection_.empty()) {
    targets = {current_};
    shown = {selectionLabel(current_.identifi, current_.identi2, current_.superTra)};
  }
  const IrrigationStart start = irrigationStart(targets);
  const auto [crop, price] = lastIrrigation(irrigations_);
  v_.cultivo = crop;
  v_.precio = price;
  v_.riegos = irrigationsText(1);
  v_.superTra = start.superTra;
  v_.plantas = start.plantas;
  v_.plantasH = start.plantasH;
  // A single enclosure counts as 1 whatever irrigationStart reports.
  v_.recintos = selection_.empty() ? 1 : start.recintos;

  header(new_->label604, holdingText(holdings), kHolding, font());
  new_->label800->setText(QString::number(shown.size()) + QStringLiteral(" Recintos seleccionados"));
  new_->list801->addItems(shown);
  new_->list801->setFont(QFont(QStringLiteral("Liberation Mono"), font().pointSize()));
  build(new_->form, new_->formGrid);
  new ui::Acceptance(this, new_->btnAccept, [this] { return save(); });
  connect(new_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  for (QPushButton* b : {new_->btnAccept, new_->btnCancel}) b->setAutoDefault(false);
  ui::setPicture(new_->btnAccept, QStringLiteral("ACEPTAR"));
  ui::setPicture(new_->btnCancel, QStringLiteral("CANCELAR"));
  // A new entry has no date yet: Aceptar asks for one even if the field is never visited.
  if (auto* date = findChild<ui::TGet*>(QStringLiteral("field201"))) date->uncheck();
  ui::useHandCursor(this);
}

// Loads every field from the current irrigation row. shown_ is captured only at a real row,
// because saveIrrigation later writes only the fields that differ from it.
IrrigationDialog::IrrigationDialog(const platform::Services& services, Cursor& c, Cursor& holdings, const QString& title,
                                   int year, QWidget* parent)
    : QDialog(parent),
      services_(services),
      irrigations_(c),
      change_(std::make_unique<Ui::PANCUADER6>()),
      isNew_(false),
      year_(year),
      hora_(stampNow(services)) {
  change_->setupUi(this);
  const QString code = c.get(R::Identifi).trimmed() + QLatin1Char(' ') + c.get(R::Identi2).trimmed();
  setWindowTitle(title + QStringLiteral(" en el recinto ") + code);
  if (!c.eof()) shown_ = data::ShownRow(c);
  v_.fecha = c.get(R::Fecha);
  v_.periodo = c.get(R::Periodo);
  v_.horas = c.get(R::Horas);
  v_.riegos = c.get(R::Riegos);
  v_.plantasH = c.get(R::PlantasH);
  v_.emisor = c.get(R::Emisor);
  v_.caudal = c.get(R::Caudal);
  v_.conDP = c.get(R::ConDP);
  v_.conDH = c.get(R::ConDH);
  v_.conDS = c.get(R::ConDS);
  v_.conPH = c.get(R::ConPH);
  v_.conPS = c.get(R::ConPS);
  v_.cultivo = c.get(R::Cultivo);
  v_.plantas = c.get(R::Plantas);
  v_.superTra = c.get(R::SuperTra);
  v_.precio = c.get(R::Precio);
  v_.totalM3 = c.get(R::TotalM3);
  v_.importe = c.get(R::Importe);
  v_.observa = c.get(R::Observa);
  v_.recintos = c.get(R::Recintos);

  header(change_->label604, holdingText(holdings), kHolding, font());
  header(change_->label605, QStringLiteral("Recinto SIGPAC código ") + code, kEnclosure, font());
  build(change_->form, change_->formGrid);
  new ui::Acceptance(this, change_->btnAccept, [this] { return save(); });
  connect(change_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  for (QPushButton* b : {change_->btnAccept, change_->btnCancel}) b->setAutoDefault(false);
  ui::setPicture(change_->btnAccept, QStringLiteral("ACEPTAR"));
  ui::setPicture(change_->btnCancel, QStringLiteral("CANCELAR"));
  ui::useHandCursor(this);
}

IrrigationDialog::~IrrigationDialog() = default;

// Lays out the fields on a 6-column grid, with each caption in one column followed by its field
// spanning `span` columns. A pair that would pass column 6 moves to the next row.
void IrrigationDialog::build(QWidget* form, QGridLayout* g) {
  int row = 0, col = 0;
  auto add = [&](int id, ui::TGet::Accessor acc, const QString& caption, const QString& picture, bool editable, int span = 1) {
    auto* f = new ui::TGet(form);
    f->setObjectName(QStringLiteral("field%1").arg(id));
    f->setAccessor(std::move(acc));
    if (!picture.isEmpty()) f->setPicture(picture);
    f->setReadOnly(!editable);
    f->refresh();
    // Example: at col 4 a one-column field ends at 6, so it stays on this row and the next pair
    // wraps. Observaciones, with span 5, fits only when it starts at col 0.
    if (col + 1 + span > 6) col = 0, ++row;
    g->addWidget(new QLabel(caption, form), row, col);
    g->addWidget(f, row, col + 1, 1, span);
    col += 1 + span;
    if (col >= 6) col = 0, ++row;
    return f;
  };
  // Leaving a field that feeds a formula takes its value and recomputes the rest.
  const auto recomputing = [this](ui::TGet* f) {
    // Leaving the field stores the typed value in v_ before recomputing, so VALIDARIEGO sees it.
    // The field is always accepted.
    f->setValid([this](ui::TGet& t) {
      t.assign();
      recompute();
      return true;
    });
  };

  // Starting from the loaded date means that opening a change keeps the stored period. Only a
  // different date replaces it with the month name.
  periodDate_ = v_.fecha;
  ui::TGet* date = add(201, ui::bindTo(v_.fecha), QStringLiteral("Fecha:"), {}, true);
  ui::TGet* period = add(202, ui::bindTo(v_.periodo), QStringLiteral("Periodo:"), {}, true);
  period->setWidth(R::Periodo.width);
  date->setValid([this, period](ui::TGet& t) {
    const std::optional<platform::expr::Value> value = t.bufferValue();
    const platform::text::Date d = value ? value->date : platform::text::Date();
    // A refused date keeps the cursor in the field.
    if (const std::optional<QString> refused = VALIDAFECHA(d, year_)) {
      stop(services_, *refused);
      return false;
    }
    // The period follows only a date that changed.
    if (d != periodDate_) {
      periodDate_ = d;
      v_.periodo = monthName(d);
      period->refresh();
    }
    return true;
  });
  recomputing(add(203, ui::bindTo(v_.horas), QStringLiteral("Horas/riego:"), QStringLiteral("@E 99.99"), true));
  recomputing(add(204, ui::bindTo(v_.riegos), QStringLiteral("Nº riegos:"), QStringLiteral("999"), true));
  add(205, ui::bindTo(v_.plantasH), QStringLiteral("Plantas/Ha.:"), QStringLiteral("99999"), false);
  recomputing(add(206, ui::bindTo(v_.emisor), QStringLiteral("Emisores/planta:"), QStringLiteral("9999"), true));
  recomputing(add(207, ui::bindTo(v_.caudal), QStringLiteral("Caudal l/h:"), QStringLiteral("9999.99"), true));
  const QString consumption = QStringLiteral("99999.99");
  add(208, ui::bindTo(v_.conDP), QStringLiteral("Cons. riego l/planta:"), consumption, false);
  add(209, ui::bindTo(v_.conDH), QStringLiteral("Cons. riego m3/Ha.:"), consumption, false);
  add(210, ui::bindTo(v_.conDS), QStringLiteral("Cons. riego m3/sup.:"), consumption, false);
  add(211, ui::bindTo(v_.conPH), QStringLiteral("Cons. periodo m3/Ha.:"), consumption, false);
  add(212, ui::bindTo(v_.conPS), QStringLiteral("Cons. periodo m3/sup.:"), consumption, false);
  add(213, ui::bindTo(v_.cultivo), QStringLiteral("Cultivo:"), {}, true)->setWidth(R::Cultivo.width);
  recomputing(add(214, ui::bindTo(v_.plantas), QStringLiteral("Plantas:"), QStringLiteral("@E 99999999"), true));
  recomputing(add(215, ui::bindTo(v_.superTra), QStringLiteral("Superficie Ha.:"), QStringLiteral("@E 999.9999"), true));
  recomputing(add(217, ui::bindTo(v_.precio), QStringLiteral("Precio m3:"), QStringLiteral("@E 99999.99"), true));
  add(218, ui::bindTo(v_.totalM3), QStringLiteral("Total m3:"), QStringLiteral("@E 999999.99"), true);
  add(219, ui::bindTo(v_.importe), QStringLiteral("Importe:"), QStringLiteral("@E 999999.99"), false);
  add(220, ui::bindTo(v_.observa), QStringLiteral("Observaciones:"), {}, true, 5)->setWidth(R::Observa.width);
}

void IrrigationDialog::recompute() {
  VALIDARIEGO(v_);
  refreshAll();
}

void IrrigationDialog::refreshAll() {
  // A field still being edited is skipped, so recomputing never overwrites what the user is
  // typing.
  for (ui::TGet* f : findChildren<ui::TGet*>())
    if (!f->isEditing()) f->refresh();
}

bool IrrigationDialog::save() {
  // The date is checked again here because Aceptar can be pressed without ever leaving the date
  // field.
  if (const std::optional<QString> refused = VALIDAFECHA(v_.fecha, year_)) {
    stop(services_, *refused);
    if (auto* date = findChild<ui::TGet*>(QStringLiteral("field201"))) ui::focusField(date);
    return false;
  }
  if (!isNew_) return saveIrrigation(services_, irrigations_, v_, hora_, year_, nullptr, shown_);
  if (selection_.empty()) return saveIrrigation(services_, irrigations_, v_, hora_, year_, &current_);
  const EntryOutcome out = saveIrrigationEntry(services_, irrigations_, *enclosures_, v_, hora_, year_, selection_);
  // True only when the rows were saved. Cancelled and Refused both return false.
  return out.result == EntryResult::Saved;
}

}  // namespace farmregister
