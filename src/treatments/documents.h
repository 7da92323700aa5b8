#pragma once
// The printed documents of orders and applications: the technical treatment order
// (IMPRIMIRORDEN), the application contract (IMPRIMIRCONTRATO) and the treatment certificate
// (IMPRIMIRACTA). Each page is laid out by a plain function over the rows read beforehand, on
// the page printer in centimetres; the entry points read the rows, lay the pages out and show
// the preview.
#include <QString>
#include <array>
#include <vector>

#include "platform/core/date.h"
#include "platform/report/page_printer.h"
#include "treatments/order_logic.h"

class QWidget;

namespace data {
class Store;
}
namespace platform::db {
class Cursor;
class Workspace;
}

namespace treatments {

// One enclosure row of an order or application as the documents print it.
struct PrintEnclosure {
  QString localidad, provincia, municipio, poligono, parcela, recinto, identifi, identi2;
  double superficie = 0, superTra = 0;
};

// The enclosure rows of the record the header cursor (ORDENES or APLICA) stands on: those of its
// issuer, number and time, in the order of their tag.
std::vector<PrintEnclosure> printEnclosures(platform::db::Workspace& ws, Kind kind, const OrderRecord& r);

// The applicator firm (the operator) as the contract and the certificate print it, with the
// people and machines of its additional data.
struct Applicator {
  QString name, nif, card, cardType;
};
struct FirmMachine {
  QString description, number, acquired, inspected;
};
struct Firm {
  QString nombre, nif, nombreRe, nifRe, domicilio, telefono1, cpostal, localidad, provincia, ropoOper;
  std::array<Applicator, 4> applicators;
  std::array<FirmMachine, 8> machines;
  int aplica = 0;   // chosen applicator, 1-4 (0: none)
  int maquina = 0;  // chosen machine, 1-8 (0: none)

  Applicator chosenApplicator() const;
  FirmMachine chosenMachine() const;
};
Firm readFirm(platform::db::Cursor& operators);

// The person and machine a certificate names: those stored with the application, completed
// from the firm's slot that carries the same tax number (machine: register number); the firm's
// current choice only when the application stores none.
Applicator certificateApplicator(const Firm& firm, const OrderRecord& application);
FirmMachine certificateMachine(const Firm& firm, const OrderRecord& application);

// The contract settings (FRECU2).
struct ContractSettings {
  QString plagaA, tecnica, plazoA, lugarA;
  int diasDifA = 0;
  double precioA = 0;
  bool lImporteA = false;
  std::array<QString, 18> clauses;
};
ContractSettings readContractSettings(platform::db::Cursor& settings);

// ---- Texts the pages are made of -------------------------------------------------------------
// A number right-aligned in `width` with `decimals`; a wider number prints whole.
QString numberText(double value, int width, int decimals);
// The dosage column of a product: the dose per 100 l or per ha (x 1000 in `width`) and the total.
QString dosageText(const Slot& s, int width = 5);
// "sequence/year" of an order number.
QString numberShown(const QString& nOrden);
// "En <place>, a <day> de <month> de <year>"; an empty date leaves the date blank.
QString placeLine(const QString& lugar, platform::text::Date date);
QString monthNameEs(int month);
// Clause line 10 with the unit price.
QString priceClause(const QString& pie10, double price);
// The certificate's date: the application's date and the settings' days.
platform::text::Date certificateDate(platform::text::Date fOrden, int days);
// The signature picture of a tax number ("<NIF>.BMP"), or empty when the number is no plain
// file name.
QString signatureFile(const QString& nif);

// ---- Pages -----------------------------------------------------------------------------------
inline const QString kOrderJob = QStringLiteral("Orden de tratamiento fitosanitario");
inline const QString kContractJob = QStringLiteral("Contrato de aplicación de productos fitosanitarios");
inline const QString kCertificateJob = QStringLiteral("ACTA ACREDITATIVA DE TRATAMIENTO FITOSANITARIO REALIZADO");

// The order on `p` (page 1 and the attached sheet); `footer` are the active template's five
// footer lines.
void drawOrder(platform::report::PagePrinter& p, const OrderRecord& r, const std::vector<PrintEnclosure>& rows,
               const std::array<QString, 5>& footer);
void drawContract(platform::report::PagePrinter& p, const OrderRecord& r, const std::vector<PrintEnclosure>& rows,
                  const Firm& firm, const ContractSettings& s);
void drawCertificate(platform::report::PagePrinter& p, const OrderRecord& r, const std::vector<PrintEnclosure>& rows,
                     const Firm& firm, const ContractSettings& s);

// The documents of the current rows, as the entry points preview them.
platform::report::Document orderDocument(data::Store& store);
platform::report::Document contractDocument(data::Store& store, bool certificate);

// IMPRIMIRORDEN: the current ORDENES row to the preview.
void IMPRIMIRORDEN(data::Store& store);
// IMPRIMIRCONTRATO and IMPRIMIRACTA: the current APLICA row with the current operator.
void IMPRIMIRCONTRATO(data::Store& store);
void IMPRIMIRACTA(data::Store& store);

}  // namespace treatments
