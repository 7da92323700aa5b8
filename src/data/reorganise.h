#pragma once
// The reorganisation (INDEXAYA): every table rebuilt in the current layout with only its live
// rows, in their order, and every index file rebuilt. Built so that no failure loses a row:
//  - it first opens every table exclusive and keeps them so (another copy at work: it says so
//    and changes nothing);
//  - each table is rebuilt beside the old one, in a work folder, and indexed there;
//  - only a complete new table is swapped in, by renames, with a journal written before the
//    first rename, so a crash at any moment leaves the old table or the new one whole and the
//    next start (recoverReorganisation) finishes the swap;
//  - FRECU2's remembered record numbers follow their rows to their new numbers.
#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace data {

class Store;

enum class ReorgStep {
  Check,      // opening the table exclusive, before anything changes
  Copy,       // live rows into the new file
  Index,      // the new file's index
  Journal,    // the note that the new table is complete
  SwapTable,  // old table file moved aside, new one not yet in place
  SwapIndex,  // new table file in place, new index file not yet
  Finish,     // both in place; the old files and the note are removed
};
const char* reorgStepName(ReorgStep step);

struct ReorgEntry {
  std::string table;
  QString status;  // what the window's status line shows for the table
};
// The 37 tables in the order of the rebuild.
const std::vector<ReorgEntry>& reorganisationOrder();

struct ReorgHooks {
  std::function<void(const QString& text)> status;  // the window's status line
  std::function<void(int percent)> meter;           // the window's meter, 0..100
  // Called before each step of each table; may throw (tests use it to make a step fail).
  std::function<void(const std::string& table, ReorgStep step)> step;
};

inline const QString kReorgTitle = QStringLiteral("Reorganizar archivos");
inline const QString kReorgFinished = QStringLiteral("PROCESO FINALIZADO");
QString reorgHeading(bool automatic);
QString reorgMessage(bool automatic);

// INDEXAYA. Closes every table of this copy, rebuilds the folder and reopens every table
// (ABREFI) in every case. Returns false after saying why (another copy holds a table, a disk
// error...); then each table is either as it was or already rebuilt, and none lost a row.
bool INDEXAYA(Store& store, const ReorgHooks& hooks = {});

// The check of every index against its records that the start makes after an unclean end, on
// demand: every table is left in doubt and INDEXAFI checks each one through with the tables to
// this copy, rebuilding (with its notice) every index that differs; then every table is open
// again (ABREFI). A table another copy has open is checked at the next start that has it to
// itself. Returns the index files rebuilt.
std::vector<std::string> checkIndexesThrough(Store& store);

// Finishes the swap a crash interrupted (the new table was complete) or discards the half-built
// new table (the old one was never touched). True when there was anything to recover. Run at
// start, before any table is created or opened.
bool recoverReorganisation(const std::string& folder);
// The folder the rebuild works in, inside the program folder.
std::string reorganisationWorkFolder(const std::string& folder);

}  // namespace data
