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
// dropped and its name must be a table or notes file ("*.db*") or a document ("*.rtf"); every
// entry is extracted into a staging folder and checked (size and CRC, tables readable), every
// table is taken exclusive, and only then are the old files moved aside and the new ones moved
// in, under a journal written before the first move. A failure puts the old files back; a crash
// is finished at the next start (recoverRestore). The index files of restored tables are set
// aside with them, so restored tables are never opened with old index files.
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

// Whether `name` is a file the backups take: "*.db*" (and "*.rtf" when `documents`), any case.
bool backupFileName(const QString& name, bool documents);

struct FileRow {
  QString name;
  int64_t size = 0;
  QDateTime modified;
  QString folder;  // with its closing separator
  QString path;
};
// GETFILESTOZIP: the files of `folder` matching "*.db*", then those matching "*.rtf" (when
// `documents`), each in name order; files only, no sub-folders.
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

// Finishes a restore a crash cut short after every file was staged, or drops a staging folder
// whose files were never complete. True when there was anything to recover. Run at start,
// before any table is opened.
bool recoverRestore(const std::string& folder);
std::string restoreWorkFolder(const std::string& folder);

// ---- wipe ---------------------------------------------------------------------------------

inline const QString kWipeTitle = QStringLiteral("Eliminar todos los datos");
QString wipeQuestion(int which);  // 1 or 2
// The second question of the wipe and of the restore: "... de querer <action> ? ".
QString lastQuestion(const QString& action);
inline const QString kWipeDone = QStringLiteral("Para completar el proceso, debe entrar nuevamente en el programa");

enum class WipeResult { Declined, Stopped, Done };
// ELIMINARDATOS's job after its two questions: takes every table exclusive (stopping with a
// message naming the first one another copy holds), keeps only CONCEPTO's and ALMACEN's rows
// of "9999", puts a fresh seeded file in place of each of the 30 wiped tables (a rename over the
// old one, so no table is ever without its file) and removes their index files and those of
// CODIGOS, CONCEPTO and ALMACEN. The tables are left closed for the reorganisation.
WipeResult wipeTables(Store& store);
// ELIMINARDATOS: the two questions (No by default), the wipe, the automatic reorganisation
// (`reorganise`, shown by the shell in its window) and the closing message. Done: the program
// must end at once.
WipeResult ELIMINARDATOS(Store& store, const std::function<bool(Store&)>& reorganise);
// The 30 tables the wipe empties.
const std::vector<std::string>& wipedTables();

}  // namespace data
