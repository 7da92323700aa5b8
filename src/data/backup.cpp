/*
 * Backs up, restores and wipes the program's data tables, and finishes or discards a restore or
 * wipe that was cut short. A backup lists table and document files, settles and read-locks the
 * indexed tables, compresses to a temporary archive and copies it whole into place. A restore vets
 * the archive's entries, holds every table exclusively, extracts into a staging folder, checks
 * each table, writes a journal of moves, then swaps files in while old ones wait in a subfolder;
 * on failure the moves are reversed. A wipe builds empty seeded tables aside, sets a mark file,
 * then replaces the tables. At start the staging folder and the mark decide what
 * recoverInterruptedJobs finishes or drops.
 */
#include "data/backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "data/catalogue.h"
#include "data/reorganise.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/db/dbf.h"
#include "platform/db/error.h"
#include "platform/db/file.h"
#include "platform/db/table.h"
#include "platform/db/use_mark.h"
#include "platform/files.h"

namespace data {

namespace fs = std::filesystem;
using platform::db::DbError;
using platform::db::Dbf;
using platform::db::OpenMode;

namespace {

// Why a file could not be read or written, in Spanish: Qt's texts are the system's, in English.
// The system's reason, when the failed call left one, else what failed.
QString fileFailure(const QFileDevice& f) {
  // errno is read before anything else can change it. Callers set errno to 0 just before the call
  // that may fail, so a nonzero value here is that call's own reason and not one left over from
  // earlier.
  const int err = errno;
  if (err != 0) return QString::fromStdString(platform::systemErrorText(err));
  switch (f.error()) {
    case QFileDevice::ReadError: return QStringLiteral("no se ha podido leer");
    case QFileDevice::WriteError: return QStringLiteral("no se ha podido escribir");
    case QFileDevice::OpenError: return QStringLiteral("no se ha podido abrir");
    case QFileDevice::PermissionsError: return QStringLiteral("no hay permiso de acceso");
    case QFileDevice::ResourceError: return QStringLiteral("no queda espacio en el disco o faltan recursos del sistema");
    case QFileDevice::RenameError: return QStringLiteral("no se ha podido poner en su sitio");
    case QFileDevice::CopyError: return QStringLiteral("no se ha podido copiar");
    default: return QStringLiteral("error del fichero");
  }
}

// Staging folder inside the data folder. recoverInterruptedJobs treats its mere presence as an
// unfinished restore, so it must be removed whenever a restore ends either way.
const char* const kRestoreFolder = "RESTAURA.TMP";
// Old files displaced by a restore wait in this subfolder of the staging folder, so dropping the
// staging folder also deletes them.
const char* const kAsideFolder = "ANTERIOR";
// Written first under a ".NUEVO" name and then renamed, so a file with this name is never half
// written.
const char* const kJournal = "DIARIO.TXT";
// An exclusive lock on this file's first byte marks a restore in progress. replayRestore tests the
// same byte to tell a live restore from one that died.
const char* const kRunLock = "EN_CURSO.LCK";
// Where a wipe builds its new tables before any live table is touched.
const char* const kWipeFolder = "ELIMINA.TMP";

QString qs(const std::string& s) { return QString::fromStdString(s); }
// Both conversions go through QFile's local file-name encoding, so a name crosses between Qt and
// std::filesystem as the same bytes Qt itself would use.
fs::path pathOf(const QString& s) { return fs::path(QFile::encodeName(s).toStdString()); }
QString qpath(const fs::path& p) { return QFile::decodeName(QByteArray::fromStdString(p.string())); }

// Uses symlink_status, so a dangling link counts as present. When the status cannot be read, the
// result is false.
bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// Any rename failure becomes a DbError of kind Io naming the file and the system's reason, so
// callers unwind through their usual DbError handling.
void renameFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec)
    throw DbError(DbError::Kind::Io,
                  "No se puede mover " + from.filename().string() + " a " + to.string() + ": " + platform::systemErrorText(ec.value()));
}

// The format gives eight digits, year then month then day, so names built from it sort by date.
QString dateStamp(const QDate& day) { return day.toString(QStringLiteral("yyyyMMdd")); }

// Every table of the folder opened exclusive, or the name of the first one another copy holds.
class HeldTables {
 public:
  // Keeps a reference to the store. The store must outlive this object, which uses it only to find
  // each table's file.
  explicit HeldTables(Store& store) : store_(store) {}
  // Releasing in the destructor frees the exclusive handles on every early return and on every
  // exception.
  ~HeldTables() { release(); }
  // Empty when every table is held; else the table another copy has open.
  std::string takeAll() {
    // Tables whose file is absent are skipped, so get() returns nullptr for them and callers must
    // allow for that.
    for (const TableDef& def : mainTables()) {
      const std::string path = store_.file(def.name + ".DBF");
      if (!present(path)) continue;
      try {
        held_[def.name] = Dbf::open(path, OpenMode::Exclusive);
      } catch (const DbError& e) {
        // Any failure first gives back the tables already taken, so the caller holds either all
        // present tables or none. Only a Locked error becomes a name; every other error is
        // rethrown.
        release();
        if (e.kind() != DbError::Kind::Locked) throw;
        return def.name;
      }
    }
    return {};
  }
  // Looks the table up by its definition name, not its file name.
  Dbf* get(const std::string& table) {
    auto it = held_.find(table);
    return it == held_.end() ? nullptr : it->second.get();
  }
  // Noexcept because the destructor and catch blocks call it. A close that throws is ignored and
  // the map is emptied anyway.
  void release() noexcept {
    for (auto& [name, dbf] : held_) {
      try {
        dbf->close();
      } catch (...) {
        // the old file of a table is left as it was; closing only gives it back
      }
    }
    held_.clear();
  }

 private:
  Store& store_;
  // Each exclusively opened table, owned here and keyed by its definition name.
  std::map<std::string, std::unique_ptr<Dbf>> held_;
};

// The same message serves restore and wipe; `what` fills the action, e.g. "restaurar la copia",
// and `table` fills the busy table.
QString heldElsewhere(const QString& what, const std::string& table) {
  return QStringLiteral(
             "No es posible %1: la tabla %2 está abierta en otro puesto.\nCierre el programa en los demás "
             "ordenadores e inténtelo de nuevo; no se ha cambiado nada.")
      .arg(what, qs(table));
}

}  // namespace

// For edition "E" this gives "E-" followed by the eight date digits and ".ZIP".
QString manualArchiveName(const QString& edition, const QDate& day) {
  return edition + QLatin1Char('-') + dateStamp(day) + QStringLiteral(".ZIP");
}

// Unlike the manual name there is no hyphen and no extension: edition, date digits, then the
// single character `when`, e.g. 'E' or 'S' as automaticBackupDue tests them.
QString automaticArchiveBase(const QString& edition, const QDate& day, char when) {
  return edition + dateStamp(day) + QLatin1Char(when);
}

// Keeps the folder of the last archive and replaces only its file name. For "C:\copias\old.zip",
// cut is the index of the last backslash, and the result is "C:\copias\" followed by the new name.
QString defaultManualTarget(const QString& lastArchive, const QString& edition, const QDate& day) {
  const QString last = lastArchive.trimmed();
  const QString name = manualArchiveName(edition, day);
  // A bare name (the program folder) is offered bare again, not as "./" + name.
  if (last.isEmpty() || (!last.contains(QLatin1Char('/')) && !last.contains(QLatin1Char('\\')))) return name;
  // Taking the later of the two separators handles paths that mix '/' and '\'.
  const qsizetype cut = std::max(last.lastIndexOf(QLatin1Char('/')), last.lastIndexOf(QLatin1Char('\\')));
  return last.left(cut + 1) + name;
}

// Flags C0 controls, DEL and the C1 range (0x7F to 0x9F); every other character passes.
bool hasControlCharacter(const QString& name) {
  for (const QChar c : name) {
    const char16_t u = c.unicode();
    if (u < 0x20 || (u >= 0x7F && u < 0xA0)) return true;
  }
  return false;
}

// Accepts only a bare file name whose last extension is DBF or DBI, in any case, plus RTF when
// `documents` is set. "A.B.DBF" passes; "DBF" has no dot and ".DBF" has its dot at 0, so both
// fail.
bool backupFileName(const QString& name, bool documents) {
  if (hasControlCharacter(name) || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) return false;
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // dot <= 0 rejects both a name with no dot and a name that is only an extension.
  if (dot <= 0) return false;
  const QStringView ext = QStringView(name).mid(dot + 1);
  const auto is = [&](const char* e) { return ext.compare(QLatin1String(e), Qt::CaseInsensitive) == 0; };
  return is("DBF") || is("DBI") || (documents && is("RTF"));
}

// Lists candidate files of one folder, tables first and then, when `documents` is set, RTF
// documents, each group in name order. Hidden files are included and symbolic links are not.
std::vector<FileRow> GETFILESTOZIP(const QString& folder, bool documents) {
  std::vector<FileRow> rows;
  const QDir dir(folder);
  const QFileInfoList all = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
  for (int pass = 0; pass < (documents ? 2 : 1); ++pass) {
    for (const QFileInfo& fi : all) {
      const bool table = backupFileName(fi.fileName(), false);
      // Pass 0 keeps tables only. Pass 1 keeps names that are documents but not tables, so no file
      // is listed twice.
      if (pass == 0 ? !table : (table || !backupFileName(fi.fileName(), true))) continue;
      FileRow r;
      r.name = fi.fileName();
      r.size = fi.size();
      r.modified = fi.lastModified();
      // The folder is given with native separators and a trailing separator, ready to prefix a
      // file name.
      r.folder = QDir::toNativeSeparators(fi.absolutePath() + QLatin1Char('/'));
      r.path = fi.absoluteFilePath();
      rows.push_back(r);
    }
  }
  return rows;
}

// "C:\datos\A.DBF" becomes "datos/A.DBF": the path is made absolute, slashes are turned forward,
// and a drive letter and any leading slashes are removed.
QString storedWithFolders(const QString& path) {
  QString p = QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath());
  if (p.size() >= 2 && p[1] == QLatin1Char(':')) p = p.mid(2);  // a drive letter
  while (p.startsWith(QLatin1Char('/'))) p.remove(0, 1);
  return p;
}

namespace {

// `compressed` runs once the files were read, before the archive is placed.
ArchiveResult archiveThen(const std::vector<platform::zip::File>& files, const QString& target,
                          const platform::zip::CompressProgress& progress, const std::function<void()>& compressed) {
  // Cleared so that a QTemporaryDir failure reports its own errno and not a stale one.
  errno = 0;
  // QTemporaryDir removes the folder and the temporary archive when it goes out of scope, on every
  // return below.
  QTemporaryDir work;
  if (!work.isValid())
    return {QStringLiteral("No se puede crear una carpeta temporal: %1")
                .arg(errno != 0 ? QString::fromStdString(platform::systemErrorText(errno)) : QStringLiteral("la carpeta de temporales no lo permite"))};
  const QString temp = work.filePath(QStringLiteral("copia.zip"));
  // The archive is built in the temporary folder first, so a failed compression never touches
  // `target`.
  const platform::zip::Result made = platform::zip::compress(temp, files, kBackupLevel, progress);
  // Runs even when compression failed. backUp relies on this to release its read locks on every
  // path.
  if (compressed) compressed();
  if (!made) return {made.error};
  // Placed whole or not at all: an earlier archive of that name stays until the new one is in.
  const auto copyFailed = [&](const QString& why) {
    return ArchiveResult{QStringLiteral("No se puede escribir en %1: %2").arg(target, why), true};
  };
  QFile in(temp);
  // QSaveFile writes to a temporary file beside `target` and renames it over `target` only on a
  // successful commit.
  QSaveFile out(target);
  errno = 0;
  if (!in.open(QIODevice::ReadOnly)) return {QStringLiteral("No se puede leer %1: %2").arg(temp, fileFailure(in))};
  errno = 0;
  if (!out.open(QIODevice::WriteOnly)) return copyFailed(fileFailure(out));
  QByteArray buf;
  // Copies in chunks of 1 << 20 bytes (1 MiB). An empty read ends the loop.
  while (!(buf = in.read(1 << 20)).isEmpty()) {
    errno = 0;
    if (out.write(buf) != buf.size()) {
      const QString why = fileFailure(out);
      // cancelWriting followed by commit discards the partial file and leaves any earlier `target`
      // as it was.
      out.cancelWriting();
      out.commit();
      return copyFailed(why);
    }
  }
  errno = 0;
  if (!out.commit()) return copyFailed(fileFailure(out));
  // After a successful commit the target must also be present as a regular file before success is
  // reported.
  if (!QFileInfo(target).isFile()) return copyFailed(QStringLiteral("el archivo no está después de copiarlo"));
  return {QString(), true};
}

}  // namespace

// The same as a backup without locking any tables, for files that need no consistent read.
ArchiveResult makeArchive(const std::vector<platform::zip::File>& files, const QString& target,
                          const platform::zip::CompressProgress& progress) {
  return archiveThen(files, target, progress, {});
}

// For each DBF in the list, opens the table shared and settles any half-done save before reading.
// Only tables with an index file are kept for the read session below; tables without one are
// archived without a read lock.
ArchiveResult backUp(const std::vector<platform::zip::File>& files, const QString& target,
                     const platform::zip::CompressProgress& progress) {
  std::vector<std::shared_ptr<platform::db::Table>> tables;
  for (const platform::zip::File& f : files) {
    const QFileInfo fi(f.path);
    if (fi.suffix().compare(QLatin1String("DBF"), Qt::CaseInsensitive) != 0) continue;
    const std::string folder = QFile::encodeName(fi.absolutePath()).toStdString();
    const std::string index = QFile::encodeName(fi.completeBaseName()).toStdString() + ".CDX";
    const bool held = present(platform::findFile(folder, index));  // else nothing to hold it by
    std::shared_ptr<platform::db::Table> table;
    try {
      // The third argument is whether the .CDX was found. The table is opened shared, so other
      // copies keep working until the read session starts.
      table = platform::db::Table::open(QFile::encodeName(f.path).toStdString(), OpenMode::Shared, held);
    } catch (const DbError&) {
      continue;  // a table that does not open is archived as it lies; the restore's check refuses it
    }
    // A save another copy left half done is undone first, as the next save would: the archive
    // holds the table as that undoing leaves it, never the half save without its journal.
    try {
      table->settle();
    } catch (const DbError& e) {
      return {QStringLiteral("No se puede hacer la copia de seguridad: ") + QString::fromUtf8(e.what())};
    }
    if (held) tables.push_back(std::move(table));
  }
  // Held in an optional so the compression callback can end the session before the archive is
  // copied into place.
  std::optional<platform::db::ReadSession> reading;
  try {
    reading.emplace(tables);
    // Every index's read lock now, not at the first read: the files are read whole below.
    for (const auto& t : tables) t->recordCount();
  } catch (const DbError& e) {
    reading.reset();
    return {QStringLiteral("No se pueden leer las tablas para la copia: ") + QString::fromUtf8(e.what())};
  }
  // A copy that died in a save since: its half save stays out of the archive.
  for (const auto& t : tables)
    if (t->dbf().hotJournal())
      return {QStringLiteral("No se puede hacer la copia de seguridad: la tabla ") + QString::fromStdString(t->name()) +
              QStringLiteral(" tiene un guardado a medias de un puesto que se acaba de cerrar sin terminarlo. "
                             "Vuelva a hacer la copia.")};
  // The other copies wait only while the files are read, not while the archive is copied.
  return archiveThen(files, target, progress, [&] {
    reading.reset();
    for (const auto& t : tables) {
      try {
        t->close();
      } catch (const DbError&) {
        // only read: closing gives the files back
      }
    }
  });
}

// Empty when the path fits. Otherwise a message giving the path's length, the limit and the path,
// so the caller can refuse before writing.
QString pathTooLong(const QString& path) {
  if (path.size() <= kBackupPathWidth) return {};
  return QStringLiteral(
             "La ruta elegida tiene %1 caracteres y el programa solo puede guardar %2:\n%3\n\nElija una "
             "carpeta o un nombre más cortos.")
      .arg(path.size())
      .arg(kBackupPathWidth)
      .arg(path);
}

// Reads the first record of FRECU2. An empty table gives the default-constructed settings.
AutomaticBackup automaticBackupSettings(Store& store) {
  AutomaticBackup s;
  platform::db::Cursor& c = store.cursor(tables::alias::FRECU2);
  c.goTop();
  if (c.eof()) return s;
  s.folder = c.trimmed(tables::FRECU2::RutazipA);
  s.onEntry = c.get(tables::FRECU2::AlEntrar);
  s.onExit = c.get(tables::FRECU2::AlSalir);
  s.ask = c.get(tables::FRECU2::Preguntar);
  return s;
}

// Requires a non-blank folder and the flag for the moment asked about. For example, with a folder
// set, onEntry true and onExit false, 'E' gives true and 'S' gives false; any other `when` gives
// true if either flag is set.
bool automaticBackupDue(const AutomaticBackup& s, char when) {
  if (s.folder.trimmed().isEmpty()) return false;
  if (!s.onEntry && !s.onExit) return false;
  if (when == 'E' && !s.onEntry) return false;
  if (when == 'S' && !s.onExit) return false;
  return true;
}

// ---- restore ------------------------------------------------------------------------------

QString flatName(const QString& stored) {
  // Takes what follows the last '/' or '\', e.g. "x/y\A.DBF" gives "A.DBF". A name with no
  // separator comes back unchanged.
  const qsizetype cut = std::max(stored.lastIndexOf(QLatin1Char('/')), stored.lastIndexOf(QLatin1Char('\\')));
  return cut < 0 ? stored : stored.mid(cut + 1);
}

// Decides which archive entries a restore takes. A control character anywhere refuses the whole
// archive, unusable entries are listed as skipped, and two entries with the same flat name in any
// case refuse it too. Callers must check `refusal` before using `take`, since a duplicate refusal
// leaves the earlier takes in the plan.
RestorePlan planRestore(const std::vector<platform::zip::Entry>& entries) {
  RestorePlan plan;
  std::map<QString, QString> seen;  // upper-case flat name -> stored name
  for (size_t i = 0; i < entries.size(); ++i) {
    const platform::zip::Entry& e = entries[i];
    if (hasControlCharacter(e.name)) {
      // No archive this program writes holds such a name: it was made to pass for something else.
      QString shown = e.name;
      // Control characters are shown as '?', so the refusal text stays on one line and shows where
      // they were.
      for (QChar& c : shown)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0)) c = QLatin1Char('?');
      plan.refusal = QStringLiteral(
                         "La copia guarda un fichero cuyo nombre lleva saltos de línea, tabuladores u otros "
                         "caracteres de control (%1); no es una copia de este programa y no se restaura nada.")
                         .arg(shown);
      plan.take.clear();
      return plan;
    }
    const QString name = flatName(e.name);
    // Directories, links, encrypted entries, dot names, names holding a NUL, and names that are
    // not tables or documents are skipped. Entries inside folders are kept by their flat name, so
    // "sub/A.DBF" is taken as "A.DBF".
    const bool usable = !e.directory && !e.link && !e.encrypted && name != QLatin1String(".") &&
                        name != QLatin1String("..") && !name.contains(QChar(0)) && backupFileName(name, true);
    if (!usable) {
      plan.skipped << e.name;
      continue;
    }
    // The key is upper-cased, so "a.dbf" and "dir/A.DBF" collide, since both land on one file in a
    // case-blind folder.
    const QString key = name.toUpper();
    if (auto it = seen.find(key); it != seen.end()) {
      plan.refusal = QStringLiteral(
                         "La copia guarda dos ficheros con el nombre %1 (%2 y %3); no se puede saber cuál "
                         "restaurar y no se restaura nada.")
                         .arg(name, it->second, e.name);
      return plan;
    }
    seen[key] = e.name;
    // The entry's index is kept so that extraction reads the entry by position, not by its name.
    plan.take.push_back({static_cast<int64_t>(i), name});
    // The sum of the sizes of the taken entries, compared with the free space before anything is
    // changed.
    plan.bytes += e.size;
  }
  if (plan.take.empty())
    plan.refusal = QStringLiteral("La copia no guarda ninguna tabla ni documento del programa; no se restaura nada.");
  return plan;
}

// Fixed English names for the restore steps. A value outside the enum gives "?".
const char* restoreStepName(RestoreStep step) {
  switch (step) {
    case RestoreStep::Extract:
      return "Extract";
    case RestoreStep::Journal:
      return "Journal";
    case RestoreStep::SetAside:
      return "SetAside";
    case RestoreStep::MoveIn:
      return "MoveIn";
    case RestoreStep::Finish:
      return "Finish";
  }
  return "?";
}

// The staging folder's path for a data folder.
std::string restoreWorkFolder(const std::string& folder) { return (fs::path(folder) / kRestoreFolder).string(); }

namespace {

using Move = RestoreMove;

// The sync calls return an empty string on success and a reason otherwise; a reason becomes an Io
// DbError.
void syncOrThrow(const std::string& why) {
  if (!why.empty()) throw DbError(DbError::Kind::Io, why);
}

// Each name as the hex digits of its bytes: a name holds no tab or line break the reader could
// take for the end of a field or a line.
std::string hexOf(const std::string& bytes) {
  // For example, "A.DBF" becomes "412E444246". Upper case matters because fromHex accepts only
  // upper-case digits.
  return QByteArray::fromStdString(bytes).toHex().toUpper().toStdString();
}
std::optional<std::string> fromHex(const QString& text) {
  // Requires one or more pairs of upper-case hex digits, so an empty field, an odd count or
  // lower-case digits give nullopt and the line is counted as unreadable.
  static const QRegularExpression digits(QStringLiteral("^(?:[0-9A-F]{2})+$"));
  if (!digits.match(text).hasMatch()) return std::nullopt;
  return QByteArray::fromHex(text.toLatin1()).toStdString();
}

// The first line of a whole journal; any other first line makes readJournal treat the journal as
// never written.
const char* const kJournalStart = "RESTAURACION 2";
const char* const kJournalEnd = "FIN";

// The journal's names must be what a restore can write: a staged table, notes file or document
// going in under the name the folder spells it with, or the index file of a table going in.
// Anything else (a line a hand or a fault put there) is never followed.
QString lineRefusal(const Move& m, const std::set<QString>& tablesIn) {
  // Returns an empty string when a journal line may be followed, else the reason it may not.
  const QString flat = QFile::decodeName(QByteArray::fromStdString(m.flat));
  const QString target = QFile::decodeName(QByteArray::fromStdString(m.target));
  // An 'F' line needs both names to be tables, notes or documents, and to differ at most in case.
  // Flat "a.dbf" with target "A.DBF" passes; "a.dbf" with target "B.DBF" does not.
  if (m.kind == 'F') {
    if (!backupFileName(flat, true) || !backupFileName(target, true))
      return QStringLiteral("%1 no es una tabla, unas notas ni un documento del programa").arg(target);
    if (flat.compare(target, Qt::CaseInsensitive) != 0)
      return QStringLiteral("%1 se llevaría a otro nombre (%2)").arg(flat, target);
    return {};
  }
  // An 'I' line must name a bare .CDX file whose base name, upper-cased, is a table that an 'F'
  // line of the same journal brings in.
  if (m.kind == 'I') {
    const QFileInfo fi(target);
    if (hasControlCharacter(target) || target.contains(QLatin1Char('/')) || target.contains(QLatin1Char('\\')) ||
        fi.suffix().compare(QLatin1String("CDX"), Qt::CaseInsensitive) != 0 ||
        !tablesIn.count(fi.completeBaseName().toUpper()))
      return QStringLiteral("%1 no es el índice de una tabla restaurada").arg(target);
    return {};
  }
  return QStringLiteral("línea de tipo desconocido");
}

// Each move becomes one line: kind, a tab, 1 or 0 for whether an old file existed, a tab, then the
// flat and target names in hex. For example, 'F' replacing an existing "A.DBF" is written as
// "F\t1\t412E444246\t412E444246".
void writeJournalFile(const fs::path& work, const std::vector<Move>& moves) {
  const fs::path part = work / (std::string(kJournal) + ".NUEVO");
  const auto failed = [](const QString& why) {
    return DbError(DbError::Kind::Io, "No se puede escribir el diario de la restauración: " + why.toStdString());
  };
  {
    QFile f(qpath(part));
    errno = 0;
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw failed(fileFailure(f));
    std::string text = std::string(kJournalStart) + "\n";
    for (const Move& m : moves)
      text += std::string(1, m.kind) + '\t' + (m.hadOld ? '1' : '0') + '\t' + hexOf(m.flat) + '\t' + hexOf(m.target) +
              '\n';
    text += std::string(kJournalEnd) + "\n";
    errno = 0;
    if (f.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !f.flush())
      throw failed(fileFailure(f));
  }
  // The content must reach the disk before the rename, or a crash could leave a whole-named
  // journal with missing text.
  syncOrThrow(platform::syncFile(part.string()));
  // Renaming onto DIARIO.TXT is the moment the journal exists; until then replay treats the
  // restore as never started.
  renameFile(part, work / kJournal);
  syncOrThrow(platform::syncFolder(work.string()));
}

// The journal's moves, or none when it is missing or was never written whole (then no file
// was moved yet). Lines that name what a restore cannot write go to `refused`.
std::optional<std::vector<Move>> readJournal(const fs::path& work, QStringList& refused) {
  QFile f(qpath(work / kJournal));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  // A whole journal ends with "FIN\n", so splitting gives an empty last element and FIN at
  // size()-2. With one move the list is start, move, FIN and "", a size of 4.
  const QList<QByteArray> lines = f.readAll().split('\n');
  // Whole: the first line, the last line, and nothing after the last line's break.
  if (lines.size() < 3 || lines.front() != kJournalStart || lines[lines.size() - 2] != kJournalEnd ||
      !lines.back().isEmpty())
    return std::nullopt;
  std::vector<Move> read;
  QStringList broken;
  // Visits only the lines between the start and FIN lines; i + 2 < size stops before FIN.
  for (qsizetype i = 1; i + 2 < lines.size(); ++i) {
    const QStringList parts = QString::fromLatin1(lines[i]).split(QLatin1Char('\t'));
    std::optional<std::string> flat, target;
    if (parts.size() == 4 && parts[0].size() == 1 && (parts[1] == QLatin1String("0") || parts[1] == QLatin1String("1")))
      flat = fromHex(parts[2]), target = fromHex(parts[3]);
    if (!flat || !target) {
      // Reported line numbers count the start line as 1, so the first move line is "línea 2".
      broken << QStringLiteral("línea %1 ilegible").arg(i + 1);
      continue;
    }
    // The kind is the single character of the first field. Unknown kinds pass here and are refused
    // by lineRefusal.
    read.push_back({parts[0][0].toLatin1(), parts[1] == QLatin1String("1"), *flat, *target});
  }
  // The tables a journal brings in, from its 'F' lines with a .DBF target. 'I' lines are checked
  // against this set.
  std::set<QString> tablesIn;
  for (const Move& m : read) {
    const QFileInfo fi(QFile::decodeName(QByteArray::fromStdString(m.target)));
    if (m.kind == 'F' && fi.suffix().compare(QLatin1String("DBF"), Qt::CaseInsensitive) == 0 &&
        backupFileName(fi.fileName(), false))
      tablesIn.insert(fi.completeBaseName().toUpper());
  }
  std::vector<Move> moves;
  for (const Move& m : read) {
    if (const QString why = lineRefusal(m, tablesIn); !why.isEmpty())
      refused << why;
    else
      moves.push_back(m);
  }
  // Unreadable lines are listed after the refused ones.
  refused << broken;
  return moves;
}

using StepFn = std::function<void(RestoreStep, const std::string&)>;

// Puts every staged file in place. Each move is done once: run again after a crash it finishes
// what is left.
void moveIn(const fs::path& folder, const fs::path& work, const std::vector<Move>& moves, const StepFn& step) {
  const fs::path aside = work / kAsideFolder;
  std::error_code ec;
  fs::create_directories(aside, ec);
  if (ec) throw DbError(DbError::Kind::Io, "No se puede crear la carpeta " + aside.string() + ": " + platform::systemErrorText(ec.value()));
  for (const Move& m : moves) {
    if (m.kind != 'I') continue;
    // The aside check keeps a rerun from moving a new file over the old copy already set aside.
    if (present(folder / m.target) && !present(aside / m.target)) renameFile(folder / m.target, aside / m.target);
  }
  for (const Move& m : moves) {
    if (m.kind != 'F' || !present(work / m.flat)) continue;
    // The same guard for table and document files. The step is reported only when a file was
    // actually set aside.
    if (present(folder / m.target) && !present(aside / m.target)) {
      renameFile(folder / m.target, aside / m.target);
      if (step) step(RestoreStep::SetAside, m.target);
    }
    renameFile(work / m.flat, folder / m.target);
    if (step) step(RestoreStep::MoveIn, m.target);
  }
}

// Puts every old file back where a failed move left things half done.
void moveBack(const fs::path& folder, const fs::path& work, const std::vector<Move>& moves) {
  const fs::path aside = work / kAsideFolder;
  for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
    const Move& m = *it;
    // The staged file is gone and the target exists, so the target is either the new file or an
    // old one never displaced.
    if (m.kind == 'F' && !present(work / m.flat) && present(folder / m.target)) {
      // The new file is in place: back to the staging folder, from where it is dropped.
      if (m.hadOld && !present(aside / m.target)) continue;  // never moved: it is the old one
      renameFile(folder / m.target, work / m.flat);
    }
    // For example, with hadOld true, "A.DBF" aside and a new "A.DBF" in the folder: the new one
    // went back to staging above, and here the old one returns.
    if (present(aside / m.target) && !present(folder / m.target)) renameFile(aside / m.target, folder / m.target);
  }
}

// Removing a folder that is not there is not an error, so this can run before a staging folder
// exists.
void dropWork(const fs::path& work) {
  std::error_code ec;
  fs::remove_all(work, ec);
  if (ec) throw DbError(DbError::Kind::Io, "No se puede borrar la carpeta " + work.string() + ": " + platform::systemErrorText(ec.value()));
}

// A missing journal is not an error either.
void removeJournal(const fs::path& work) {
  std::error_code ec;
  fs::remove(work / kJournal, ec);
  if (ec) throw DbError(DbError::Kind::Io, "No se puede borrar el diario de la restauración: " + platform::systemErrorText(ec.value()));
}

// QStorageInfo gives a negative value when the free space cannot be found, and Restore::run then
// skips the space check.
int64_t diskFree(const QString& folder) { return QStorageInfo(folder).bytesAvailable(); }

// Nothing: no staging folder. Running: another copy holds the run lock. Finished: a whole journal
// was replayed. Dropped: staged files were discarded.
enum class Replay { Nothing, Running, Finished, Dropped };

// What a restore cut short left in the staging folder: with a whole journal every staged file
// was complete, and they are put in place; without one nothing was moved yet, and the staged
// files are dropped. The old files go only once the folder's new entries are on the disk.
// The caller holds every table.
Replay replayRestore(const fs::path& folder, QStringList& refused) {
  const fs::path work = restoreWorkFolder(folder.string());
  if (!present(work)) return Replay::Nothing;
  platform::db::File running;
  if (present(work / kRunLock)) {
    running = platform::db::File::open((work / kRunLock).string());
    // A zero timeout: a live restore elsewhere is reported at once rather than waited for.
    if (!running.tryLock(0, 1, platform::db::File::LockType::Exclusive)) return Replay::Running;
  }
  Replay done = Replay::Dropped;
  if (auto moves = readJournal(work, refused)) {
    moveIn(folder, work, *moves, {});
    syncOrThrow(platform::syncFolder(folder.string()));
    // A crash between the sync and this removal only means a second replay, which moveIn makes
    // harmless.
    removeJournal(work);
    done = Replay::Finished;
  }
  // The lock is given up before its folder is removed, so the lock file is not held open while
  // dropWork deletes it.
  running.close();
  dropWork(work);
  syncOrThrow(platform::syncFolder(folder.string()));
  return done;
}

class Restore {
 public:
  // `hooks_` is kept by reference, so the hooks must outlive the Restore. held_ takes the same
  // store.
  Restore(Store& store, const RestoreHooks& hooks)
      : store_(store), hooks_(hooks), folder_(store.folder()), work_(restoreWorkFolder(store.folder())), held_(store) {}

  // Checks the archive, plan and free space before touching anything. Then it holds every table,
  // replays or clears old staging, takes the run lock, extracts and checks each file, writes the
  // journal and swaps the files in. Every error before or during the swap is rolled back in the
  // catch below.
  RestoreOutcome run(const QString& archive) {
    RestoreOutcome out;
    platform::zip::Reader reader;
    std::vector<platform::zip::Entry> entries;
    if (auto r = reader.open(archive); !r) return fail(out, r.error);
    if (auto r = reader.entries(entries); !r) return fail(out, r.error);
    const RestorePlan plan = planRestore(entries);
    out.skipped = plan.skipped;
    if (!plan.refusal.isEmpty()) return fail(out, plan.refusal);
    // A freeSpace hook replaces the disk query. For example, 5000000 bytes needed with 4000000
    // free gives the message with 4882 KB and 3906 KB after integer division.
    const int64_t free = hooks_.freeSpace ? hooks_.freeSpace(qpath(folder_)) : diskFree(qpath(folder_));
    if (free >= 0 && plan.bytes > free)
      return fail(out, QStringLiteral("No hay espacio suficiente en el disco para restaurar la copia: sus ficheros "
                                      "ocupan %1 KB y quedan %2 KB libres. No se ha cambiado nada.")
                           .arg(plan.bytes / 1024)
                           .arg(free / 1024));

    // The store's own tables are closed first, so the exclusive opens below do not run into this
    // program's own handles.
    store_.closeAll();
    if (const std::string busy = held_.takeAll(); !busy.empty())
      return fail(out, heldElsewhere(QStringLiteral("restaurar la copia"), busy));

    std::vector<Move> moves;
    try {
      // A restore left over from a crash that no start could finish: finished first, as a
      // start would, and then replaced by this one.
      QStringList ignored;
      // Replays with the tables already held. Its refusals are not shown here, since this restore
      // replaces the whole folder anyway.
      if (replayRestore(folder_, ignored) == Replay::Running)
        throw DbError(DbError::Kind::Locked, "Otro puesto está restaurando una copia.");
      // Starts from an empty staging folder whatever the replay left.
      dropWork(work_);
      std::error_code ec;
      fs::create_directories(work_, ec);
      if (ec) throw DbError(DbError::Kind::Io, "No se puede crear la carpeta " + work_.string() + ": " + platform::systemErrorText(ec.value()));
      // Locks the same byte that replayRestore tests, so a start in another copy sees this restore
      // as live.
      runLock_ = platform::db::File::create((work_ / kRunLock).string());
      if (!runLock_.tryLock(0, 1, platform::db::File::LockType::Exclusive))
        throw DbError(DbError::Kind::Locked, "Otro puesto está restaurando una copia.");
      int done = 0;
      for (const RestorePlan::Take& t : plan.take) {
        step(RestoreStep::Extract, t.name);
        // Staged under its flat name directly in the staging folder, the `flat` path that moveIn
        // and moveBack look for.
        const fs::path staged = work_ / pathOf(t.name);
        if (auto r = reader.extract(t.index, qpath(staged)); !r) throw DbError(DbError::Kind::Io, r.error.toStdString());
        sync(platform::syncFile(staged.string()), staged);
        if (hooks_.progress) hooks_.progress(++done, static_cast<int>(plan.take.size()));
        // Checked right after extraction, so an unreadable table throws before the journal exists
        // and nothing in the folder has moved.
        checkTable(t.name);
        moves.push_back(planMove(t.name));
        if (QFileInfo(t.name).suffix().compare(QLatin1String("DBF"), Qt::CaseInsensitive) == 0) {
          // For each table the index is also listed, by the name the folder spells it with, so
          // moveIn sets the old index aside and never pairs it with the new table.
          const std::string index = QFile::encodeName(QFileInfo(t.name).completeBaseName()).toStdString() + ".CDX";
          const std::string found = fs::path(platform::findFile(folder_.string(), index)).filename().string();
          moves.push_back({'I', present(folder_ / found), found, found});
        }
      }
      // The archive is closed before the journal, so nothing more is read from it once files start
      // to move.
      reader.close();
      // Every staged file and its entry on the disk before the journal says they are complete.
      sync(platform::syncFolder(work_.string()), work_);
      step(RestoreStep::Journal, {});
      writeJournalFile(work_, moves);
      // The journal was already synced inside writeJournalFile. The hook only learns its path.
      if (hooks_.synced) hooks_.synced(qpath(work_ / kJournal));
      moveIn(folder_, work_, moves, [&](RestoreStep s, const std::string& f) { step(s, qs(f)); });
      // The new files' entries on the disk before the old files can go.
      sync(platform::syncFolder(folder_.string()), folder_);
      step(RestoreStep::Finish, {});
      // Journal first, then the tables, then the run lock, then the staging folder with the old
      // files. A crash before the journal goes still replays.
      removeJournal(work_);
      held_.release();
      runLock_.close();
      dropWork(work_);
    } catch (const std::exception& e) {
      QString why = QString::fromUtf8(e.what());
      try {
        held_.release();
        if (!moves.empty()) moveBack(folder_, work_, moves);
        syncOrThrow(platform::syncFolder(folder_.string()));
        runLock_.close();
        dropWork(work_);
        why += QStringLiteral("\nSe han repuesto los ficheros que había; no se ha cambiado nada.");
      } catch (const std::exception& again) {
        why += QStringLiteral("\nLa próxima vez que se abra el programa se terminará de reponer: ") +
               QString::fromUtf8(again.what());
      }
      return fail(out, why);
    }
    out.done = true;
    return out;
  }

 private:
  // Calls the hook only when one is set.
  void step(RestoreStep s, const QString& file) {
    if (hooks_.step) hooks_.step(s, file);
  }

  // The hook is told only after the sync succeeded; a failed sync throws first.
  void sync(const std::string& why, const fs::path& what) {
    syncOrThrow(why);
    if (hooks_.synced) hooks_.synced(qpath(what));
  }

  // Each failure path ends here. It frees the tables and reopens the store's tables with ABREFI,
  // and a failed reopen adds its reason to the error.
  RestoreOutcome& fail(RestoreOutcome& out, const QString& why) {
    held_.release();
    out.done = false;
    out.error = why;
    try {
      store_.ABREFI();
    } catch (const std::exception& e) {
      out.error += QStringLiteral("\nNo se han podido abrir las tablas: ") + QString::fromUtf8(e.what());
    }
    return out;
  }

  // The target comes from findFile in the data folder, so hadOld says whether that name exists
  // there. lineRefusal later accepts the pair only when flat and target are equal ignoring case.
  Move planMove(const QString& flat) {
    const std::string name = QFile::encodeName(flat).toStdString();
    const std::string found = fs::path(platform::findFile(folder_.string(), name)).filename().string();
    return {'F', present(folder_ / found), name, found};
  }

  // A staged file named as a table must open as one, or nothing changes.
  void checkTable(const QString& flat) {
    // Only DBF files are checked; the others pass unopened. An exclusive open that succeeds and
    // closes is enough.
    const QFileInfo fi(flat);
    if (fi.suffix().compare(QLatin1String("DBF"), Qt::CaseInsensitive) != 0) return;
    try {
      auto dbf = Dbf::open((work_ / pathOf(flat)).string(), OpenMode::Exclusive);
      dbf->close();
    } catch (const DbError& e) {
      throw DbError(DbError::Kind::Damaged,
                    "El fichero " + flat.toStdString() + " de la copia no es una tabla que se pueda leer: " + e.what());
    }
  }

  Store& store_;
  const RestoreHooks& hooks_;
  fs::path folder_;
  fs::path work_;
  HeldTables held_;
  // The open run-lock file, held from creation until the restore ends or fails.
  platform::db::File runLock_;
};

// Kept in the data folder itself. At start its presence means a wipe was cut short.
const char* const kWipeMark = "ELIMINA.MARCA";

// Any replay other than Finished gets the "discarded" text. Refused journal lines are listed after
// it, one per line.
QString restoreRecoveryText(Replay done, const QStringList& refused) {
  QString text =
      done == Replay::Finished
          ? QStringLiteral("La última restauración de una copia de seguridad se interrumpió cuando ya tenía "
                           "preparados todos sus ficheros.\nSe ha terminado ahora: los datos son los de la copia, y "
                           "a continuación se reorganizan los archivos.")
          : QStringLiteral("La última restauración de una copia de seguridad se interrumpió antes de cambiar "
                           "ningún fichero.\nSe ha descartado: los datos siguen como estaban antes de restaurar.");
  if (!refused.isEmpty())
    text += QStringLiteral(
                "\n\nEl diario de la restauración nombraba ficheros que una restauración no puede escribir, y no se "
                "han tocado:\n") +
            refused.join(QLatin1Char('\n'));
  return text;
}

}  // namespace

// Creates the staging folder if needed and writes a journal for the given moves; no file is staged
// by this call.
void writeRestoreJournal(const std::string& folder, const std::vector<RestoreMove>& moves) {
  const fs::path work = restoreWorkFolder(folder);
  std::error_code ec;
  fs::create_directories(work, ec);
  if (ec) throw DbError(DbError::Kind::Io, "No se puede crear la carpeta " + work.string() + ": " + platform::systemErrorText(ec.value()));
  writeJournalFile(work, moves);
}

RestoreOutcome restoreArchive(Store& store, const QString& archive, const RestoreHooks& hooks) {
  Restore restore(store, hooks);
  return restore.run(archive);
}

// ---- wipe ---------------------------------------------------------------------------------

const std::vector<std::string>& wipedTables() {
  // Built once on first use: nine named tables, CUADER1 to CUADER8, then thirteen more, 30 names
  // in all. CONCEPTO, ALMACEN and CODIGOS are absent; the wipe trims them or drops their indexes
  // instead.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = {std::string(tables::EXPLOTA::kName),  std::string(tables::ACCESOS::kName),
                                  std::string(tables::ALERTAS::kName),  std::string(tables::PARCELAS::kName),
                                  std::string(tables::RECINTOS::kName), std::string(tables::GASTOS::kName),
                                  std::string(tables::PRODU::kName),    std::string(tables::PROVEEDO::kName),
                                  std::string(tables::CUADERNO::kName)};
    for (int i = 1; i <= 8; ++i) n.push_back("CUADER" + std::to_string(i));
    for (std::string_view t :
         {tables::SALDO::kName, tables::OPERADOR::kName, tables::ADQUISI::kName, tables::SUMINIS::kName,
          tables::APLICA::kName, tables::APLICAR::kName, tables::APLICADE::kName, tables::ORDENES::kName,
          tables::ORDENESR::kName, tables::PRODUFI::kName, tables::FERTILI::kName, tables::PATRON::kName,
          tables::AGENDA::kName})
      n.emplace_back(t);
    return n;
  }();
  return names;
}

namespace {

// Marks deleted every row whose holding is not "9999".
void keepOnlyShared(Dbf& dbf, std::string_view field) {
  // A table without the field is left as it is. Records are numbered from 1, and rows already
  // deleted are skipped.
  const int i = dbf.fieldIndex(field);
  if (i < 0) return;
  std::string rec;
  for (uint32_t r = 1; r <= dbf.recordCount(); ++r) {
    dbf.readRecord(r, rec);
    if (Dbf::isDeleted(rec)) continue;
    if (QString::fromStdString(dbf.getField(rec, i).str).trimmed() == QLatin1String("9999")) continue;
    Dbf::setDeleted(rec, true);
    dbf.writeRecord(r, rec);
  }
  // One flush after the loop writes all the marks together.
  dbf.flush();
}

// An absent file is not an error; any other removal failure throws Io.
void removeIfThere(const std::string& path) {
  if (!present(path)) return;
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) throw DbError(DbError::Kind::Io, "No se puede borrar " + path + ": " + platform::systemErrorText(ec.value()));
}

}  // namespace

// Fixed English names for the wipe steps. A value outside the enum gives "?".
const char* wipeStepName(WipeStep step) {
  switch (step) {
    case WipeStep::Shared:
      return "Shared";
    case WipeStep::Index:
      return "Index";
    case WipeStep::Replace:
      return "Replace";
    case WipeStep::Reorganise:
      return "Reorganise";
    case WipeStep::Finish:
      return "Finish";
  }
  return "?";
}

namespace {

// The wipe's mark: on the disk before its first change, gone after its reorganisation.
void setWipeMark(const fs::path& folder) {
  // The text is written and flushed, then the file and its folder are synced, so the mark is on
  // the disk before the first table changes.
  const fs::path mark = folder / kWipeMark;
  {
    QFile f(qpath(mark));
    const QByteArray text = "Eliminacion de todos los datos en curso.\n";
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size() || !f.flush())
      throw DbError(DbError::Kind::Io, "No se puede escribir " + mark.string() + ": " + fileFailure(f).toStdString());
  }
  syncOrThrow(platform::syncFile(mark.string()));
  syncOrThrow(platform::syncFolder(folder.string()));
}

// The folder is synced after the removal so the mark's absence is on the disk too.
void clearWipeMark(const fs::path& folder) {
  removeIfThere((folder / kWipeMark).string());
  syncOrThrow(platform::syncFolder(folder.string()));
}

}  // namespace

// Builds every new table in the staging folder while holding all tables, then sets the mark. After
// that it trims CONCEPTO and ALMACEN, drops indexes and renames each new table over the old one.
// `changed` tells the catch whether the mark must stay for the next start.
WipeResult wipeTables(Store& store, const WipeHooks& hooks) {
  const platform::Services& services = store.services();
  const auto step = [&](WipeStep s, const std::string& table) {
    if (hooks.step) hooks.step(s, table);
  };
  store.closeAll();
  HeldTables held(store);
  const fs::path folder = store.folder();
  const fs::path work = folder / kWipeFolder;
  bool changed = false;
  try {
    if (const std::string busy = held.takeAll(); !busy.empty()) {
      if (services.prompter)
        services.prompter->stop(heldElsewhere(QStringLiteral("eliminar los datos"), busy), kWipeTitle);
      store.ABREFI();
      return WipeResult::Stopped;
    }
    // The new, seeded tables are made before anything changes, so a failure here changes nothing.
    dropWork(work);
    fs::create_directories(work);
    for (const std::string& name : wipedTables()) {
      // Dereferenced without a check, so each name in wipedTables must have a definition.
      const TableDef& def = *findTable(name);
      auto table = platform::db::Table::create((work / (name + ".DBF")).string(), def.fields, def.codePage);
      for (const SeedRow& seed : def.seeds) table->append(store.seedRecord(table->dbf(), seed));
      table->close();
      syncOrThrow(platform::syncFile((work / (name + ".DBF")).string()));
    }
    syncOrThrow(platform::syncFolder(work.string()));
    // The mark is set only once every new table and the folder entries are on the disk.
    setWipeMark(folder);
    changed = true;
    // Trimmed only when the table was held, that is, when its file existed.
    for (std::string_view t : {tables::CONCEPTO::kName, tables::ALMACEN::kName})
      if (Dbf* dbf = held.get(std::string(t))) {
        // The rows are marked deleted through the table alone, its index left as it was: a
        // start after a cut here must check the index through, not trust it.
        platform::db::UseMark::markInDoubt(store.file(std::string(t) + ".DBF"));
        step(WipeStep::Shared, std::string(t));
        keepOnlyShared(*dbf,
                       t == tables::CONCEPTO::kName ? tables::CONCEPTO::NExplota.name : tables::ALMACEN::NExplota.name);
      }
    // These indexes go without any table being replaced, so a later reorganisation builds them
    // fresh.
    for (std::string_view t : {tables::CODIGOS::kName, tables::CONCEPTO::kName, tables::ALMACEN::kName}) {
      step(WipeStep::Index, std::string(t));
      removeIfThere(store.file(std::string(t) + ".CDX"));
    }
    // Each table's index goes before its file is replaced: a table is never without its file,
    // and a new one is never opened with an old index.
    for (const std::string& name : wipedTables()) {
      step(WipeStep::Index, name);
      removeIfThere(store.file(name + ".CDX"));
      step(WipeStep::Replace, name);
      const std::string current = store.file(name + ".DBF");
      // Renaming onto the name the store already uses replaces the old table in one step. When
      // none exists, the standard name is used.
      renameFile(work / (name + ".DBF"), present(current) ? fs::path(current) : folder / (name + ".DBF"));
    }
    syncOrThrow(platform::syncFolder(folder.string()));
    held.release();
    dropWork(work);
  } catch (const std::exception& e) {
    held.release();
    std::error_code ec;
    fs::remove_all(work, ec);
    if (!changed) {
      try {
        clearWipeMark(folder);
      } catch (const std::exception&) {
        // nothing was changed; a mark left behind only makes the next start ask
      }
    }
    if (services.prompter)
      services.prompter->stop(
          QStringLiteral("No se han podido eliminar los datos:\n") + QString::fromUtf8(e.what()) +
              (changed ? QStringLiteral("\nLas tablas que quedan por vaciar conservan sus datos; la próxima vez que "
                                        "se abra el programa se ofrecerá terminar de eliminarlos.")
                       : QStringLiteral("\nNo se ha cambiado nada.")),
          kWipeTitle);
    try {
      store.INDEXAFI();
      store.ABREFI();
    } catch (const std::exception&) {
      // the next start builds what is missing and says so
    }
    return WipeResult::Stopped;
  }
  return WipeResult::Done;
}

// 1 gives the first warning; any other value gives the last-chance question.
QString wipeQuestion(int which) {
  if (which == 1)
    return QStringLiteral(
        "¡¡¡ Atención !!!\n\n¿ Seguro que quiere eliminar todos los datos de la aplicación ?\n\n"
        " La ejecución de este proceso conlleva la pérdida\n de todos los datos menos los datos de "
        "Usuarios.");
  return lastQuestion(QStringLiteral("eliminar todos los datos"));
}

QString lastQuestion(const QString& action) {
  return QStringLiteral("¡¡¡ Atención !!!\n\n Por última vez: \n\n ¿ Tiene la completa seguridad de querer ") + action +
         QStringLiteral(" ? ");
}

namespace {

// The wipe after its questions: the tables, the reorganisation, then the mark goes.
WipeResult wipeAndReorganise(Store& store, const std::function<bool(Store&)>& reorganise, const WipeHooks& hooks) {
  const WipeResult r = wipeTables(store, hooks);
  if (r != WipeResult::Done) return r;
  if (hooks.step) hooks.step(WipeStep::Reorganise, {});
  const bool reorganised = reorganise ? reorganise(store) : INDEXAYA(store);
  // A reorganisation that stopped said why; the mark stays so that the next start finishes.
  if (!reorganised) return WipeResult::Stopped;
  if (hooks.step) hooks.step(WipeStep::Finish, {});
  try {
    clearWipeMark(store.folder());
  } catch (const std::exception&) {
    // the wipe is whole; a mark left behind only makes the next start offer to wipe again
  }
  return WipeResult::Done;
}

}  // namespace

// No prompter means no questions can be asked, so nothing is wiped and Declined is returned. Both
// questions default to "no".
WipeResult ELIMINARDATOS(Store& store, const std::function<bool(Store&)>& reorganise, const WipeHooks& hooks) {
  platform::Prompter* p = store.services().prompter;
  if (!p || !p->yesNo(wipeQuestion(1), kWipeTitle, false) || !p->yesNo(wipeQuestion(2), kWipeTitle, false))
    return WipeResult::Declined;
  const WipeResult r = wipeAndReorganise(store, reorganise, hooks);
  if (r != WipeResult::Done) return r;
  p->info(kWipeDone, kWipeTitle);
  return WipeResult::Done;
}

// ---- recovery at start ------------------------------------------------------------------------

Recovery recoverInterruptedJobs(Store& store, const std::function<bool(Store&)>& reorganise) {
  // Finishes an interrupted restore first and then an interrupted wipe. Both need every table
  // free, and with neither folder nor mark present it returns at once without closing anything.
  Recovery out;
  const fs::path folder = store.folder();
  const bool restoring = present(restoreWorkFolder(folder.string()));
  const bool wiping = present(folder / kWipeMark);
  if (!restoring && !wiping) return out;
  platform::Prompter* p = store.services().prompter;
  store.closeAll();
  Replay replay = Replay::Nothing;
  {
    HeldTables held(store);
    if (const std::string busy = held.takeAll(); !busy.empty())
      throw DbError(DbError::Kind::Locked,
                    (restoring ? "Una restauración de copia de seguridad" : "Una eliminación de todos los datos") +
                        std::string(" quedó a medias y solo se puede terminar con todas las tablas libres, pero la "
                                    "tabla ") +
                        busy +
                        " está abierta en otro puesto.\nCierre el programa en los demás ordenadores y vuelva a "
                        "abrirlo; no se ha cambiado nada.");
    if (restoring) replay = replayRestore(folder, out.refused);
  }
  if (replay == Replay::Finished || replay == Replay::Dropped) {
    out.restoreFinished = replay == Replay::Finished;
    out.restoreDropped = replay == Replay::Dropped;
    if (p) {
      const QString text = restoreRecoveryText(replay, out.refused);
      // A plain notice when every journal line was followed; a stop message when some were
      // refused.
      if (out.refused.isEmpty())
        p->info(text, QStringLiteral("Restaurar copias de seguridad"));
      else
        p->stop(text, QStringLiteral("Restaurar copias de seguridad"));
    }
    if (out.restoreFinished) {
      // A finished restore must be reorganised now; if that fails the start throws so the restore
      // is not taken as done.
      if (!(reorganise ? reorganise(store) : INDEXAYA(store)))
        throw DbError(DbError::Kind::Io,
                      "La reorganización tras terminar la restauración no ha terminado; vuelva a abrir el programa.");
      store.closeAll();
    }
  }
  if (wiping) {
    // Defaults to "yes". Without a prompter this is false, and the mark is cleared below with the
    // data left half wiped.
    const bool finish =
        p && p->yesNo(QStringLiteral("La última eliminación de todos los datos se interrumpió antes de terminar: "
                                     "parte de los datos ya se han eliminado y el resto sigue en las tablas.\n\n"
                                     "¿ Quiere terminar ahora de eliminar los datos ?"),
                      kWipeTitle, true);
    if (finish) {
      const WipeResult r = wipeAndReorganise(store, reorganise, {});
      store.closeAll();
      if (r != WipeResult::Done)
        throw DbError(DbError::Kind::Io,
                      "No se ha podido terminar la eliminación de los datos; vuelva a abrir el programa.");
      out.wipeFinished = true;
      p->info(QStringLiteral("Se ha terminado de eliminar los datos."), kWipeTitle);
    } else {
      // Clearing the mark stops the question at every later start; the partly wiped data stays as
      // it is.
      clearWipeMark(folder);
      out.wipeLeft = true;
      if (p)
        p->alert(QStringLiteral("Los datos quedan como los dejó la eliminación interrumpida, con una parte ya "
                                "eliminada.\nPuede restaurar una copia de seguridad o volver a eliminar todos los "
                                "datos."),
                 kWipeTitle);
    }
  }
  return out;
}

}  // namespace data
