#include "data/store.h"

#include <QDate>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "data/backup.h"
#include "data/reorganise.h"
#include "data/tables.h"
#include "platform/db/error.h"
#include "platform/db/file.h"
#include "platform/db/table.h"
#include "platform/db/use_mark.h"
#include "platform/files.h"
#include "platform/text/codepage.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#endif

namespace data {

namespace fs = std::filesystem;
using platform::db::DbError;
using platform::db::Dbf;
using platform::db::OpenMode;
using platform::db::Table;
using platform::db::TagSpec;
using platform::db::UseMark;
namespace expr = platform::expr;

QString Installation::value(InstallValue v) const {
  switch (v) {
    case InstallValue::Edition: return edition;
    case InstallValue::SupportLine: return supportLine;
    case InstallValue::WebAddress: return webAddress;
    case InstallValue::MailAddress: return mailAddress;
  }
  return {};
}

QString versionFromTitle(const QString& mainWindowTitle) { return mainWindowTitle.mid(10, 5); }

QString freshInstallationNotice(const QString& versionText) {
  return QStringLiteral("   Por favor, una vez entre en el programa :") + QStringLiteral("\n\n\n") +
         QStringLiteral("   Pulse F1 para obtener AYUDA si ha instalado el programa por primera vez.") +
         QStringLiteral("\n\n") +
         QStringLiteral("   Si ha actualizado el programa desde una versión anterior, consulte la sección de la AYUDA") +
         QStringLiteral("\n") +
         QStringLiteral("   'Novedades de las nuevas versiones y actualizaciones', para conocer lo nuevo de la versión ") +
         versionText;
}

long raiseOpenFileLimit(long atLeast) {
#if defined(__unix__) || defined(__APPLE__)
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return -1;
  const rlim_t want = static_cast<rlim_t>(atLeast);
  if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < want) {
    rlimit raised = lim;
    raised.rlim_cur = (lim.rlim_max == RLIM_INFINITY || lim.rlim_max >= want) ? want : lim.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
  }
  return lim.rlim_cur == RLIM_INFINITY ? atLeast : static_cast<long>(lim.rlim_cur);
#else
  (void)atLeast;
  return -1;
#endif
}

Store::Store(std::string folder, platform::Services services, Installation installation)
    : folder_(std::move(folder)), services_(services), installation_(std::move(installation)), workspace_(folder_) {
  // A save of this copy that first undid another copy's unfinished one says so, once.
  if (platform::Prompter* prompter = services_.prompter)
    platform::db::Journal::setNotice([prompter](const std::string& table, const platform::db::Journal::Rollback& back) {
      prompter->alert(QString::fromStdString(table + ": otro puesto dejó a medias un guardado, que se ha deshecho antes de "
                                                     "seguir; " + std::to_string(back.restored) +
                                             " registros vuelven a como estaban y " + std::to_string(back.dropped) +
                                             " añadidos no se conservan."),
                      kTablesNoticeTitle);
    });
}

Store::~Store() {
  if (services_.prompter) platform::db::Journal::setNotice({});
}

std::string Store::file(std::string_view name) const { return platform::findFile(folder_, name); }

std::vector<TagSpec> Store::tagSpecs(const TableDef& table, bool reorganisation) {
  std::vector<TagSpec> specs;
  for (const TagDef& t : table.tags) {
    TagSpec s;
    s.name = t.name.empty() ? table.name : t.name;
    // The reorganisation has always named USUARIOS's only tag after the table; nothing
    // selects it by name.
    if (reorganisation && table.name == tables::USUARIOS::kName) s.name = "Usuarios";
    s.key = t.key;
    s.forExpr = table.notDeletedCondition ? "!DELETED()" : "";
    s.descending = t.descending;
    s.unique = t.unique;
    specs.push_back(std::move(s));
  }
  return specs;
}

namespace {

expr::Value seedValue(const QVariant& v, const std::string& table, const std::string& field) {
  switch (v.typeId()) {
    case QMetaType::QString: {
      std::string bytes;
      if (!platform::text::encode(v.toString(), platform::text::CodePage::Win1252, bytes))
        throw DbError(DbError::Kind::Usage, "El valor inicial del campo " + field + " de " + table +
                                                " tiene caracteres que la tabla no admite.");
      return expr::Value::ofChar(bytes);
    }
    case QMetaType::Bool: return expr::Value::ofLogical(v.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double: return expr::Value::ofNum(v.toDouble());
    case QMetaType::QDate: {
      const QDate d = v.toDate();
      return expr::Value::ofDate(platform::text::Date::fromYmd(d.year(), d.month(), d.day()));
    }
    default:
      throw DbError(DbError::Kind::Usage, "Valor inicial no válido en el campo " + field + " de " + table + ".");
  }
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Byte 28 of a DBF header says whether a structural index file belongs to it. Read without
// opening the table, so a start beside a running copy touches nothing.
bool announcesIndex(const std::string& dbfPath) {
  std::ifstream in(dbfPath, std::ios::binary);
  char header[32] = {};
  if (!in.read(header, sizeof header)) return false;
  return (static_cast<unsigned char>(header[28]) & 0x01) != 0;
}

// An index file still marked as being updated: a save was cut short while writing it (and the
// table beside it). Read without opening it.
bool markedAsUpdating(const std::string& cdxPath) {
  std::ifstream in(cdxPath, std::ios::binary);
  char header[491] = {};
  if (!in.read(header, sizeof header)) return false;
  return static_cast<unsigned char>(header[490]) == 0xA5;
}

// Moves a file out of the way under a name nothing opens ("EXPLOTA.CDX.ANTERIOR", then
// "...ANTERIOR2"...), keeping what it holds.
void setAside(const std::string& path) {
  std::string target = path + ".ANTERIOR";
  for (int n = 2; exists(target); ++n) target = path + ".ANTERIOR" + std::to_string(n);
  std::error_code ec;
  fs::rename(path, target, ec);
  if (ec)
    throw DbError(DbError::Kind::Io, "No se puede apartar el índice " + fs::path(path).filename().string() +
                                         " que quedó sin su tabla: " + ec.message());
}

}  // namespace

std::string Store::seedRecord(const Dbf& dbf, const SeedRow& row) const {
  const SeedRow resolved = resolveSeedRow(row, [this](InstallValue v) { return installation_.value(v); });
  std::string rec = dbf.blankRecord();
  for (const SeedField& f : resolved) {
    const int i = dbf.fieldIndex(f.field);
    if (i < 0) throw DbError(DbError::Kind::NoField, "La tabla " + dbf.name() + " no tiene el campo " + f.field + ".");
    dbf.putField(rec, i, seedValue(f.value, dbf.name(), f.field));
  }
  return rec;
}

std::string Store::newInstallationMark() const { return file(kNewInstallationMark); }

std::vector<std::string> Store::CREAFI() {
  std::vector<const TableDef*> missing;
  for (const TableDef& def : mainTables())
    if (!exists(file(def.name + ".DBF"))) missing.push_back(&def);
  // A folder without any table is a new installation: the mark stands until its last table is
  // in place, so that a start after a cut goes on creating it instead of taking the tables made
  // so far for an installation that lost the others.
  const std::string mark = newInstallationMark();
  if (!missing.empty() && missing.size() == mainTables().size() && !exists(mark)) {
    platform::db::File made = platform::db::File::create(mark, true);
    made.sync();
    made.close();
    platform::db::File::syncFolderOf(mark);
  }
  std::vector<std::string> created;
  for (const TableDef* def : missing) {
    const std::string dbfPath = (fs::path(folder_) / (def->name + ".DBF")).string();
    const std::string orphanIndex = file(def->name + ".CDX");
    if (exists(orphanIndex)) setAside(orphanIndex);
    // Made whole under a name nothing opens, then given its own: a cut leaves the table with
    // all its seed rows or no table (the settings row, CONTROL's flag), never a table without them.
    const std::string making = dbfPath + kMakingSuffix;
    platform::db::File::remove(making);  // what a cut creation left
    auto table = Table::create(making, def->fields, def->codePage);
    for (const SeedRow& seed : def->seeds) table->append(seedRecord(table->dbf(), seed));
    table->flush();
    table->close();
    platform::db::File::syncPath(making);
    if (!platform::db::File::rename(making, dbfPath, false)) platform::db::File::remove(making);  // another copy's came first
    created.push_back(def->name);
  }
  if (!created.empty()) platform::db::File::syncFolderOf(file(created.front() + ".DBF"));
  if (exists(mark)) {
    platform::db::File::remove(mark);
    platform::db::File::syncFolderOf(mark);
  }
  return created;
}

namespace {

std::string fileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

std::string bare(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c != ' ') r.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return r;
}

// The index holds the tags the catalogue gives the table, in order, with the same definitions.
bool tagsAsDefined(platform::db::Table& table, const std::vector<TagSpec>& specs) {
  if (table.tagCount() != static_cast<int>(specs.size())) return false;
  for (int i = 0; i < table.tagCount(); ++i) {
    const platform::db::TagInfo& t = table.tag(i);
    const TagSpec& s = specs[static_cast<size_t>(i)];
    if (bare(t.name) != bare(s.name) || bare(t.keyExpr) != bare(s.key) || bare(t.forExpr) != bare(s.forExpr) ||
        t.descending != s.descending || t.unique != s.unique)
      return false;
  }
  return true;
}

QString fileList(const std::vector<std::string>& files) {
  QString list;
  for (const std::string& f : files) list += QStringLiteral("\n   ") + QString::fromStdString(f);
  return list;
}

}  // namespace

template <class Open>
auto Store::openWaiting(Open open) -> decltype(open()) {
  // Another copy that is starting holds a table to itself while it rebuilds its index: wait for
  // it a while, as for CONTROL.
  for (int tries = 0;; ++tries) {
    try {
      return open();
    } catch (const DbError& e) {
      if (e.kind() != DbError::Kind::Locked || tries >= 10 || !services_.clock) throw;
      services_.clock->sleepMs(500);
    }
  }
}

template <class Open>
auto Store::openAloneOrShared(Open open, bool& alone) -> decltype(open(OpenMode::Shared)) {
  alone = true;
  try {
    return open(OpenMode::Exclusive);
  } catch (const DbError& e) {
    if (e.kind() != DbError::Kind::Locked) throw;
  }
  alone = false;
  return openWaiting([&] { return open(OpenMode::Shared); });
}

namespace {
std::vector<std::string> layoutDifferences(const Dbf& dbf, const TableDef& def);
}  // namespace

bool Store::indexMatches(platform::db::Table& table, const TableDef& def) {
  return tagsAsDefined(table, tagSpecs(def)) || tagsAsDefined(table, tagSpecs(def, true));
}

std::vector<std::string> Store::INDEXAFI() {
  std::vector<std::string> indexed;
  std::vector<std::string> rebuilt, pending;
  unindexed_.clear();
  outdated_.clear();
  for (const std::string& name : indexBuildOrder()) {
    const TableDef* def = findTable(name);
    const std::string dbfPath = file(name + ".DBF");
    const std::string cdxPath = file(name + ".CDX");
    const bool present = exists(cdxPath) && announcesIndex(dbfPath);
    if (present && !recounted_.count(name)) {
      // With the table to itself after an unclean end (a copy that never closed it, files that
      // do not stand as the last clean close left them) every entry of the index is checked
      // against its record; after a clean end the index is trusted as it is, so the start costs
      // the same whatever the tables hold. Beside a running copy it is checked shared, under the
      // index's read lock: a write of another copy in progress is waited for, never taken for
      // damage, and a sound index is left as it is.
      std::string problem;
      bool alone = false;
      std::shared_ptr<Table> table;
      try {
        table = openAloneOrShared([&](OpenMode mode) { return Table::openChecked(dbfPath, mode, problem); }, alone);
      } catch (const DbError& e) {
        // Tags that name fields the table lacks (an older table file beside a newer index):
        // the index is unusable, and is rebuilt below as far as the table allows.
        if (e.kind() != DbError::Kind::Expression) throw;
        table = openAloneOrShared([&](OpenMode mode) { return Table::open(dbfPath, mode, false); }, alone);
        problem = e.what();
      }
      bool usable = problem.empty() && table->index() && indexMatches(*table, *def);
      const bool clean = usable && alone && UseMark::cleanEnd(dbfPath, UseMark::standOf(dbfPath, cdxPath));
      if (usable && alone && !clean) usable = table->checkIndexDeeply().empty();
      table->close();
      if (usable) {
        // The check read the files as the system holds them: markClean puts them on disk before
        // the mark says so. After a clean end the mark already says it.
        if (alone && !clean) UseMark::markClean(dbfPath, UseMark::standOf(dbfPath, cdxPath));
        continue;
      }
    }
    // Missing, not announced or unusable: rebuilt from the table, which it needs to itself.
    std::shared_ptr<Table> table;
    try {
      table = Table::open(dbfPath, OpenMode::Exclusive, false);
    } catch (const DbError& e) {
      if (e.kind() != DbError::Kind::Locked) throw;
      unindexed_.insert(name);  // another copy has it open: until it closes, no index
      pending.push_back(fileNameOf(cdxPath));
      continue;
    }
    // CONCEPTO's first row goes in before its index, and is on disk before the index is: a cut
    // between them leaves the row and no index, which the next start builds, never an index
    // that the next start takes for done over a table without its row.
    if (name == tables::CONCEPTO::kName && table->recordCount() == 0) {
      table->append(seedRecord(table->dbf(), conceptoSeedRow()));
      table->flush();
    }
    try {
      table->createIndex(tagSpecs(*def));
    } catch (const DbError& e) {
      // A table file of an older layout can lack a field one of its tags uses: no index can be
      // built on it until the reorganisation brings it to the current layout. Until then it is
      // used without its index, as beside another copy that has it open.
      if (e.kind() != DbError::Kind::Expression || layoutDifferences(table->dbf(), *def).empty()) throw;
      table->close();
      outdated_.insert(name);
      continue;
    }
    if (present) rebuilt.push_back(fileNameOf(cdxPath));
    recounted_.erase(name);
    table->close();
    UseMark::markClean(dbfPath, UseMark::standOf(dbfPath, file(name + ".CDX")));
    indexed.push_back(name);
  }
  if (!rebuilt.empty() && services_.prompter)
    services_.prompter->info(
        QStringLiteral("Estos índices estaban dañados, no correspondían a su tabla o los había escrito otro "
                       "programa, y se han reconstruido a partir de sus tablas:") +
            fileList(rebuilt),
        kIndexNoticeTitle);
  noticeUnindexed(pending);
  return indexed;
}

void Store::noticeUnindexed(const std::vector<std::string>& files) {
  if (files.empty() || !services_.prompter) return;
  services_.prompter->alert(
      QStringLiteral("Estos índices faltan, están dañados o no corresponden a su tabla, y no se pueden reconstruir "
                     "ahora porque el programa está abierto en otro puesto:") +
          fileList(files) +
          QStringLiteral("\n\nCuando se cierre el programa en los demás puestos, reconstrúyalos con \"Reorganizar "
                         "archivos\" o vuelva a abrir el programa. Hasta entonces esas tablas se usan sin su índice."),
      kIndexNoticeTitle);
}

bool Store::stillOutdated(const std::string& table) {
  if (!outdated_.count(table)) return false;
  const TableDef* def = findTable(table);
  auto dbf = openWaiting([&] { return Dbf::open(file(table + ".DBF"), OpenMode::Shared); });
  const bool older = def && !layoutDifferences(*dbf, *def).empty();
  dbf->close();
  if (!older) outdated_.erase(table);  // reorganised meanwhile: its index is the current one
  return older;
}

void Store::ABREFI() {
  std::vector<std::string> pending;
  std::exception_ptr failure;  // the first table that does not open; the others still do
  std::set<std::string> checked;
  for (const CursorDef& c : cursorOrder()) {
    // A table of an older layout whose index could not be built keeps out of its index file
    // (missing, or another layout's) until it takes the current layout.
    if (outdated_.count(c.table) && checked.insert(c.table).second && stillOutdated(c.table)) unindexed_.insert(c.table);
    const bool withIndex = unindexed_.count(c.table) == 0;
    try {
      try {
        openWaiting([&] { return &workspace_.open(c.alias, c.table, OpenMode::Shared, withIndex); });
      } catch (const DbError& e) {
        // An index found unusable now (another copy's write cut short since the check): the
        // table still opens, without it. A table file that does not open stops the start.
        if (!withIndex || e.kind() != DbError::Kind::Damaged) throw;
        openWaiting([&] { return &workspace_.open(c.alias, c.table, OpenMode::Shared, false); });
        if (std::find(pending.begin(), pending.end(), fileNameOf(file(c.table + ".CDX"))) == pending.end())
          pending.push_back(fileNameOf(file(c.table + ".CDX")));
      }
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  // Said once: a later ABREFI (after a reorganisation) tries every index again.
  unindexed_.clear();
  noticeUnindexed(pending);
  if (failure) std::rethrow_exception(failure);
}

// CONTROL is held exclusive by a starting copy for a moment only: wait for it briefly.
bool Store::readAndClearControlFlag() {
  const std::string path = file("CONTROL.DBF");
  std::shared_ptr<Table> control;
  for (int tries = 0;; ++tries) {
    try {
      control = Table::open(path, OpenMode::Exclusive);
      break;
    } catch (const DbError& e) {
      if (e.kind() != DbError::Kind::Locked || tries >= 10 || !services_.clock) throw;
      services_.clock->sleepMs(500);
    }
  }
  bool flag = false;
  const int field = control->dbf().fieldIndex(tables::CONTROL::ControlCl6.name);
  std::string rec;
  for (uint32_t r = 1; r <= control->recordCount(); ++r) {
    control->read(r, rec);
    if (Dbf::isDeleted(rec)) continue;
    if (field >= 0) flag = control->dbf().getField(rec, field).log;
    if (flag) {
      control->dbf().putField(rec, field, expr::Value::ofLogical(false));
      control->write(r, rec);
    }
    break;
  }
  control->close();
  return flag;
}

Store::StartReport Store::startUp(const StartOptions& options) {
  try {
    return startUpSteps(options);
  } catch (const DbError& e) {
    std::string text = e.what();
    if (e.kind() == DbError::Kind::Damaged)
      text += "\nRestaure ese fichero desde la última copia de seguridad y vuelva a abrir el programa; si no tiene "
              "copia, consulte al servicio técnico.";
    std::cerr << text << std::endl;
    throw DbError(e.kind(), text);
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    throw;
  }
}

namespace {

// What differs between a table file's fields and the catalogue's, one line per difference.
std::vector<std::string> layoutDifferences(const Dbf& dbf, const TableDef& def) {
  std::vector<std::string> out;
  const auto& have = dbf.fields();
  const size_t n = std::max(have.size(), def.fields.size());
  for (size_t i = 0; i < n; ++i) {
    const std::string at = "el campo " + std::to_string(i + 1);
    if (i >= have.size()) {
      out.push_back(at + ", " + def.fields[i].name + ", no está en la tabla");
      continue;
    }
    const platform::db::FieldInfo& f = have[i];
    if (i >= def.fields.size()) {
      out.push_back(at + ", " + f.name + ", sobra");
      continue;
    }
    const platform::db::FieldSpec& want = def.fields[i];
    if (bare(f.name) != bare(want.name)) {
      out.push_back(at + " es " + f.name + " y el programa espera " + want.name);
      continue;
    }
    const std::string which = at + ", " + want.name + ",";
    if (f.type != want.type)
      out.push_back(which + " es de tipo " + std::string(1, f.type) + " y el programa lo espera de tipo " +
                    std::string(1, want.type));
    else if (f.length != want.length)
      out.push_back(which + " mide " + std::to_string(f.length) + " y el programa espera " + std::to_string(want.length));
    else if (f.decimals != want.decimals)
      out.push_back(which + " tiene " + std::to_string(f.decimals) + " decimales y el programa espera " +
                    std::to_string(want.decimals));
  }
  return out;
}

}  // namespace

void Store::checkTableFiles() {
  std::vector<std::string> undone, counted, cut, layouts;
  for (const TableDef& def : mainTables()) {
    const std::string path = file(def.name + ".DBF");
    if (!exists(path)) continue;
    // A field of a kind the program does not keep stops the start here, saying which.
    bool alone = false;
    auto dbf = openAloneOrShared([&](OpenMode mode) { return Dbf::open(path, mode); }, alone);
    const std::string name = fileNameOf(path);
    for (const std::string& d : layoutDifferences(*dbf, def)) layouts.push_back(name + ": " + d + ".");
    // Alone, the open undid a save that never finished (its journal): its records are as
    // before it, what it appended is gone, and the index is rebuilt.
    const platform::db::Journal::Rollback& back = dbf->rolledBack();
    if (!dbf->refusal().empty()) undone.push_back(dbf->refusal());
    // Alone after a copy's end that was not clean: appends whose count reached the disk and
    // whose records did not (a power cut between the two) were never acknowledged, and the
    // open took them back.
    if (const uint32_t lost = dbf->unwrittenDropped(); lost > 0) {
      const bool one = lost == 1;
      undone.push_back(name + ": " + std::to_string(lost) +
                       (one ? " registro añadido que su cabecera contaba no llegó"
                            : " registros añadidos que su cabecera contaba no llegaron") +
                       " al disco (se cortó la corriente o el programa antes de terminar de guardar" +
                       (one ? "lo); ya no se cuenta" : "los); ya no se cuentan") + " y su índice se reconstruye.");
      recounted_.insert(def.name);
    }
    if (back.restored > 0 || back.dropped > 0) {
      undone.push_back(name + ": un guardado que no terminó se ha deshecho; " + std::to_string(back.restored) +
                       " registros vuelven a como estaban y " + std::to_string(back.dropped) +
                       " añadidos no se conservan. Su índice se reconstruye.");
      recounted_.insert(def.name);
    }
    // Beside a running copy the file's end says nothing: an append writes its record before
    // the count. Alone, what lies beyond the count is a count that was lost, unless the index
    // says a save was being written or a copy of the program never closed the table: then
    // those records are a save's that was never acknowledged (each save of this program puts
    // its count on disk with its records), and may be torn.
    const Dbf::Extent extent = alone ? dbf->extent() : Dbf::Extent{};
    const bool unfinished = extent.whole > extent.counted &&
                            (markedAsUpdating(file(def.name + ".CDX")) || UseMark::endInDoubt(path));
    if (unfinished) {
      const uint32_t dropped = dbf->cutUncounted();
      undone.push_back(name + ": tras los " + std::to_string(extent.counted) + " registros que cuenta su cabecera había " +
                       std::to_string(dropped) + " de un guardado que no terminó; no se conservan.");
    } else if (extent.whole > extent.counted) {
      counted.push_back(name + ": su cabecera cuenta " + std::to_string(extent.counted) + " registros y el fichero guarda " +
                        std::to_string(extent.whole) + "; ya se cuentan todos y su índice se reconstruye.");
      dbf->countWholeRecords();
      recounted_.insert(def.name);
    }
    if (extent.partialBytes > 0 && !unfinished)
      cut.push_back(name + ": tras su último registro quedan " + std::to_string(extent.partialBytes) +
                    " bytes de un registro incompleto, que no se leen; se han dejado como estaban.");
    dbf->close();
  }
  // A table missing while others are there lost its rows: only a backup brings them back.
  // Asked after the files that are there were read, so a damaged one is reported first.
  std::vector<const TableDef*> missing;
  for (const TableDef& def : mainTables())
    if (!exists(file(def.name + ".DBF"))) missing.push_back(&def);
  // A new installation whose creation was cut short lost nothing: CREAFI goes on with it.
  if (!missing.empty() && missing.size() < mainTables().size() && !exists(newInstallationMark())) {
    for (const TableDef* def : missing) {
      const QString table = QString::fromStdString(def->name) + QStringLiteral(".DBF");
      const QString lost = QStringLiteral("Falta la tabla ") + table +
                           QStringLiteral(" en la carpeta del programa, aunque las demás tablas están en ella.\n"
                                          "Sus datos solo se recuperan restaurando la última copia de seguridad.");
      const bool create = services_.prompter && (services_.prompter->stop(lost, kTablesNoticeTitle),
                                                 services_.prompter->yesNo(
                                                     QStringLiteral("¿Quiere crear la tabla ") + table +
                                                         QStringLiteral(" vacía y seguir? Su índice, si quedó, se "
                                                                        "guarda aparte sin borrarlo.\n\nSi contesta No, "
                                                                        "el programa se cierra sin crearla para que "
                                                                        "pueda restaurar la copia."),
                                                     kTablesNoticeTitle, false));
      if (!create)
        throw DbError(DbError::Kind::Io, "Falta la tabla " + def->name +
                                             ".DBF: restaure la última copia de seguridad y vuelva a abrir el programa.");
    }
  }

  if (!services_.prompter) return;
  if (!undone.empty())
    services_.prompter->alert(QStringLiteral("Estas tablas tenían un guardado a medias cuando se cerró el programa:") +
                                  fileList(undone),
                              kTablesNoticeTitle);
  counted.insert(counted.end(), cut.begin(), cut.end());
  if (!counted.empty())
    services_.prompter->alert(QStringLiteral("Estas tablas no terminan donde dice su cabecera:") + fileList(counted),
                              kTablesNoticeTitle);
  if (!layouts.empty())
    services_.prompter->alert(
        QStringLiteral("Estas tablas no tienen la estructura que espera el programa, y las ventanas que las usan las "
                       "rechazarán:") +
            fileList(layouts) +
            QStringLiteral("\n\nRestáurelas desde una copia de seguridad o consulte al servicio técnico."),
        kTablesNoticeTitle);
}

Store::StartReport Store::startUpSteps(const StartOptions& options) {
  StartReport report;
  raiseOpenFileLimit(170);
  workspace_.closeAll();
  unindexed_.clear();
  recoverInterruptedJobs(*this, options.automaticReorganisation);
  recoverReorganisation(folder_);
  checkTableFiles();
  report.created = CREAFI();
  report.freshInstallation = readAndClearControlFlag();
  if (report.freshInstallation) {
    const bool done = options.automaticReorganisation ? options.automaticReorganisation(*this) : INDEXAYA(*this);
    if (!done) {
      // The reorganisation said why it stopped; the tables must still open with their indexes.
      workspace_.closeAll();
      report.indexed = INDEXAFI();
      ABREFI();
    }
    if (services_.prompter)
      services_.prompter->info(freshInstallationNotice(options.versionText), kFreshInstallationTitle);
  } else {
    report.indexed = INDEXAFI();
    ABREFI();
    offerReorganisation(options);
  }
  report.outdated.assign(outdated_.begin(), outdated_.end());
  return report;
}

void Store::offerReorganisation(const StartOptions& options) {
  if (outdated_.empty() || !services_.prompter) return;
  std::vector<std::string> files;
  for (const std::string& t : outdated_) files.push_back(fileNameOf(file(t + ".DBF")));
  const QString text =
      QStringLiteral("Estas tablas tienen la estructura de una versión anterior del programa, sin campos que usan sus "
                     "índices, y se usan sin índice:") +
      fileList(files) +
      QStringLiteral("\n\n\"Reorganizar archivos\" las pasa a la estructura actual conservando sus datos. Para ello no "
                     "debe haber otros puestos trabajando con el programa.\n\n¿Quiere reorganizar los archivos ahora?");
  if (!services_.prompter->yesNo(text, kTablesNoticeTitle, false)) return;
  // Either way every table is open again afterwards; one still of the older layout stays
  // without its index (ABREFI).
  if (options.automaticReorganisation) options.automaticReorganisation(*this);
  else INDEXAYA(*this);
}

}  // namespace data
