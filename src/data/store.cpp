#include "data/store.h"

#include <QDate>
#include <filesystem>
#include <fstream>

#include "data/reorganise.h"
#include "platform/db/error.h"
#include "platform/db/table.h"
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
    : folder_(std::move(folder)), services_(services), installation_(std::move(installation)), workspace_(folder_) {}

Store::~Store() = default;

std::string Store::file(std::string_view name) const { return platform::findFile(folder_, name); }

std::vector<TagSpec> Store::tagSpecs(const TableDef& table, bool reorganisation) {
  std::vector<TagSpec> specs;
  for (const TagDef& t : table.tags) {
    TagSpec s;
    s.name = t.name.empty() ? table.name : t.name;
    // The reorganisation has always named USUARIOS's only tag after the table; nothing
    // selects it by name.
    if (reorganisation && table.name == "USUARIOS") s.name = "Usuarios";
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

std::vector<std::string> Store::CREAFI() {
  std::vector<std::string> created;
  for (const TableDef& def : mainTables()) {
    const std::string dbfPath = file(def.name + ".DBF");
    if (exists(dbfPath)) continue;
    const std::string orphanIndex = file(def.name + ".CDX");
    if (exists(orphanIndex)) {
      std::error_code ec;
      fs::remove(orphanIndex, ec);
      if (ec)
        throw DbError(DbError::Kind::Io, "No se puede borrar el índice " + fs::path(orphanIndex).filename().string() +
                                             " que quedó sin su tabla: " + ec.message());
    }
    auto table = Table::create((fs::path(folder_) / (def.name + ".DBF")).string(), def.fields, def.codePage);
    for (const SeedRow& seed : def.seeds) table->append(seedRecord(table->dbf(), seed));
    table->close();
    created.push_back(def.name);
  }
  return created;
}

std::vector<std::string> Store::INDEXAFI() {
  std::vector<std::string> indexed;
  for (const std::string& name : indexBuildOrder()) {
    const TableDef* def = findTable(name);
    const std::string dbfPath = file(name + ".DBF");
    if (exists(file(name + ".CDX")) && announcesIndex(dbfPath)) continue;
    auto table = Table::open(dbfPath, OpenMode::Exclusive);
    table->createIndex(tagSpecs(*def));
    if (name == "CONCEPTO" && table->recordCount() == 0) table->append(seedRecord(table->dbf(), conceptoSeedRow()));
    table->close();
    indexed.push_back(name);
  }
  return indexed;
}

void Store::ABREFI() {
  for (const CursorDef& c : cursorOrder()) workspace_.open(c.alias, c.table, OpenMode::Shared);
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
  const int field = control->dbf().fieldIndex("ControlCl6");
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
  StartReport report;
  raiseOpenFileLimit(170);
  workspace_.closeAll();
  recoverReorganisation(folder_);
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
  }
  return report;
}

}  // namespace data
