/*
 * Writes and edits CUADER7 and CUADER8 rows through the cover dialog, with one template path for
 * both tables. saveCover writes a single row through writeOne for a change, or for a new entry
 * with no enclosure selection. A new entry over a selection asks once, reads the chosen enclosure
 * rows, stops if selectionRefused gives a reason, then builds one row per enclosure, checks each
 * fits and writes them all with writeEntry. CoverDialog picks its form by table and by new or
 * change, reads the current row for a change, pads the values, binds the fields, and on save
 * checks the date with VALIDAFECHA first.
 */
#include "register/cover_entries.h"

#include <QLabel>
#include <QListWidget>

#include "data/tables.h"
#include "register/section_support.h"
#include "ui/tget.h"

namespace farmregister {

using platform::db::Cursor;
using platform::db::RowValues;
using E = tables::CUADERNO;
using C7 = tables::CUADER7;
using C8 = tables::CUADER8;
using namespace entry;

namespace {

// The SIGPAC codes a row takes from its enclosure row, read by record number (the enclosure
// cursor comes back to its row).
struct Sigpac {
  QString provincia, municipio, poligono, parcela, recinto;
};
// ComeBack returns the enclosure cursor to its row afterwards. A record number that leaves the
// cursor at eof gives empty codes.
Sigpac sigpacAt(Cursor& enclosures, uint32_t recno) {
  ComeBack back(enclosures);
  enclosures.go(recno);
  if (enclosures.eof()) return {};
  return {enclosures.get(E::Provincia), enclosures.get(E::Municipio), enclosures.get(E::Poligono), enclosures.get(E::Parcela),
          enclosures.get(E::Recinto)};
}

// Identification of a new row: the enclosure's code and holding, its SIGPAC codes with the
// parcel cut to the three characters the table holds, and its surface to treat.
template <class T>
void identifyCover(RowValues& row, const EnclosureRow& t, const Sigpac& g, int year) {
  // The parcel keeps only its first T::NParcela.width characters; with a width of three, a parcel
  // 1234 is stored as 123. The campaign comes from the year through campaign(year).
  row.set(T::CAMPANA, campaign(year))
      .set(T::Identifi, t.identifi)
      .set(T::Identi2, t.identi2)
      .set(T::NExplota, t.nexplota)
      .set(T::Provincia, g.provincia)
      .set(T::Municipio, g.municipio)
      .set(T::Poligono, g.poligono)
      .set(T::NParcela, g.parcela.left(T::NParcela.width))
      .set(T::NRecinto, g.recinto)
      .set(T::SuperTra, t.superTra);
}

template <class T>
void coverFields(RowValues& row, const CoverValues& v);

// The plant-cover's own fields: width, method, the five dates and the plant-protection product.
template <>
void coverFields<C7>(RowValues& row, const CoverValues& v) {
  row.set(C7::Anchura, v.anchura)
      .set(C7::Metodo, v.metodo)
      .set(C7::FechaSie, v.fechaSie)
      .set(C7::FechaAbo, v.fechaAbo)
      .set(C7::FechaSga, v.fechaSga)
      .set(C7::FechaApr, v.fechaApr)
      .set(C7::FechaApl, v.fechaApl)
      .set(C7::FitoAct, v.fitoAct)
      .set(C7::FitoNum, v.fitoNum);
}

// The pruning-remains' own fields are its three dates.
template <>
void coverFields<C8>(RowValues& row, const CoverValues& v) {
  row.set(C8::FechaPod, v.fechaPod).set(C8::FechaTri, v.fechaTri).set(C8::FechaEsp, v.fechaEsp);
}

// The fields common to both tables, then the table's own; Cultivo is left out because the single
// and the per-enclosure paths take it from different places.
template <class T>
RowValues entryRow(const CoverValues& v) {
  RowValues row;
  row.set(T::Fecha, v.fecha).set(T::Hora, v.hora).set(T::NExpe, v.nexpe).set(T::NAno, v.nano).set(T::Observa, v.observa);
  coverFields<T>(row, v);
  return row;
}

template <class T>
EntryOutcome saveCover(const platform::Services& s, const SectionCursors& c, const CoverValues& v, bool isNew, int year,
                       const std::vector<uint32_t>& selection) {
  // A change always writes one row, and so does a new entry with no enclosures selected; in this
  // path the crop is the one typed in the dialog.
  if (!isNew || selection.empty()) {
    return guardedSave(s, [&] {
      RowValues row = entryRow<T>(v);
      row.set(T::Cultivo, v.cultivo);
      return writeOne(
          s, c, row, isNew,
          [&c, year](RowValues& r, const EnclosureRow& t) { identifyCover<T>(r, t, sigpacAt(c.enclosures, t.recno), year); },
          v.shown, T::Hora.name);
    });
  }
  // Declining the question returns Cancelled with nothing read or written.
  if (!askAll(s)) return {EntryResult::Cancelled};
  const std::vector<EnclosureRow> chosen = readSelected(c.enclosures, selection);
  if (const std::optional<QString> why = selectionRefused(chosen)) return refused(s, *why);
  return guardedSave(s, [&] {
    std::vector<RowValues> rows;
    for (const EnclosureRow& t : chosen) {
      RowValues row = entryRow<T>(v);
      identifyCover<T>(row, t, sigpacAt(c.enclosures, t.recno), year);
      // Each row takes its own enclosure's usoSig as its crop, which is why the dialog's crop
      // field is read-only for a new entry.
      row.set(T::Cultivo, t.usoSig);
      // Every row is checked before writeEntry writes any of them, so a row that does not fit
      // stops the whole entry before a write.
      checkFits(c.section, row);
      rows.push_back(std::move(row));
    }
    return writeEntry(s, c.section, c.enclosures, chosen, rows);
  });
}

// The dialog's values from the current row; returns the row's enclosure code as titles show it.
template <class T>
void readOwn(Cursor& c, CoverValues& v);

template <>
void readOwn<C7>(Cursor& c, CoverValues& v) {
  v.anchura = c.get(C7::Anchura);
  v.metodo = c.get(C7::Metodo);
  v.fechaSie = c.get(C7::FechaSie);
  v.fechaAbo = c.get(C7::FechaAbo);
  v.fechaSga = c.get(C7::FechaSga);
  v.fechaApr = c.get(C7::FechaApr);
  v.fechaApl = c.get(C7::FechaApl);
  v.fitoAct = c.get(C7::FitoAct);
  v.fitoNum = c.get(C7::FitoNum);
}

template <>
void readOwn<C8>(Cursor& c, CoverValues& v) {
  v.fechaPod = c.get(C8::FechaPod);
  v.fechaTri = c.get(C8::FechaTri);
  v.fechaEsp = c.get(C8::FechaEsp);
}

// Hora is not read: the dialog's time stays the stamp() set in its constructor, for a change too.
// The returned code is the trimmed Identifi and Identi2 joined by a space.
template <class T>
QString readCover(Cursor& c, CoverValues& v) {
  v.shown = data::ShownRow(c);
  v.fecha = c.get(T::Fecha);
  v.nexpe = c.get(T::NExpe);
  v.nano = c.get(T::NAno);
  v.cultivo = c.get(T::Cultivo);
  v.observa = c.get(T::Observa);
  readOwn<T>(c, v);
  return c.get(T::Identifi).trimmed() + QLatin1Char(' ') + c.get(T::Identi2).trimmed();
}

}  // namespace

// The plant-cover save, which uses the CUADER7 fields.
EntryOutcome SALVARCUADER7(const platform::Services& s, const SectionCursors& c, const CoverValues& v, bool isNew, int year,
                           const std::vector<uint32_t>& selection) {
  return saveCover<C7>(s, c, v, isNew, year, selection);
}

// The pruning-remains save, which uses the CUADER8 fields.
EntryOutcome SALVARCUADER8(const platform::Services& s, const SectionCursors& c, const CoverValues& v, bool isNew, int year,
                           const std::vector<uint32_t>& selection) {
  return saveCover<C8>(s, c, v, isNew, year, selection);
}

// ---------------------------------------------------------------------------------------------

namespace {

// A new entry uses the forms ending in 2, which list the selected enclosures; a change uses the
// plain form.
QString coverTemplate(CoverTable table, bool isNew) {
  const bool cover = table == CoverTable::PlantCover;
  if (isNew) return cover ? QStringLiteral("PANCUADER72") : QStringLiteral("PANCUADER82");
  return cover ? QStringLiteral("PANCUADER7") : QStringLiteral("PANCUADER8");
}

}  // namespace

CoverDialog::CoverDialog(const platform::Services& services, const SectionCursors& cursors, const RegisterSelection& selection,
                         CoverTable table, const QString& title, bool isNew, int year, QWidget* parent)
    : SectionDialog(services, cursors, coverTemplate(table, isNew), isNew, isNew, title, year, parent), table_(table) {
  const bool cover = table_ == CoverTable::PlantCover;
  v_.hora = stamp();
  if (isNew) {
    // The selected records are kept for save; the count label and the list are only filled when
    // the form has them.
    records_ = selection.records();
    const QStringList labels = listedLabels(selection, cursors_.enclosures);
    if (auto* count = findChild<QLabel*>(QStringLiteral("label800")))
      count->setText(QString::number(labels.size()) + QStringLiteral(" Recintos seleccionados"));
    if (auto* list = findChild<QListWidget*>(QStringLiteral("list801"))) {
      list->addItems(labels);
      list->setFont(QFont(QStringLiteral("Liberation Mono"), font().pointSize()));
    }
  } else {
    // A change titles the window and the header with the row's enclosure code.
    const QString code = cover ? readCover<C7>(cursors_.section, v_) : readCover<C8>(cursors_.section, v_);
    setWindowTitle(windowTitle() + QStringLiteral(" en el recinto ") + code);
    header(findChild<QLabel*>(QStringLiteral("label605")), QStringLiteral("Recinto SIGPAC código ") + code, kEnclosure, font());
  }
  // The shared fields are padded to CUADER7's widths, for the pruning-remains table as well.
  v_.nexpe = padded(v_.nexpe, C7::NExpe);
  v_.nano = padded(v_.nano, C7::NAno);
  v_.cultivo = padded(v_.cultivo, C7::Cultivo);
  v_.observa = padded(v_.observa, C7::Observa);

  dateField(false, v_.fecha);
  field(202, ui::bindTo(v_.nexpe), QStringLiteral("Nº expediente:"));
  field(203, ui::bindTo(v_.nano), QStringLiteral("Año:"));
  // A new entry takes each enclosure's own crop: nothing to type.
  field(204, ui::bindTo(v_.cultivo), QStringLiteral("Cultivo:"))->setReadOnly(isNew);
  if (cover) {
    v_.anchura = padded(v_.anchura, C7::Anchura);
    v_.metodo = padded(v_.metodo, C7::Metodo);
    v_.fitoAct = padded(v_.fitoAct, C7::FitoAct);
    v_.fitoNum = padded(v_.fitoNum, C7::FitoNum);
    // All five plant-cover dates are padded to FechaSie's width.
    for (QString* d : {&v_.fechaSie, &v_.fechaAbo, &v_.fechaSga, &v_.fechaApr, &v_.fechaApl}) *d = padded(*d, C7::FechaSie);
    field(205, ui::bindTo(v_.anchura), QStringLiteral("Anchura:"));
    field(206, ui::bindTo(v_.metodo), QStringLiteral("Método:"));
    field(207, ui::bindTo(v_.fechaSie), QStringLiteral("Fecha de siembra:"));
    field(208, ui::bindTo(v_.fechaAbo), QStringLiteral("Fecha de abonado:"));
    field(209, ui::bindTo(v_.fechaSga), QStringLiteral("Fecha de siega:"));
    field(210, ui::bindTo(v_.fechaApr), QStringLiteral("Fecha de aprovechamiento por ganado:"));
    field(211, ui::bindTo(v_.fechaApl), QStringLiteral("Fecha de aplicación:"));
    field(212, ui::bindTo(v_.fitoAct), QStringLiteral("Materia activa:"));
    field(213, ui::bindTo(v_.fitoNum), QStringLiteral("Nº de registro:"));
  } else {
    // The pruning dates are padded to FechaPod's width and use the field numbers 208 to 210, which
    // the plant-cover form uses for other dates.
    for (QString* d : {&v_.fechaPod, &v_.fechaTri, &v_.fechaEsp}) *d = padded(*d, C8::FechaPod);
    field(208, ui::bindTo(v_.fechaPod), QStringLiteral("Fecha de poda:"));
    field(209, ui::bindTo(v_.fechaTri), QStringLiteral("Fecha de triturado:"));
    field(210, ui::bindTo(v_.fechaEsp), QStringLiteral("Fecha de esparcimiento:"));
  }
  field(214, ui::bindTo(v_.observa), QStringLiteral("Observaciones:"));
  finish();
}

// A date refused for the campaign year stops the save before either table is touched; otherwise
// the chosen table's save runs with the selected records, and outcome turns its result into the
// dialog's answer.
bool CoverDialog::save() {
  if (refused(VALIDAFECHA(v_.fecha, year_))) return false;
  const EntryOutcome out = table_ == CoverTable::PlantCover ? SALVARCUADER7(services_, cursors_, v_, isNew_, year_, records_)
                                                            : SALVARCUADER8(services_, cursors_, v_, isNew_, year_, records_);
  return outcome(out);
}

}  // namespace farmregister
