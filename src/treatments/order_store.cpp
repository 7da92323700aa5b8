/*
 * Reads and writes treatment orders and applications: a header row (ORDENES or APLICA) holding six
 * product slots, enclosure rows (ORDENESR or APLICAR) found by the issuer's NIF, NOrden and Hora,
 * and, for applications only, breakdown rows in APLICADE, one per enclosure and product. newRecord
 * builds an OrderRecord from the wizard's choices and the template, operator and holding cursors,
 * and loadRecord reads a stored one from a positioned header cursor. SALVARORDENTRATAMIENTO saves
 * a new record through firstSave or an existing one through laterSave, then may offer
 * postIntoRegister, which writes CUADER1 rows. Every save builds and checks all its rows against
 * their tables first, then takes its locks, and only then writes inside oneSave, so a too-wide
 * value or a busy row leaves nothing written.
 */
#include "treatments/order_store.h"

#include <QHash>
#include <optional>

#include "data/locks.h"
#include "data/own_cursor.h"
#include "data/record.h"
#include "data/tables.h"
#include "platform/db/error.h"
#include "platform/text/rounding.h"
#include "register/enclosure_logic.h"
#include "register/section_support.h"
#include "register/treatment_logic.h"

namespace treatments {

using platform::db::Cursor;
using platform::db::RowValues;
using platform::text::roundHalfAway;
using data::OwnCursor;

namespace {

// Pastes the six numbered column names of a table into one std::array, e.g. SIX(H, Plaga) gives
// {H::Plaga1, …, H::Plaga6}; index k is slot k + 1.
#define SIX(T, n) std::array{T::n##1, T::n##2, T::n##3, T::n##4, T::n##5, T::n##6}

using Op = tables::OPERADOR;
using Hold = tables::EXPLOTA;
using Tpl = tables::PATRON;
using Enc = tables::CUADERNO;
using Reg = tables::CUADER1;
using Bd = tables::APLICADE;

const QChar kBlank(QLatin1Char(' '));

// Copies into a narrower field are cut to it, as the record layouts say.
template <class F>
QString cut(const F& field, const QString& s) {
  // Keeps at most field.width characters; a shorter text passes unchanged and is not padded.
  return s.left(field.width);
}

// Cuts and then fills with blanks to exactly `width`, e.g. "A12" at 8 gives "A12" plus five
// blanks, so it can be compared with or joined into the fixed-width texts the tables store.
QString padded(const QString& s, int width) { return s.left(width).leftJustified(width, kBlank); }

// The key of the enclosure-row tag: the issuer's NIF + NOrden + Hora.
QString rowsKey(const OrderRecord& r) {
  // 10 + 8 + 8 = 26 characters; newRowValues writes the same three values into every enclosure
  // row, so enclosureRows finds exactly the rows written for this record.
  return padded(r.issuerNif(), 10) + padded(r.nOrden, 8) + padded(r.hora, 8);
}

// The header table when `header` is true, otherwise the enclosure-row table, for either kind.
std::string tableName(Kind kind, bool header) {
  if (kind == Kind::Order) return std::string(header ? tables::ORDENES::kName : tables::ORDENESR::kName);
  return std::string(header ? tables::APLICA::kName : tables::APLICAR::kName);
}

// One enclosure row of a record (ORDENESR / APLICAR).
struct EnclosureRow {
  // Set only by readRow; a row built by chosenRow keeps 0 because it is not on disk yet.
  uint32_t recno = 0;
  QString campana, nexplota, nparcela, nrecinto, cultivo, identifi, identi2, provincia, municipio, poligono, parcela, recinto,
      localidad;
  double superficie = 0, superTra = 0, superCul = 0;
};

template <class R>
EnclosureRow readRow(Cursor& c) {
  // R is ORDENESR or APLICAR; both share these column names, so one template reads either table.
  EnclosureRow e;
  e.recno = c.recno();
  e.campana = c.get(R::CAMPANA);
  e.nexplota = c.get(R::NExplota);
  e.nparcela = c.get(R::NParcela);
  e.nrecinto = c.get(R::NRecinto);
  e.cultivo = c.get(R::Cultivo);
  e.identifi = c.get(R::Identifi);
  e.identi2 = c.get(R::Identi2);
  e.provincia = c.get(R::Provincia);
  e.municipio = c.get(R::Municipio);
  e.poligono = c.get(R::Poligono);
  e.parcela = c.get(R::Parcela);
  e.recinto = c.get(R::Recinto);
  e.localidad = c.get(R::Localidad);
  e.superficie = c.get(R::Superficie);
  e.superTra = c.get(R::SuperTra);
  e.superCul = c.get(R::SuperCul);
  return e;
}

std::vector<EnclosureRow> enclosureRows(platform::db::Workspace& ws, const OrderRecord& r) {
  // Its own cursor on tag 1, scoped to rowsKey, so the walk visits only this record's rows and
  // leaves the caller's cursors where they are; the ReadSession is held for the whole walk.
  data::OwnCursor c(ws, tableName(r.kind, false), platform::db::TagRef{1, ""});
  c->setScope(RowValues::textValue(rowsKey(r), tables::ORDENESR::NifAse.name));
  std::vector<EnclosureRow> out;
  const platform::db::ReadSession reading(c->tablePtr());
  for (c->goTop(); !c->eof(); c->skip())
    out.push_back(r.kind == Kind::Order ? readRow<tables::ORDENESR>(*c) : readRow<tables::APLICAR>(*c));
  return out;
}

// A chosen CUADERNO row as its enclosure row will hold it (texts cut to the row's fields).
template <class R>
EnclosureRow chosenRow(Cursor& enc) {
  EnclosureRow e;
  // Identifiers and surfaces are copied as they are; the crop comes from UsoSig, and the other
  // texts are cut to the widths of R's columns.
  e.campana = enc.get(Enc::CAMPANA);
  e.nexplota = enc.get(Enc::NExplota);
  e.nparcela = enc.get(Enc::NParcela);
  e.nrecinto = enc.get(Enc::NRecinto);
  e.identifi = enc.get(Enc::Identifi);
  e.identi2 = enc.get(Enc::Identi2);
  e.cultivo = cut(R::Cultivo, enc.get(Enc::UsoSig));
  e.provincia = cut(R::Provincia, enc.get(Enc::Provincia));
  e.municipio = cut(R::Municipio, enc.get(Enc::Municipio));
  e.poligono = cut(R::Poligono, enc.get(Enc::Poligono));
  e.parcela = cut(R::Parcela, enc.get(Enc::Parcela));
  e.recinto = cut(R::Recinto, enc.get(Enc::Recinto));
  e.localidad = cut(R::Localidad, enc.get(Enc::Localidad));
  e.superficie = enc.get(Enc::Superficie);
  e.superTra = enc.get(Enc::SuperTra);
  e.superCul = enc.get(Enc::SuperCul);
  return e;
}

template <class R>
RowValues newRowValues(const OrderRecord& r, const EnclosureRow& e) {
  // The issuer's NIF goes into NifAse, with NOrden and Hora, so the row matches rowsKey of its
  // record.
  RowValues v;
  v.set(R::NOrden, r.nOrden)
      .set(R::FOrden, r.fOrden)
      .set(R::NifAse, r.issuerNif())
      .set(R::Hora, r.hora)
      .set(R::CAMPANA, e.campana)
      .set(R::NExplota, e.nexplota)
      .set(R::NParcela, e.nparcela)
      .set(R::NRecinto, e.nrecinto)
      .set(R::Identifi, e.identifi)
      .set(R::Identi2, e.identi2)
      .set(R::Cultivo, e.cultivo)
      .set(R::Provincia, e.provincia)
      .set(R::Municipio, e.municipio)
      .set(R::Poligono, e.poligono)
      .set(R::Parcela, e.parcela)
      .set(R::Recinto, e.recinto)
      .set(R::Localidad, e.localidad)
      .set(R::Superficie, e.superficie)
      .set(R::SuperTra, e.superTra)
      .set(R::SuperCul, e.superCul);
  return v;
}

// The columns of the six product slots of a header table (ORDENES / APLICA), slot by slot.
template <class H>
struct SlotColumns {
  // Index i of each array is slot i, so readHeader and headerRow walk the six slots with one loop.
  decltype(SIX(H, Plaga)) plaga = SIX(H, Plaga);
  decltype(SIX(H, Lote)) lote = SIX(H, Lote);
  decltype(SIX(H, NombreAd)) nombreAd = SIX(H, NombreAd);
  decltype(SIX(H, NifAd)) nifAd = SIX(H, NifAd);
  decltype(SIX(H, FechaAd)) fechaAd = SIX(H, FechaAd);
  decltype(SIX(H, FitoNom)) fitoNom = SIX(H, FitoNom);
  decltype(SIX(H, FitoAct)) fitoAct = SIX(H, FitoAct);
  decltype(SIX(H, FitoNum)) fitoNum = SIX(H, FitoNum);
  decltype(SIX(H, Dosis)) dosis = SIX(H, Dosis);
  decltype(SIX(H, SL)) sl = SIX(H, SL);
  decltype(SIX(H, PlazoSe)) plazo = SIX(H, PlazoSe);
  decltype(SIX(H, CMXHL)) cmxhl = SIX(H, CMXHL);
  decltype(SIX(H, LitrosCal)) litros = SIX(H, LitrosCal);
  decltype(SIX(H, Precio)) precio = SIX(H, Precio);
  decltype(SIX(H, FitoCan)) can = SIX(H, FitoCan);
  decltype(SIX(H, FitoVol)) vol = SIX(H, FitoVol);
  decltype(SIX(H, Importe)) imp = SIX(H, Importe);
  decltype(SIX(H, Eficacia)) efi = SIX(H, Eficacia);
  decltype(SIX(H, FitoToxi)) toxi = SIX(H, FitoToxi);
};

template <class H>
RowValues headerRow(const OrderRecord& r, const QString& holding) {
  // The applicator is the firm for an application and the fields shown for an order; the person is
  // the one storedPerson picks.
  const Party appl = storedApplicator(r);
  const Party person = storedPerson(r);
  RowValues v;
  v.set(H::NombreEx, cut(H::NombreEx, r.nombreEx))
      .set(H::NifEx, cut(H::NifEx, r.nifEx))
      .set(H::NombreRe, cut(H::NombreRe, r.nombreRe))
      .set(H::NifRe, cut(H::NifRe, r.nifRe))
      .set(H::Domicilio, cut(H::Domicilio, r.domicilio))
      .set(H::Cpostal, cut(H::Cpostal, r.cpostal))
      .set(H::Localidad, cut(H::Localidad, r.localidad))
      .set(H::Provincia, cut(H::Provincia, r.provincia))
      .set(H::TeleEx1, cut(H::TeleEx1, r.teleEx1))
      .set(H::CAMPANA, r.campana)
      .set(H::Fecha, r.fecha)
      .set(H::Objeto, r.objeto.left(2))
      .set(H::Cultivo, cut(H::Cultivo, r.cultivo))
      .set(H::Observa, cut(H::Observa, r.observa))
      .set(H::NifApli, cut(H::NifApli, appl.nif))
      .set(H::CarApli, cut(H::CarApli, appl.card))
      .set(H::NomApli, cut(H::NomApli, appl.name))
      .set(H::NifAplix, cut(H::NifAplix, person.nif))
      .set(H::CarAplix, cut(H::CarAplix, person.card))
      .set(H::NomAplix, cut(H::NomAplix, person.name))
      .set(H::NifAse, cut(H::NifAse, r.adviser.nif))
      .set(H::RopoAse, cut(H::RopoAse, r.adviser.card))
      .set(H::NomAse, cut(H::NomAse, r.adviser.name))
      .set(H::DesEqui, cut(H::DesEqui, r.desEqui))
      .set(H::Cuba, r.cuba)
      .set(H::CenEqui, cut(H::CenEqui, r.cenEqui))
      .set(H::Superficie, r.superficie)
      .set(H::SuperTra, r.superTra)
      .set(H::SuperCul, r.superCul)
      .set(H::Hora, r.hora);
  const SlotColumns<H> col;
  // The header's Importe is the sum of the slot amounts each rounded to 2 decimals, e.g. 1.256 and
  // 2.004 give 1.26 + 2.00 = 3.26.
  double total = 0;
  for (size_t i = 0; i < kSlots; ++i) {
    const Slot& s = r.productSlots[i];
    // Orders keep no lot: the lot fields stay blank whatever a line carried.
    const bool lots = r.kind == Kind::Application;
    v.set(col.plaga[i], cut(col.plaga[i], s.plaga))
        .set(col.lote[i], lots ? cut(col.lote[i], s.lote) : QString())
        .set(col.nombreAd[i], lots ? cut(col.nombreAd[i], s.nombreAd) : QString())
        .set(col.nifAd[i], lots ? cut(col.nifAd[i], s.nifAd) : QString())
        .set(col.fechaAd[i], lots ? s.fechaAd : Date{})
        .set(col.fitoNom[i], cut(col.fitoNom[i], s.nombre))
        .set(col.fitoAct[i], cut(col.fitoAct[i], s.materia))
        .set(col.fitoNum[i], cut(col.fitoNum[i], s.nRegistro))
        .set(col.dosis[i], s.dosis)
        .set(col.sl[i], cut(col.sl[i], s.sl))
        .set(col.plazo[i], cut(col.plazo[i], s.plazoSe))
        .set(col.cmxhl[i], s.cmxhl)
        .set(col.litros[i], s.litros)
        .set(col.precio[i], s.precio)
        .set(col.can[i], s.cantidad)
        .set(col.vol[i], s.volumen)
        .set(col.imp[i], s.importe)
        .set(col.efi[i], cut(col.efi[i], s.eficacia))
        .set(col.toxi[i], cut(col.toxi[i], s.toxi));
    total += roundHalfAway(s.importe, 2);
  }
  // NumePro and NumeRec are stored as text, e.g. 3 enclosures become " 3".
  v.set(H::Importe, total)
      .set(H::Plaga11, cut(H::Plaga11, r.plaga11))
      .set(H::Plaga22, cut(H::Plaga22, r.plaga22))
      .set(H::JustiAl, cut(H::JustiAl, r.justiAl))
      .set(H::TiMedida, cut(H::TiMedida, r.tiMedida))
      .set(H::InMedida, cut(H::InMedida, r.inMedida))
      .set(H::FeMedida, r.feMedida)
      .set(H::Justifi1, cut(H::Justifi1, r.justifi[0]))
      .set(H::Justifi2, cut(H::Justifi2, r.justifi[1]))
      .set(H::Justifi3, cut(H::Justifi3, r.justifi[2]))
      .set(H::Titulo, cut(H::Titulo, r.titulo))
      .set(H::LImportes, r.lImportes)
      .set(H::Observa1, cut(H::Observa1, r.observa1))
      .set(H::Observa2, cut(H::Observa2, r.observa2))
      .set(H::Condicion1, cut(H::Condicion1, r.condicion1))
      .set(H::Condicion2, cut(H::Condicion2, r.condicion2))
      .set(H::NOrden, r.nOrden)
      .set(H::FOrden, r.fOrden)
      .set(H::FLimite, r.fLimite)
      .set(H::NExplota, holding)
      .set(H::Terminar, r.terminar)
      .set(H::Anotar, r.anotar)
      .set(H::NumePro, QString::number(r.numePro).rightJustified(1, kBlank))
      .set(H::NumeRec, QString::number(r.numeRec).rightJustified(2, kBlank));
  return v;
}

RowValues headerRowOf(const OrderRecord& r, const QString& holding) {
  // Picks the header layout from the record's kind.
  return r.kind == Kind::Order ? headerRow<tables::ORDENES>(r, holding) : headerRow<tables::APLICA>(r, holding);
}

template <class H>
void readHeader(Cursor& c, OrderRecord& r) {
  // The cursor must already stand on the record's header row; its recno becomes the record's
  // recno, which later saves return to.
  r.recno = c.recno();
  r.campana = c.get(H::CAMPANA);
  r.hora = c.get(H::Hora);
  r.nOrden = c.get(H::NOrden);
  r.titulo = c.get(H::Titulo);
  r.lImportes = c.get(H::LImportes);
  r.fOrden = c.get(H::FOrden);
  r.fLimite = c.get(H::FLimite);
  r.fecha = c.get(H::Fecha);
  r.feMedida = c.get(H::FeMedida);
  r.objeto = c.get(H::Objeto);
  r.cultivo = c.get(H::Cultivo);
  r.observa = c.get(H::Observa);
  r.nexplota = c.get(H::NExplota);
  r.nombreEx = c.get(H::NombreEx);
  r.nifEx = c.get(H::NifEx);
  r.nombreRe = c.get(H::NombreRe);
  r.nifRe = c.get(H::NifRe);
  r.domicilio = c.get(H::Domicilio);
  r.cpostal = c.get(H::Cpostal);
  r.localidad = c.get(H::Localidad);
  r.provincia = c.get(H::Provincia);
  r.teleEx1 = c.get(H::TeleEx1);
  r.superficie = c.get(H::Superficie);
  r.superTra = c.get(H::SuperTra);
  r.superCul = c.get(H::SuperCul);
  // The counts are stored as text; a blank or non-numeric one reads as 0.
  r.numePro = c.trimmed(H::NumePro).toInt();
  r.numeRec = c.trimmed(H::NumeRec).toInt();
  const Party firm{c.get(H::NifApli), c.get(H::CarApli), c.get(H::NomApli)};
  const Party person{c.get(H::NifAplix), c.get(H::CarAplix), c.get(H::NomAplix)};
  // The applicator shown is the stored person when its NIF is not blank, otherwise the firm; only
  // applications keep the firm apart, so an order's firm stays empty.
  r.applicatorPerson = person;
  if (r.kind == Kind::Application) r.firm = firm;
  r.applicator = person.nif.trimmed().isEmpty() ? firm : person;
  r.adviser = {c.get(H::NifAse), c.get(H::RopoAse), c.get(H::NomAse)};
  r.desEqui = c.get(H::DesEqui);
  r.cenEqui = c.get(H::CenEqui);
  r.cuba = c.get(H::Cuba);
  r.plaga11 = c.get(H::Plaga11);
  r.plaga22 = c.get(H::Plaga22);
  r.observa1 = c.get(H::Observa1);
  r.observa2 = c.get(H::Observa2);
  r.condicion1 = c.get(H::Condicion1);
  r.condicion2 = c.get(H::Condicion2);
  r.justiAl = c.get(H::JustiAl);
  r.tiMedida = c.get(H::TiMedida);
  r.inMedida = c.get(H::InMedida);
  // Only three justification lines are stored; slots 4 to 6 start blank.
  r.justifi = {c.get(H::Justifi1), c.get(H::Justifi2), c.get(H::Justifi3), QString(), QString(), QString()};
  r.terminar = c.get(H::Terminar);
  r.anotar = c.get(H::Anotar);
  const SlotColumns<H> col;
  for (size_t i = 0; i < kSlots; ++i) {
    Slot& s = r.productSlots[i];
    s.plaga = c.get(col.plaga[i]);
    s.lote = c.get(col.lote[i]);
    s.nombreAd = c.get(col.nombreAd[i]);
    s.nifAd = c.get(col.nifAd[i]);
    s.fechaAd = c.get(col.fechaAd[i]);
    s.nombre = c.get(col.fitoNom[i]);
    s.materia = c.get(col.fitoAct[i]);
    s.nRegistro = c.get(col.fitoNum[i]);
    s.dosis = c.get(col.dosis[i]);
    s.sl = c.get(col.sl[i]);
    s.plazoSe = c.get(col.plazo[i]);
    s.cmxhl = c.get(col.cmxhl[i]);
    s.litros = c.get(col.litros[i]);
    s.precio = c.get(col.precio[i]);
    s.cantidad = c.get(col.can[i]);
    s.volumen = c.get(col.vol[i]);
    s.importe = c.get(col.imp[i]);
    s.eficacia = c.get(col.efi[i]);
    s.toxi = c.get(col.toxi[i]);
    // The header stores no remaining lot quantity, so a loaded slot has none.
    s.queda = 0;
  }
}

// The slot as the header stores it, for the share-out.
farmregister::ProductSlot storedSlot(const Slot& s) {
  // Quantity and amount are rounded to 2 decimals and volume and litres to whole units before
  // shareOut splits them.
  farmregister::ProductSlot p;
  p.cantidad = roundHalfAway(s.cantidad, 2);
  p.volumen = roundHalfAway(s.volumen, 0);
  p.importe = roundHalfAway(s.importe, 2);
  p.litros = roundHalfAway(s.litros, 0);
  return p;
}

// One breakdown row for enclosure `e` and slot `i`: record-level data, the enclosure's place and
// crop, the slot's product and lot, and the slot's figures shared out to this enclosure. NifOper
// carries the operator's NIF, which oldBreakdownRows later matches on.
RowValues breakdownRow(const OrderRecord& r, const EnclosureRow& e, int i, const QString& operatorNif) {
  const Slot& s = r.productSlots[static_cast<size_t>(i)];
  // shareOut gets the rounded slot, this enclosure's treated surface and the record's total
  // treated surface, and returns this enclosure's share of the figures.
  const farmregister::Share sh = farmregister::shareOut(storedSlot(s), e.superTra, r.superTra);
  const Party appl = storedApplicator(r);
  const Party person = storedPerson(r);
  RowValues v;
  v.set(Bd::NOrden, r.nOrden)
      .set(Bd::FOrden, r.fOrden)
      .set(Bd::CAMPANA, r.campana)
      .set(Bd::Fecha, r.fecha)
      .set(Bd::Identifi, e.identifi)
      .set(Bd::Identi2, e.identi2)
      .set(Bd::NExplota, e.nexplota)
      .set(Bd::NParcela, e.nparcela)
      .set(Bd::NRecinto, e.nrecinto)
      .set(Bd::Provin, cut(Bd::Provin, e.provincia))
      .set(Bd::Municipio, e.municipio)
      .set(Bd::Poligono, e.poligono)
      .set(Bd::Parcela, e.parcela)
      .set(Bd::Recinto, e.recinto)
      .set(Bd::Objeto, r.objeto.left(2))
      .set(Bd::Cultivo, cut(Bd::Cultivo, e.cultivo))  // each enclosure's own crop
      .set(Bd::NifApli, cut(Bd::NifApli, appl.nif))
      .set(Bd::CarApli, cut(Bd::CarApli, appl.card))
      .set(Bd::NifAplix, cut(Bd::NifAplix, person.nif))
      .set(Bd::CarAplix, cut(Bd::CarAplix, person.card))
      .set(Bd::NomAplix, cut(Bd::NomAplix, person.name))
      .set(Bd::NifAse, cut(Bd::NifAse, r.adviser.nif))
      .set(Bd::RopoAse, cut(Bd::RopoAse, r.adviser.card))
      .set(Bd::DesEqui, cut(Bd::DesEqui, r.desEqui))
      .set(Bd::Cuba, r.cuba)
      .set(Bd::CenEqui, cut(Bd::CenEqui, r.cenEqui))
      .set(Bd::Observa, cut(Bd::Observa, r.observa))
      .set(Bd::Hora, r.hora)
      .set(Bd::JustiAl, cut(Bd::JustiAl, r.justiAl))
      .set(Bd::TiMedida, cut(Bd::TiMedida, r.tiMedida))
      .set(Bd::InMedida, cut(Bd::InMedida, r.inMedida))
      .set(Bd::FeMedida, r.feMedida)
      .set(Bd::FitoCan, sh.fitoCan)
      .set(Bd::FitoVol, sh.fitoVol)
      .set(Bd::Importe, sh.importe)
      .set(Bd::Dosis, sh.dosis)
      .set(Bd::LitrosCal, sh.litrosCal)
      .set(Bd::Precio, s.precio)
      .set(Bd::Plaga, cut(Bd::Plaga, s.plaga))
      .set(Bd::FitoNom, cut(Bd::FitoNom, s.nombre))
      .set(Bd::FitoNum, cut(Bd::FitoNum, s.nRegistro))
      .set(Bd::FitoAct, cut(Bd::FitoAct, s.materia))
      .set(Bd::Eficacia, cut(Bd::Eficacia, s.eficacia))
      .set(Bd::Superficie, roundHalfAway(e.superficie, 2))
      .set(Bd::SuperTra, e.superTra)
      .set(Bd::SuperCul, e.superCul)
      .set(Bd::FechaAd, s.fechaAd)
      .set(Bd::NombreAd, cut(Bd::NombreAd, s.nombreAd))
      .set(Bd::NifAd, cut(Bd::NifAd, s.nifAd))
      .set(Bd::Lote, cut(Bd::Lote, s.lote))
      .set(Bd::FitoToxi, cut(Bd::FitoToxi, s.toxi))
      .set(Bd::NombreEx, cut(Bd::NombreEx, r.nombreEx))
      .set(Bd::NifEx, cut(Bd::NifEx, r.nifEx))
      .set(Bd::NombreRe, cut(Bd::NombreRe, r.nombreRe))
      .set(Bd::NifRe, cut(Bd::NifRe, r.nifRe))
      .set(Bd::Domicilio, cut(Bd::Domicilio, r.domicilio))
      .set(Bd::Cpostal, cut(Bd::Cpostal, r.cpostal))
      .set(Bd::Localidad, cut(Bd::Localidad, r.localidad))
      .set(Bd::Provincia, cut(Bd::Provincia, r.provincia))
      .set(Bd::TeleEx1, cut(Bd::TeleEx1, r.teleEx1))
      .set(Bd::NifOper, cut(Bd::NifOper, operatorNif));
  return v;
}

RowValues registerRow(const OrderRecord& r, const EnclosureRow& e, int i) {
  // Like breakdownRow but for the register: no lot, purchase or operator columns, no applicator
  // person, and the enclosure's surface is not rounded.
  const Slot& s = r.productSlots[static_cast<size_t>(i)];
  const farmregister::Share sh = farmregister::shareOut(storedSlot(s), e.superTra, r.superTra);
  const Party appl = storedApplicator(r);
  RowValues v;
  v.set(Reg::NOrden, r.nOrden)
      .set(Reg::FOrden, r.fOrden)
      .set(Reg::CAMPANA, r.campana)
      .set(Reg::Fecha, r.fecha)
      .set(Reg::Hora, r.hora)
      .set(Reg::Identifi, e.identifi)
      .set(Reg::Identi2, e.identi2)
      .set(Reg::NExplota, e.nexplota)
      .set(Reg::NParcela, e.nparcela)
      .set(Reg::NRecinto, e.nrecinto)
      .set(Reg::Objeto, r.objeto.left(2))
      .set(Reg::Cultivo, cut(Reg::Cultivo, e.cultivo))  // each enclosure's own crop
      .set(Reg::NifApli, cut(Reg::NifApli, appl.nif))
      .set(Reg::CarApli, cut(Reg::CarApli, appl.card))
      .set(Reg::NifAse, cut(Reg::NifAse, r.adviser.nif))
      .set(Reg::RopoAse, cut(Reg::RopoAse, r.adviser.card))
      .set(Reg::DesEqui, cut(Reg::DesEqui, r.desEqui))
      .set(Reg::Cuba, r.cuba)
      .set(Reg::CenEqui, cut(Reg::CenEqui, r.cenEqui))
      .set(Reg::Observa, cut(Reg::Observa, r.observa))
      .set(Reg::JustiAl, cut(Reg::JustiAl, r.justiAl))
      .set(Reg::TiMedida, cut(Reg::TiMedida, r.tiMedida))
      .set(Reg::InMedida, cut(Reg::InMedida, r.inMedida))
      .set(Reg::FeMedida, r.feMedida)
      .set(Reg::Plaga, cut(Reg::Plaga, s.plaga))
      .set(Reg::FitoNom, cut(Reg::FitoNom, s.nombre))
      .set(Reg::FitoNum, cut(Reg::FitoNum, s.nRegistro))
      .set(Reg::FitoAct, cut(Reg::FitoAct, s.materia))
      .set(Reg::FitoCan, sh.fitoCan)
      .set(Reg::FitoVol, sh.fitoVol)
      .set(Reg::Superficie, e.superficie)
      .set(Reg::SuperCul, e.superCul)
      .set(Reg::SuperTra, e.superTra)
      .set(Reg::Dosis, sh.dosis)
      .set(Reg::Eficacia, cut(Reg::Eficacia, s.eficacia))
      .set(Reg::LitrosCal, sh.litrosCal)
      .set(Reg::Precio, s.precio)
      .set(Reg::Importe, sh.importe);
  return v;
}

void showError(const platform::Services& s, const std::exception& e) {
  // Without a prompter the error is not shown.
  if (s.prompter) s.prompter->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
}

// Locks on every breakdown row of the application (matched on the operator's NIF, NOrden and
// Hora whatever the year of FOrden); empty optional when one of them could not be locked.
std::optional<std::vector<data::SaveLock>> lockOldBreakdown(Cursor& bd, const std::vector<uint32_t>& recnos,
                                                            platform::Clock& clock) {
  // All or nothing: on the first refused lock the ones already taken go out with `locks` and the
  // caller gets an empty optional.
  std::vector<data::SaveLock> locks;
  locks.reserve(recnos.size());
  for (uint32_t n : recnos) {
    bd.go(n);
    data::SaveLock l(bd, data::SaveLock::Record, clock);
    if (!l) return std::nullopt;  // the locks taken so far are released with the vector
    locks.push_back(std::move(l));
  }
  return locks;
}

// Scoped on the NIFOPER tag to the operator's NIF; within it, a row belongs to the record when its
// padded NOrden and Hora match. Returns the row numbers that laterSave locks and then deletes.
std::vector<uint32_t> oldBreakdownRows(Cursor& bd, const OrderRecord& r, const QString& operatorNif) {
  std::vector<uint32_t> recnos;
  bd.setOrder(Bd::Tag::NIFOPER);
  bd.setScope(RowValues::textValue(padded(operatorNif, 10), Bd::NifOper.name));
  const platform::db::ReadSession reading(bd.tablePtr());
  for (bd.goTop(); !bd.eof(); bd.skip())
    if (bd.get(Bd::NOrden) == padded(r.nOrden, 8) && bd.get(Bd::Hora) == padded(r.hora, 8)) recnos.push_back(bd.recno());
  return recnos;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// New and stored records

namespace {
// The operator counts as an applicator firm when its row exists and its trimmed Codigo starts with
// '2'.
bool applicatorFirm(Cursor& op) { return !op.eof() && op.trimmed(Op::Codigo).startsWith(QLatin1Char('2')); }
}  // namespace

// A firm operator offers its eight machines, otherwise the holding offers its twelve; with neither
// row the list is empty. Blank entries are kept, so positions match the numbered columns.
std::vector<Machine> pickerMachines(Cursor& op, Cursor& h) {
  std::vector<Machine> out;
  if (applicatorFirm(op)) {
    const std::array des{Op::DesEqui1, Op::DesEqui2, Op::DesEqui3, Op::DesEqui4, Op::DesEqui5, Op::DesEqui6, Op::DesEqui7, Op::DesEqui8};
    const std::array cuba{Op::Cuba1, Op::Cuba2, Op::Cuba3, Op::Cuba4, Op::Cuba5, Op::Cuba6, Op::Cuba7, Op::Cuba8};
    for (size_t k = 0; k < des.size(); ++k) out.push_back({op.get(des[k]), op.get(cuba[k])});
  } else if (!h.eof()) {
    const std::array des{Hold::DesEqui1, Hold::DesEqui2, Hold::DesEqui3, Hold::DesEqui4, Hold::DesEqui5,  Hold::DesEqui6,
                         Hold::DesEqui7, Hold::DesEqui8, Hold::DesEqui9, Hold::DesEqui10, Hold::DesEqui11, Hold::DesEqui12};
    const std::array cuba{Hold::Cuba1, Hold::Cuba2, Hold::Cuba3, Hold::Cuba4,  Hold::Cuba5,  Hold::Cuba6,
                          Hold::Cuba7, Hold::Cuba8, Hold::Cuba9, Hold::Cuba10, Hold::Cuba11, Hold::Cuba12};
    for (size_t k = 0; k < des.size(); ++k) out.push_back({h.get(des[k]), h.get(cuba[k])});
  }
  return out;
}

// Same choice as pickerMachines, with four applicators from the operator or from the holding.
std::vector<Party> pickerApplicators(Cursor& op, Cursor& h) {
  std::vector<Party> out;
  if (applicatorFirm(op)) {
    const std::array nifs{Op::NifApli1, Op::NifApli2, Op::NifApli3, Op::NifApli4};
    const std::array cards{Op::CarApli1, Op::CarApli2, Op::CarApli3, Op::CarApli4};
    const std::array names{Op::NomApli1, Op::NomApli2, Op::NomApli3, Op::NomApli4};
    for (size_t k = 0; k < nifs.size(); ++k) out.push_back({op.get(nifs[k]), op.get(cards[k]), op.get(names[k])});
  } else if (!h.eof()) {
    const std::array nifs{Hold::NifApli1, Hold::NifApli2, Hold::NifApli3, Hold::NifApli4};
    const std::array cards{Hold::CarApli1, Hold::CarApli2, Hold::CarApli3, Hold::CarApli4};
    const std::array names{Hold::NomApli1, Hold::NomApli2, Hold::NomApli3, Hold::NomApli4};
    for (size_t k = 0; k < nifs.size(); ++k) out.push_back({h.get(nifs[k]), h.get(cards[k]), h.get(names[k])});
  }
  return out;
}

OrderRecord newRecord(Kind kind, int year, NewSources src, const QStringList& lines, const std::vector<uint32_t>& enclosures,
                      const std::vector<uint32_t>& sources, const QDateTime& now) {
  OrderRecord r;
  r.kind = kind;
  r.isNew = true;
  r.year = year;
  // Hora is the creation time to the second; with the issuer's NIF and NOrden it keys the
  // enclosure, breakdown and register rows.
  r.hora = now.toString(QStringLiteral("hh:mm:ss"));
  // The campaign is the year right-aligned in 4 characters, e.g. 2024 stays "2024" and 999 becomes
  // " 999".
  r.campana = QString::number(year).rightJustified(4, kBlank);
  const QDate d = now.date();
  const Date today = Date::fromYmd(d.year(), d.month(), d.day());
  r.fOrden = today;

  Cursor& tpl = src.templates;
  const bool hasTpl = !tpl.eof();
  // The alternative-measure data are used only for orders from a template with LAlterna set.
  const bool alterna = hasTpl && kind == Kind::Order && tpl.get(Tpl::LAlterna);
  // The limit date is today plus the template's DiasDif, e.g. 15 gives today + 15, or today itself
  // without a template.
  r.fLimite = today.addDays(hasTpl ? static_cast<int>(tpl.get(Tpl::DiasDif)) : 0);
  r.feMedida = alterna ? today.addDays(static_cast<int>(tpl.get(Tpl::DiasDifA))) : Date{};
  Cursor& op = src.operators;
  // Without an operator row, the proposal starts from an empty counter.
  r.nOrden = proposedNumber(op.eof() ? QString() : op.get(Op::NOrden));
  r.titulo = hasTpl ? tpl.get(Tpl::Titulo) : QString();
  // A missing or blank template title falls back to kDefaultTitle.
  if (r.titulo.trimmed().isEmpty()) r.titulo = kDefaultTitle;
  r.lImportes = hasTpl && tpl.get(Tpl::LImportes);
  r.objeto = QStringLiteral("Cu");

  Cursor& h = src.holdings;
  r.nombreEx = h.get(Hold::Nombre);
  r.nifEx = h.get(Hold::Nif);
  r.nombreRe = h.get(Hold::NombreRe);
  r.nifRe = h.get(Hold::NifRe);
  r.domicilio = h.get(Hold::Domicilio);
  r.cpostal = h.get(Hold::Cpostal);
  r.localidad = h.get(Hold::Localidad);
  r.provincia = h.get(Hold::Provincia);
  r.teleEx1 = h.get(Hold::TeleEx1);

  Cursor& enc = src.enclosures;
  // Rows past the end are skipped and counted nowhere; the surfaces are summed over the rest, and
  // the crop ends up as the last kept enclosure's UsoSig.
  for (uint32_t n : enclosures) {
    enc.go(n);
    if (enc.eof()) continue;
    r.superficie += enc.get(Enc::Superficie);
    r.superTra += enc.get(Enc::SuperTra);
    r.superCul += enc.get(Enc::SuperCul);
    r.cultivo = enc.get(Enc::UsoSig);
    r.enclosures.push_back(n);
    r.enclosureLabels << newEnclosureLabel(enc.get(Enc::Identifi), enc.get(Enc::SuperTra));
  }
  // At most kSlots lines are used; extra lines are ignored.
  r.numePro = static_cast<int>(std::min<qsizetype>(lines.size(), kSlots));
  r.numeRec = static_cast<int>(r.enclosures.size());
  r.sources = sources;

  // The same test as applicatorFirm(op).
  const bool applicatorFirm = !op.eof() && op.trimmed(Op::Codigo).startsWith(QLatin1Char('2'));
  if (kind == Kind::Order) {
    // In an order the holding's first applicator applies and the operator advises; in an
    // application the operator is the firm and applicator, and the holding's first adviser
    // advises. The operator's name is cut to 40 characters.
    r.applicator = {h.get(Hold::NifApli1), h.get(Hold::CarApli1), h.get(Hold::NomApli1)};
    r.adviser = {op.get(Op::Nif), op.get(Op::RopoOper), op.get(Op::Nombre).left(40)};
  } else {
    r.firm = {op.get(Op::Nif), op.get(Op::RopoOper), op.get(Op::Nombre).left(40)};
    r.applicator = r.firm;
    r.adviser = {h.get(Hold::NifAse1), h.get(Hold::RopoAse1), h.get(Hold::NomAse1)};
  }
  // A firm operator's Aplica (1-4) preselects its person, who replaces the applicator; any other
  // value keeps the default from above. Maquina (1-8) picks the machine, and outside that range
  // the machine fields stay empty.
  if (applicatorFirm) {
    const int n = static_cast<int>(op.get(Op::Aplica));
    const std::array nifs{Op::NifApli1, Op::NifApli2, Op::NifApli3, Op::NifApli4};
    const std::array cards{Op::CarApli1, Op::CarApli2, Op::CarApli3, Op::CarApli4};
    const std::array names{Op::NomApli1, Op::NomApli2, Op::NomApli3, Op::NomApli4};
    if (n >= 1 && n <= 4) {
      const auto k = static_cast<size_t>(n - 1);
      r.applicatorPerson = {op.get(nifs[k]), op.get(cards[k]), op.get(names[k])};
      r.applicator = r.applicatorPerson;
    }
    const int m = static_cast<int>(op.get(Op::Maquina));
    const std::array des{Op::DesEqui1, Op::DesEqui2, Op::DesEqui3, Op::DesEqui4, Op::DesEqui5, Op::DesEqui6, Op::DesEqui7, Op::DesEqui8};
    const std::array cen{Op::CenEqui1, Op::CenEqui2, Op::CenEqui3, Op::CenEqui4, Op::CenEqui5, Op::CenEqui6, Op::CenEqui7, Op::CenEqui8};
    const std::array cuba{Op::Cuba1, Op::Cuba2, Op::Cuba3, Op::Cuba4, Op::Cuba5, Op::Cuba6, Op::Cuba7, Op::Cuba8};
    if (m >= 1 && m <= 8) {
      const auto k = static_cast<size_t>(m - 1);
      r.desEqui = op.get(des[k]).left(10);
      r.cenEqui = op.get(cen[k]);
      r.cuba = op.get(cuba[k]);
    }
  } else {
    // Otherwise the holding's first machine is used.
    r.desEqui = h.get(Hold::DesEqui1).left(10);
    r.cenEqui = h.get(Hold::CenEqui1);
    r.cuba = h.get(Hold::Cuba1);
  }

  for (int i = 0; i < r.numePro; ++i) {
    // Applications read the lot columns of their lines; each slot's justification also fills the
    // record's justification at the same index.
    r.productSlots[static_cast<size_t>(i)] = slotFromLine(lines[i], kind == Kind::Application, r.superTra);
    r.justifi[static_cast<size_t>(i)] = r.productSlots[static_cast<size_t>(i)].justifi;
  }
  // Template justifications replace only the first three; slots 4 to 6 keep their products' texts.
  if (hasTpl && tpl.get(Tpl::LJustifi))
    r.justifi = {tpl.get(Tpl::Justifi1), tpl.get(Tpl::Justifi2), tpl.get(Tpl::Justifi3), r.justifi[3], r.justifi[4], r.justifi[5]};
  if (hasTpl && tpl.get(Tpl::LPlaga)) {
    r.plaga11 = tpl.get(Tpl::Plaga1);
    r.plaga22 = tpl.get(Tpl::Plaga2);
  } else {
    // Without template pests, the pest lines are joined from slots 1-3 and 4-6.
    r.plaga11 = joinedPests(r.productSlots, 0);
    r.plaga22 = joinedPests(r.productSlots, 3);
  }
  if (hasTpl && tpl.get(Tpl::LObserva)) {
    r.observa1 = tpl.get(Tpl::Observa1);
    r.observa2 = tpl.get(Tpl::Observa2);
  }
  if (hasTpl && tpl.get(Tpl::LCondicio)) {
    r.condicion1 = tpl.get(Tpl::Condicio1);
    r.condicion2 = tpl.get(Tpl::Condicio2);
  }
  if (alterna) {
    r.justiAl = tpl.get(Tpl::JustiAl);
    r.tiMedida = tpl.get(Tpl::TiMedida);
    r.inMedida = tpl.get(Tpl::InMedida);
  }
  return r;
}

// t.header must stand on the record. Only the enclosure labels are loaded; `enclosures` and
// `sources` stay empty, since they are used only for new records.
OrderRecord loadRecord(Kind kind, int year, OrderTables& t) {
  OrderRecord r;
  r.kind = kind;
  r.isNew = false;
  r.year = year;
  if (kind == Kind::Order) readHeader<tables::ORDENES>(t.header, r);
  else readHeader<tables::APLICA>(t.header, r);
  for (const EnclosureRow& e : enclosureRows(t.workspace, r))
    r.enclosureLabels << storedEnclosureLabel(e.identifi, e.superTra);
  return r;
}

// Scoped on tag 3 to the NIF padded to 10 plus the first 4 characters of the number, then each
// padded NOrden is compared in full. The row `except` does not count, so a record does not clash
// with itself.
bool numberInUse(OrderTables& t, Kind kind, const QString& nif, const QString& number, uint32_t except) {
  data::OwnCursor c(t.workspace, tableName(kind, true), platform::db::TagRef{3, ""});
  c->setScope(RowValues::textValue(padded(nif, 10) + number.left(4), tables::ORDENES::NifAse.name));
  const platform::db::ReadSession reading(c->tablePtr());
  for (c->goTop(); !c->eof(); c->skip()) {
    const QString n = kind == Kind::Order ? c->get(tables::ORDENES::NOrden) : c->get(tables::APLICA::NOrden);
    if (n == padded(number, 8) && c->recno() != except) return true;
  }
  return false;
}

QString catalogueRowLine(Cursor& c, Date today) {
  using Cat = tables::PRODUFI;
  // The braces follow LineProduct's field order: registration, name, active matter, object, CMXH,
  // litres, price, CMXHL, SL, PlazoSe, justification and toxicity.
  LineProduct p{c.get(Cat::NRegistro), c.get(Cat::Concepto), c.get(Cat::MACTIVA), c.get(Cat::Objeto), c.get(Cat::CMXH),
                c.get(Cat::LitrosCal),  c.get(Cat::Precio),   c.get(Cat::CMXHL),   c.get(Cat::SL),     c.get(Cat::PlazoSe),
                c.get(Cat::Justifi),    c.get(Cat::FitoToxi)};
  return catalogueLine(p, c.get(Cat::Lote), c.get(Cat::Cantidad), today);
}

QString templateSlotLine(Cursor& c, int slot, Date today) {
  // `slot` counts from 1.
  const auto k = static_cast<size_t>(slot - 1);
  LineProduct p{c.get(SIX(Tpl, FitoNum)[k]),
                c.get(SIX(Tpl, FitoNom)[k]),
                c.get(SIX(Tpl, FitoAct)[k]),
                c.get(SIX(Tpl, Objeto)[k]),
                c.get(SIX(Tpl, CMXH)[k]),
                c.get(SIX(Tpl, LitrosCal)[k]),
                c.get(SIX(Tpl, Precio)[k]),
                c.get(SIX(Tpl, CMXHL)[k]),
                c.get(SIX(Tpl, SL)[k]),
                c.get(SIX(Tpl, PlazoSe)[k]),
                QString(80, kBlank),
                c.get(SIX(Tpl, FitoToxi)[k])};
  // Every slot takes the template's single Cantidad; the expiry is the slot's own FCadu.
  return templateLine(p, c.get(Tpl::Cantidad), today, c.get(SIX(Tpl, FCadu)[k]));
}

QString lotRowLine(Cursor& c) {
  using Lot = tables::ADQUISI;
  LineProduct p{c.get(Lot::NRegistro), c.get(Lot::Concepto), c.get(Lot::MACTIVA), c.get(Lot::Objeto), c.get(Lot::CMXH),
                c.get(Lot::LitrosCal),  c.get(Lot::PrecioV),  c.get(Lot::CMXHL),   c.get(Lot::SL),     c.get(Lot::PlazoSe),
                c.get(Lot::Justifi),    c.get(Lot::FitoToxi)};
  // A lot line prices at PrecioV and carries what is left (Queda) plus the purchase date and
  // seller.
  return lotLine(p, c.get(Lot::Lote), c.get(Lot::Queda), c.get(Lot::Fecha), c.get(Lot::Nombre), c.get(Lot::Nif));
}

// ---------------------------------------------------------------------------------------------
// Saving

namespace {

// A value the table cannot hold, said before anything is written: what was refused, and that
// nothing was saved.
void refuseUnfit(const platform::Services& s, const platform::db::DbError& e, const QString& where) {
  // `where` (empty for the header and breakdown checks) goes before the table's message, followed
  // by the note that nothing was saved.
  if (s.prompter)
    s.prompter->stop(where + QString::fromUtf8(e.what()) + QStringLiteral("\nNo se ha grabado nada."), data::kAttentionTitle);
}

// The breakdown rows of an application, one per enclosure and product, each checked against
// the breakdown table (throws the table's refusal of a value that does not fit).
std::vector<RowValues> checkedBreakdown(const OrderRecord& r, const std::vector<EnclosureRow>& encs, const QString& operatorNif,
                                        Cursor& bd) {
  // Rows go enclosure by enclosure, each with slots 1 to numePro, so their count is the enclosures
  // times numePro; the first value that does not fit throws and ends the build.
  std::vector<RowValues> out;
  for (const EnclosureRow& e : encs)
    for (int i = 0; i < r.numePro; ++i) {
      out.push_back(breakdownRow(r, e, i, operatorNif));
      farmregister::entry::checkFits(bd, out.back());
    }
  return out;
}

// Runs `write` as one save of the tables of `cursors` (null ones left out): true once it is on
// disk. A refused hold of the tables says so (`kind`); a failure while writing takes every write
// back and is said once it is.
bool oneSave(const platform::Services& services, std::vector<Cursor*> cursors, data::SaveKind kind,
             const std::function<void()>& write) {
  // The catch only keeps the exception, so the message is shown after `save` has gone out of scope
  // and taken back any uncommitted writes.
  std::exception_ptr failure;
  {
    data::ActionSave save(services, std::move(cursors));
    // A refused hold of the tables writes nothing and reports with `kind`.
    if (!save) {
      data::saveFailed(services, kind);
      return false;
    }
    try {
      write();
      save.commit();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (!failure) return true;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    showError(services, e);
  }
  return false;
}

bool firstSave(const platform::Services& services, OrderTables& t, OrderRecord& r, const QString& holding,
               const std::vector<Cursor*>& also, const std::function<void()>& alsoWrite) {
  platform::Clock& clock = *services.clock;
  const QString operatorNif = t.operators.eof() ? QString() : t.operators.get(Op::Nif);
  data::OwnCursor bd(t.workspace, Bd::kName);
  data::OwnCursor rows(t.workspace, tableName(r.kind, false));

  // Every row of the save is built and checked against its table first: a value too wide
  // refuses the whole save, with nothing written.
  r.anotar = false;
  const RowValues head = headerRowOf(r, holding);
  std::vector<EnclosureRow> chosen;
  for (uint32_t n : r.enclosures) {
    t.enclosures.go(n);
    // Enclosures gone or deleted since the wizard are left out of the enclosure and breakdown
    // rows.
    if (t.enclosures.eof() || t.enclosures.deleted()) continue;  // deleted meanwhile by another station
    chosen.push_back(r.kind == Kind::Order ? chosenRow<tables::ORDENESR>(t.enclosures) : chosenRow<tables::APLICAR>(t.enclosures));
  }
  std::vector<RowValues> enclosureValues, breakdown;
  try {
    farmregister::entry::checkFits(t.header, head);
    for (const EnclosureRow& e : chosen) {
      enclosureValues.push_back(r.kind == Kind::Order ? newRowValues<tables::ORDENESR>(r, e) : newRowValues<tables::APLICAR>(r, e));
      farmregister::entry::checkFits(*rows, enclosureValues.back());
    }
    if (r.kind == Kind::Application) breakdown = checkedBreakdown(r, chosen, operatorNif, *bd);
  } catch (const platform::db::DbError& e) {
    refuseUnfit(services, e, {});
    return false;
  }

  // Every lock next: a refusal leaves nothing written.
  data::SaveLock rowsLock(t.rows, data::SaveLock::Append, clock);
  if (!rowsLock) return data::saveFailed(services, data::SaveKind::NewRow), false;
  std::optional<data::SaveLock> bdLock;
  if (r.kind == Kind::Application) {
    bdLock.emplace(*bd, data::SaveLock::Append, clock);
    if (!*bdLock) return data::saveFailed(services, data::SaveKind::NewRow), false;
  }
  data::SaveLock headerLock(t.header, data::SaveLock::Append, clock);
  if (!headerLock) return data::saveFailed(services, data::SaveKind::NewRow), false;

  // Orders write no breakdown, so that entry is null and left out; `also` adds the caller's extra
  // tables, such as the operator and the lots.
  std::vector<Cursor*> written{&t.header, &*rows, r.kind == Kind::Application ? &*bd : nullptr};
  written.insert(written.end(), also.begin(), also.end());
  const bool saved = oneSave(services, written, data::SaveKind::NewRow, [&] {
    t.header.append(head);
    // The new header's recno is taken right after its append; it becomes the record's recno, which
    // every later save returns to.
    r.recno = t.header.recno();
    for (const RowValues& v : enclosureValues) rows->append(v);
    for (const RowValues& v : breakdown) bd->append(v);
    if (alsoWrite) alsoWrite();
  });
  if (!saved) return false;
  headerLock.release();
  // The header cursor is left on the new record.
  t.header.go(r.recno);
  return true;
}

bool laterSave(const platform::Services& services, OrderTables& t, OrderRecord& r, const QString& holding) {
  platform::Clock& clock = *services.clock;
  const QString operatorNif = t.operators.eof() ? QString() : t.operators.get(Op::Nif);
  // A header row that no longer exists refuses the change.
  t.header.go(r.recno);
  if (t.header.eof()) return data::saveFailed(services, data::SaveKind::Change), false;
  // Anotar is read back from disk before the header is rebuilt, so a posting made meanwhile is not
  // overwritten by the window's older value.
  r.anotar = r.kind == Kind::Order ? t.header.get(tables::ORDENES::Anotar) : t.header.get(tables::APLICA::Anotar);
  data::OwnCursor bd(t.workspace, Bd::kName);
  // The header and the new breakdown are checked against their tables before anything changes.
  const RowValues head = headerRowOf(r, holding);
  std::vector<RowValues> breakdown;
  try {
    farmregister::entry::checkFits(t.header, head);
    // The new breakdown is built from the enclosure rows stored for the record, not from CUADERNO.
    if (r.kind == Kind::Application) breakdown = checkedBreakdown(r, enclosureRows(t.workspace, r), operatorNif, *bd);
  } catch (const platform::db::DbError& e) {
    refuseUnfit(services, e, {});
    return false;
  }
  data::SaveLock headerLock(t.header, data::SaveLock::Record, clock);
  if (!headerLock) return data::saveFailed(services, data::SaveKind::Change), false;

  std::optional<std::vector<data::SaveLock>> oldLocks;
  std::optional<data::SaveLock> bdLock;
  std::vector<uint32_t> old;
  if (r.kind == Kind::Application) {
    // Every old breakdown row must be locked before anything is deleted; if any is busy, the save
    // is refused with kCannotDelete.
    old = oldBreakdownRows(*bd, r, operatorNif);
    oldLocks = lockOldBreakdown(*bd, old, clock);
    if (!oldLocks) {
      data::failureTones(services.sound);
      if (services.prompter) services.prompter->stop(data::kCannotDelete, data::kAttentionTitle);
      return false;
    }
    bdLock.emplace(*bd, data::SaveLock::Append, clock);
    if (!*bdLock) return data::saveFailed(services, data::SaveKind::NewRow), false;
  }

  // The header and the breakdown it is shared out into: one save.
  return oneSave(services, {&t.header, r.kind == Kind::Application ? &*bd : nullptr}, data::SaveKind::Change, [&] {
    if (r.kind == Kind::Application) {
      // The breakdown is rebuilt: the old rows are marked deleted, then the new ones appended, in
      // the same save as the header.
      for (uint32_t n : old) {
        bd->go(n);
        bd->markDeleted();
      }
      for (const RowValues& v : breakdown) bd->append(v);
    }
    t.header.go(r.recno);
    t.header.replace(head);
  });
}

}  // namespace

int postIntoRegister(const platform::Services& services, OrderTables& t, OrderRecord& r) {
  const std::vector<EnclosureRow> encs = enclosureRows(t.workspace, r);
  // The register's append lock comes first; without it nothing is posted and 0 is returned.
  data::SaveLock regLock(t.register1, data::SaveLock::Append, *services.clock);
  if (!regLock) {
    data::saveFailed(services, data::SaveKind::NewRow);
    return 0;
  }
  // The rows an earlier, interrupted posting left out, each checked against the register before
  // the first is written: a value too wide posts nothing and says which.
  data::OwnCursor existing(t.workspace, Reg::kName, Reg::Tag::IDENTIFI);
  std::vector<RowValues> missing;
  int present = 0;
  try {
    for (const EnclosureRow& e : encs) {
      QHash<QString, int> there;
      // The scope is campaign (4), holding (4), identifier (10) and second identifier (1), padded
      // as stored.
      existing->setScope(RowValues::textValue(padded(e.campana, 4) + padded(e.nexplota, 4) + padded(e.identifi, 10) +
                                                  padded(e.identi2, 1),
                                              Reg::CAMPANA.name));
      // Among them, only rows of this order, time, parcel and enclosure count, tallied by
      // registration number.
      for (existing->goTop(); !existing->eof(); existing->skip())
        if (existing->get(Reg::NOrden) == padded(r.nOrden, 8) && existing->get(Reg::Hora) == padded(r.hora, 8) &&
            existing->get(Reg::NParcela) == e.nparcela && existing->get(Reg::NRecinto) == e.nrecinto)
          ++there[existing->get(Reg::FitoNum)];
      for (int i = 0; i < r.numePro; ++i) {
        const Slot& slot = r.productSlots[static_cast<size_t>(i)];
        const QString num = padded(slot.nRegistro, 8);
        // Each stored row stands for one slot with its registration number, e.g. two slots with
        // the same product and one row there: the first counts as present and the second is
        // written.
        if (there.value(num) > 0) {
          --there[num];
          ++present;
          continue;
        }
        missing.push_back(registerRow(r, e, i));
        try {
          farmregister::entry::checkFits(t.register1, missing.back());
        } catch (const platform::db::DbError& err) {
          refuseUnfit(services, err,
                      QStringLiteral("No se puede anotar el tratamiento en el CUADERNO DE EXPLOTACIÓN: recinto ") +
                          e.identifi.trimmed() + QStringLiteral(", producto ") + slot.nombre.trimmed() + QStringLiteral(".\n"));
          // The first row that does not fit ends the posting before anything is written, naming
          // its enclosure and product.
          return 0;
        }
      }
    }
  } catch (const std::exception& e) {
    showError(services, e);
    return 0;
  }
  // The rows and the record's mark of posted, once every row is there: one save. The mark's
  // lock is tried first; a busy record posts the rows and leaves the mark to the next posting.
  const int expected = r.numePro * static_cast<int>(encs.size());
  const bool whole = present + static_cast<int>(missing.size()) == expected;
  t.header.go(r.recno);
  std::optional<data::SaveLock> markLock;
  if (whole) {
    markLock.emplace(t.header, data::SaveLock::Record, *services.clock);
    // A busy header drops the mark from the save; only the register rows are written.
    if (!*markLock) markLock.reset();
  }
  const bool saved = oneSave(services, {&t.register1, markLock ? &t.header : nullptr}, data::SaveKind::NewRow, [&] {
    for (const RowValues& v : missing) t.register1.append(v);
    if (markLock) {
      t.header.go(r.recno);
      if (r.kind == Kind::Order) t.header.put(tables::ORDENES::Anotar, true);
      else t.header.put(tables::APLICA::Anotar, true);
    }
  });
  // Counted as marked only when the save went through with the header in it.
  const bool marked = saved && markLock.has_value();
  markLock.reset();
  regLock.release();
  if (!saved) return 0;
  if (marked) r.anotar = true;
  const int written = static_cast<int>(missing.size());
  // Reports the number of rows written now, which is 0 when an earlier posting had written them
  // all.
  if (services.prompter) services.prompter->info(postedMessage(r.kind, written), QStringLiteral(" Información "));
  return written;
}

SaveOutcome SALVARORDENTRATAMIENTO(const platform::Services& services, OrderTables& t, OrderRecord& r, bool stockOk,
                                   const QString& holding, const ConsumeFn& consume, const StockCheckFn& recheck) {
  SaveOutcome out;
  // Set from the treatment date before anything else, so it changes on r even when the save is
  // refused.
  r.terminar = !r.fecha.isEmpty();
  // Without stock, nothing is saved and the outcome stays all false.
  if (!stockOk) return out;
  if (r.isNew) {
    data::OwnCursor lots(t.workspace, tables::ADQUISI::kName);
    std::vector<data::SaveLock> lotLocks;
    if (r.kind == Kind::Application && consume) {
      // Each slot up to numePro whose source and quantity are set has its lot locked before the
      // save; one busy lot refuses the whole save.
      for (size_t i = 0; i < r.sources.size() && i < static_cast<size_t>(r.numePro); ++i) {
        if (r.sources[i] == 0 || r.productSlots[i].cantidad <= 0) continue;
        lots->go(r.sources[i]);
        if (lots->eof() || lots->deleted()) continue;  // the check says the lot is gone
        data::SaveLock lock(*lots, data::SaveLock::Record, *services.clock);
        if (!lock) return data::saveFailed(services, data::SaveKind::NewRow), out;
        lotLocks.push_back(std::move(lock));
      }
      // The stock is checked again while the lots are held, so it cannot change before they are
      // written.
      if (recheck && !recheck()) return out;
    }
    // The operator's counter goes with the record: never backwards, and a refused lock of the
    // operator only sounds (the record is saved without it).
    std::optional<data::SaveLock> opLock = data::lockIfFree(services, t.operators);
    const bool consumes = r.kind == Kind::Application && consume;
    std::function<void()> tell;
    const bool saved = firstSave(services, t, r, holding, {opLock ? &t.operators : nullptr, consumes ? &*lots : nullptr}, [&] {
      if (opLock) {
        t.operators.go(t.operators.recno());
        // nextCounter keeps the larger number, e.g. counter 41 and saved 45 give 45, while saved
        // 30 keeps 41.
        t.operators.put(Op::NOrden, nextCounter(t.operators.get(Op::NOrden), r.nOrden));
      }
      if (consumes) {
        std::vector<double> q;
        // All six slot quantities go, rounded to 2 decimals, each at its slot's index to match
        // `sources`.
        for (const Slot& s : r.productSlots) q.push_back(roundHalfAway(s.cantidad, 2));
        // consume returns an action that runs only once the save is on disk.
        tell = consume(r.sources, q);
      }
    });
    if (!saved) return out;
    out.saved = true;
    // The operator and lot locks are released before the action runs.
    opLock.reset();
    lotLocks.clear();
    if (tell) tell();
    // From now on this record saves through laterSave.
    r.isNew = false;
    t.header.go(r.recno);
    return out;
  }
  if (!laterSave(services, t, r, holding)) return out;
  out.saved = true;
  // Posting is offered only for a record with a treatment date that is not yet posted.
  if (!r.fecha.isEmpty() && !r.anotar) {
    // The register takes only dates of its campaign (or the year before).
    if (const auto refusal = farmregister::VALIDAFECHA(r.fecha, r.year)) {
      if (services.prompter) services.prompter->stop(*refusal, data::kAttentionTitle);
    } else if (services.prompter && services.prompter->yesNo(postingQuestion(), kPostingTitle, false)) {
      out.postedRows = postIntoRegister(services, t, r);
    }
  }
  // Reports Anotar as it now stands, which may come from disk through laterSave even if nothing
  // was posted in this call.
  out.posted = r.anotar;
  t.header.go(r.recno);
  return out;
}

}  // namespace treatments
