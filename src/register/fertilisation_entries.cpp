/*
 * Builds the fertilisation entry dialog and saves its values as CUADER4 rows. For a new entry the
 * dialog fills FertilisationValues from the current enclosure or from the selection, and for a
 * change from the section row. It lays out fields bound to those values and recomputes the derived
 * loads through VALIDAFERTILIZA after each edited figure. save checks the date, and then
 * SALVARCUADER4 writes one row, or one row per selected enclosure with the amount and total
 * quantity shared by treated surface. FILTRANOMFERTILIZA builds the pick list that the dialog's
 * fertiliser combo shows.
 */
#include "register/fertilisation_entries.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>

#include "data/own_cursor.h"
#include "data/tables.h"
#include "register/section_support.h"
#include "ui/tget.h"

namespace farmregister {

using namespace entry;
using platform::db::Cursor;
using platform::db::RowValues;
using platform::text::Date;
using E = tables::CUADERNO;
using F = tables::CUADER4;

namespace {

// The scope that FILTRANOMFERTILIZA sets on tag NCODIGO2 of the concept table.
const std::string kFertiliserConceptGroup = "002";

const QString kPerHectare = QStringLiteral("por Ha.");
const QString kPerIrrigationDay = QStringLiteral(" por Ha. y dia de riego");

// No figure of a fertilisation (prices, quantities, richness, days) is below zero: one typed so
// would be kept and the loads computed from it.
void refuseNegative(ui::TGet* g) {
  // A blank or non-numeric buffer passes; only a number below zero is refused.
  g->setValid([](ui::TGet& f) {
    const std::optional<platform::expr::Value> v = f.bufferValue();
    return !v || v->type != platform::core::Type::Num || v->num >= 0;
  });
}

const QString kDaysCaption = QStringLiteral("Días riego");

}  // namespace

// Copies only the figures VALIDAFERTILIZA reads; the loads themselves are not part of its input.
NutrientInput FertilisationValues::input() const {
  NutrientInput in;
  in.kilosH = kilosH;
  in.tanNi = tanNi;
  in.tanFo = tanFo;
  in.tanPo = tanPo;
  in.superTra = superTra;
  in.plantas = plantas;
  in.precio = precio;
  in.fertigation = fertigation;
  in.days = days;
  return in;
}

QStringList FILTRANOMFERTILIZA(platform::db::Workspace& ws, bool catalogue, int catalogueOrder) {
  // The blank line comes first, so index 0 of the combo is an empty choice.
  QStringList lines{blankFertiliserLine()};
  // Lines come either from the fertiliser catalogue in the given order or from the scoped concept
  // table; both build lines from the same seven fields.
  if (catalogue) {
    using C = tables::FERTILI;
    data::OwnCursor c(ws, C::kName, catalogueOrder);
    // The read session is held for the whole loop over the table.
    const platform::db::ReadSession reading(c->tablePtr());
    for (c->goTop(); !c->eof(); c->skip())
      lines << fertiliserLine({c->get(C::Concepto), c->get(C::FRiego), c->get(C::CMXH), c->get(C::TanNi), c->get(C::TanFo),
                               c->get(C::TanPo), c->get(C::Precio)});
  } else {
    using C = tables::CONCEPTO;
    data::OwnCursor c(ws, C::kName, C::Tag::NCODIGO2);
    c->setScope(platform::expr::Value::ofChar(kFertiliserConceptGroup));
    const platform::db::ReadSession reading(c->tablePtr());
    for (c->goTop(); !c->eof(); c->skip())
      lines << fertiliserLine({c->get(C::Concepto), c->get(C::FRiego), c->get(C::CMXH), c->get(C::TanNi), c->get(C::TanFo),
                               c->get(C::TanPo), c->get(C::Precio)});
  }
  return lines;
}

EntryOutcome SALVARCUADER4(const platform::Services& s, const SectionCursors& c, const FertilisationValues& v, bool isNew,
                           int year, const std::vector<uint32_t>& selection) {
  // These are the loads computed before the save, so every row of a multi-enclosure entry gets the
  // same per-hectare and per-plant figures.
  const NutrientLoads& l = v.loads;
  // Fields that take the same value in every row of an entry, whether one row or many.
  const auto common = [&](RowValues& row) {
    row.set(F::CAMPANA, campaign(year))
        .set(F::Fecha, v.fecha)
        .set(F::Momento, v.momento)
        .set(F::TipoFer, v.tipoFer)
        .set(F::ProduEst, v.produEst)
        .set(F::ProduFin, v.produFin)
        .set(F::TipoAbo, v.tipoAbo)
        .set(F::Riqueza, v.riqueza)
        .set(F::KilosH, v.kilosH)
        .set(F::Observa, v.observa)
        .set(F::FRiego, v.fertigation)
        .set(F::Hora, v.hora)
        .set(F::DiasRI, l.diasRI)
        .set(F::Precio, v.precio)
        .set(F::TanNi, v.tanNi)
        .set(F::TanFo, v.tanFo)
        .set(F::TanPo, v.tanPo)
        .set(F::TotalNi, l.totalNi)
        .set(F::TotalFo, l.totalFo)
        .set(F::TotalPo, l.totalPo)
        .set(F::GrPNi, l.grPNi)
        .set(F::GrPFo, l.grPFo)
        .set(F::GrPPo, l.grPPo)
        .set(F::Recintos, v.recintos)
        .set(F::Periodo, v.periodo)
        .set(F::PlantasH, l.plantasH);
  };
  // A change, or a new entry with nothing selected, writes a single row with the dialog's own
  // crop, surface, plants, amount and quantity.
  if (!isNew || selection.empty()) {
    return guardedSave(s, [&] {
      RowValues row;
      common(row);
      row.set(F::Cultivo, v.cultivo)
          .set(F::SuperTra, v.superTra)
          .set(F::Importe, l.importe)
          .set(F::TotalKi, l.totalKi)
          .set(F::Plantas, v.plantas);
      // writeOne gets both the identification step and the row as first read, so one call serves
      // new rows and changes.
      return writeOne(s, c, row, isNew, [](RowValues& r, const EnclosureRow& t) { identify<F>(r, t); }, v.shown, F::Hora.name);
    });
  }
  // Declining the confirmation cancels before anything is read or written.
  if (!askAll(s)) return {EntryResult::Cancelled};
  const std::vector<EnclosureRow> chosen = readSelected(c.enclosures, selection);
  // A refused selection stops here with its message, before any share is computed.
  if (const std::optional<QString> why = selectionRefused(chosen)) return refused(s, *why);
  std::vector<double> surfaces;
  for (const EnclosureRow& t : chosen) surfaces.push_back(t.superTra);
  // The entry's amount and total quantity are split over the enclosures by treated surface;
  // surfaces, amounts and quantities share the indices of chosen.
  const std::vector<double> amounts = fertiliserShares(surfaces, l.importe);
  const std::vector<double> quantities = fertiliserShares(surfaces, l.totalKi);
  return guardedSave(s, [&] {
    std::vector<RowValues> rows;
    for (size_t i = 0; i < chosen.size(); ++i) {
      RowValues row;
      common(row);
      identify<F>(row, chosen[i]);
      // Each row takes its own enclosure's crop, plants and surface, not the dialog's totals.
      row.set(F::Cultivo, chosen[i].usoSig)
          .set(F::Plantas, chosen[i].plantas)
          .set(F::SuperTra, chosen[i].superTra)
          .set(F::Importe, amounts[i])
          .set(F::TotalKi, quantities[i]);
      // Each row is checked before it joins the batch.
      checkFits(c.section, row);
      rows.push_back(std::move(row));
    }
    // All the rows go in one write, together with the enclosure rows they belong to.
    return writeEntry(s, c.section, c.enclosures, chosen, rows);
  });
}

// ---------------------------------------------------------------------------------------------

FertilisationDialog::FertilisationDialog(const platform::Services& services, const SectionCursors& cursors,
                                         const RegisterSelection& selection, const QStringList& pickList, const QString& title,
                                         bool isNew, int year, QWidget* parent)
    : SectionDialog(services, cursors, isNew ? QStringLiteral("PANCUADER4N2") : QStringLiteral("PANCUADER4N"), isNew, isNew, title,
                    year, parent),
      pickList_(pickList) {
  // The stamp is taken once, when the dialog opens, so every row of one entry carries the same
  // Hora.
  v_.hora = stamp();
  if (isNew) {
    // The selection is copied now; later changes to the register selection do not reach this
    // dialog's save.
    records_ = selection.records();
    // The crop is read through fromLastRow as the opening value.
    fromLastRow([this](Cursor& c) { v_.cultivo = c.get(F::Cultivo); });
    Cursor& e = cursors_.enclosures;
    if (selection.empty()) {
      // With nothing selected the figures come from the current enclosure row, or are zero when
      // the cursor is past the end.
      v_.superTra = e.eof() ? 0 : e.get(E::SuperTra);
      v_.plantas = e.eof() ? 0 : e.get(E::Plantas);
      v_.recintos = 1;
    } else {
      const std::vector<EnclosureRow> chosen = readSelected(e, records_);
      // Surfaces and plants of the selected enclosures are summed, so enclosures of 1.5 and 0.5
      // Has. open with 2.0 Has.; Recintos is the selection count.
      v_.superTra = v_.plantas = 0;
      for (const EnclosureRow& r : chosen) {
        v_.superTra += r.superTra;
        v_.plantas += r.plantas;
      }
      v_.recintos = static_cast<double>(selection.size());
    }
    // The loads are computed once here so the read-only fields open filled.
    v_.loads = VALIDAFERTILIZA(v_.input());
    const QStringList labels = listedLabels(selection, e);
    // Both widgets are looked up by name and skipped when the form lacks them.
    if (auto* count = findChild<QLabel*>(QStringLiteral("label800")))
      count->setText(QString::number(labels.size()) + QStringLiteral(" Recintos seleccionados"));
    if (auto* list = findChild<QListWidget*>(QStringLiteral("list801"))) {
      list->addItems(labels);
      list->setFont(QFont(QStringLiteral("Liberation Mono"), font().pointSize()));
      // The height fits four rows plus the frame, so a longer list scrolls.
      list->setMaximumHeight(list->sizeHintForRow(0) * 4 + 2 * list->frameWidth() + 4);
    }
  } else {
    Cursor& c = cursors_.section;
    v_.shown = data::ShownRow(c);
    v_.fecha = c.get(F::Fecha);
    v_.periodo = c.get(F::Periodo);
    v_.cultivo = c.get(F::Cultivo);
    v_.momento = c.get(F::Momento);
    // A stored type outside 1..kFertilisationTypes falls back to base dressing, so the radio
    // lookup at the end of the constructor finds a button.
    const int tipo = static_cast<int>(c.get(F::TipoFer));
    v_.tipoFer = tipo >= 1 && tipo <= kFertilisationTypes ? tipo : kBaseDressing;
    v_.fertigation = c.get(F::FRiego);
    v_.produEst = c.get(F::ProduEst);
    v_.produFin = c.get(F::ProduFin);
    v_.tipoAbo = c.get(F::TipoAbo);
    v_.riqueza = c.get(F::Riqueza);
    v_.kilosH = c.get(F::KilosH);
    // Days are read from the stored text; a blank or non-numeric text gives 0.
    v_.days = c.get(F::DiasRI).trimmed().toDouble();
    v_.observa = c.get(F::Observa);
    v_.precio = c.get(F::Precio);
    v_.tanNi = c.get(F::TanNi);
    v_.tanFo = c.get(F::TanFo);
    v_.tanPo = c.get(F::TanPo);
    v_.superTra = c.get(F::SuperTra);
    v_.plantas = c.get(F::Plantas);
    v_.recintos = c.get(F::Recintos);
    // A change opens with the loads as stored, not recomputed; only an edited figure recomputes
    // them.
    NutrientLoads& l = v_.loads;
    l.plantasH = c.get(F::PlantasH);
    l.totalNi = c.get(F::TotalNi);
    l.totalFo = c.get(F::TotalFo);
    l.totalPo = c.get(F::TotalPo);
    l.grPNi = c.get(F::GrPNi);
    l.grPFo = c.get(F::GrPFo);
    l.grPPo = c.get(F::GrPPo);
    l.totalKi = c.get(F::TotalKi);
    l.importe = c.get(F::Importe);
    l.diasRI = c.get(F::DiasRI);
    const QString code = c.get(F::Identifi).trimmed() + QLatin1Char(' ') + c.get(F::Identi2).trimmed();
    setWindowTitle(windowTitle() + QStringLiteral(" en el recinto ") + code);
    header(findChild<QLabel*>(QStringLiteral("label605")), QStringLiteral("Recinto SIGPAC código ") + code, kEnclosure, font());
  }
  // Text values are brought to their field widths through padded, for new entries and changes
  // alike.
  v_.periodo = padded(v_.periodo, F::Periodo);
  v_.cultivo = padded(v_.cultivo, F::Cultivo);
  v_.tipoAbo = padded(v_.tipoAbo, F::TipoAbo);
  v_.observa = padded(v_.observa, F::Observa);

  // Type and fertigation.
  types_ = new QButtonGroup(this);
  auto* typeRow = new QWidget(form_);
  auto* typeLayout = new QHBoxLayout(typeRow);
  typeLayout->setContentsMargins(0, 0, 0, 0);
  const QString typeCaptions[] = {QStringLiteral("En fondo"), QStringLiteral("En cobertera"), QStringLiteral("Fertirriego"),
                                  QStringLiteral("Otros")};
  // Button ids are the type numbers 1 to kFertilisationTypes, so setType and the checked button
  // use the same values; object names run from radio303 upward.
  for (int t = 1; t <= kFertilisationTypes; ++t) {
    auto* b = new QRadioButton(typeCaptions[t - 1], typeRow);
    b->setObjectName(QStringLiteral("radio%1").arg(302 + t));
    types_->addButton(b, t);
    typeLayout->addWidget(b);
  }
  fertigation_ = new QCheckBox(QStringLiteral("Fertirrigación"), typeRow);
  fertigation_->setObjectName(QStringLiteral("check210"));
  typeLayout->addWidget(fertigation_);
  typeLayout->addStretch();
  grid_->addWidget(new QLabel(QStringLiteral("Tipo:"), form_), row_, 0);
  grid_->addWidget(typeRow, row_, 1, 1, 3);
  ++row_;

  ui::TGet* date = dateField(false, v_.fecha);
  // dateField placed the date on a row of its own; the period goes beside it.
  date->setAccessor({[this] { return platform::expr::Value::ofDate(v_.fecha); },
                     [this](const platform::expr::Value& x) {
                       // A value that is not a date, or an unchanged date, does nothing; a new
                       // date sets the period and refreshes its field.
                       if (x.type != platform::core::Type::Date || x.date == v_.fecha) return;
                       v_.fecha = x.date;
                       v_.periodo = padded(periodOf(v_.fecha), F::Periodo);
                       if (auto* period = findChild<ui::TGet*>(QStringLiteral("field2001"))) period->refresh();
                     }});
  // Stepping back one row to column 2 puts the period beside the date.
  column_ = 2;
  --row_;
  auto* period = new ui::TGet(form_);
  period->setObjectName(QStringLiteral("field2001"));
  period->setAccessor(ui::bindTo(v_.periodo));
  period->refresh();
  place(period, QStringLiteral("Periodo:"));
  auto* crop = new ui::TGet(form_);
  crop->setObjectName(QStringLiteral("field202"));
  crop->setAccessor(ui::bindTo(v_.cultivo));
  crop->refresh();
  place(crop, QStringLiteral("Cultivo:"));
  // Closes the row after the crop.
  place(nullptr, {});
  numberField(203, v_.produEst, QStringLiteral("Producción estimada:"), QStringLiteral("@E 99999.99"), false);
  numberField(204, v_.produFin, QStringLiteral("Producción final:"), QStringLiteral("@E 99999.99"), false);

  auto* list = new QComboBox(form_);
  list->setObjectName(QStringLiteral("combo120"));
  list->addItems(pickList_);
  list->setFont(QFont(QStringLiteral("Liberation Mono"), font().pointSize() - 1));
  list->setToolTip(QStringLiteral("Figurarán aquí los productos relacionados en la opción de conceptos asociados a fertilizantes"));
  list->setMinimumContentsLength(60);
  // Choosing a line copies its figures into the dialog through pick.
  connect(list, &QComboBox::activated, this, [this](int i) { pick(i); });
  // The combo spans columns 1 to 3 of a fresh row, so a half-filled row is closed first.
  if (column_ != 0) place(nullptr, {});
  grid_->addWidget(new QLabel(QStringLiteral("Fertilizante:"), form_), row_, 0);
  grid_->addWidget(list, row_, 1, 1, 3);
  ++row_;

  auto* name = new ui::TGet(form_);
  name->setObjectName(QStringLiteral("field205"));
  name->setAccessor(ui::bindTo(v_.tipoAbo));
  name->refresh();
  place(name, QStringLiteral("Nombre:"));
  numberField(209, v_.precio, QStringLiteral("Precio:"), QStringLiteral("@E 999.9999"), false);
  numberField(207, v_.kilosH, QStringLiteral("Kgr. o l."), QStringLiteral("@E 99999.99"), false);
  unit_ = new QLabel(form_);
  unit_->setObjectName(QStringLiteral("label410"));
  place(unit_, {});
  // Blank, not "0", without fertigation or days; the days kept meanwhile come back with it.
  days_ = numberField(206, v_.days, QString(), QStringLiteral("@EZ 999"), false);
  // The getter hides the kept days while fertigation is off; the setter stores what is typed and
  // recomputes.
  days_->setAccessor({[this] { return platform::expr::Value::ofNum(v_.fertigation ? v_.days : 0); },
                      [this](const platform::expr::Value& x) {
                        if (x.type != platform::core::Type::Num) return;
                        v_.days = x.num;
                        recompute();
                      }});
  refuseNegative(days_);
  days_->refresh();
  // The caption that numberField just placed is kept so showFertigation can blank or restore it.
  daysLabel_ = lastCaption_;
  daysLabel_->setObjectName(QStringLiteral("label411"));
  place(nullptr, {});

  numberField(215, v_.tanNi, QStringLiteral("% N:"), QStringLiteral("@E 99.99"), false);
  // Read-only results are bound straight to the loads; recompute refreshes them by these ids.
  numberField(315, v_.loads.totalNi, QStringLiteral("N por Ha.:"), QStringLiteral("@E 99999.99"), true);
  numberField(216, v_.tanFo, QStringLiteral("% P:"), QStringLiteral("@E 99.99"), false);
  numberField(316, v_.loads.totalFo, QStringLiteral("P por Ha.:"), QStringLiteral("@E 99999.99"), true);
  numberField(217, v_.tanPo, QStringLiteral("% K:"), QStringLiteral("@E 99.99"), false);
  numberField(317, v_.loads.totalPo, QStringLiteral("K por Ha.:"), QStringLiteral("@E 99999.99"), true);
  numberField(415, v_.loads.grPNi, QStringLiteral("N por planta:"), QStringLiteral("@E 99999.99"), true);
  numberField(416, v_.loads.grPFo, QStringLiteral("P por planta:"), QStringLiteral("@E 99999.99"), true);
  numberField(417, v_.loads.grPPo, QStringLiteral("K por planta:"), QStringLiteral("@E 99999.99"), true);
  place(nullptr, {});
  numberField(211, v_.superTra, QStringLiteral("Superficie tratada:"), QStringLiteral("@E 999.9999"), false);
  numberField(214, v_.plantas, QStringLiteral("Plantas:"), QStringLiteral("@E 99999999"), false);
  numberField(218, v_.loads.plantasH, QStringLiteral("Plantas por Ha.:"), QStringLiteral("@E 99999999"), true);
  numberField(213, v_.loads.totalKi, QStringLiteral("Total Kgr./L.:"), QStringLiteral("@E 999999.99"), true);
  numberField(212, v_.loads.importe, QStringLiteral("Importe:"), QStringLiteral("@E 999999.99"), true);
  place(nullptr, {});
  auto* notes = new ui::TGet(form_);
  notes->setObjectName(QStringLiteral("field208"));
  notes->setAccessor(ui::bindTo(v_.observa));
  notes->refresh();
  if (column_ != 0) place(nullptr, {});
  grid_->addWidget(new QLabel(QStringLiteral("Observaciones:"), form_), row_, 0);
  grid_->addWidget(notes, row_, 1, 1, 3);
  ++row_;

  // A type click goes through setType, which also sets fertigation; the checkbox changes
  // fertigation only.
  connect(types_, &QButtonGroup::idClicked, this, [this](int id) { setType(id); });
  connect(fertigation_, &QCheckBox::clicked, this, [this](bool on) { setFertigation(on); });
  // A programmatic check emits no click, so the stored fertigation flag stays as it was read.
  types_->button(v_.tipoFer)->setChecked(true);
  // Brings the check, the unit text, the days caption and the read-only state in line with
  // v_.fertigation.
  showFertigation();
  finish();
}

ui::TGet* FertilisationDialog::numberField(int id, double& value, const QString& caption, const QString& picture, bool readOnly) {
  auto* g = new ui::TGet(form_);
  g->setObjectName(QStringLiteral("field%1").arg(id));
  // Read-only fields bind directly and skip the negative check, because nothing is typed into
  // them.
  if (readOnly) {
    g->setAccessor(ui::bindTo(value));
    g->setReadOnly(true);
  } else {
    // Every figure that feeds a formula recomputes the derived fields once it is taken.
    g->setAccessor({[&value] { return platform::expr::Value::ofNum(value); },
                    [this, &value](const platform::expr::Value& x) {
                      // Only a number is taken; a value of another type leaves the figure as it
                      // was.
                      if (x.type != platform::core::Type::Num) return;
                      value = x.num;
                      recompute();
                    }});
    refuseNegative(g);
  }
  g->setPicture(picture);
  g->refresh();
  place(g, caption);
  return g;
}

// Two captioned fields to a row; nullptr ends the row.
void FertilisationDialog::place(QWidget* w, const QString& caption) {
  // A null widget closes a half-filled row and does nothing on an empty one, so repeated calls add
  // no blank rows.
  if (!w) {
    if (column_ != 0) {
      column_ = 0;
      ++row_;
    }
    return;
  }
  lastCaption_ = new QLabel(caption, form_);
  grid_->addWidget(lastCaption_, row_, column_);
  grid_->addWidget(w, row_, column_ + 1);
  // Two caption-and-field pairs fill columns 0 to 3, and the second pair moves on to the next row.
  column_ += 2;
  if (column_ >= 4) {
    column_ = 0;
    ++row_;
  }
}

void FertilisationDialog::recompute() {
  v_.loads = VALIDAFERTILIZA(v_.input());
  // These ids are the read-only result fields, refreshed after every recompute.
  for (int id : {315, 316, 317, 415, 416, 417, 218, 212, 213})
    if (auto* f = findChild<ui::TGet*>(QStringLiteral("field%1").arg(id))) f->refresh();
}

void FertilisationDialog::showFertigation() {
  fertigation_->setChecked(v_.fertigation);
  // The unit caption follows fertigation: per hectare and irrigation day, or per hectare.
  unit_->setText(v_.fertigation ? kPerIrrigationDay : kPerHectare);
  if (daysLabel_) daysLabel_->setText(v_.fertigation ? kDaysCaption : QString());
  // Days can be edited only under fertigation, and the refresh shows either blanks or the kept
  // days.
  days_->setReadOnly(!v_.fertigation);
  days_->refresh();
}

void FertilisationDialog::setType(int tipoFer) {
  // An out-of-range id falls back to base dressing; the fertigation type turns fertigation on, and
  // every other type turns it off.
  v_.tipoFer = tipoFer >= 1 && tipoFer <= kFertilisationTypes ? tipoFer : kBaseDressing;
  if (QAbstractButton* b = types_->button(v_.tipoFer)) b->setChecked(true);
  v_.fertigation = v_.tipoFer == kFertigationType;
  showFertigation();
  recompute();
}

void FertilisationDialog::setFertigation(bool on) {
  v_.fertigation = on;
  showFertigation();
  recompute();
}

void FertilisationDialog::pick(int index) {
  // An index outside the list, such as -1, does nothing.
  if (index < 0 || index >= pickList_.size()) return;
  // The line's figures replace the name, quantity, richness and price.
  const Fertiliser f = fertiliserFromLine(pickList_.at(index));
  v_.tipoAbo = padded(f.concepto, F::TipoAbo);
  v_.kilosH = f.cmxh;
  v_.tanNi = f.tanNi;
  v_.tanFo = f.tanFo;
  v_.tanPo = f.tanPo;
  v_.precio = f.precio;
  if (auto* list = findChild<QComboBox*>(QStringLiteral("combo120"))) list->setCurrentIndex(index);
  // Only the changed input fields are refreshed here; setType then recomputes the loads.
  for (int id : {205, 207, 209, 215, 216, 217})
    if (auto* g = findChild<ui::TGet*>(QStringLiteral("field%1").arg(id))) g->refresh();
  // The type follows the product's fertigation flag, so a pick resets an earlier top-dressing or
  // other type to base dressing.
  setType(f.fertigation ? kFertigationType : kBaseDressing);
  // Focus goes to field201, the same field save returns to when it refuses a date.
  if (auto* date = findChild<ui::TGet*>(QStringLiteral("field201"))) date->setFocus();
}

bool FertilisationDialog::save() {
  // A date outside the campaign year or the year before keeps the dialog open, with focus on the
  // date.
  if (refused(VALIDAFECHA(v_.fecha, year_))) {
    if (auto* date = findChild<ui::TGet*>(QStringLiteral("field201"))) date->setFocus();
    return false;
  }
  // A changed row is written as the dialog shows it: its loads were recomputed as each figure
  // was changed, and a row's own stored figures are never recomputed behind the user's back.
  if (isNew_) recompute();
  // The save uses the selection copied when the dialog opened, and an empty one writes a single
  // row.
  return outcome(SALVARCUADER4(services_, cursors_, v_, isNew_, year_, records_));
}

}  // namespace farmregister
