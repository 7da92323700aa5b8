/*
 * Builds, recomputes and saves the expense (GASTOS) and production (PRODU) entries the dialogs
 * edit, each held as an ExpenseForm or ProductionForm: a Record of the table's fields plus the
 * list texts shown beside them. A new form is filled from the active holding, plot and campaign
 * and copies defaults from that plot's last entry of the campaign; an existing one is read from
 * the positioned row. A save runs in a fixed order: recompute the derived fields, check every
 * numeric value against its field before anything is written, turn the list texts into codes, then
 * write. An expense may be shared out over selected plots by surface in one save. A production
 * save moves the holding's invoice counter inside the same save when the holding's row can be
 * locked.
 */
#include "economics/entries.h"

#include <optional>

#include "data/locks.h"
#include "data/numbering.h"
#include "data/own_cursor.h"
#include "data/store.h"
#include "data/tables.h"
#include "economics/expense_logic.h"
#include "platform/text/codepage.h"

namespace economics {

using platform::db::Cursor;
using platform::db::Field;
using platform::db::RowValues;
using platform::text::Date;
using Gas = tables::GASTOS;
using Pr = tables::PRODU;
using Pro = tables::PROVEEDO;
using Cod = tables::CODIGOS;
using Con = tables::CONCEPTO;
using Exp = tables::EXPLOTA;
using Par = tables::PARCELAS;
using Fre = tables::FRECU2;

namespace {

// Character keys and seeks take the text in the table's code page, so every code or number typed
// as a QString goes through this before it is compared with stored bytes.
std::string bytes(const QString& s) { return platform::text::encode(s); }
// A text cut to the field's width (the entry keeps what fits of a longer name).
QString cut(const QString& s, const Field<QString>& field) { return s.left(field.width); }

// The last row of the plot's campaign in GASTOS or PRODU (their first tag), or nothing.
template <typename Fn>
void withLastEntry(platform::db::Workspace& ws, std::string_view table, platform::db::TagRef order,
                   const EntryPlace& place, Fn fn) {
  // A cursor of its own, so the pane's cursor on the same table keeps its position while the last
  // entry is looked up.
  data::OwnCursor c(ws, table, order);
  // The scope key is the holding number, plot number and campaign key laid end to end, so only
  // rows of this plot and campaign are visited; for campaign 2023 the last part is "2023".
  c->setScope(Value::ofChar(place.nexplota + place.nparcela + place.campaignKey()));
  // The bottom of the scope in the given tag's order is taken as the last entry; an empty scope
  // leaves the cursor at eof and fn is never called, so the caller's defaults stand.
  c->goBottom();
  if (!c->eof()) fn(*c);
}

// A change of one row in the save pattern's timing, skipped without a word when the row stays
// locked (the settings record, the holding's counter: the entry itself is saved already).
void quietChange(const platform::Services& services, Cursor& c, const RowValues& row) {
  // A cursor at eof has no row to change, so nothing is locked or written.
  if (c.eof()) return;
  data::SaveLock lock(c, data::SaveLock::Record, *services.clock);
  if (!lock) return;
  c.replace(row);
  // The lock is given up before the commit, in the order the other saves of this pattern use.
  lock.release();
  c.commit();
}

}  // namespace

// The year is padded on the left with spaces to four characters (99 becomes "  99");
// rightJustified does not cut a longer number, so a five-digit year would give a five-character
// key.
std::string EntryPlace::campaignKey() const { return QString::number(campaign).rightJustified(4, QLatin1Char(' ')).toStdString(); }

EntryPlace activePlace(Cursor& holding, Cursor& plot, int campaign) {
  // Both numbers are kept as field bytes, ready to be put straight into key and field values
  // without a second conversion.
  return {bytes(holding.get(Exp::NExplota)), bytes(plot.get(Par::NParcela)), campaign};
}

QString supplierText(platform::db::Workspace& ws, const QString& code) {
  data::OwnCursor c(ws, Pro::kName, Pro::Tag::CODIGO);
  // A blank code is not sought at all; it falls through to the "not specified" supplier text, the
  // same as a code that is not in PROVEEDO.
  if (!code.trimmed().isEmpty() && c->seek(Value::ofChar(bytes(code)))) return listText(c->get(Pro::Codigo), c->get(Pro::Nombre));
  return kNoSupplier;
}

QString groupText(platform::db::Workspace& ws, const QString& code) {
  if (code.trimmed().isEmpty()) return {};
  data::OwnCursor c(ws, Cod::kName, Cod::Tag::Codigo);
  // An unknown group gives a blank text, which saveExpense later refuses as a missing group.
  if (c->seek(Value::ofChar(bytes(code)))) return listText(c->get(Cod::Codigo), c->get(Cod::NomCodigo));
  return {};
}

QString usualGroupText(platform::db::Workspace& ws, const QString& supplierCode) {
  data::OwnCursor c(ws, Pro::kName, Pro::Tag::CODIGO);
  if (!c->seek(Value::ofChar(bytes(supplierCode)))) return {};
  // The supplier's Grupo field goes through groupText, so a supplier without a group or with a
  // deleted group yields a blank text.
  return groupText(ws, c->get(Pro::Grupo));
}

QStringList conceptNames(platform::db::Workspace& ws, const QString& groupCode) {
  QStringList out;
  if (groupCode.trimmed().isEmpty()) return out;
  data::OwnCursor c(ws, Con::kName, Con::Tag::NCODIGO);
  c->setScope(Value::ofChar(bytes(groupCode)));
  // The read session stays open for the whole walk of the group's concepts and closes when the
  // function returns.
  const platform::db::ReadSession reading(c->tablePtr());
  // The NCODIGO tag with the group as scope gives the concepts in number order; names come trimmed
  // so they match what the dialog compares against.
  for (c->goTop(); !c->eof(); c->skip()) out << c->trimmed(Con::Concepto);
  return out;
}

double conceptPrice(platform::db::Workspace& ws, const QString& groupCode, const QString& conceptName) {
  if (groupCode.trimmed().isEmpty() || conceptName.trimmed().isEmpty()) return 0;
  data::OwnCursor c(ws, Con::kName, Con::Tag::NCODIGO2);
  // The key is the group code followed by the upper-cased concept name, so a name typed in any
  // case is found; a group or name left blank gives 0 before any seek.
  if (!c->seek(Value::ofChar(bytes(groupCode + conceptName.trimmed().toUpper())))) return 0;
  // The seek finds a name that begins so; only the name itself counts.
  if (c->trimmed(Con::Concepto).toUpper() != conceptName.trimmed().toUpper()) return 0;
  return c->get(Con::Precio);
}

// ---------------------------------------------------------------------------------------------
// Expenses

const FieldSet& expenseFields() {
  // Built once on first call; the same set drives the blank record, the read of a row and the row
  // written back.
  static const FieldSet f =
      data::fieldSet(Gas::NExplota, Gas::NParcela, Gas::CAMPANA, Gas::Fecha, Gas::FPago, Gas::Codigo, Gas::Concepto,
                         Gas::Proveedo, Gas::Tipo, Gas::Precio, Gas::Cantidad, Gas::Importe, Gas::PorIVA, Gas::IVA,
                         Gas::Total, Gas::Observa1, Gas::Observa2, Gas::Observa3, Gas::NombrePr, Gas::NifPr);
  return f;
}

ExpenseForm newExpense(data::Store& store, const EntryPlace& place) {
  ExpenseForm e;
  e.f = Record::blank(expenseFields());
  e.f.value(Gas::NExplota) = Value::ofChar(place.nexplota);
  e.f.value(Gas::NParcela) = Value::ofChar(place.nparcela);
  e.f.value(Gas::CAMPANA) = Value::ofChar(place.campaignKey());
  // Only the date and the VAT percentage come from the plot's last expense of the campaign; the
  // other fields stay blank.
  withLastEntry(store.workspace(), Gas::kName, Gas::Tag::UNO, place, [&](Cursor& last) {
    e.f.set(Gas::Fecha, last.get(Gas::Fecha));
    e.f.set(Gas::PorIVA, last.get(Gas::PorIVA));
  });
  // Type 1 and quantity 1 are the starting values of every new expense, whether or not a last
  // entry was found.
  e.f.set(Gas::Tipo, 1);
  e.f.set(Gas::Cantidad, 1);
  // The group stays blank, so a new expense cannot be saved until a group is chosen.
  e.supplier = kNoSupplier;
  return e;
}

ExpenseForm expenseOf(platform::db::Cursor& expenses, platform::db::Workspace& ws) {
  ExpenseForm e;
  e.f = Record::read(expenses, expenseFields());
  // The stored codes are turned back into the list texts the dialog shows; a supplier missing from
  // PROVEEDO shows as not specified, a missing group as blank.
  e.supplier = supplierText(ws, e.f.get(Gas::Proveedo));
  e.group = groupText(ws, e.f.get(Gas::Codigo));
  e.conceptText = e.f.trimmed(Gas::Concepto);
  return e;
}

void recomputeExpense(ExpenseForm& e) {
  // Amount, VAT and total are always derived from price, quantity and VAT percentage, never typed;
  // the save calls this again so the written figures match the inputs.
  const Amounts a = computeAmounts(e.f.get(Gas::Precio), e.f.get(Gas::Cantidad), e.f.get(Gas::PorIVA));
  e.f.set(Gas::Importe, a.amount);
  e.f.set(Gas::IVA, a.vat);
  e.f.set(Gas::Total, a.total);
}

std::vector<FieldValue> expenseValues(const ExpenseForm& e) {
  return {{Gas::Precio, QStringLiteral("Precio"), e.f.get(Gas::Precio)},
          {Gas::Cantidad, QStringLiteral("Cantidad"), e.f.get(Gas::Cantidad)},
          {Gas::PorIVA, QStringLiteral("% IVA"), e.f.get(Gas::PorIVA)},
          {Gas::Importe, QStringLiteral("Importe"), e.f.get(Gas::Importe)},
          {Gas::IVA, QStringLiteral("IVA"), e.f.get(Gas::IVA)},
          {Gas::Total, QStringLiteral("Total"), e.f.get(Gas::Total)}};
}

namespace {

// Step 2 of the save: codes from the list texts, the supplier's name and tax number.
void completeExpense(data::Store& store, ExpenseForm& e) {
  // codeOf takes the code part of a list text such as "000 - Sin especificar"; each code is then
  // cut to its field's width.
  const QString supplier = codeOf(e.supplier);
  e.f.set(Gas::Proveedo, cut(supplier, Gas::Proveedo));
  e.f.set(Gas::Codigo, cut(codeOf(e.group), Gas::Codigo));
  // The entry keeps the first 30 characters of a 40-character concept name.
  e.f.set(Gas::Concepto, cut(e.conceptText, Gas::Concepto));
  data::OwnCursor c(store.workspace(), Pro::kName, Pro::Tag::CODIGO);
  // The supplier's name and tax number are copied into the entry as they stand now; an unknown
  // supplier writes both blank.
  const bool found = c->seek(Value::ofChar(bytes(supplier)));
  e.f.set(Gas::NombrePr, cut(found ? c->trimmed(Pro::Nombre) : QString(), Gas::NombrePr));
  e.f.set(Gas::NifPr, cut(found ? c->trimmed(Pro::Nif) : QString(), Gas::NifPr));
}

void attention(data::Store& store, const QString& message, bool stop) {
  // Without a prompter the message is dropped, and the caller still returns its outcome.
  if (platform::Prompter* p = store.services().prompter) {
    if (stop) p->stop(message, data::kAttentionTitle);
    else p->info(message, data::kAttentionTitle);
  }
}

}  // namespace

SaveOutcome saveExpense(data::Store& store, ExpenseForm& e, bool isNew, const std::vector<uint32_t>& selectedPlots) {
  // The group is checked first, so a missing group is reported before any computation or field
  // check.
  if (e.group.trimmed().isEmpty()) {
    attention(store, kNoGroupMessage, false);
    return SaveOutcome::Refused;
  }
  recomputeExpense(e);
  // Every number is checked against its field before any row is locked or written, so a value too
  // wide for its field leaves the table untouched and the dialog open.
  if (const std::optional<QString> misfit = firstMisfit(expenseValues(e))) {
    attention(store, *misfit, true);
    return SaveOutcome::Refused;
  }
  // Codes are filled in only after both checks have passed, so a refused save leaves the form's
  // list texts as the user left them.
  completeExpense(store, e);
  Cursor& entries = store.cursor(tables::alias::GASTOS);
  const platform::Services& services = store.services();

  // A change always rewrites its one row, even with plots selected; only a new entry can be shared
  // out.
  if (!isNew || selectedPlots.empty()) {
    const RowValues row = e.f.row();
    // The shown record goes with a change, for the save to find and compare the row the dialog was
    // opened on.
    const bool ok = isNew ? data::saveNew(services, entries, row) : data::saveChange(services, entries, e.f.shown(), row);
    return ok ? SaveOutcome::Saved : SaveOutcome::Failed;
  }

  // With no prompter there is no one to answer, and the share-out counts as declined.
  if (!services.prompter || !services.prompter->yesNo(splitQuestion(), kSplitTitle, false)) return SaveOutcome::Declined;

  // The plots and their surfaces, read without moving the plots pane.
  std::vector<std::string> plotNumbers;
  std::vector<double> surfaces;
  {
    data::OwnCursor plots(store.workspace(), Par::kName);
    // Records are reached by number, so the selection survives any reordering of the plots pane.
    for (uint32_t recno : selectedPlots) {
      plots->go(recno);
      // A skipped plot gives no number and no surface, so both vectors stay the same length and in
      // the same order.
      if (plots->eof()) continue;  // deleted meanwhile by another station
      plotNumbers.push_back(bytes(plots->get(Par::NParcela)));
      surfaces.push_back(plots->get(Par::Superficie));
    }
  }
  // Quantity, amount, VAT and total are shared in proportion to surface; for surfaces 2 and 3 and
  // a quantity of 10, the shares of quantity are 4 and 6.
  const std::vector<Share> shares =
      splitBySurface(surfaces, e.f.get(Gas::Cantidad), e.f.get(Gas::Precio), e.f.get(Gas::PorIVA));
  // The expense shared out over the plots is one save: every plot's row or none.
  std::vector<RowValues> rows;
  for (size_t i = 0; i < shares.size(); ++i) {
    // Each row starts as a copy of the whole entry, so date, supplier, concept, price and VAT
    // percentage are the same on every plot; only the plot and the four shared figures differ.
    Record row = e.f;
    row.value(Gas::NParcela) = Value::ofChar(plotNumbers[i]);
    row.set(Gas::Cantidad, shares[i].quantity);
    row.set(Gas::Importe, shares[i].amounts.amount);
    row.set(Gas::IVA, shares[i].amounts.vat);
    row.set(Gas::Total, shares[i].amounts.total);
    rows.push_back(row.row());
  }
  return data::saveNewRows(services, entries, rows) ? SaveOutcome::Saved : SaveOutcome::Failed;
}

void learnConcept(data::Store& store, const ExpenseForm& e) {
  const QString group = codeOf(e.group);
  if (group.trimmed().isEmpty()) return;
  const QString conceptName = e.conceptText;
  data::OwnCursor concepts(store.workspace(), Con::kName, Con::Tag::NCODIGO2);
  // The seek uses the same group-plus-upper-name key as conceptPrice; whether a row was found
  // decides the learning step together with the group.
  const bool found = concepts->seek(Value::ofChar(bytes(group + conceptName.trimmed().toUpper())));
  const platform::Services& services = store.services();
  switch (learningStep(group, found)) {
    case Learning::Nothing: return;
    case Learning::RememberProduct:
    case Learning::ForgetProduct: {
      Cursor& settingsRow = store.cursor(tables::alias::FRECU2);
      // The settings table is expected to hold a single record; a cursor left at eof is moved to
      // its first row before the change.
      if (settingsRow.eof()) settingsRow.goTop();
      // A concept not in the catalogue blanks the remembered product fields instead of leaving
      // those of an earlier one.
      const bool keep = found;
      // The settings record keeps 30 characters of a 40-character name, and a quantity its
      // field can hold (else none rather than a refused write).
      const double quantity = e.f.get(Gas::Cantidad);
      quietChange(services, settingsRow,
                  RowValues()
                      .set(Fre::Concepto, keep ? cut(concepts->get(Con::Concepto).trimmed(), Fre::Concepto) : QString())
                      .set(Fre::MACTIVA, keep ? concepts->get(Con::MACTIVA) : QString())
                      .set(Fre::NRegistro, keep ? concepts->get(Con::NRegistro) : QString())
                      .set(Fre::Cantidad,
                           fitsField(quantity, Fre::Cantidad.width, Fre::Cantidad.decimals) ? quantity : 0.0));
      return;
    }
    case Learning::OfferToAdd: {
      // The question defaults to Yes; No or a missing prompter adds nothing.
      if (!services.prompter ||
          !services.prompter->yesNo(addConceptQuestion(conceptName, e.group), kAddConceptTitle, true))
        return;
      data::OwnCursor numbered(store.workspace(), Con::kName, Con::Tag::NCODIGO);
      // The new concept gets the next number within its group under the NCODIGO tag, with its name
      // trimmed and cut to the field's width.
      data::saveNewNumbered(services, *numbered, Con::NConcepto, data::NumberScope{Con::Tag::NCODIGO, group, true, {}},
                            RowValues().set(Con::NCodigo, group).set(Con::Concepto, cut(conceptName.trimmed(), Con::Concepto)));
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Production

const FieldSet& productionFields() {
  static const FieldSet f = data::joined(
      {data::fieldSet(Pr::NExplota, Pr::NParcela, Pr::CAMPANA, Pr::Fecha, Pr::Proveedo, Pr::Producto, Pr::Calidad,
                          Pr::Calidad2, Pr::Calidad3, Pr::Concepto, Pr::Rendto, Pr::RendtoX, Pr::FactorR, Pr::CantiBru,
                          Pr::Cantidad, Pr::Precio, Pr::Importe, Pr::Jornales, Pr::Observa1, Pr::Observa2, Pr::Observa3,
                          Pr::PorDC, Pr::PorIV, Pr::PorIR, Pr::PreJor, Pr::BaseIV, Pr::BaseIR, Pr::ImporDC, Pr::ImporIV,
                          Pr::ImporIR, Pr::ImporNE, Pr::ImporJor, Pr::OtrosGas, Pr::TotalGas, Pr::NumFactu, Pr::FPago,
                          Pr::Jornales2, Pr::PreJor2, Pr::ImporJor2, Pr::Jornales3, Pr::PreJor3, Pr::ImporJor3,
                          Pr::Combusti, Pr::JornalesT, Pr::PreJorT, Pr::ImporJorT),
       data::fieldSet(Pr::CantiBru1, Pr::CantiBru2, Pr::CantiBru3, Pr::CantiBru4, Pr::CantiBru5),
       data::fieldSet(Pr::Rendto1, Pr::Rendto2, Pr::Rendto3, Pr::Rendto4, Pr::Rendto5),
       data::fieldSet(Pr::Cantidad1, Pr::Cantidad2, Pr::Cantidad3, Pr::Cantidad4, Pr::Cantidad5)});
  return f;
}

ProductionForm newProduction(data::Store& store, const EntryPlace& place, const Date& today) {
  ProductionForm p;
  p.f = Record::blank(productionFields());
  p.f.value(Pr::NExplota) = Value::ofChar(place.nexplota);
  p.f.value(Pr::NParcela) = Value::ofChar(place.nparcela);
  p.f.value(Pr::CAMPANA) = Value::ofChar(place.campaignKey());
  p.f.set(Pr::Fecha, today);
  QString buyer;
  // The buyer, product, qualities, price, yields and percentages of the plot's last sale in the
  // campaign are proposed again; quantities, wages and costs start blank.
  withLastEntry(store.workspace(), Pr::kName, Pr::Tag::UNO, place, [&](Cursor& last) {
    buyer = last.get(Pr::Proveedo);
    const auto carry = [&](const auto&... field) { (p.f.set(field, last.get(field)), ...); };
    carry(Pr::Producto, Pr::Calidad, Pr::Calidad2, Pr::Calidad3, Pr::Precio, Pr::Rendto, Pr::RendtoX, Pr::FactorR,
          Pr::PorDC, Pr::PorIV, Pr::PorIR, Pr::PreJor, Pr::PreJor2, Pr::PreJor3);
  });
  // A plot without an earlier sale, or with one that had no buyer, proposes supplier 000, which
  // supplierText shows as its name or as not specified.
  if (buyer.trimmed().isEmpty()) buyer = QStringLiteral("000");
  p.buyer = supplierText(store.workspace(), buyer);
  Cursor& holding = store.cursor(tables::alias::EXPLOTA);
  // The proposed invoice number comes from the holding's counter and its FactuL field as they are
  // at opening; the counter itself moves only when the sale is saved.
  p.f.set(Pr::NumFactu, proposedInvoiceNumber(holding.get(Exp::NumFactu), holding.get(Exp::FactuL)));
  return p;
}

ProductionForm productionOf(platform::db::Cursor& production, platform::db::Workspace& ws) {
  ProductionForm p;
  p.f = Record::read(production, productionFields());
  p.buyer = supplierText(ws, p.f.get(Pr::Proveedo));
  return p;
}

Sale recomputeProduction(ProductionForm& p, bool directEstimation) {
  const Record& f = p.f;
  SaleInput in;
  in.gross = f.get(Pr::CantiBru);
  in.yield1 = f.get(Pr::Rendto);
  in.yield2 = f.get(Pr::RendtoX);
  in.factor = f.get(Pr::FactorR);
  in.price = f.get(Pr::Precio);
  in.days = {f.get(Pr::Jornales), f.get(Pr::Jornales2), f.get(Pr::Jornales3)};
  in.dayPrices = {f.get(Pr::PreJor), f.get(Pr::PreJor2), f.get(Pr::PreJor3)};
  in.fuel = f.get(Pr::Combusti);
  in.otherCosts = f.get(Pr::OtrosGas);
  in.discountPct = f.get(Pr::PorDC);
  in.vatPct = f.get(Pr::PorIV);
  in.withholdingPct = f.get(Pr::PorIR);
  in.directEstimation = directEstimation;
  // Every derived figure comes from this one computation, which also gets whether the holding is
  // under direct estimation.
  const Sale s = computeSale(in);
  const std::pair<Field<double>, double> out[] = {
      {Pr::Cantidad, s.net},          {Pr::Importe, s.amount},         {Pr::ImporJor, s.wages[0]},
      {Pr::ImporJor2, s.wages[1]},    {Pr::ImporJor3, s.wages[2]},     {Pr::JornalesT, s.totalDays},
      {Pr::ImporJorT, s.totalWages},  {Pr::PreJorT, s.meanDayPrice},   {Pr::TotalGas, s.totalCosts},
      {Pr::ImporDC, s.discount},      {Pr::BaseIV, s.vatBase},         {Pr::ImporIV, s.vat},
      {Pr::BaseIR, s.withholdingBase}, {Pr::ImporIR, s.withholding},   {Pr::ImporNE, s.netAmount}};
  // Each field holds its figure to the cent: rounded here, on the decimal value, not by the
  // table's writing of the binary one.
  for (const auto& [field, v] : out) p.f.set(field, cents(v));
  // The unrounded figures are returned for the dialog to show, while the form holds the rounded
  // ones.
  return s;
}

std::vector<FieldValue> productionValues(const ProductionForm& p) {
  const std::pair<Field<double>, const char*> labels[] = {
      {Pr::CantiBru, "Cantidad bruta"}, {Pr::Cantidad, "Cantidad s/Rdto."}, {Pr::Precio, "Precio"},
      {Pr::Importe, "Importe"}, {Pr::Rendto, "% Rendimiento 1"}, {Pr::RendtoX, "% Rendimiento 2"},
      {Pr::Jornales, "Jornales 1"}, {Pr::PreJor, "Precio jornal 1"}, {Pr::ImporJor, "Importe jornales 1"},
      {Pr::Jornales2, "Jornales 2"}, {Pr::PreJor2, "Precio jornal 2"}, {Pr::ImporJor2, "Importe jornales 2"},
      {Pr::Jornales3, "Jornales 3"}, {Pr::PreJor3, "Precio jornal 3"}, {Pr::ImporJor3, "Importe jornales 3"},
      {Pr::JornalesT, "Total jornales"}, {Pr::PreJorT, "Precio medio jornal"},
      {Pr::ImporJorT, "Importe total jornales"}, {Pr::Combusti, "Combustible"}, {Pr::OtrosGas, "Otros gastos"},
      {Pr::TotalGas, "Total gastos"}, {Pr::PorDC, "% Descuento comercial"}, {Pr::ImporDC, "Importe descuento"},
      {Pr::PorIV, "% IVA"}, {Pr::BaseIV, "Base IVA"}, {Pr::ImporIV, "Importe IVA"}, {Pr::PorIR, "% IRPF"},
      {Pr::BaseIR, "Base IRPF"}, {Pr::ImporIR, "Importe IRPF"}, {Pr::ImporNE, "Importe neto"}};
  std::vector<FieldValue> out;
  for (const auto& [field, label] : labels) out.push_back({field, QString::fromUtf8(label), p.f.get(field)});
  // The five breakdown lines follow the fixed fields, each as gross, yield and net, numbered from
  // 1.
  for (size_t i = 0; i < kLineGross.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    out.push_back({kLineGross[i], QStringLiteral("Cantidad bruta %1").arg(n), p.f.get(kLineGross[i])});
    out.push_back({kLineYield[i], QStringLiteral("%% Rendimiento %1").arg(n), p.f.get(kLineYield[i])});
    out.push_back({kLineNet[i], QStringLiteral("Cantidad neta %1").arg(n), p.f.get(kLineNet[i])});
  }
  return out;
}

namespace {
// A yield factor as the same yield in per cent (0.9 is 90 %).
double asPercentage(double factor) { return platform::text::roundHalfAway(factor * 100.0, 2); }
}  // namespace

std::array<BreakdownLine, kBreakdownLines> breakdownLines(const ProductionForm& p) {
  std::array<BreakdownLine, kBreakdownLines> lines{};
  // The lines are read straight from the fields, exactly as stored.
  for (size_t i = 0; i < kLineGross.size(); ++i) lines[i] = {p.f.get(kLineGross[i]), p.f.get(kLineYield[i])};
  return lines;
}

std::array<BreakdownLine, kBreakdownLines> breakdownStart(const ProductionForm& p) {
  std::array<BreakdownLine, kBreakdownLines> lines = breakdownLines(p);
  bool others = false;
  for (size_t i = 1; i < kLineGross.size(); ++i) others = others || lines[i].gross != 0;
  // The breakdown's yields are percentages: an entry whose yield is a factor lends it as one.
  if (!others) lines[0] = {p.f.get(Pr::CantiBru), p.f.get(Pr::FactorR) ? asPercentage(p.f.get(Pr::Rendto)) : p.f.get(Pr::Rendto)};
  return lines;
}

void applyBreakdown(ProductionForm& p, const std::array<BreakdownLine, kBreakdownLines>& lines, const Breakdown& b) {
  for (size_t i = 0; i < kLineGross.size(); ++i) {
    p.f.set(kLineGross[i], lines[i].gross);
    p.f.set(kLineYield[i], lines[i].yield);
    // Nets are rounded to the cent like the other computed fields; gross and yield are kept as
    // typed.
    p.f.set(kLineNet[i], cents(b.nets[i]));
  }
  // The entry's own gross, yield 1 and net are replaced by the breakdown's totals, so
  // recomputeProduction works on them afterwards.
  p.f.set(Pr::CantiBru, b.totalGross);
  p.f.set(Pr::Rendto, b.yield);
  p.f.set(Pr::Cantidad, cents(b.totalNet));
  // Yield 1 is now a percentage: an entry that took its yields as factors takes them as
  // percentages from here on, its yield 2 with the same meaning as before.
  if (p.f.get(Pr::FactorR)) {
    p.f.set(Pr::FactorR, false);
    // The factor 0.95 becomes 95, the same yield in per cent.
    p.f.set(Pr::RendtoX, asPercentage(p.f.get(Pr::RendtoX)));
  }
}

SaveOutcome saveProduction(data::Store& store, ProductionForm& p, bool isNew) {
  Cursor& holding = store.cursor(tables::alias::EXPLOTA);
  // The figures are recomputed first, so what is checked and written matches the typed fields and
  // the holding's current estimation setting.
  recomputeProduction(p, holding.get(Exp::EDirecta));
  if (const std::optional<QString> misfit = firstMisfit(productionValues(p))) {
    attention(store, *misfit, true);
    return SaveOutcome::Refused;
  }
  // The buyer's list text is turned back into its code only after the check has passed.
  p.f.set(Pr::Proveedo, cut(codeOf(p.buyer), Pr::Proveedo));
  // The invoice number is stored in its text form, which is also what the counter is compared with
  // below.
  p.f.set(Pr::NumFactu, invoiceNumberText(p.f.get(Pr::NumFactu)));
  const platform::Services& services = store.services();
  Cursor& entries = store.cursor(tables::alias::PRODU);
  const RowValues row = p.f.row();
  // The sale and the holding's invoice counter are one save. The entry's row is locked first (a
  // change), and the holding's row: one that stays locked leaves the counter alone, without a
  // word, as it always did.
  std::optional<data::SaveLock> rowLock;
  // A change locks the row the dialog shows before anything else; if that lock fails nothing is
  // written.
  if (!isNew && !data::lockShownRow(services, entries, p.f.shown(), data::SaveKind::Change, rowLock)) return SaveOutcome::Failed;
  // The holding's row is locked only when it is free; its lock being absent leaves the holding out
  // of the save.
  const std::optional<data::SaveLock> holdingLock = data::lockIfFree(services, holding, false);
  data::ActionSave save(services, {&entries, holdingLock ? &holding : nullptr});
  if (!save) {
    // The message says whether a new row or a change failed.
    data::saveFailed(services, isNew ? data::SaveKind::NewRow : data::SaveKind::Change);
    return SaveOutcome::Failed;
  }
  // If writing the entry fails the function returns without committing, so neither the entry nor
  // the counter is committed.
  if (!(isNew ? data::saveNew(services, entries, row) : data::saveChange(services, entries, p.f.shown(), row)))
    return SaveOutcome::Failed;
  // The holding's counter, never backwards.
  if (holdingLock)
    if (const std::optional<QString> counter = invoiceCounterAfterSave(holding.get(Exp::NumFactu), p.f.get(Pr::NumFactu)))
      holding.replace(RowValues().set(Exp::NumFactu, *counter));
  // The entry and, when its row was locked, the holding's counter are committed together.
  save.commit();
  return SaveOutcome::Saved;
}

}  // namespace economics
