#pragma once
// The data folder of one run: creating what is missing (CREAFI), building missing index files
// (INDEXAFI), opening the 46 cursors (ABREFI) and the start-up sequence that chooses between
// the ordinary start and the reorganisation of a fresh installation.
#include <QString>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/catalogue.h"
#include "platform/db/workspace.h"
#include "platform/services.h"

namespace data {

// Values of the installation that the seed rows need (the first user's login, the maker's
// support line and addresses in AGENDA). The shell reads them from its settings.
struct Installation {
  QString edition = QStringLiteral("TARNELO");
  QString supportLine;
  QString webAddress;
  QString mailAddress;
  QString value(InstallValue v) const;
};

// The version as the fresh-installation notice shows it: characters 11 to 15 of the main
// window's title. For the title "TARNELO - 6.2  (..." that is "6.2  "; the eight-character
// names ("QUINDAR® - ...", "PLEXIRAN - ...") give " 6.2 ".
inline const QString kVersionText = QStringLiteral("6.2  ");
QString versionFromTitle(const QString& mainWindowTitle);

// The information box shown after the reorganisation of a fresh installation.
QString freshInstallationNotice(const QString& versionText);
inline const QString kFreshInstallationTitle = QStringLiteral(" Información importante del programa");
// The notices about index files rebuilt at start or left to rebuild.
inline const QString kIndexNoticeTitle = QStringLiteral("Índices de las tablas");
// The notices about table files found at start with a header count, a layout or a place in the
// folder that is not what the program expects.
inline const QString kTablesNoticeTitle = QStringLiteral("Tablas del programa");

// Raises the limit of open files of this process to at least `atLeast` (every cursor keeps its
// table and index file open for the whole run). Returns the soft limit in force afterwards, or
// -1 where the system has no such limit.
long raiseOpenFileLimit(long atLeast = 170);

class Store {
 public:
  Store(std::string folder, platform::Services services, Installation installation = {});
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::string& folder() const { return folder_; }
  platform::db::Workspace& workspace() { return workspace_; }
  const platform::Services& services() const { return services_; }
  const Installation& installation() const { return installation_; }

  // Cursors by alias; an Alias stays valid across closing and reopening every table.
  platform::db::Cursor& cursor(std::string_view alias) { return workspace_.cursor(alias); }
  // The same through a typed alias (data/tables.h): store.cursor(tables::alias::GASTOS2).
  template <class Table>
  platform::db::Cursor& cursor(platform::db::AliasRef<Table> alias) {
    return workspace_.cursor(alias.name);
  }
  platform::db::Alias alias(std::string name) { return platform::db::Alias(workspace_, std::move(name)); }
  template <class Table>
  platform::db::Alias alias(platform::db::AliasRef<Table> alias) {
    return platform::db::Alias(workspace_, std::string(alias.name));
  }

  // Path of a file of the folder (found whatever its case on disk, else spelt as given).
  std::string file(std::string_view name) const;
  std::string newInstallationMark() const;

  // CREAFI: creates every main table whose file is missing, with its seed rows; returns the
  // names of the tables it created. An index file left beside a table file that had to be
  // created is the last trace of the rows that are gone: it is set aside (renamed
  // "<TABLA>.CDX.ANTERIOR", numbered when that name is taken), never erased, and INDEXAFI
  // builds a new one.
  // Each table is made under its name plus kMakingSuffix and takes its own name only once it
  // holds every seed row; a folder with no table at all is marked (kNewInstallationMark) until
  // its last table is in place, so that a start after a cut finishes the installation.
  std::vector<std::string> CREAFI();
  static constexpr const char* kMakingSuffix = ".NUEVA";
  static constexpr const char* kNewInstallationMark = "INSTALACION.NUEVA";
  // INDEXAFI: builds every missing index file in the build order, with CONCEPTO's first row
  // when that table holds no row at all; returns the names of the tables indexed. A table whose
  // header does not announce the index file beside it is indexed again as well, and so is one
  // whose index file is damaged, does not match the table or its tags (another program's file,
  // an older layout): index files are derived data. That rebuild needs the table to itself; when
  // another copy of the program has it open, the table is used without its index until the
  // other copies close. When the table can be had to itself, a sound-looking index is also
  // checked against its records (Table::checkIndex: key counts, first and last keys), so an
  // index copied from another folder or with damaged pages is rebuilt too. Each case ends in
  // one notice listing the files. A table of an older layout that lacks a field one of its tags
  // uses gets no index (ABREFI opens it without); the start offers the reorganisation for it.
  // A damaged table file throws (DbError Damaged naming it).
  std::vector<std::string> INDEXAFI();
  // ABREFI: opens the 46 cursors shared; EXPLOTA is selected at the end. A table whose index
  // cannot be used opens without it, with a notice. A table file that does not open is
  // reported (thrown) once every other cursor is open.
  void ABREFI();
  void closeAll() { workspace_.closeAll(); }

  struct StartOptions {
    QString versionText = kVersionText;
    // Runs the automatic reorganisation of a fresh installation (the shell shows its window)
    // and tells whether it finished; when empty the reorganisation runs without a window.
    std::function<bool(Store&)> automaticReorganisation;
  };
  struct StartReport {
    bool freshInstallation = false;
    std::vector<std::string> created;  // by CREAFI
    std::vector<std::string> indexed;  // by INDEXAFI (ordinary path only)
    // Tables of an older layout, without a field their tags use, left without their index
    // (after the reorganisation offered at start, those it did not convert).
    std::vector<std::string> outdated;
  };
  // The start-up sequence: finishes a reorganisation that a crash cut short, looks at the table
  // files (checkTableFiles), CREAFI, CONTROL's flag, then either the automatic reorganisation
  // and the notice, or INDEXAFI and ABREFI. A table of an older layout that lacks a field its
  // tags use opens without its index; the start says so and offers the reorganisation, which
  // brings it to the current layout (run through `automaticReorganisation` when given).
  // Every table is open when it returns. Failures to create or open a table file throw DbError
  // (a damaged one with what to do about it); they are written to stderr as well.
  StartReport startUp(const StartOptions& options);
  StartReport startUp() { return startUp(StartOptions{}); }

  // Before anything is created or opened, every table file of the folder against what the
  // program expects:
  // - a table missing while others are there: a stop box naming it and saying to restore the
  //   last backup, then the question whether to create it empty (No by default); No stops the
  //   start (DbError Io) with nothing created. A folder without any table is a first start.
  // - with the table to itself (no other copy running), a header that counts fewer records
  //   than the file holds: every whole record is counted and its index rebuilt; a last record
  //   cut short is reported, left as it is. One notice says what was found.
  // - a layout other than the catalogue's (a field's name, type, width or decimals; a field of
  //   a kind the program does not keep): one notice naming each file and what differs.
  void checkTableFiles();

  // The tag list of a table as the engine builds it. `reorganisation` names USUARIOS's tag
  // as the reorganisation does.
  static std::vector<platform::db::TagSpec> tagSpecs(const TableDef& table, bool reorganisation = false);
  // Whether the open index of `table` holds the tags the catalogue gives it (either naming of
  // USUARIOS's tag).
  static bool indexMatches(platform::db::Table& table, const TableDef& def);
  // A seed row as a record of `dbf`, installation values resolved.
  std::string seedRecord(const platform::db::Dbf& dbf, const SeedRow& row) const;

 private:
  bool readAndClearControlFlag();
  StartReport startUpSteps(const StartOptions& options);
  // Tables whose index file could not be used nor rebuilt (another copy has them open): set by
  // INDEXAFI, used and cleared by the next ABREFI.
  std::set<std::string> unindexed_;
  // Tables of an older layout whose index could not be built (a field a tag uses is missing):
  // set by INDEXAFI; ABREFI keeps them without their index while their layout is still older.
  std::set<std::string> outdated_;
  bool stillOutdated(const std::string& table);
  void offerReorganisation(const StartOptions& options);
  // Tables whose every record is counted only now (checkTableFiles): their index is rebuilt by
  // the next INDEXAFI whatever it looks like.
  std::set<std::string> recounted_;
  void noticeUnindexed(const std::vector<std::string>& files);
  template <class Open>
  auto openWaiting(Open open) -> decltype(open());
  // `open(mode)` exclusive when no other copy has the file open (`alone`), else shared, waiting
  // through another copy's moment alone with it.
  template <class Open>
  auto openAloneOrShared(Open open, bool& alone) -> decltype(open(platform::db::OpenMode::Shared));

  std::string folder_;
  platform::Services services_;
  Installation installation_;
  platform::db::Workspace workspace_;
};

}  // namespace data
