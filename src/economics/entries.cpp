#include "economics/entries.h"

#include "data/locks.h"
#include "data/numbering.h"
#include "data/tables.h"
#include "data/store.h"
#include "economics/expense_logic.h"
#include "holdings/own_cursor.h"
#include "platform/text/codepage.h"

namespace economics {

using holdings::at;
using holdings::number;
using holdings::OwnCursor;
using holdings::setText;
using holdings::text;
using holdings::trimmed;
using platform::db::Cursor;
using platform::text::Date;

namespace {

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::string bytes(const QString& s) { return platform::text::encode(s); }
Value chars(const QString& s, int width) {
  return Value::ofChar(bytes(s.left(width).leftJustified(width, QLatin1Char(' '))));
}

// The last row of the plot's campaign in GASTOS or PRODU (tag 1), or nothing.
template <typename Fn>
void withLastEntry(data::Store& store, const std::string& table, const EntryPlace& place, Fn fn) {
  OwnCursor c(store.workspace(), table, 1);
  c->setScope(Value::ofChar(place.nexplota + place.nparcela + place.campaignKey()));
  c->goBottom();
  if (!c->eof()) fn(*c);
}

}  // namespace

std::string EntryPlace::campaignKey() const { return QString::number(campaign).rightJustified(4, QLatin1Char(' ')).toStdString(); }

EntryPlace activePlace(data::Store& store, int campaign) {
  return {store.cursor("EXPLOTA").get("NExplota").str, store.cursor("PARCELAS").get("NParcela").str, campaign};
}

QString supplierText(data::Store& store, const QString& code) {
  OwnCursor c(store.workspace(), "PROVEEDO", 1);
  if (!code.trimmed().isEmpty() && c->seek(Value::ofChar(bytes(code)))) return listText(c->text("Codigo"), c->text("Nombre"));
  return kNoSupplier;
}

QString groupText(data::Store& store, const QString& code) {
  if (code.trimmed().isEmpty()) return {};
  OwnCursor c(store.workspace(), "CODIGOS", 1);
  if (c->seek(Value::ofChar(bytes(code)))) return listText(c->text("Codigo"), c->text("NomCodigo"));
  return {};
}

QString usualGroupText(data::Store& store, const QString& supplierCode) {
  OwnCursor c(store.workspace(), "PROVEEDO", 1);
  if (!c->seek(Value::ofChar(bytes(supplierCode)))) return {};
  return groupText(store, c->text("Grupo"));
}

QStringList conceptNames(data::Store& store, const QString& groupCode) {
  QStringList out;
  if (groupCode.trimmed().isEmpty()) return out;
  OwnCursor c(store.workspace(), "CONCEPTO", 1);
  c->setScope(Value::ofChar(bytes(groupCode)));
  for (c->goTop(); !c->eof(); c->skip()) out << c->trimmed("Concepto");
  return out;
}

// ---------------------------------------------------------------------------------------------
// Expenses

const std::vector<std::string>& expenseFields() {
  static const std::vector<std::string> f = {"NExplota", "NParcela", "CAMPANA",  "Fecha",    "FPago",    "Codigo",
                                             "Concepto", "Proveedo", "Tipo",     "Precio",   "Cantidad", "Importe",
                                             "PorIVA",   "IVA",      "Total",    "Observa1", "Observa2", "Observa3",
                                             "NombrePr", "NifPr"};
  return f;
}

ExpenseForm newExpense(data::Store& store, const EntryPlace& place) {
  ExpenseForm e;
  e.f = holdings::blankFields(store.cursor("GASTOS"), expenseFields());
  at(e.f, "NExplota") = Value::ofChar(place.nexplota);
  at(e.f, "NParcela") = Value::ofChar(place.nparcela);
  at(e.f, "CAMPANA") = Value::ofChar(place.campaignKey());
  withLastEntry(store, "GASTOS", place, [&](Cursor& last) {
    at(e.f, "Fecha") = Value::ofDate(last.date("Fecha"));
    at(e.f, "PorIVA") = Value::ofNum(last.num("PorIVA"));
  });
  at(e.f, "Tipo") = Value::ofNum(1);
  at(e.f, "Cantidad") = Value::ofNum(1);
  e.supplier = kNoSupplier;
  return e;
}

ExpenseForm expenseOf(data::Store& store) {
  Cursor& g = store.cursor("GASTOS");
  ExpenseForm e;
  e.f = holdings::readFields(g, expenseFields());
  e.supplier = supplierText(store, text(e.f, "Proveedo"));
  e.group = groupText(store, text(e.f, "Codigo"));
  e.conceptText = trimmed(e.f, "Concepto");
  return e;
}

void recomputeExpense(ExpenseForm& e) {
  const Amounts a = computeAmounts(number(e.f, "Precio"), number(e.f, "Cantidad"), number(e.f, "PorIVA"));
  at(e.f, "Importe") = Value::ofNum(a.amount);
  at(e.f, "IVA") = Value::ofNum(a.vat);
  at(e.f, "Total") = Value::ofNum(a.total);
}

std::vector<FieldValue> expenseValues(const ExpenseForm& e) {
  return {{"Precio", QStringLiteral("Precio"), number(e.f, "Precio")},
          {"Cantidad", QStringLiteral("Cantidad"), number(e.f, "Cantidad")},
          {"PorIVA", QStringLiteral("% IVA"), number(e.f, "PorIVA")},
          {"Importe", QStringLiteral("Importe"), number(e.f, "Importe")},
          {"IVA", QStringLiteral("IVA"), number(e.f, "IVA")},
          {"Total", QStringLiteral("Total"), number(e.f, "Total")}};
}

namespace {

// Step 2 of the save: codes from the list texts, the supplier's name and tax number.
void completeExpense(data::Store& store, ExpenseForm& e) {
  const QString supplier = codeOf(e.supplier);
  at(e.f, "Proveedo") = chars(supplier, 3);
  at(e.f, "Codigo") = chars(codeOf(e.group), 3);
  // The entry keeps the first 30 characters of a 40-character concept name.
  at(e.f, "Concepto") = chars(e.conceptText, 30);
  OwnCursor c(store.workspace(), "PROVEEDO", 1);
  const bool found = c->seek(Value::ofChar(bytes(supplier)));
  at(e.f, "NombrePr") = chars(found ? c->trimmed("Nombre") : QString(), 50);
  at(e.f, "NifPr") = chars(found ? c->trimmed("Nif") : QString(), 10);
}

void attention(data::Store& store, const QString& message, bool stop) {
  if (platform::Prompter* p = store.services().prompter) {
    if (stop) p->stop(message, data::kAttentionTitle);
    else p->info(message, data::kAttentionTitle);
  }
}

}  // namespace

SaveOutcome saveExpense(data::Store& store, ExpenseForm& e, bool isNew, const std::vector<uint32_t>& selectedPlots) {
  if (e.group.trimmed().isEmpty()) {
    attention(store, kNoGroupMessage, false);
    return SaveOutcome::Refused;
  }
  recomputeExpense(e);
  if (const std::optional<QString> misfit = firstMisfit("GASTOS", expenseValues(e))) {
    attention(store, *misfit, true);
    return SaveOutcome::Refused;
  }
  completeExpense(store, e);
  Cursor& entries = store.cursor("GASTOS");
  const platform::Services& services = store.services();

  if (!isNew || selectedPlots.empty()) {
    const data::Row row = holdings::rowOf(e.f, expenseFields());
    const bool ok = isNew ? data::saveNew(services, entries, row) : data::saveChange(services, entries, row);
    return ok ? SaveOutcome::Saved : SaveOutcome::Failed;
  }

  if (!services.prompter || !services.prompter->yesNo(splitQuestion(), kSplitTitle, false)) return SaveOutcome::Declined;

  // The plots and their surfaces, read without moving the plots pane.
  std::vector<std::string> plotNumbers;
  std::vector<double> surfaces;
  {
    OwnCursor plots(store.workspace(), "PARCELAS", 0);
    for (uint32_t recno : selectedPlots) {
      plots->go(recno);
      if (plots->eof()) continue;  // deleted meanwhile by another station
      plotNumbers.push_back(plots->get("NParcela").str);
      surfaces.push_back(plots->num("Superficie"));
    }
  }
  const std::vector<Share> shares = splitBySurface(surfaces, number(e.f, "Cantidad"), number(e.f, "Precio"), number(e.f, "PorIVA"));
  for (size_t i = 0; i < shares.size(); ++i) {
    Fields row = e.f;
    at(row, "NParcela") = Value::ofChar(plotNumbers[i]);
    at(row, "Cantidad") = Value::ofNum(shares[i].quantity);
    at(row, "Importe") = Value::ofNum(shares[i].amounts.amount);
    at(row, "IVA") = Value::ofNum(shares[i].amounts.vat);
    at(row, "Total") = Value::ofNum(shares[i].amounts.total);
    // A plot whose row cannot be written is skipped after its message; the others are saved.
    data::saveNew(services, entries, holdings::rowOf(row, expenseFields()));
  }
  return SaveOutcome::Saved;
}

void learnConcept(data::Store& store, const ExpenseForm& e) {
  const QString group = codeOf(e.group);
  if (group.trimmed().isEmpty()) return;
  const QString conceptName = e.conceptText;
  OwnCursor concepts(store.workspace(), "CONCEPTO", 2);
  const bool found = concepts->seek(Value::ofChar(bytes(group + conceptName.trimmed().toUpper())));
  const platform::Services& services = store.services();
  switch (learningStep(group, found)) {
    case Learning::Nothing: return;
    case Learning::RememberProduct:
    case Learning::ForgetProduct: {
      Cursor& settingsRow = store.cursor("FRECU2");
      if (settingsRow.eof()) settingsRow.goTop();
      if (settingsRow.eof() || !data::RECLOCK(settingsRow, *services.clock, data::kLockSeconds)) return;
      const bool keep = found;
      try {
        // The settings record keeps 30 characters of a 40-character name, and a quantity its
        // field can hold (else none rather than a refused write).
        settingsRow.put("Concepto", keep ? concepts->text("Concepto").trimmed().left(30) : QString());
        settingsRow.put("MACTIVA", keep ? concepts->text("MACTIVA") : QString());
        settingsRow.put("NRegistro", keep ? concepts->text("NRegistro") : QString());
        const double quantity = number(e.f, "Cantidad");
        settingsRow.put("Cantidad", fitsField(quantity, 8, 2) ? quantity : 0.0);
      } catch (...) {
        settingsRow.unlock();
        throw;
      }
      settingsRow.unlock();
      settingsRow.commit();
      return;
    }
    case Learning::OfferToAdd: {
      if (!services.prompter ||
          !services.prompter->yesNo(addConceptQuestion(conceptName, e.group), kAddConceptTitle, true))
        return;
      OwnCursor numbered(store.workspace(), std::string(tables::CONCEPTO::kName), tables::CONCEPTO::Tag::NCODIGO.number);
      data::Row row;
      row.set(std::string(tables::CONCEPTO::NCodigo.name), group)
          .set(std::string(tables::CONCEPTO::Concepto.name), conceptName.trimmed().left(40));
      data::saveNewNumbered(services, *numbered, tables::CONCEPTO::NConcepto,
                            data::NumberScope{tables::CONCEPTO::Tag::NCODIGO, group, true, {}}, row);
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Production

const std::vector<std::string>& productionFields() {
  static const std::vector<std::string> f = joined(
      {{"NExplota", "NParcela", "CAMPANA", "Fecha", "Proveedo", "Producto", "Calidad", "Calidad2", "Calidad3",
        "Concepto", "Rendto", "RendtoX", "FactorR", "CantiBru", "Cantidad", "Precio", "Importe", "Jornales",
        "Observa1", "Observa2", "Observa3", "PorDC", "PorIV", "PorIR", "PreJor", "BaseIV", "BaseIR", "ImporDC",
        "ImporIV", "ImporIR", "ImporNE", "ImporJor", "OtrosGas", "TotalGas", "NumFactu", "FPago", "Jornales2",
        "PreJor2", "ImporJor2", "Jornales3", "PreJor3", "ImporJor3", "Combusti", "JornalesT", "PreJorT", "ImporJorT"},
       holdings::numbered("CantiBru", 1, 5), holdings::numbered("Rendto", 1, 5), holdings::numbered("Cantidad", 1, 5)});
  return f;
}

ProductionForm newProduction(data::Store& store, const EntryPlace& place, const Date& today) {
  ProductionForm p;
  p.f = holdings::blankFields(store.cursor("PRODU"), productionFields());
  at(p.f, "NExplota") = Value::ofChar(place.nexplota);
  at(p.f, "NParcela") = Value::ofChar(place.nparcela);
  at(p.f, "CAMPANA") = Value::ofChar(place.campaignKey());
  at(p.f, "Fecha") = Value::ofDate(today);
  QString buyer;
  withLastEntry(store, "PRODU", place, [&](Cursor& last) {
    buyer = last.text("Proveedo");
    for (const char* name : {"Producto", "Calidad", "Calidad2", "Calidad3", "Precio", "Rendto", "RendtoX", "FactorR",
                             "PorDC", "PorIV", "PorIR", "PreJor", "PreJor2", "PreJor3"})
      at(p.f, name) = last.get(name);
  });
  if (buyer.trimmed().isEmpty()) buyer = QStringLiteral("000");
  p.buyer = supplierText(store, buyer);
  Cursor& holding = store.cursor("EXPLOTA");
  setText(p.f, "NumFactu", proposedInvoiceNumber(holding.text("NumFactu"), holding.logical("FactuL")));
  return p;
}

ProductionForm productionOf(data::Store& store) {
  ProductionForm p;
  p.f = holdings::readFields(store.cursor("PRODU"), productionFields());
  p.buyer = supplierText(store, text(p.f, "Proveedo"));
  return p;
}

Sale recomputeProduction(ProductionForm& p, bool directEstimation) {
  SaleInput in;
  in.gross = number(p.f, "CantiBru");
  in.yield1 = number(p.f, "Rendto");
  in.yield2 = number(p.f, "RendtoX");
  in.factor = holdings::logical(p.f, "FactorR");
  in.price = number(p.f, "Precio");
  in.days = {number(p.f, "Jornales"), number(p.f, "Jornales2"), number(p.f, "Jornales3")};
  in.dayPrices = {number(p.f, "PreJor"), number(p.f, "PreJor2"), number(p.f, "PreJor3")};
  in.fuel = number(p.f, "Combusti");
  in.otherCosts = number(p.f, "OtrosGas");
  in.discountPct = number(p.f, "PorDC");
  in.vatPct = number(p.f, "PorIV");
  in.withholdingPct = number(p.f, "PorIR");
  in.directEstimation = directEstimation;
  const Sale s = computeSale(in);
  const std::pair<const char*, double> out[] = {
      {"Cantidad", s.net},          {"Importe", s.amount},       {"ImporJor", s.wages[0]},    {"ImporJor2", s.wages[1]},
      {"ImporJor3", s.wages[2]},    {"JornalesT", s.totalDays},  {"ImporJorT", s.totalWages}, {"PreJorT", s.meanDayPrice},
      {"TotalGas", s.totalCosts},   {"ImporDC", s.discount},     {"BaseIV", s.vatBase},       {"ImporIV", s.vat},
      {"BaseIR", s.withholdingBase}, {"ImporIR", s.withholding}, {"ImporNE", s.netAmount}};
  for (const auto& [name, v] : out) at(p.f, name) = Value::ofNum(v);
  return s;
}

std::vector<FieldValue> productionValues(const ProductionForm& p) {
  static const std::pair<const char*, const char*> labels[] = {
      {"CantiBru", "Cantidad bruta"}, {"Cantidad", "Cantidad s/Rdto."}, {"Precio", "Precio"}, {"Importe", "Importe"},
      {"Rendto", "% Rendimiento 1"}, {"RendtoX", "% Rendimiento 2"}, {"Jornales", "Jornales 1"}, {"PreJor", "Precio jornal 1"},
      {"ImporJor", "Importe jornales 1"}, {"Jornales2", "Jornales 2"}, {"PreJor2", "Precio jornal 2"},
      {"ImporJor2", "Importe jornales 2"}, {"Jornales3", "Jornales 3"}, {"PreJor3", "Precio jornal 3"},
      {"ImporJor3", "Importe jornales 3"}, {"JornalesT", "Total jornales"}, {"PreJorT", "Precio medio jornal"},
      {"ImporJorT", "Importe total jornales"}, {"Combusti", "Combustible"}, {"OtrosGas", "Otros gastos"},
      {"TotalGas", "Total gastos"}, {"PorDC", "% Descuento comercial"}, {"ImporDC", "Importe descuento"},
      {"PorIV", "% IVA"}, {"BaseIV", "Base IVA"}, {"ImporIV", "Importe IVA"}, {"PorIR", "% IRPF"},
      {"BaseIR", "Base IRPF"}, {"ImporIR", "Importe IRPF"}, {"ImporNE", "Importe neto"}};
  std::vector<FieldValue> out;
  for (const auto& [field, label] : labels) out.push_back({field, QString::fromUtf8(label), number(p.f, field)});
  for (int i = 1; i <= kBreakdownLines; ++i) {
    const std::string n = std::to_string(i);
    out.push_back({"CantiBru" + n, QStringLiteral("Cantidad bruta %1").arg(i), number(p.f, "CantiBru" + n)});
    out.push_back({"Rendto" + n, QStringLiteral("%% Rendimiento %1").arg(i), number(p.f, "Rendto" + n)});
    out.push_back({"Cantidad" + n, QStringLiteral("Cantidad neta %1").arg(i), number(p.f, "Cantidad" + n)});
  }
  return out;
}

std::array<BreakdownLine, kBreakdownLines> breakdownLines(const ProductionForm& p) {
  std::array<BreakdownLine, kBreakdownLines> lines{};
  for (int i = 0; i < kBreakdownLines; ++i) {
    const std::string n = std::to_string(i + 1);
    lines[static_cast<size_t>(i)] = {number(p.f, "CantiBru" + n), number(p.f, "Rendto" + n)};
  }
  return lines;
}

std::array<BreakdownLine, kBreakdownLines> breakdownStart(const ProductionForm& p) {
  std::array<BreakdownLine, kBreakdownLines> lines = breakdownLines(p);
  bool others = false;
  for (int i = 1; i < kBreakdownLines; ++i) others = others || lines[static_cast<size_t>(i)].gross != 0;
  if (!others) lines[0] = {number(p.f, "CantiBru"), number(p.f, "Rendto")};
  return lines;
}

void applyBreakdown(ProductionForm& p, const std::array<BreakdownLine, kBreakdownLines>& lines, const Breakdown& b) {
  for (int i = 0; i < kBreakdownLines; ++i) {
    const std::string n = std::to_string(i + 1);
    at(p.f, "CantiBru" + n) = Value::ofNum(lines[static_cast<size_t>(i)].gross);
    at(p.f, "Rendto" + n) = Value::ofNum(lines[static_cast<size_t>(i)].yield);
    at(p.f, "Cantidad" + n) = Value::ofNum(b.nets[static_cast<size_t>(i)]);
  }
  at(p.f, "CantiBru") = Value::ofNum(b.totalGross);
  at(p.f, "Rendto") = Value::ofNum(b.yield);
  at(p.f, "Cantidad") = Value::ofNum(b.totalNet);
}

SaveOutcome saveProduction(data::Store& store, ProductionForm& p, bool isNew) {
  Cursor& holding = store.cursor("EXPLOTA");
  recomputeProduction(p, holding.logical("EDirecta"));
  if (const std::optional<QString> misfit = firstMisfit("PRODU", productionValues(p))) {
    attention(store, *misfit, true);
    return SaveOutcome::Refused;
  }
  at(p.f, "Proveedo") = chars(codeOf(p.buyer), 3);
  setText(p.f, "NumFactu", invoiceNumberText(text(p.f, "NumFactu")));
  const platform::Services& services = store.services();
  Cursor& entries = store.cursor("PRODU");
  const data::Row row = holdings::rowOf(p.f, productionFields());
  if (!(isNew ? data::saveNew(services, entries, row) : data::saveChange(services, entries, row)))
    return SaveOutcome::Failed;

  // The holding's counter, never backwards; a locked holding row skips it without a word.
  if (const std::optional<QString> counter = invoiceCounterAfterSave(holding.text("NumFactu"), text(p.f, "NumFactu"))) {
    if (!holding.eof() && data::RECLOCK(holding, *services.clock, data::kLockSeconds)) {
      try {
        holding.put("NumFactu", *counter);
      } catch (...) {
        holding.unlock();
        throw;
      }
      holding.unlock();
      holding.commit();
    }
  }
  return SaveOutcome::Saved;
}

}  // namespace economics
