#pragma once
// The import of holdings, plots and SIGPAC enclosures from two workbooks (producers, parcels),
// without windows: the work tables, the reading of each workbook into its work table with the
// numbering of holdings, plots and enclosures, and the merge into EXPLOTA, PARCELAS and RECINTOS.
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

#include "platform/sheet/workbook.h"

namespace data {
class Store;
}

namespace holdings {

// The values the import window applies to every imported row.
struct ImportValues {
  QString tipoEx;                          // pest-management type (one of the six texts)
  QString nomAse1, nifAse1, ropoAse1;      // adviser 1
  QString nomOper1, nifOper1, ideOper1;    // operator
  QString observa1;                        // first remark
  QString usoSig1;                         // land use, one of importLandUses()
  QString usoSig, secaRi, airePro, sisteCer;
  double threshold = 4.9999;               // above it a holding is obliged to advice
};

// The 25 land uses the import offers, in the order of its list.
const QStringList& importLandUses();

// Erases and creates the work tables PRODUCTOR and PARCE with their index files and opens them
// and LOCALIDA (its index rebuilt) in the store under their own names. Throws on failure.
void openImportTables(data::Store& store);
// Closes the work tables again.
void closeImportTables(data::Store& store);

// What a cell of the sheet becomes in its work-table field: a number right-aligned in 10 without
// decimals (four decimals when `fourDecimals`), a date-time the first ten characters of its
// yyyymmddhhmmss form, a text as it is.
QString cellText(const platform::sheet::Cell& cell, bool fourDecimals);

// Whether a text has the shape of a Spanish tax number (check letter not verified).
bool looksLikeTaxNumber(const QString& text);
// Before a workbook is read: whether it looks like the one asked for, its key column (producers'
// column 2, parcels' column 1) holding tax numbers. Empty when it does, else why not, in Spanish.
QString checkWorkbookShape(const platform::sheet::Workbook& book, bool producersBook);

// The workbook at `path` opened and checked for its shape, or why it cannot be read (in
// Spanish). Touches no table, so it may run off the window's thread.
struct LoadedBook {
  platform::sheet::Workbook book;
  QString refusal;
};
// `cancelled` as Workbook::open takes it.
LoadedBook loadWorkbook(const QString& path, bool producersBook, const std::function<bool()>& cancelled = {});

// Reads the producers workbook (sheet rows 4 to the last used row) into PRODUCTOR, numbering
// the holdings on from the highest of EXPLOTA. `progress` gets the label text per row. Returns
// the rows read.
using Progress = std::function<void(const QString& text)>;
int readProducers(data::Store& store, const platform::sheet::Workbook& book, const Progress& progress = {});
// Reads the parcels workbook into PARCE, numbering plots and enclosures, then METESUPERPARCE.
int readParcels(data::Store& store, const platform::sheet::Workbook& book, const Progress& progress = {});

// The holding and plot of each parcels row in sheet order: the numbering of the import.
struct PlotNumbering {
  int plot = 0;
  int enclosure = 0;
};
class ParcelNumbering {
 public:
  // `holding` the row's holding number (trimmed), `parcelKey` its SIGPAC parcel key.
  PlotNumbering next(const QString& holding, const QString& parcelKey);

 private:
  QString holding_, parcelKey_;
  PlotNumbering at_;
  std::map<QString, int> lastPlot_;  // of each holding met so far
};

// QUITAACENTO: trimmed, every "?" an "Ñ" (the workbooks lose that letter).
QString QUITAACENTO(const QString& text);

struct MergeCounts {
  int holdings = 0;
  int existing = 0;
  int plots = 0;
  int enclosures = 0;
  int failed = 0;      // holdings that could not be written, nothing of them left
  QString failedWhy;   // the first of their reasons
  int taken = 0;       // holdings whose number another station gave meanwhile
  int duplicates = 0;  // later rows of a producer listed more than once
};
// The notes of producers a merge left out: their tax number is a holding's already, or another
// station gave their holding number meanwhile. The producers list shows them in red.
inline const QString kImportExists = QStringLiteral("YA EXISTE");
inline const QString kImportNumberTaken = QStringLiteral("OCUPADO");
// A holding that could not be written whole (nothing of it stays), and a producer's later row
// when the workbook lists the producer more than once (the first row's holding takes its parcels).
inline const QString kImportNotWritten = QStringLiteral("NO GRABADA");
inline const QString kImportDuplicate = QStringLiteral("REPETIDO");
inline bool leftOutOfImport(const QString& note) {
  return note == kImportExists || note == kImportNumberTaken || note == kImportNotWritten || note == kImportDuplicate;
}

// PROCEDEAIMPORTAR's work: every producer whose tax number is not yet a holding's becomes a
// holding with its plots and enclosures, each holding written whole or not at all; the others
// are marked with one of the notes above.
MergeCounts mergeImport(data::Store& store, const ImportValues& values);
// The information boxes that follow a merge, in order.
QStringList mergeMessages(const MergeCounts& counts);

}  // namespace holdings
