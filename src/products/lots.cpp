#include "products/lots.h"

#include "data/locks.h"
#include "data/store.h"
#include "products/catalogue.h"
#include "products/products.h"

namespace products {

namespace {

constexpr const char* kLots = "ADQUISI";
constexpr const char* kOperators = "OPERADOR";
constexpr const char* kCatalogue = "PRODUFI";

const std::vector<std::string>& copiedFromProduct() {
  static const std::vector<std::string> f = {"NCodigo", "Codigo",   "Titular",  "NRegistro", "CMXH",     "CMXHL",
                                             "LitrosCal", "PlazoSe", "Precio",   "FitoToxi",  "Objeto",   "Justifi",
                                             "Ubicado1", "IndiToxi", "Observa1", "Observa2",  "Observa3", "Observa4",
                                             "SL",       "FCadu",    "Foto"};
  return f;
}

}  // namespace

const std::vector<std::string>& lotDialogFields() {
  static const std::vector<std::string> f = {
      "NCodigo", "Codigo",   "MACTIVA",  "Titular",  "Concepto", "NRegistro", "CMXH",     "CMXHL",   "LitrosCal",
      "PlazoSe", "FitoToxi", "Precio",   "Objeto",   "Justifi",  "Ubicado1",  "Foto",     "IndiToxi", "Observa1",
      "Observa2", "Observa3", "Observa4", "FCadu",   "SL",       "NifOper",   "RopoOper", "Fecha",   "Lote",
      "Cantidad", "Utiliza",  "Queda",    "PrecioV", "Importe",  "PorIVA",    "IVA",      "ImpTotal", "Nombre",
      "Nif",      "RopoSumi", "Domicilio", "Cpostal", "Localidad", "Provincia"};
  return f;
}

Fields newLotFields(data::Store& store, platform::text::Date today) {
  platform::db::Cursor& lots = store.cursor(kLots);
  Fields f = blankFields(lots, lotDialogFields());
  platform::db::Cursor& product = store.cursor(kCatalogue);
  if (!product.eof()) {
    for (const std::string& n : copiedFromProduct()) {
      const Value v = product.get(n);
      if (v.type == platform::expr::Type::Char) setText(f, n, product.text(n).left(static_cast<int>(at(f, n).str.size())));
      else at(f, n) = v;
    }
    setText(f, "Concepto", product.text("Concepto").left(15));
    setText(f, "MACTIVA", product.text("MACTIVA").left(15));
    setNumber(f, "PrecioV", product.num("Precio"));
  }
  platform::db::Cursor& op = store.cursor(kOperators);
  if (!op.eof()) {
    setText(f, "NifOper", op.trimmed("Nif"));
    setText(f, "RopoOper", op.text("RopoOper"));
    setNumber(f, "PorIVA", op.num("PorIVA"));
  }
  at(f, "Fecha") = Value::ofDate(today);
  return f;
}

Fields positionedLotFields(data::Store& store) { return readFields(store.cursor(kLots), lotDialogFields()); }

void applyActu(Fields& f) {
  const LotAmounts a = actu(number(f, "Precio"), number(f, "Cantidad"), number(f, "Utiliza"), number(f, "PorIVA"));
  setNumber(f, "Importe", a.importe);
  setNumber(f, "IVA", a.iva);
  setNumber(f, "ImpTotal", a.impTotal);
  setNumber(f, "Queda", a.queda);
}

bool saveLot(data::Store& store, Fields& f, bool isNew, double loadedUtiliza) {
  setText(f, "Nif", trimmed(f, "Nif"));
  applyActu(f);
  platform::db::Cursor& lots = store.cursor(kLots);
  auto buildRow = [&f] {
    data::Row row = rowOf(f, lotDialogFields());
    row.set("Texto", lotSearchText(text(f, "Codigo"), text(f, "NRegistro"), text(f, "Concepto"), text(f, "MACTIVA"),
                                   text(f, "Titular"), text(f, "Nombre"), text(f, "Domicilio"), text(f, "Localidad")));
    row.set("IndiToxi", toxicityLetter(text(f, "FitoToxi")));
    return row;
  };
  bool written = false;
  if (isNew) {
    written = data::saveNew(store.services(), lots, buildRow());
    if (written) {
      platform::db::Cursor& op = store.cursor(kOperators);
      if (!op.eof()) {
        if (data::reclock(op, *store.services().clock, data::kLockSeconds)) {
          op.put("PorIVA", number(f, "PorIVA"));
          op.unlock();
          op.commit();
        } else {
          data::failureTones(store.services().sound);
        }
      }
    }
  } else {
    const bool usedTyped = stored2(number(f, "Utiliza")) != stored2(loadedUtiliza);
    written = data::saveChange(store.services(), lots, [&](platform::db::Cursor& c) {
      c.go(c.recno());  // what other stations stored while the dialog was open
      if (!usedTyped) {
        setNumber(f, "Utiliza", c.num("Utiliza"));
        applyActu(f);
      }
      c.replace(buildRow().values());
    });
  }
  storeDocumentFolder(store, trimmed(f, "Ubicado1"));
  return written;
}

DecrementResult decrementLot(data::Store& store, uint32_t lotRecno, double quantity) {
  OwnCursor lot(store.workspace(), kLots, 0);
  lot->go(lotRecno);
  if (lot->eof())
    return {false, failedDecrementLine(quantity, QString(), QString(), QString(), QStringLiteral("el lote ya no existe"))};
  auto line = [&](const QString& reason) {
    return failedDecrementLine(quantity, lot->text("NRegistro"), lot->text("Lote"), lot->text("Concepto"), reason);
  };
  if (!data::reclock(*lot, *store.services().clock, data::kLockSeconds)) {
    data::saveFailed(store.services(), data::SaveKind::Change);
    return {false, line(QStringLiteral("lote bloqueado por otro usuario"))};
  }
  DecrementResult out;
  try {
    lot->go(lotRecno);  // read again now that nobody else can change it
    const double q = stored2(quantity);
    const double cantidad = stored2(lot->num("Cantidad"));
    const double utiliza = stored2(lot->num("Utiliza") + q);
    const double queda = stored2(cantidad - utiliza);
    if (queda < 0) {
      out = {false, line(QStringLiteral("sólo quedan ") + QString::number(stored2(lot->num("Queda")), 'f', 2))};
    } else {
      lot->replace({{"Utiliza", Value::ofNum(utiliza)}, {"Queda", Value::ofNum(queda)}});
      out = {true, decrementLine(quantity, lot->text("NRegistro"), lot->text("Lote"), lot->text("Concepto"))};
    }
  } catch (...) {
    lot->unlock();
    throw;
  }
  lot->unlock();
  lot->commit();
  return out;
}

bool VALIDACANTIDADPRODUCTO(data::Store& store, const std::vector<uint32_t>& lots, const std::vector<double>& needed,
                            bool isNew, const QString& table, std::vector<QString>* labels) {
  std::vector<Slot> parts;
  {
    OwnCursor lot(store.workspace(), kLots, 0);
    for (size_t i = 0; i < lots.size() && i < 6; ++i) {
      Slot s;
      s.needed = i < needed.size() ? needed[i] : 0;
      if (lots[i] != 0) {
        lot->go(lots[i]);
        s.left = lot->eof() ? 0 : lot->num("Queda");
      }
      parts.push_back(s);
    }
  }
  const StockCheck check = stockCheck(parts, isNew, table);
  if (labels) labels->assign(check.labels.begin(), check.labels.end());
  if (platform::Prompter* p = store.services().prompter)
    for (const QString& m : check.messages) p->stop(m, data::kAttentionTitle);
  return check.ok;
}

int RESTACANTIDADPRODUCTO(data::Store& store, const std::vector<uint32_t>& lots, bool isNew, const QString& table,
                          const std::vector<double>& quantities) {
  if (!isNew) return 0;
  const bool supply = table == QLatin1String("SUMINIS");
  if (!supply && table != QLatin1String("APLICA")) return 0;
  QStringList done, failed;
  int count = 0;
  const size_t n = supply ? std::min<size_t>(1, lots.size()) : lots.size();
  for (size_t i = 0; i < n; ++i) {
    const double q = i < quantities.size() ? quantities[i] : 0;
    const DecrementResult r = decrementLot(store, lots[i], q);
    (r.done ? done : failed) << r.line;
    if (r.done) ++count;
  }
  if (platform::Prompter* p = store.services().prompter)
    p->info(decrementSummary(supply, done, failed), supply ? kSupplySummaryTitle : kApplicationSummaryTitle);
  return count;
}

}  // namespace products
