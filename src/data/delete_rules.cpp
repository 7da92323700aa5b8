#include "data/delete_rules.h"

#include <memory>
#include <optional>
#include <QStringList>
#include <string>
#include <vector>

#include "data/locks.h"
#include "data/own_cursor.h"
#include "data/store.h"
#include "data/tables.h"
#include "data/totals.h"
#include "platform/db/error.h"
#include "platform/text/codepage.h"
#include "platform/text/rounding.h"

namespace data {

using platform::db::Cursor;
using platform::db::Field;
using platform::db::RowValues;
using platform::db::TagRef;
using platform::db::Workspace;
namespace expr = platform::expr;

namespace {

const QString kNl = QStringLiteral("\n");

template <class Table>
std::unique_ptr<OwnCursor> probe(Workspace& ws, TagRef order) {
  return std::make_unique<OwnCursor>(ws, Table::kName, order);
}

// Keys are built from fields as the table holds them (trailing blanks kept).
expr::Value key(const QString& text) { return expr::Value::ofChar(platform::text::encode(text)); }

template <class Table>
bool seekFinds(Workspace& ws, TagRef order, const QString& k) {
  return (*probe<Table>(ws, order))->seek(key(k));
}

// xBase STR(n, width, decimals): rounded, right-aligned; asterisks never reach a message here
// because every caller's width holds its value.
QString str(double n, int width, int decimals) {
  return QString::number(platform::text::roundHalfAway(n, decimals), 'f', decimals).rightJustified(width, QLatin1Char(' '));
}

const QString kSupplyLotNotPositioned = QStringLiteral(
    "Para poder eliminiar este registro debe situarse en el mismo producto y lote en la lista de ADQUISICIÓN.");

// The lot a supply came from: same registration number and lot, the supplier's own lot bought
// on the date the supply copied, and with at least the supplied quantity used. Lots matching
// all of it are interchangeable, so the positioned one takes the quantity back.
bool lotTakesSupplyBack(Cursor& lot, Cursor& supply) {
  namespace t = tables;
  if (lot.eof() || supply.eof() || lot.deleted()) return false;
  return lot.get(t::ADQUISI::NRegistro) == supply.get(t::SUMINIS::NRegistro) &&
         lot.get(t::ADQUISI::Lote) == supply.get(t::SUMINIS::Lote) &&
         lot.get(t::ADQUISI::NifOper) == supply.get(t::SUMINIS::NifOper) &&
         lot.get(t::ADQUISI::Fecha) == supply.get(t::SUMINIS::Fecha1) &&
         platform::text::roundHalfAway(lot.get(t::ADQUISI::Utiliza), 2) >=
             platform::text::roundHalfAway(supply.get(t::SUMINIS::Cantidad), 2);
}

struct Refusal {
  QString text;
  bool tones = true;
};

std::optional<Refusal> ruleRefuses(Store& store, std::string_view table, Cursor& c) {
  namespace t = tables;
  Workspace& ws = store.workspace();
  if (table == t::EXPLOTA::kName) {
    if (c.recno() == 1)
      return Refusal{QStringLiteral("La explotación numero 1 no se puede eliminar.") + kNl +
                     QStringLiteral("Sólo pueden modificarse sus datos.")};
    if (seekFinds<t::PARCELAS>(ws, t::PARCELAS::Tag::PARCELAS, c.get(t::EXPLOTA::NExplota)))
      return Refusal{QStringLiteral("      Esta explotación no se puede borrar") + kNl +
                     QStringLiteral("mientras tenga fincas o parcelas en alta.")};
  } else if (table == t::PARCELAS::kName) {
    const QString plot = c.get(t::PARCELAS::NExplota) + c.get(t::PARCELAS::NParcela);
    if (seekFinds<t::GASTOS>(ws, t::GASTOS::Tag::UNO, plot) || seekFinds<t::PRODU>(ws, t::PRODU::Tag::UNO, plot))
      return Refusal{QStringLiteral("      Esta parcela no se puede borrar") + kNl +
                     QStringLiteral("mientras tenga apuntes anotados.")};
    if (seekFinds<t::RECINTOS>(ws, t::RECINTOS::Tag::RECINTOS, plot))
      return Refusal{QStringLiteral("      Esta parcela no se puede borrar") + kNl +
                     QStringLiteral("mientras tenga recintos anotados.")};
  } else if (table == t::PROVEEDO::kName) {
    if (c.get(t::PROVEEDO::Codigo) == QLatin1String("000"))
      return Refusal{QStringLiteral(" El proveedor 000 no se puede eliminar ")};
  } else if (table == t::CODIGOS::kName) {
    const QString code = c.get(t::CODIGOS::Codigo);
    if (code == QLatin1String("001") || code == QLatin1String("002") || code == QLatin1String("003") ||
        code == QLatin1String("004"))
      return Refusal{QStringLiteral(" Los grupos de Gastos/Ingresos 001, 002, 003 y 004 no se pueden eliminar ")};
  } else if (table == t::CONCEPTO::kName) {
    if (c.recno() == 1 && c.get(t::CONCEPTO::NCodigo) == QLatin1String("001") &&
        c.get(t::CONCEPTO::NConcepto) == QLatin1String("  1"))
      return Refusal{QStringLiteral(" El primer registro no se puede eliminar; solamente puede modificarse. ")};
  } else if (table == t::ORDENES::kName) {
    if (c.get(t::ORDENES::Terminar))
      return Refusal{QStringLiteral(" Esta orden no se puede eliminar por estar terminada. Para eliminarla debe "
                                    "dejarse en blanco la fecha de tratamiento.")};
  } else if (table == t::APLICA::kName) {
    if (c.get(t::APLICA::Terminar))
      return Refusal{QStringLiteral(" Este tratamiento no se puede eliminar por estar terminado. Para eliminarlo "
                                    "debe dejarse en blanco la fecha de tratamiento.")};
  } else if (table == t::ADQUISI::kName) {
    if (platform::text::roundHalfAway(c.get(t::ADQUISI::Queda), 2) !=
        platform::text::roundHalfAway(c.get(t::ADQUISI::Cantidad), 2))
      return Refusal{QStringLiteral(" No se puede elimininar el producto. Los datos de cantidad y queda deben de ser iguales")};
  } else if (table == t::OPERADOR::kName) {
    const QString nif = c.get(t::OPERADOR::Nif);
    const QString type = c.get(t::OPERADOR::Tipo);
    if (type.startsWith(QLatin1Char('1')) && seekFinds<t::ORDENES>(ws, t::ORDENES::Tag::ANOASC, nif))
      return Refusal{QStringLiteral(" No se puede elimininar el operador por tener órdenes de tratamiento en alta ")};
    if ((type.startsWith(QLatin1Char('2')) || type.startsWith(QLatin1Char('3'))) &&
        seekFinds<t::ADQUISI>(ws, t::ADQUISI::Tag::NIFOPER2, nif))
      return Refusal{QStringLiteral(" No se puede elimininar el operador por tener productos en alta ")};
  } else if (table == t::PATRON::kName) {
    if (c.recno() == 1) return Refusal{QStringLiteral("La PLANTILLA GENÉRICA no se puede eliminar.") + kNl};
  }
  // A supply's rule is its lot's: read under the lot's lock when the quantity goes back.
  return std::nullopt;
}

// The second question before an application is deleted, with the products to restore by hand.
QString applicationQuestion(Cursor& c, const QString& description) {
  using A = tables::APLICA;
  struct Product {
    Field<double> quantity;
    Field<platform::text::Date> bought;
    Field<QString> number, lot, name;
  };
  static constexpr Product kProducts[] = {
      {A::FitoCan1, A::FechaAd1, A::FitoNum1, A::Lote1, A::FitoNom1},
      {A::FitoCan2, A::FechaAd2, A::FitoNum2, A::Lote2, A::FitoNom2},
      {A::FitoCan3, A::FechaAd3, A::FitoNum3, A::Lote3, A::FitoNom3},
      {A::FitoCan4, A::FechaAd4, A::FitoNum4, A::Lote4, A::FitoNom4},
      {A::FitoCan5, A::FechaAd5, A::FitoNum5, A::Lote5, A::FitoNom5},
      {A::FitoCan6, A::FechaAd6, A::FitoNum6, A::Lote6, A::FitoNom6},
  };
  QStringList lines;
  for (const Product& p : kProducts)
    lines << str(c.get(p.quantity), 10, 2) + QStringLiteral(" Kgr./Ltr. ") + c.get(p.bought).toText() +
                 QStringLiteral(" ") + c.get(p.number) + QStringLiteral(" Lote ") + c.get(p.lot) + QStringLiteral("  ") +
                 c.get(p.name);
  return QStringLiteral(" ¡¡¡ Atención !!! :") + kNl + kNl + QStringLiteral("Seguro que quiere eliminar este registro ?") +
         kNl + kNl + description + kNl + kNl +
         QStringLiteral("Si se elimina este registro deberán restituirse manualmente las cantidades de producto "
                        "consumidas en la ficha del producto:") +
         kNl + kNl + lines.join(kNl);
}

// The notice of an order or application whose enclosure rows were posted to the register.
template <class OrderTable>
QString postedNotice(Cursor& c) {
  constexpr bool application = OrderTable::kName == tables::APLICA::kName;
  const double rows = c.trimmed(OrderTable::NumePro).toDouble() * c.trimmed(OrderTable::NumeRec).toDouble();
  return QStringLiteral("En el CUADERNO DE EXPLOTACIÓN se anotaron ") + str(rows, 3, 0) +
         (application ? QStringLiteral(" registros correspondientes a ésta orden") : QStringLiteral(" registros correspondientes a éste tratamiento")) +
         QStringLiteral(" que deben de eliminarse tambien desde la ventana del CUADERNO DE EXPLOTACIÓN si no se han "
                        "eliminado ya.");
}

// The rows of one table that go with the deleted row: every row of the scope `k` on `order`,
// and the locks the cascade took on them (released when they go, and only those: other
// cursors share these tables).
struct Dependents {
  std::unique_ptr<OwnCursor> probe;
  std::vector<uint32_t> rows;
  std::vector<SaveLock> locks;
};

template <class Table>
Dependents collect(Workspace& ws, TagRef order, const QString& k) {
  Dependents d;
  d.probe = probe<Table>(ws, order);
  Cursor& p = **d.probe;
  p.setScope(key(k));
  const platform::db::ReadSession reading(p.tablePtr());
  for (p.goTop(); !p.eof(); p.skip()) d.rows.push_back(p.recno());
  return d;
}

// Locks every dependent row first, so the cascade happens whole or not at all.
bool lockAll(std::vector<Dependents>& deps, platform::Clock& clock) {
  for (Dependents& d : deps)
    for (uint32_t r : d.rows) {
      Cursor& p = **d.probe;
      p.go(r);
      SaveLock lock(p, SaveLock::Record, clock);
      if (!lock) return false;
      d.locks.push_back(std::move(lock));
    }
  return true;
}

void deleteAll(Dependents& d) {
  Cursor& p = **d.probe;
  for (uint32_t r : d.rows) {
    p.go(r);
    p.markDeleted();
  }
  p.commit();
  d.locks.clear();
}

}  // namespace

namespace {

// The lot, its row locked by the caller and read under that lock, takes the supply's quantity
// back; false (nothing written) when it is not the supply's lot.
bool REPONCANTIDADPRODUCTO(Cursor& lot, Cursor& supply) {
  using L = tables::ADQUISI;
  if (!lotTakesSupplyBack(lot, supply)) return false;
  const double given = supply.get(tables::SUMINIS::Cantidad);
  const double used = platform::text::roundHalfAway(lot.get(L::Utiliza) - given, 2);
  const double left = platform::text::roundHalfAway(lot.get(L::Cantidad) - used, 2);
  lot.replace(RowValues().set(L::Utiliza, used).set(L::Queda, left));
  return true;
}

QString restockedText(Cursor& supply) {
  return QStringLiteral("Se ha repuesto en ADQUISICIÓN la cantidad de ") +
         spanishNumber(platform::text::roundHalfAway(supply.get(tables::SUMINIS::Cantidad), 2), 2) +
         QStringLiteral(" K./L.  del producto ") + supply.trimmed(tables::SUMINIS::Concepto) + QStringLiteral(" del lote ") +
         supply.get(tables::SUMINIS::Lote);
}

const QString kInformationTitle = QStringLiteral(" Información ");

}  // namespace


DeleteOutcome BORRAREGISTRO(Store& store, std::string_view alias, const QString& description, const AlsoWritten& also) {
  namespace t = tables;
  const platform::Services& s = store.services();
  Workspace& ws = store.workspace();
  Cursor& c = store.cursor(alias);
  if (c.eof() || !s.prompter) return DeleteOutcome::Cancelled;  // nobody to say yes

  const QString question = QStringLiteral("Atención:") + kNl + QStringLiteral("¿ Seguro que quiere borrar este registro ?") +
                           kNl + kNl + description;
  if (!s.prompter->yesNo(question, kDeleteTitle, false)) return DeleteOutcome::Cancelled;

  const std::string table = c.table().baseName();
  auto refused = [&s](const Refusal& refusal) {
    if (refusal.tones) failureTones(s.sound);
    s.prompter->stop(refusal.text, kAttentionTitle);
    return DeleteOutcome::Refused;
  };
  // An application is asked about twice; the second question lists its products, so it is
  // only asked of a row the rule lets go, and not while its lock keeps other stations waiting.
  if (table == t::APLICA::kName) {
    if (auto refusal = ruleRefuses(store, table, c)) return refused(*refusal);
    if (!s.prompter->yesNo(applicationQuestion(c, description), kDeleteTitle, false)) return DeleteOutcome::Cancelled;
  }

  auto lockFailed = [&s] {
    failureTones(s.sound);
    s.prompter->stop(kCannotDelete);
    return DeleteOutcome::LockFailed;
  };
  SaveLock rowLock(c, SaveLock::Record, *s.clock);
  if (!rowLock) return lockFailed();
  // From here the row is what the file holds: another station may have deleted it, or changed
  // what the rule looks at, since the window read it.
  if (c.deleted()) {
    s.prompter->stop(kDeletedElsewhere, kAttentionTitle);
    return DeleteOutcome::Gone;
  }
  if (auto refusal = ruleRefuses(store, table, c)) return refused(*refusal);

  // Orders and applications are told apart by operator, number and time together: one
  // operator's numbers repeat, so the number alone would take another order's rows too.
  std::vector<Dependents> deps;
  if (table == t::ORDENES::kName) {
    using O = t::ORDENES;
    deps.push_back(collect<t::ORDENESR>(ws, t::ORDENESR::Tag::ORDENESR, c.get(O::NifAse) + c.get(O::NOrden) + c.get(O::Hora)));
  } else if (table == t::APLICA::kName) {
    using A = t::APLICA;
    deps.push_back(collect<t::APLICAR>(ws, t::APLICAR::Tag::APLICAR, c.get(A::NifApli) + c.get(A::NOrden) + c.get(A::Hora)));
    // The breakdown rows carry the NIF of the operator that saved the application: the
    // operator the window stands on.
    QString operatorNif = c.get(A::NifApli);
    if (ws.isOpen(t::alias::OPERADOR.name) && !store.cursor(t::alias::OPERADOR).eof())
      operatorNif = store.cursor(t::alias::OPERADOR).get(t::OPERADOR::Nif);
    const QString year4 = QString::number(c.get(A::FOrden).year()).rightJustified(4, QLatin1Char(' '));
    deps.push_back(collect<t::APLICADE>(ws, t::APLICADE::Tag::NIFOPER, operatorNif + year4 + c.get(A::NOrden) + c.get(A::Hora)));
  }
  if (!lockAll(deps, *s.clock)) {
    deps.clear();
    rowLock.release();
    return lockFailed();
  }

  // A supply gives its quantity back to its lot in the same save that deletes it: the lot's row
  // locked and checked before anything is written.
  Cursor* lot = nullptr;
  std::optional<SaveLock> lotLock;
  QString restocked;
  if (table == t::SUMINIS::kName) {
    lot = &store.cursor(t::alias::ADQUISI);
    lotLock.emplace(*lot, SaveLock::Record, *s.clock);
    if (!*lotLock) {
      saveFailed(s, SaveKind::Change);
      return DeleteOutcome::LockFailed;
    }
    if (!lotTakesSupplyBack(*lot, c)) {
      s.prompter->stop(kSupplyLotNotPositioned, kAttentionTitle);
      return DeleteOutcome::Refused;
    }
    restocked = restockedText(c);
  }

  std::optional<SaveLock> alsoLock;
  if (also.cursor && !also.cursor->eof()) {
    alsoLock.emplace(*also.cursor, SaveLock::Record, *s.clock);
    if (!*alsoLock) {
      deps.clear();
      return lockFailed();
    }
  }

  // The notices of rows posted to the register, read while the row is live; shown once the
  // whole deletion is saved.
  QStringList notices;
  if (table == t::ORDENES::kName && c.get(t::ORDENES::Anotar)) notices << postedNotice<t::ORDENES>(c);
  if (table == t::APLICA::kName && c.get(t::APLICA::Anotar)) notices << postedNotice<t::APLICA>(c);

  if (deps.empty() && !lot && !alsoLock) {
    c.markDeleted();
    rowLock.release();
    c.commit();
    return DeleteOutcome::Deleted;
  }
  std::vector<Cursor*> written{&c};
  for (Dependents& d : deps) written.push_back(&**d.probe);
  if (lot) written.push_back(lot);
  if (alsoLock) written.push_back(also.cursor);
  ActionSave save(s, written);
  if (!save) {
    deps.clear();
    return lockFailed();
  }
  for (Dependents& d : deps) deleteAll(d);
  if (lot) REPONCANTIDADPRODUCTO(*lot, c);
  c.markDeleted();
  if (alsoLock) also.write(*also.cursor);
  save.commit();
  deps.clear();
  lotLock.reset();
  alsoLock.reset();
  rowLock.release();
  for (const QString& notice : notices) s.prompter->info(notice, kAttentionTitle);
  if (lot) s.prompter->info(restocked, kInformationTitle);
  return DeleteOutcome::Deleted;
}

}  // namespace data
