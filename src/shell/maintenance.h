#pragma once
// The two operations of the hidden maintenance dialog, without windows: the reload of the
// official register of plant-protection products from its text export, and the re-assignment of
// an applicator firm's applications to the firm's own tax number.
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace data {
class Store;
}

namespace shell {

// The export of the official register, in the program folder.
std::string registerExportName();

// The export is read a piece at a time, so that its size costs time but never memory:
// `product` gets each line that becomes a row (the four heading lines dropped, every comma
// already a full stop, its first 144 characters in the MS-DOS code page the register keeps, also
// from an export a text editor saved again in UTF-8), `fixed` each piece of the text with the
// commas replaced, as it is written back. At most `mostProducts` products. Returns why the text
// cannot be the register (empty when it is); the pieces given before a refusal are to be thrown
// away.
QString readRegisterExport(QIODevice& in, uint64_t mostProducts, const std::function<void(const QByteArray&)>& product,
                           const std::function<void(const QByteArray&)>& fixed);

// The same over a whole text: the product lines and the fixed text; `error` is set (and nothing
// else) when the text cannot be the register.
struct RegisterExport {
  std::vector<QByteArray> lines;
  QByteArray fixedText;
  QString error;
};
RegisterExport readRegisterExport(const QByteArray& text);

// IMPORTARFITOSA's work: reads the export, builds the new register beside the old one in the
// regular layout, indexes it and swaps it in by renames; writes the export back with full
// stops for commas. Every table is closed first and open again afterwards. On any failure the
// old register stays as it was and the returned text says why (empty on success).
QString importRegister(data::Store& store);

// MODIFICANIFAPLICA's work on the operator the store's OPERADOR cursor stands on.
struct Reassignment {
  bool applicator = false;  // false: the stop box was shown and nothing changed
  int applications = 0;     // APLICA rows moved to the firm
  int assignments = 0;      // APLICAR rows moved
  int refused = 0;          // rows another station held locked (each reported)
};
Reassignment reassignApplications(data::Store& store);

// The check of every index against its records on demand (data::checkIndexesThrough), ending
// with a word of what it found; the indexes it rebuilt are named by their own notice. Every table
// is closed first and open again afterwards.
void checkIndexesOnDemand(data::Store& store);

}  // namespace shell
