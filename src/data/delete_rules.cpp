#include "data/delete_rules.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/locks.h"
#include "data/store.h"
#include "platform/db/error.h"
#include "platform/text/rounding.h"

namespace data {

using platform::db::Cursor;
using platform::db::Workspace;
namespace expr = platform::expr;

namespace {

const QString kNl = QStringLiteral("\n");

// A cursor of the rule's own on a table (sharing the open file), so that the cursors the
// windows use keep their position, order and scope whatever the rule reads.
class Probe {
 public:
  Probe(Workspace& ws, const std::string& table, int order) : ws_(ws), selected_(ws.selected()) {
    static int serial = 0;
    alias_ = "~" + table + std::to_string(++serial);
    cursor_ = &ws_.open(alias_, table, platform::db::OpenMode::Shared);
    cursor_->setOrder(order);
    ws_.select(selected_);
  }
  ~Probe() {
    ws_.close(alias_);
    ws_.select(selected_);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  Cursor& operator*() { return *cursor_; }
  Cursor* operator->() { return cursor_; }

 private:
  Workspace& ws_;
  std::string selected_;
  std::string alias_;
  Cursor* cursor_ = nullptr;
};

// Raw field bytes of the current row, for building keys.
std::string raw(Cursor& c, std::string_view field) { return c.get(field).str; }

bool seekFinds(Workspace& ws, const std::string& table, int order, const std::string& key) {
  Probe p(ws, table, order);
  return p->seek(expr::Value::ofChar(key));
}

// xBase STR(n, width, decimals): rounded, right-aligned; asterisks never reach a message here
// because every caller's width holds its value.
QString str(double n, int width, int decimals) {
  return QString::number(platform::text::roundHalfAway(n, decimals), 'f', decimals).rightJustified(width, QLatin1Char(' '));
}

struct Refusal {
  QString text;
  bool tones = true;
};

std::optional<Refusal> ruleRefuses(Store& store, const std::string& table, Cursor& c) {
  Workspace& ws = store.workspace();
  if (table == "EXPLOTA") {
    if (c.recno() == 1)
      return Refusal{QStringLiteral("La explotación numero 1 no se puede eliminar.") + kNl +
                     QStringLiteral("Sólo pueden modificarse sus datos.")};
    if (seekFinds(ws, "PARCELAS", 1, raw(c, "NExplota")))
      return Refusal{QStringLiteral("      Esta explotación no se puede borrar") + kNl +
                     QStringLiteral("mientras tenga fincas o parcelas en alta.")};
  } else if (table == "PARCELAS") {
    const std::string key = raw(c, "NExplota") + raw(c, "NParcela");
    if (seekFinds(ws, "GASTOS", 1, key) || seekFinds(ws, "PRODU", 1, key))
      return Refusal{QStringLiteral("      Esta parcela no se puede borrar") + kNl +
                     QStringLiteral("mientras tenga apuntes anotados.")};
    if (seekFinds(ws, "RECINTOS", 1, key))
      return Refusal{QStringLiteral("      Esta parcela no se puede borrar") + kNl +
                     QStringLiteral("mientras tenga recintos anotados.")};
  } else if (table == "PROVEEDO") {
    if (raw(c, "Codigo") == "000") return Refusal{QStringLiteral(" El proveedor 000 no se puede eliminar ")};
  } else if (table == "CODIGOS") {
    const std::string code = raw(c, "Codigo");
    if (code == "001" || code == "002" || code == "003" || code == "004")
      return Refusal{QStringLiteral(" Los grupos de Gastos/Ingresos 001, 002, 003 y 004 no se pueden eliminar ")};
  } else if (table == "CONCEPTO") {
    if (c.recno() == 1 && raw(c, "NCodigo") == "001" && raw(c, "NConcepto") == "  1")
      return Refusal{QStringLiteral(" El primer registro no se puede eliminar; solamente puede modificarse. ")};
  } else if (table == "ORDENES") {
    if (c.logical("Terminar"))
      return Refusal{QStringLiteral(" Esta orden no se puede eliminar por estar terminada. Para eliminarla debe "
                                    "dejarse en blanco la fecha de tratamiento.")};
  } else if (table == "APLICA") {
    if (c.logical("Terminar"))
      return Refusal{QStringLiteral(" Este tratamiento no se puede eliminar por estar terminado. Para eliminarlo "
                                    "debe dejarse en blanco la fecha de tratamiento.")};
  } else if (table == "ADQUISI") {
    if (platform::text::roundHalfAway(c.num("Queda"), 2) != platform::text::roundHalfAway(c.num("Cantidad"), 2))
      return Refusal{QStringLiteral(" No se puede elimininar el producto. Los datos de cantidad y queda deben de ser iguales")};
  } else if (table == "OPERADOR") {
    const std::string nif = raw(c, "Nif");
    const QString type = c.text("Tipo");
    if (type.startsWith(QLatin1Char('1')) && seekFinds(ws, "ORDENES", 3, nif))
      return Refusal{QStringLiteral(" No se puede elimininar el operador por tener órdenes de tratamiento en alta ")};
    if ((type.startsWith(QLatin1Char('2')) || type.startsWith(QLatin1Char('3'))) && seekFinds(ws, "ADQUISI", 2, nif))
      return Refusal{QStringLiteral(" No se puede elimininar el operador por tener productos en alta ")};
  } else if (table == "PATRON") {
    if (c.recno() == 1) return Refusal{QStringLiteral("La PLANTILLA GENÉRICA no se puede eliminar.") + kNl};
  } else if (table == "SUMINIS") {
    Cursor& lot = store.cursor("ADQUISI");
    if (lot.eof() || raw(lot, "NRegistro") != raw(c, "NRegistro") || raw(lot, "Lote") != raw(c, "Lote"))
      return Refusal{QStringLiteral("Para poder eliminiar este registro debe situarse en el mismo producto y lote en la "
                                    "lista de ADQUISICIÓN."),
                     false};
  }
  return std::nullopt;
}

// The second question before an application is deleted, with the products to restore by hand.
QString applicationQuestion(Cursor& c, const QString& description) {
  QStringList lines;
  for (int i = 1; i <= 6; ++i) {
    const std::string n = std::to_string(i);
    lines << str(c.num("FitoCan" + n), 10, 2) + QStringLiteral(" Kgr./Ltr. ") + c.date("FechaAd" + n).toText() +
                 QStringLiteral(" ") + c.text("FitoNum" + n) + QStringLiteral(" Lote ") + c.text("Lote" + n) +
                 QStringLiteral("  ") + c.text("FitoNom" + n);
  }
  return QStringLiteral(" ¡¡¡ Atención !!! :") + kNl + kNl + QStringLiteral("Seguro que quiere eliminar este registro ?") +
         kNl + kNl + description + kNl + kNl +
         QStringLiteral("Si se elimina este registro deberán restituirse manualmente las cantidades de producto "
                        "consumidas en la ficha del producto:") +
         kNl + kNl + lines.join(kNl);
}

QString postedNotice(Cursor& c, bool application) {
  const double rows = c.trimmed("NumePro").toDouble() * c.trimmed("NumeRec").toDouble();
  return QStringLiteral("En el CUADERNO DE EXPLOTACIÓN se anotaron ") + str(rows, 3, 0) +
         (application ? QStringLiteral(" registros correspondientes a ésta orden") : QStringLiteral(" registros correspondientes a éste tratamiento")) +
         QStringLiteral(" que deben de eliminarse tambien desde la ventana del CUADERNO DE EXPLOTACIÓN si no se han "
                        "eliminado ya.");
}

// The rows of one table that go with the deleted row: every row of the scope `key` on `order`.
struct Dependents {
  std::unique_ptr<Probe> probe;
  std::vector<uint32_t> rows;
  std::vector<uint32_t> locked;
};

Dependents collect(Workspace& ws, const std::string& table, int order, const std::string& key) {
  Dependents d;
  d.probe = std::make_unique<Probe>(ws, table, order);
  Cursor& p = **d.probe;
  p.setScope(expr::Value::ofChar(key));
  for (p.goTop(); !p.eof(); p.skip()) d.rows.push_back(p.recno());
  return d;
}

// Locks every dependent row first, so the cascade happens whole or not at all.
bool lockAll(std::vector<Dependents>& deps, platform::Clock& clock) {
  for (Dependents& d : deps)
    for (uint32_t r : d.rows) {
      Cursor& p = **d.probe;
      p.go(r);
      if (!reclock(p, clock, kLockSeconds)) return false;
      d.locked.push_back(r);
    }
  return true;
}

// Releases only the locks the cascade took: other cursors share these tables.
void release(Dependents& d) {
  for (uint32_t r : d.locked) (*d.probe)->table().unlock(r);
  d.locked.clear();
}

void releaseAll(std::vector<Dependents>& deps) {
  for (Dependents& d : deps) release(d);
}

void deleteAll(Dependents& d) {
  Cursor& p = **d.probe;
  for (uint32_t r : d.rows) {
    p.go(r);
    p.markDeleted();
  }
  p.commit();
  release(d);
}

}  // namespace

bool reponCantidadProducto(Store& store) {
  const platform::Services& s = store.services();
  Cursor& lot = store.cursor("ADQUISI");
  Cursor& supply = store.cursor("SUMINIS");
  const double given = supply.num("Cantidad");
  const double used = platform::text::roundHalfAway(lot.num("Utiliza") - given, 2);
  const double left = platform::text::roundHalfAway(lot.num("Cantidad") - used, 2);
  if (!reclock(lot, *s.clock, kLockSeconds)) {
    saveFailed(s, SaveKind::Change);
    return false;
  }
  try {
    lot.replace({{"Utiliza", expr::Value::ofNum(used)}, {"Queda", expr::Value::ofNum(left)}});
  } catch (...) {
    lot.unlock();
    throw;
  }
  lot.unlock();
  lot.commit();
  if (s.prompter)
    s.prompter->info(QStringLiteral("Se ha repuesto en ADQUISICIÓN la cantidad de ") +
                         QString::number(platform::text::roundHalfAway(given, 2), 'f', 2) +
                         QStringLiteral(" K./L.  del producto ") + supply.trimmed("Concepto") +
                         QStringLiteral(" del lote ") + supply.text("Lote"),
                     QStringLiteral(" Información "));
  return true;
}

DeleteOutcome borraRegistro(Store& store, std::string_view alias, const QString& description) {
  const platform::Services& s = store.services();
  Workspace& ws = store.workspace();
  Cursor& c = store.cursor(alias);
  if (c.eof() || !s.prompter) return DeleteOutcome::Cancelled;  // nobody to say yes

  const QString question = QStringLiteral("Atención:") + kNl + QStringLiteral("¿ Seguro que quiere borrar este registro ?") +
                           kNl + kNl + description;
  if (!s.prompter->yesNo(question, kDeleteTitle, false)) return DeleteOutcome::Cancelled;

  const std::string table = c.table().baseName();
  if (auto refusal = ruleRefuses(store, table, c)) {
    if (refusal->tones) failureTones(s.sound);
    s.prompter->stop(refusal->text, kAttentionTitle);
    return DeleteOutcome::Refused;
  }
  if (table == "APLICA" && !s.prompter->yesNo(applicationQuestion(c, description), kDeleteTitle, false))
    return DeleteOutcome::Cancelled;

  auto lockFailed = [&s] {
    failureTones(s.sound);
    s.prompter->stop(kCannotDelete);
    return DeleteOutcome::LockFailed;
  };
  if (!reclock(c, *s.clock, kLockSeconds)) return lockFailed();

  // Orders and applications are told apart by operator, number and time together: one
  // operator's numbers repeat, so the number alone would take another order's rows too.
  std::vector<Dependents> deps;
  try {
    if (table == "ORDENES") {
      deps.push_back(collect(ws, "ORDENESR", 1, raw(c, "NifAse") + raw(c, "NOrden") + raw(c, "Hora")));
    } else if (table == "APLICA") {
      deps.push_back(collect(ws, "APLICAR", 1, raw(c, "NifApli") + raw(c, "NOrden") + raw(c, "Hora")));
      // The breakdown rows carry the NIF of the operator that saved the application: the
      // operator the window stands on.
      std::string operatorNif = raw(c, "NifApli");
      if (ws.isOpen("OPERADOR") && !store.cursor("OPERADOR").eof()) operatorNif = raw(store.cursor("OPERADOR"), "Nif");
      const int year = c.date("FOrden").year();
      const std::string year4 = QString::number(year).rightJustified(4, QLatin1Char(' ')).toStdString();
      deps.push_back(collect(ws, "APLICADE", 1, operatorNif + year4 + raw(c, "NOrden") + raw(c, "Hora")));
    }
    if (!lockAll(deps, *s.clock)) {
      releaseAll(deps);
      c.unlock();
      return lockFailed();
    }

    if (table == "ORDENES") {
      deleteAll(deps[0]);
      if (c.logical("Anotar")) s.prompter->info(postedNotice(c, false), kAttentionTitle);
    } else if (table == "APLICA") {
      deleteAll(deps[0]);
      if (c.logical("Anotar")) s.prompter->info(postedNotice(c, true), kAttentionTitle);
      deleteAll(deps[1]);
    } else if (table == "SUMINIS") {
      if (!reponCantidadProducto(store)) {
        c.unlock();
        return DeleteOutcome::LockFailed;
      }
    }
    c.markDeleted();
  } catch (...) {
    releaseAll(deps);
    c.unlock();
    throw;
  }
  c.unlock();
  c.commit();
  return DeleteOutcome::Deleted;
}

}  // namespace data
