#pragma once
// Backups of the program folder into ZIP archives and their restore, without widgets: the
// windows (shell) show the lists and meters and ask the questions; what is written, checked and
// moved is decided here.
//
// An archive is never claimed that is not there: it is compressed into a temporary file of its
// own, copied to a temporary name beside the target and renamed over it, so a failure keeps an
// earlier archive of that name.
//
// A restore writes only what a backup holds, all or nothing: each entry's stored folders are
// dropped and its name must be a table or notes file (".DBF", ".DBI") or a document (".RTF"),
// and an archive with a name holding control characters is refused whole; every
// entry is extracted into a staging folder and checked (size and CRC, tables readable), every
// table is taken exclusive, and only then are the old files moved aside and the new ones moved
// in, under a journal written before the first move. Every staged file, the journal and the
// folders are forced to the disk before the step that relies on them, and the old files go only
// once the new ones are safely in place. A failure puts the old files back; a crash is finished
// or dropped at the next start (recoverInterruptedJobs), which says which. The index files of
// restored tables are set aside with them, so restored tables are never opened with old index
// files.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/zip/archive.h"

namespace data {

class Store;

// Room of Rutazip and RutazipA: a longer path is refused, never stored cut.
inline constexpr int kBackupPathWidth = 100;
inline constexpr int kBackupLevel = 9;

// "TARNELO-20240131.ZIP"
QString manualArchiveName(const QString& edition, const QDate& day);
// "QUINDAR20240131E" (no extension: the settings window shows it so); the archive adds ".zip".
QString automaticArchiveBase(const QString& edition, const QDate& day, char when);
// The manual target offered: the folder of the last archive (none while it is empty) and
// today's name.
QString defaultManualTarget(const QString& lastArchive, const QString& edition, const QDate& day);

// Whether `name` is a file the backups take: a table (".DBF") or a notes file (".DBI"), and a
// document (".RTF") when `documents`, any case; a bare name with no folder and no control
// character. Nothing else beside the tables (index files, the engine's own files kept beside a
// table, work folders) is ever archived or restored.
bool backupFileName(const QString& name, bool documents);
// Whether `name` holds a character below blank (line breaks, tabs) or DEL.
bool hasControlCharacter(const QString& name);

struct FileRow {
  QString name;
  int64_t size = 0;
  QDateTime modified;
  QString folder;  // with its closing separator
  QString path;
};
// GETFILESTOZIP: the tables and notes files of `folder` (see backupFileName), then its
// documents (when `documents`), each in name order; files only, no sub-folders.
std::vector<FileRow> GETFILESTOZIP(const QString& folder, bool documents = true);

// The stored name of a manual archive's file: its full path without the drive or the root.
QString storedWithFolders(const QString& path);

// Compresses `files` at level 9 into a temporary file of its own, then places it at `target`
// (a temporary name beside it, renamed over it). `progress` gets (index, total) per file.
struct ArchiveResult {
  QString error;            // empty when the archive is in place
  bool compressed = false;  // the compression went through (a failure came with the copy)
  explicit operator bool() const { return error.isEmpty(); }
};
ArchiveResult makeArchive(const std::vector<platform::zip::File>& files, const QString& target,
                          const platform::zip::CompressProgress& progress = {});
// makeArchive with every table among `files` that has an index held under one read session for
// the whole compression: other copies' saves wait for it, so the archive holds each table and
// its index as one moment left them. The tables of this copy must be closed.
ArchiveResult backUp(const std::vector<platform::zip::File>& files, const QString& target,
                     const platform::zip::CompressProgress& progress = {});

// The refusal of a path the settings record cannot hold; empty when it fits.
QString pathTooLong(const QString& path);

// The automatic backup's settings, from FRECU2.
struct AutomaticBackup {
  QString folder;  // RutazipA
  bool onEntry = false;
  bool onExit = false;
  bool ask = false;
};
AutomaticBackup automaticBackupSettings(Store& store);
// Whether a backup is due at `when` ('E' at start, 'S' at the end).
bool automaticBackupDue(const AutomaticBackup& settings, char when);

// ---- restore ------------------------------------------------------------------------------

// An entry's name without its stored folders ("/" and "\" both count).
QString flatName(const QString& stored);

struct RestorePlan {
  struct Take {
    int64_t index = 0;
    QString name;  // flat
  };
  std::vector<Take> take;
  QStringList skipped;  // stored names that are no table, notes or document
  QString refusal;      // set when the archive as a whole is refused
  int64_t bytes = 0;    // claimed size of what is taken
};
// Which entries a restore writes. Two entries with one name (any case) refuse the archive.
RestorePlan planRestore(const std::vector<platform::zip::Entry>& entries);

enum class RestoreStep {
  Extract,   // an entry into the staging folder
  Journal,   // the note that every staged file is complete
  SetAside,  // an old file moved aside, the new one not yet in place
  MoveIn,    // a new file in place
  Finish,    // every file in place; the journal and old files about to go
};
const char* restoreStepName(RestoreStep step);

struct RestoreHooks {
  std::function<void(int done, int total)> progress;  // after each extracted entry
  // Called before each step; may throw (tests make a step fail or the process die there).
  std::function<void(RestoreStep step, const QString& file)> step;
  // Free bytes of the folder; the disk's own when empty.
  std::function<int64_t(const QString& folder)> freeSpace;
  // After each file or folder forced to the disk.
  std::function<void(const QString& path)> synced;
};

struct RestoreOutcome {
  bool done = false;
  QString error;        // why nothing changed (or why the old files were put back)
  QStringList skipped;  // entries listed and left out
};

// DOMAKEUNZIP's job: restores `archive` into the store's folder. Closes every table first. On
// success the tables stay closed for the reorganisation that follows; on any failure every file
// is as it was and every table is open again.
RestoreOutcome restoreArchive(Store& store, const QString& archive, const RestoreHooks& hooks = {});

std::string restoreWorkFolder(const std::string& folder);

// One line of the restore's journal: the staged file `flat` goes in as `target` ('F'), or the
// index file `target` of a restored table is set aside ('I').
struct RestoreMove {
  char kind = 'F';
  bool hadOld = false;
  std::string flat;
  std::string target;
};
// Writes the journal into the staging folder of `folder` and forces it to the disk. Names are
// written so that none can be read as more than one field or line.
void writeRestoreJournal(const std::string& folder, const std::vector<RestoreMove>& moves);

// What the start found of a restore or a wipe that a crash or a power cut cut short.
struct Recovery {
  bool restoreFinished = false;  // every file was staged: the restore was finished
  bool restoreDropped = false;   // not every file was staged: dropped, the old data stays
  QStringList refused;           // journal lines naming no table, notes or document: not moved
  bool wipeFinished = false;     // the user let the wipe finish
  bool wipeLeft = false;         // the user left the folder as the wipe left it
  bool any() const { return restoreFinished || restoreDropped || !refused.isEmpty() || wipeFinished || wipeLeft; }
};
// Run at start, before any table is opened: a restore cut short is finished (then reorganised
// through `reorganise`, INDEXAYA when empty) or dropped, and a wipe cut short is offered to be
// finished; either is said to the user. Needs every table to itself: while another copy has
// one open it throws DbError (Locked) naming the table, with nothing changed. Leaves every
// table closed.
Recovery recoverInterruptedJobs(Store& store, const std::function<bool(Store&)>& reorganise = {});

// ---- wipe ---------------------------------------------------------------------------------

inline const QString kWipeTitle = QStringLiteral("Eliminar todos los datos");
QString wipeQuestion(int which);  // 1 or 2
// The second question of the wipe and of the restore: "... de querer <action> ? ".
QString lastQuestion(const QString& action);
inline const QString kWipeDone = QStringLiteral("Para completar el proceso, debe entrar nuevamente en el programa");

enum class WipeResult { Declined, Stopped, Done };
enum class WipeStep {
  Shared,      // before CONCEPTO's or ALMACEN's rows of other holdings are marked deleted
  Index,       // before an index file is removed
  Replace,     // before a wiped table's file is replaced by its fresh one
  Reorganise,  // every file replaced, the reorganisation about to run
  Finish,      // the reorganisation done, the wipe's mark about to go
};
const char* wipeStepName(WipeStep step);
struct WipeHooks {
  // Called before each step; tests make the process die there.
  std::function<void(WipeStep step, const std::string& table)> step;
};
// ELIMINARDATOS's job after its two questions: takes every table exclusive (stopping with a
// message naming the first one another copy holds), keeps only CONCEPTO's and ALMACEN's rows
// of "9999", puts a fresh seeded file in place of each of the 30 wiped tables (a rename over the
// old one, so no table is ever without its file) and removes their index files and those of
// CODIGOS, CONCEPTO and ALMACEN. The tables are left closed for the reorganisation.
// A mark kept in the folder from the first change to the end of the reorganisation tells the
// next start that a wipe was cut short.
WipeResult wipeTables(Store& store, const WipeHooks& hooks = {});
// ELIMINARDATOS: the two questions (No by default), the wipe, the automatic reorganisation
// (`reorganise`, shown by the shell in its window) and the closing message. Done: the program
// must end at once.
WipeResult ELIMINARDATOS(Store& store, const std::function<bool(Store&)>& reorganise, const WipeHooks& hooks = {});
// The 30 tables the wipe empties.
const std::vector<std::string>& wipedTables();

}  // namespace data
