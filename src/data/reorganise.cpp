/*
 * Rebuilds every table of the folder from its live rows into a work folder and swaps each finished
 * table in by renames. Rebuild holds every table exclusive through the run (takeAll, then run).
 * For each table in reorganisationOrder it copies, indexes, computes FRECU2's new remembered
 * numbers, writes the journal, renames, applies the numbers and reopens the new file.
 * recoverReorganisation reads that journal after a crash and repeats the idempotent renames and
 * number rewrites. INDEXAYA ties these together and always reopens the store's tables at the end.
 */
#include "data/reorganise.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "data/catalogue.h"
#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/db/error.h"
#include "platform/db/file.h"
#include "platform/db/group_save.h"
#include "platform/db/table.h"
#include "platform/db/use_mark.h"
#include "platform/files.h"

namespace data {

namespace fs = std::filesystem;
using platform::db::DbError;
using platform::db::Dbf;
using platform::db::FieldInfo;
using platform::db::OpenMode;
using platform::db::Table;
namespace expr = platform::expr;

namespace {

// All three names are relative: the work folder sits in the program folder, and the other two sit
// in the work folder.
const char* const kWorkFolder = "REORGANIZA.TMP";
const char* const kOldFolder = "ANTERIOR";
const char* const kJournal = "DIARIO.TXT";
// Locked by the copy of the program that is reorganising, for the whole run, so that another
// copy starting meanwhile never takes the run's files for the remains of a crash.
const char* const kRunLock = "EN_CURSO.LCK";

QString qs(const std::string& s) { return QString::fromStdString(s); }

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// The remembered record numbers of FRECU2 and the tables they point into.
struct Remembered {
  std::string_view table;
  std::string_view field;
};
constexpr Remembered kRemembered[] = {{tables::EXPLOTA::kName, tables::FRECU2::NRegiExpl.name},
                                      {tables::OPERADOR::kName, tables::FRECU2::NRegiOper.name},
                                      {tables::PATRON::kName, tables::FRECU2::NRegiPatr.name}};

// Returns which FRECU2 field remembers a record number of `table`, or nothing when FRECU2 keeps no
// number for it.
std::optional<std::string_view> rememberedField(const std::string& table) {
  for (const Remembered& r : kRemembered)
    if (table == r.table) return r.field;
  return std::nullopt;
}

// One FRECU2 field to rewrite from oldValue to newValue; both are record numbers, and 0 means no
// row.
struct Fix {
  std::string field;
  long oldValue = 0;
  long newValue = 0;
};

// The journal holds the one table whose new files are complete, and FRECU2's numbers to
// rewrite with it. Written whole or not at all.
void writeJournal(const fs::path& work, const std::string& table, const std::vector<Fix>& fixes) {
  // QSaveFile writes to a temporary file and replaces the journal only on commit, so a reader sees
  // either no journal or the whole one.
  QSaveFile f(qs((work / kJournal).string()));
  if (!f.open(QIODevice::WriteOnly))
    throw DbError(DbError::Kind::Io, "No se puede escribir el diario de la reorganización: " + f.errorString().toStdString());
  QTextStream out(&f);
  out << "LISTO " << qs(table) << "\n";
  for (const Fix& x : fixes) out << "FRECU2 " << qs(x.field) << " " << x.oldValue << " " << x.newValue << "\n";
  out.flush();
  if (!f.commit())
    throw DbError(DbError::Kind::Io, "No se puede escribir el diario de la reorganización: " + f.errorString().toStdString());
}

struct JournalEntry {
  std::string table;
  std::vector<Fix> fixes;
};

// Returns nothing when there is no journal or no LISTO line. Lines split on spaces; a LISTO line
// gives the table, and a four-part line starting with FRECU2's name gives a fix, so `FRECU2
// NRegiExpl 7 5` becomes {field, 7, 5}. Other lines are ignored.
std::optional<JournalEntry> readJournal(const fs::path& work) {
  QFile f(qs((work / kJournal).string()));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  JournalEntry e;
  QTextStream in(&f);
  while (!in.atEnd()) {
    const QStringList parts = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() == 2 && parts[0] == QLatin1String("LISTO")) e.table = parts[1].toStdString();
    if (parts.size() == 4 && parts[0].toStdString() == tables::FRECU2::kName)
      e.fixes.push_back({parts[1].toStdString(), parts[2].toLong(), parts[3].toLong()});
  }
  if (e.table.empty()) return std::nullopt;
  return e;
}

void removeJournal(const fs::path& work) {
  std::error_code ec;
  fs::remove(work / kJournal, ec);
  if (ec) throw DbError(DbError::Kind::Io, "No se puede borrar el diario de la reorganización: " + ec.message());
}

// Turns a failed rename into a DbError of kind Io that names both paths, which stops the run or
// the recovery.
void renameFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec)
    throw DbError(DbError::Kind::Io, "No se puede renombrar " + from.filename().string() + " a " + to.string() + ": " +
                                         ec.message());
}

// The old file of that name (whatever its case on disk) goes to the old-files folder.
void moveAside(const fs::path& folder, const fs::path& work, const std::string& name) {
  const fs::path current = platform::findFile(folder.string(), name);
  if (!present(current)) return;
  std::error_code ec;
  // An error creating the folder is not reported here; the rename that follows fails and reports
  // it instead.
  fs::create_directories(work / kOldFolder, ec);
  renameFile(current, work / kOldFolder / name);
}

// Puts one new file of a complete table in place, the old one aside first. Does nothing once
// the new file has moved, so a swap can be finished any number of times.
void swapFile(const fs::path& folder, const fs::path& work, const std::string& name,
              const std::function<void()>& between = {}) {
  // A new file that is no longer in the work folder has already been put in place; returning here
  // lets recovery call this again safely.
  if (!present(work / name)) return;
  moveAside(folder, work, name);
  // Runs with the old file already aside and the new one not yet in place, which is the SwapTable
  // step.
  if (between) between();
  renameFile(work / name, folder / name);
}

// Scans from record 1 and returns the 1-based number of the first record not marked deleted, with
// `rec` holding it. Returns 0 for an empty or all-deleted table.
uint32_t firstLive(Dbf& dbf, std::string& rec) {
  for (uint32_t r = 1; r <= dbf.recordCount(); ++r) {
    dbf.readRecord(r, rec);
    if (!Dbf::isDeleted(rec)) return r;
  }
  return 0;
}

// Rewrites FRECU2's remembered numbers that still hold their old value.
void applyFixes(Dbf& frecu2, const std::vector<Fix>& fixes) {
  // Only FRECU2's first live record is rewritten. A field is changed only while it still holds
  // oldValue, so a second pass after a crash leaves it alone. Fields the file lacks are skipped.
  if (fixes.empty()) return;
  std::string rec;
  const uint32_t r = firstLive(frecu2, rec);
  if (r == 0) return;
  bool changed = false;
  for (const Fix& x : fixes) {
    const int i = frecu2.fieldIndex(x.field);
    if (i < 0) continue;
    if (static_cast<long>(frecu2.getField(rec, i).num) != x.oldValue) continue;
    frecu2.putField(rec, i, expr::Value::ofNum(static_cast<double>(x.newValue)));
    changed = true;
  }
  if (!changed) return;
  frecu2.writeRecord(r, rec);
  frecu2.flush();
}

// Errors are ignored: old files left behind are cleared with the whole work folder later.
void removeOldFiles(const fs::path& work) {
  std::error_code ec;
  fs::remove_all(work / kOldFolder, ec);
}

// Converts a value to the type of the field receiving it, for a field whose type changed
// between layouts.
expr::Value convertTo(const expr::Value& v, char type) {
  using expr::Type;
  // The target type is the new field's DBF type letter. Any other letter returns the value
  // unchanged.
  switch (type) {
    case 'C':
      if (v.type == Type::Num) {
        // A number is printed with ten decimals, then trailing zeros and a bare point are dropped:
        // 3.5 becomes "3.5000000000", then "3.5"; 12 becomes "12".
        QString s = QString::number(v.num, 'f', 10);
        if (s.contains(QLatin1Char('.'))) {
          while (s.endsWith(QLatin1Char('0'))) s.chop(1);
          if (s.endsWith(QLatin1Char('.'))) s.chop(1);
        }
        return expr::Value::ofChar(s.toStdString());
      }
      if (v.type == Type::Date) return expr::Value::ofChar(v.date.dtos());
      if (v.type == Type::Logical) return expr::Value::ofChar(v.log ? "T" : "F");
      return v;
    case 'N':
    case 'F':
      // Text is trimmed and parsed as a number. Any other source type gives 0.
      if (v.type == Type::Char) return expr::Value::ofNum(QString::fromStdString(v.str).trimmed().toDouble());
      if (v.type == Type::Num) return v;
      return expr::Value::ofNum(0);
    case 'D':
      if (v.type == Type::Char) return expr::Value::ofDate(platform::text::Date::fromDtos(v.str));
      if (v.type == Type::Date) return v;
      return expr::Value::ofDate({});
    case 'L':
      if (v.type == Type::Char)
        return expr::Value::ofLogical(!v.str.empty() && (v.str[0] == 'T' || v.str[0] == 't' || v.str[0] == 'S' ||
                                                         v.str[0] == 's' || v.str[0] == 'Y' || v.str[0] == 'y'));
      if (v.type == Type::Logical) return v;
      return expr::Value::ofLogical(false);
  }
  return v;
}

class Rebuild {
 public:
  // Tables are opened through the store's file lookup, but new files go to folder_/name and to the
  // work folder.
  Rebuild(Store& store, const ReorgHooks& hooks)
      : store_(store), hooks_(hooks), folder_(store.folder()), work_(reorganisationWorkFolder(store.folder())) {}

  // Opens every table exclusive; false (after the message) when one cannot be.
  bool takeAll() {
    // Tables are taken in rebuild order. If one fails, every table taken so far is released first.
    // A Locked error becomes the message and false, and any other error is rethrown to INDEXAYA.
    for (const ReorgEntry& e : reorganisationOrder()) {
      step(e.table, ReorgStep::Check);
      try {
        held_[e.table] = Dbf::open(store_.file(e.table + ".DBF"), OpenMode::Exclusive);
        // Whole records beyond a count that was lost are rows like the others: they are kept.
        held_[e.table]->countWholeRecords();
      } catch (const DbError& err) {
        releaseAll();
        if (err.kind() != DbError::Kind::Locked) throw;
        tell(QStringLiteral("No es posible reorganizar los archivos: la tabla ") + qs(e.table) +
             QStringLiteral(" está abierta en otro puesto.\nCierre el programa en los demás ordenadores e "
                            "inténtelo de nuevo; no se ha cambiado nada."));
        return false;
      }
    }
    return true;
  }

  // Requires takeAll to have succeeded: copyLiveRows and swap read the old tables from held_.
  void run() {
    const auto& order = reorganisationOrder();
    const int total = static_cast<int>(order.size());
    std::error_code ec;
    // Whatever an earlier run left in the work folder is discarded. Before this, INDEXAYA has
    // already let recoverReorganisation finish any complete table found there.
    fs::remove_all(work_, ec);
    fs::create_directories(work_, ec);
    if (ec) throw DbError(DbError::Kind::Io, "No se puede crear la carpeta " + work_.string() + ": " + ec.message());
    // The lock on byte 0 lasts until run ends or releaseAll runs; recoverReorganisation skips a
    // folder whose lock it cannot take.
    runLock_ = platform::db::File::create((work_ / kRunLock).string());
    if (!runLock_.tryLock(0, 1, platform::db::File::LockType::Exclusive))
      throw DbError(DbError::Kind::Locked, "Otro puesto está reorganizando los archivos.");
    for (int i = 0; i < total; ++i) {
      const ReorgEntry& e = order[static_cast<size_t>(i)];
      // For these three tables the status line changes only after the swap; for the others it
      // changes as soon as their rows are copied.
      const bool statusAfter = e.table == tables::FRECU2::kName || e.table == tables::CONTROL::kName || e.table == tables::USUARIOS::kName;
      const TableDef& def = *findTable(e.table);
      std::vector<uint32_t> newNumbers;
      step(e.table, ReorgStep::Copy);
      copyLiveRows(def, newNumbers);
      // The status line changes here, after the copy and before any index is built.
      if (!statusAfter) status(e.status);
      if (def.hasIndex) {
        step(e.table, ReorgStep::Index);
        buildIndex(def);
      }
      // fixesFor reads FRECU2's old values before swap renames anything. EXPLOTA comes before
      // FRECU2, so its fix is written into the old FRECU2 and copied along; OPERADOR and PATRON
      // come after, so theirs go into the reopened new FRECU2.
      swap(def, fixesFor(e.table, newNumbers));
      // Integer percent of tables finished: with 37 tables, the first gives 2 and the last gives
      // 100.
      meter(((i + 1) * 100) / total);
      if (statusAfter) status(e.status);
    }
    // Every table made anew, the journals their old files left dropped: a group's record that
    // named them has nothing left to undo.
    platform::db::removeSpentGroupRecords(folder_.string());
    // The lock is closed before the folder holding it is deleted.
    runLock_.close();
    fs::remove_all(work_, ec);
    const std::string temp = store_.file("TEMP.DBF");
    // An error removing TEMP.DBF is ignored.
    if (present(temp)) fs::remove(temp, ec);
    status(kReorgFinished);
  }

  // Can be called more than once: both held_ and the run lock end up closed or empty. INDEXAYA
  // relies on this after a failure and again at the end.
  void releaseAll() {
    for (auto& [name, dbf] : held_) {
      try {
        dbf->close();
      } catch (...) {
        // A failed write-back of an unchanged old table changes nothing worth reporting here.
      }
    }
    held_.clear();
    try {
      runLock_.close();
    } catch (...) {
      // closing a lock file only releases its lock
    }
  }

  // Plays the failure tones even without a prompter; the message is shown only when there is one.
  void tell(const QString& text) {
    const platform::Services& s = store_.services();
    failureTones(s.sound);
    if (s.prompter) s.prompter->stop(text, kAttentionTitle);
  }

 private:
  void step(const std::string& table, ReorgStep st) {
    if (hooks_.step) hooks_.step(table, st);
  }
  void status(const QString& text) {
    if (hooks_.status) hooks_.status(text);
  }
  void meter(int percent) {
    if (hooks_.meter) hooks_.meter(percent);
  }

  // The access log keeps the rows of the year of the date five days back, and later ones.
  bool keepAccessRow(const Dbf& old, const std::string& rec) {
    const int i = old.fieldIndex(tables::ACCESOS::Fecha.name);
    if (i < 0) return true;
    const platform::text::Date d = old.getField(rec, i).date;
    return !d.isEmpty() && d.year() >= accessCutoffYear();
  }
  int accessCutoffYear() {
    const QDate today = store_.services().clock->now().date().addDays(-5);
    return today.year();
  }

  void copyLiveRows(const TableDef& def, std::vector<uint32_t>& newNumbers) {
    Dbf& old = *held_.at(def.name);
    const fs::path target = work_ / (def.name + ".DBF");
    auto fresh = Dbf::create(target.string(), def.fields, def.codePage, false);
    // Field k of the new layout takes the same occurrence of its name in the old file, so a
    // repeated name maps first to first and the blank repeat never overwrites the first.
    std::vector<int> from;
    // Counts by upper-cased name, so a repeated name asks fieldIndex for its 0th, then 1st,
    // occurrence in the old file.
    std::map<std::string, int> seen;
    for (const FieldInfo& f : fresh->fields()) {
      std::string key = QString::fromStdString(f.name).toUpper().toStdString();
      from.push_back(old.fieldIndex(f.name, seen[key]++));
    }
    const bool sameCodePage = old.codePage() == fresh->codePage();
    const bool access = def.name == tables::ACCESOS::kName;
    std::string rec, out;
    const uint32_t n = old.recordCount();
    // Indexed by old record number, 1..n; an entry stays 0 for a deleted or dropped row.
    newNumbers.assign(n + 1, 0);
    uint32_t written = 0;
    for (uint32_t r = 1; r <= n; ++r) {
      old.readRecord(r, rec);
      if (Dbf::isDeleted(rec)) continue;
      if (access && !keepAccessRow(old, rec)) continue;
      out = fresh->blankRecord();
      for (size_t i = 0; i < from.size(); ++i) {
        if (from[i] < 0) continue;
        const FieldInfo& tf = fresh->fields()[i];
        const FieldInfo& sf = old.fields()[static_cast<size_t>(from[i])];
        // With identical code page, type, length and decimals, the bytes are copied unchanged.
        // Anything else goes through a decoded value and convertTo.
        if (sameCodePage && tf.type == sf.type && tf.length == sf.length && tf.decimals == sf.decimals) {
          std::string_view bytes = old.rawField(rec, from[i]);
          out.replace(tf.offset, bytes.size(), bytes);
        } else {
          fresh->putField(out, static_cast<int>(i), convertTo(old.getField(rec, from[i]), tf.type));
        }
      }
      // The row's position in the new file is recorded under its old number. Rows keep their
      // order, so old rows 1, 2 and 4, with 3 deleted, become 1, 2 and 3.
      newNumbers[r] = fresh->appendRecord(out);
      ++written;
    }
    // An empty CONCEPTO still gets its seed row, as INDEXAFI gives a new one.
    if (def.name == tables::CONCEPTO::kName && written == 0) fresh->appendRecord(store_.seedRecord(*fresh, conceptoSeedRow()));
    fresh->flush();
    fresh->close();
  }

  void buildIndex(const TableDef& def) {
    auto table = Table::open((work_ / (def.name + ".DBF")).string(), OpenMode::Exclusive);
    // Builds the tags with the reorganisation's names (Store::tagSpecs with true).
    table->createIndex(Store::tagSpecs(def, true));  // written through to the disk
    table->close();
  }

  // Returns at most one fix: the FRECU2 field that remembers a row of `table`. An out-of-range or
  // deleted old number maps to 0. Example: remembered 7, with rows 3 and 5 deleted, gives {field,
  // 7, 5}. An unchanged number gives no fix.
  std::vector<Fix> fixesFor(const std::string& table, const std::vector<uint32_t>& newNumbers) {
    std::vector<Fix> fixes;
    const std::optional<std::string_view> field = rememberedField(table);
    auto frecu2 = held_.find(std::string(tables::FRECU2::kName));
    if (!field || frecu2 == held_.end()) return fixes;
    std::string rec;
    if (firstLive(*frecu2->second, rec) == 0) return fixes;
    const int i = frecu2->second->fieldIndex(*field);
    if (i < 0) return fixes;
    const long old = static_cast<long>(frecu2->second->getField(rec, i).num);
    const long now = (old > 0 && static_cast<size_t>(old) < newNumbers.size()) ? newNumbers[static_cast<size_t>(old)] : 0;
    if (now != old) fixes.push_back({std::string(*field), old, now});
    return fixes;
  }

  void swap(const TableDef& def, const std::vector<Fix>& fixes) {
    step(def.name, ReorgStep::Journal);
    // The journal is written before any rename, so every crash after the first rename finds it and
    // recoverReorganisation completes the swap.
    writeJournal(work_, def.name, fixes);
    // The old table must be closed before its file can be renamed aside.
    held_.at(def.name)->close();
    held_.erase(def.name);
    swapFile(folder_, work_, def.name + ".DBF", [&] { step(def.name, ReorgStep::SwapTable); });
    // A journal the old file left (one that could not be undone stops writes) is not the new one's.
    platform::db::Journal::discard(store_.file(def.name + ".DBF"));
    if (def.hasIndex) {
      step(def.name, ReorgStep::SwapIndex);
      swapFile(folder_, work_, def.name + ".CDX");
    }
    // Applied only after both new files are in place and before the journal is removed. A crash
    // between those steps repeats the fixes from the journal, and applyFixes skips values already
    // rewritten.
    if (!fixes.empty()) applyFixes(*held_.at(std::string(tables::FRECU2::kName)), fixes);
    step(def.name, ReorgStep::Finish);
    removeJournal(work_);
    // The old files go only after the journal does, so until then recovery can still find a
    // complete new table.
    removeOldFiles(work_);
    // The new file is held again so that later fixes (for FRECU2) and releaseAll find it in held_.
    held_[def.name] = Dbf::open(store_.file(def.name + ".DBF"), OpenMode::Exclusive);
  }

  Store& store_;
  const ReorgHooks& hooks_;
  fs::path folder_;
  fs::path work_;
  std::map<std::string, std::unique_ptr<Dbf>> held_;
  platform::db::File runLock_;
};

}  // namespace

// Returns "?" for a value outside the enumeration.
const char* reorgStepName(ReorgStep step) {
  switch (step) {
    case ReorgStep::Check: return "Check";
    case ReorgStep::Copy: return "Copy";
    case ReorgStep::Index: return "Index";
    case ReorgStep::Journal: return "Journal";
    case ReorgStep::SwapTable: return "SwapTable";
    case ReorgStep::SwapIndex: return "SwapIndex";
    case ReorgStep::Finish: return "Finish";
  }
  return "?";
}

// Built once on first call: 16 named tables, CUADER1 to CUADER8, then 13 more, which makes 37. The
// order decides when FRECU2's fixes land (see run).
const std::vector<ReorgEntry>& reorganisationOrder() {
  static const std::vector<ReorgEntry> order = [] {
    auto s = [](const char* utf8) { return QStringLiteral("Reorganizando ") + QString::fromUtf8(utf8); };
    std::vector<ReorgEntry> o = {
        {std::string(tables::EXPLOTA::kName), s("EXPLOTACIONES")},
        {std::string(tables::PARCELAS::kName), s("PARCELAS")},
        {std::string(tables::RECINTOS::kName), s("RECINTOS")},
        {std::string(tables::GASTOS::kName), s("GASTOS")},
        {std::string(tables::PRODU::kName), s("PRODUCCION")},
        {std::string(tables::CODIGOS::kName), s("CODIGOS")},
        {std::string(tables::CONCEPTO::kName), s("CONCEPTOS")},
        {std::string(tables::ALMACEN::kName), s("ALMACEN")},
        {std::string(tables::PROVEEDO::kName), s("PROVEEDORES")},
        {std::string(tables::FITOSA::kName), s("PRODUCTOS FITOSANITARIOS")},
        {std::string(tables::FRECU2::kName), s("Datos más frecuentes")},
        {std::string(tables::CONTROL::kName), s("Datos de Control")},
        {std::string(tables::ACCESOS::kName), s("ACCESOS")},
        {std::string(tables::USUARIOS::kName), s("USUARIOS")},
        {std::string(tables::ALERTAS::kName), s("Alertas")},
        {std::string(tables::CUADERNO::kName), s("Cuaderno de Campo")},
    };
    for (int i = 1; i <= 8; ++i)
      o.push_back({"CUADER" + std::to_string(i), s("Cuaderno de Campo ") + QString::number(i)});
    const std::vector<ReorgEntry> tail = {
        {std::string(tables::SALDO::kName), s("Saldo")},
        {std::string(tables::OPERADOR::kName), s("Operadores")},
        {std::string(tables::ADQUISI::kName), s("Aquisiciones")},
        {std::string(tables::APLICA::kName), s("Aplicaciones")},
        {std::string(tables::APLICAR::kName), s("Órdenes de tratamiento")},
        {std::string(tables::ORDENES::kName), s("Órdenes de tratamiento")},
        {std::string(tables::ORDENESR::kName), s("Órdenes de tratamiento")},
        {std::string(tables::SUMINIS::kName), s("Suministro")},
        {std::string(tables::APLICADE::kName), s("Desglose Aplicación")},
        {std::string(tables::PRODUFI::kName), s("Productos Fitosanitarios")},
        {std::string(tables::FERTILI::kName), s("Productos Fertilizantes")},
        {std::string(tables::PATRON::kName), s("PATRON")},
        {std::string(tables::AGENDA::kName), s("AGENDA")},
    };
    o.insert(o.end(), tail.begin(), tail.end());
    return o;
  }();
  return order;
}

QString reorgHeading(bool automatic) {
  return automatic ? QStringLiteral("REORGANIZACION AUTOMATICA") : QStringLiteral("¡PRECAUCION!");
}

QString reorgMessage(bool automatic) {
  return automatic ? QStringLiteral("Por favor........., espere......")
                   : QStringLiteral("Para realizar  este proceso  se requiere que no  existan otros usuarios trabajando "
                                    "en el sistema. Verifique y confirme la ejecución.");
}

std::string reorganisationWorkFolder(const std::string& folder) { return (fs::path(folder) / kWorkFolder).string(); }

// Every table is marked in doubt so that INDEXAFI checks each index deeply instead of trusting a
// clean end. The tables are closed first and reopened by ABREFI.
std::vector<std::string> checkIndexesThrough(Store& store) {
  store.closeAll();
  for (const TableDef& def : mainTables()) platform::db::UseMark::markInDoubt(store.file(def.name + ".DBF"));
  std::vector<std::string> indexed = store.INDEXAFI();
  store.ABREFI();
  return indexed;
}

// Returns false when there is no work folder or another running copy holds the run lock. A lock
// file that can be locked belongs to a run that ended without finishing.
bool recoverReorganisation(const std::string& folder) {
  const fs::path work = reorganisationWorkFolder(folder);
  if (!present(work)) return false;
  platform::db::File running;
  if (present(work / kRunLock)) {
    running = platform::db::File::open((work / kRunLock).string());
    if (!running.tryLock(0, 1, platform::db::File::LockType::Exclusive)) return false;  // a run goes on
  }
  // The journal names only a table whose new files were complete, so the swaps and FRECU2 fixes
  // can be replayed whatever point the crash reached.
  if (auto entry = readJournal(work)) {
    // The new table was complete before anything was renamed: finish putting it in place.
    swapFile(folder, work, entry->table + ".DBF");
    swapFile(folder, work, entry->table + ".CDX");
    if (!entry->fixes.empty()) {
      // Here FRECU2 is opened from the folder itself, since no run holds it now.
      auto frecu2 = Dbf::open(platform::findFile(folder, "FRECU2.DBF"), OpenMode::Exclusive);
      applyFixes(*frecu2, entry->fixes);
      frecu2->close();
    }
    removeJournal(work);
  }
  // Anything else there is a new table that was never complete, or old files already replaced.
  running.close();
  std::error_code ec;
  // This also deletes the old files set aside and any half-built table, which was never swapped
  // in.
  fs::remove_all(work, ec);
  if (ec) throw DbError(DbError::Kind::Io, "No se puede borrar la carpeta " + work.string() + ": " + ec.message());
  return true;
}

// The sequence is: close this copy's tables, recover any earlier run, create missing tables, take
// all tables exclusive, then rebuild. Returns true only when run completed.
bool INDEXAYA(Store& store, const ReorgHooks& hooks) {
  store.closeAll();
  Rebuild rebuild(store, hooks);
  bool done = false;
  try {
    // Done before CREAFI and takeAll so that a table left half-swapped is whole before anything
    // opens it.
    recoverReorganisation(store.folder());
    store.CREAFI();
    if (rebuild.takeAll()) {
      rebuild.run();
      done = true;
    }
  } catch (const std::exception& e) {
    // The tables must be released first, because recovery renames their files.
    rebuild.releaseAll();
    QString text = QStringLiteral("La reorganización no ha podido terminar:\n") + QString::fromUtf8(e.what());
    try {
      // Any table whose journal is already written is finished, and half-built ones are discarded;
      // if this fails too, the next start's recovery retries.
      recoverReorganisation(store.folder());
      text += QStringLiteral("\nCada tabla ha quedado como estaba o ya reorganizada; no se ha perdido ningún registro.");
    } catch (const std::exception& again) {
      text += QStringLiteral("\nLa próxima vez que se abra el programa se terminará de reponer la tabla: ") +
              QString::fromUtf8(again.what());
    }
    rebuild.tell(text);
  }
  // Needed on every path: it releases the tables and run lock after a run that finished or after
  // takeAll returned false.
  rebuild.releaseAll();
  // After a report the caller only needs an answer: reopening the tables says what stops it
  // instead of throwing.
  try {
    // Every table is reopened whatever happened above; a failure here is reported and turned into
    // false.
    store.ABREFI();
  } catch (const std::exception& e) {
    rebuild.tell(QStringLiteral("No se han podido abrir las tablas:\n") + QString::fromUtf8(e.what()));
    return false;
  }
  return done;
}

}  // namespace data
