#pragma once
// Treatment orders and applications without tables: the product lines the wizard hands to the
// editor, the editor's copy of a record with its productSlots and their recalculation, the order
// number rules, and the texts the wizard, the editor and the save show.
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/date.h"

namespace treatments {

using platform::text::Date;

enum class Kind { Order, Application };
// "ORDENES" / "APLICA" as the callers name the header table.
Kind kindOf(const QString& table);

inline constexpr int kSlots = 6;
inline constexpr int kMaxEnclosures = 99;  // NumeRec holds two digits

// ---- Product lines ---------------------------------------------------------------------------
// The columns 1-171 every source shares (the catalogue pick-list's first 171 columns).
struct LineProduct {
  QString nregistro, concepto, mactiva, objeto;
  double cmxh = 0, litrosCal = 0, precio = 0, cmxhl = 0;
  QString sl, plazoSe, justifi, fitoToxi;
};
QString catalogueLine(const LineProduct& p, const QString& lote, double cantidad, Date today);
QString templateLine(const LineProduct& p, double cantidad, Date today, Date expiry);
QString lotLine(const LineProduct& p, const QString& lote, double queda, Date purchase, const QString& seller,
                const QString& sellerNif);
// The template line's expiry date (columns 262-271).
Date lineExpiry(const QString& line);
// "  Fecha de caducidad:  " + date when the expiry is empty or earlier than today + 30 days.
QString expiryNote(Date expiry, Date today);

// Enclosure label of a new record and of an existing one.
QString newEnclosureLabel(const QString& identifi, double superTra);
QString storedEnclosureLabel(const QString& identifi, double superTra);
// The wizard's list line of a chosen enclosure.
QString enclosureListLine(const QString& identifi, double superTra, const QString& localidad);

// ---- The record --------------------------------------------------------------------------------
struct Slot {
  QString plaga, nRegistro, nombre, materia;
  double dosis = 0, litros = 0, precio = 0, cmxhl = 0;
  QString sl, plazoSe, toxi, justifi;
  // Lot data: only a lot line carries them.
  QString lote;
  double queda = 0;
  Date fechaAd;
  QString nombreAd, nifAd;
  // Totals over the treated surface.
  double cantidad = 0, volumen = 0, importe = 0;
  QString eficacia = QString(10, QLatin1Char(' '));

  bool empty() const { return nRegistro.trimmed().isEmpty() && nombre.trimmed().isEmpty(); }
};

// Fills a slot from product line columns; `fromLot` reads the lot columns too.
Slot slotFromLine(const QString& line, bool fromLot, double superTra);

// Recalculation on leaving a slot field (the window keeps full precision).
void recalcFromDose(Slot& s, double superTra);
void recalcFromLitres(Slot& s, double superTra);
void recalcFromPrice(Slot& s);

struct Party {
  QString nif, card, name;
  bool empty() const { return nif.trimmed().isEmpty() && name.trimmed().isEmpty(); }
};

struct OrderRecord {
  Kind kind = Kind::Order;
  bool isNew = true;
  uint32_t recno = 0;  // the header row of an existing record
  int year = 0;        // the window's campaign year
  QString campana, hora, nOrden, titulo;
  bool lImportes = false;
  Date fOrden, fLimite, fecha, feMedida;
  QString objeto = QStringLiteral("Cu"), cultivo, observa;
  QString nexplota;  // an existing record's holding (its heading names it)
  QString nombreEx, nifEx, nombreRe, nifRe, domicilio, cpostal, localidad, provincia, teleEx1;
  double superficie = 0, superTra = 0, superCul = 0;
  int numePro = 0, numeRec = 0;
  Party applicator;          // the applicator fields shown
  Party applicatorPerson;    // preselected when the editor opened
  Party firm;                // applications: the applicator firm, kept apart
  Party adviser;             // NIF, ROPO, name
  QString desEqui, cenEqui;
  double cuba = 0;
  QString plaga11, plaga22, observa1, observa2, condicion1, condicion2, justiAl, tiMedida, inMedida;
  std::array<QString, kSlots> justifi;
  std::array<Slot, kSlots> productSlots;
  bool terminar = false, anotar = false;
  // New records: what the wizard chose.
  std::vector<uint32_t> enclosures;  // CUADERNO record numbers
  QStringList enclosureLabels;
  std::vector<uint32_t> sources;     // lots (applications) or catalogue rows, by slot

  // The NIF that keys the enclosure and breakdown rows: the adviser of an order, the firm of
  // an application.
  QString issuerNif() const { return kind == Kind::Order ? adviser.nif : firm.nif; }
  double totalAmount() const;
};

// A new application lowers each of its lots by its slot's quantity, so a dose or spray volume
// typed into a slot that would leave the product's quantity at nothing or less is refused in
// its field: the lot would otherwise gain stock, or lose none for a product said to be used.
// `which` is the field typed: 0 the dose, 1 the litres, 2 the price. Nothing when taken.
inline const QString kSlotQuantityNotPositive =
    QStringLiteral("No se puede realizar la operación. La cantidad de producto debe ser mayor que cero.");
std::optional<QString> slotQuantityRefusal(const OrderRecord& r, int slot, int which, double value);

// Initial pest lines of a new record without template lines: pests 1-3 and 4-6.
QString joinedPests(const std::array<Slot, kSlots>& productSlots, int first);

// What the save stores as the applicator person: the fields shown when they name someone other
// than the firm, otherwise the person preselected when the editor opened.
Party storedPerson(const OrderRecord& r);
// The applicator the save stores: the firm for an application, the fields shown for an order.
Party storedApplicator(const OrderRecord& r);

// ---- The machine and applicator pickers -------------------------------------------------------
struct Machine {
  QString description;
  double cuba = 0;
};
// 25 blanks, then each machine as the first 10 characters of its description and its capacity
// in 4.
QStringList machineItems(const std::vector<Machine>& machines);
// What choosing an item fills: the first 10 characters and the value of the rest.
Machine machineOfItem(const QString& item);
// 64 blanks, then each person as name (40), NIF (10) and card (14).
QStringList applicatorItems(const std::vector<Party>& people);
Party applicatorOfItem(const QString& item);

// ---- Numbers ----------------------------------------------------------------------------------
// VALIDANUMEROORDEN: the refusals in the order they are shown (empty: valid).
QStringList orderNumberProblems(const QString& number, int year);
// The proposed number: the operator's counter + 1, right-aligned in 8.
QString proposedNumber(const QString& counter);
// The counter after a first save: the numeric larger of the counter and the saved number, so
// it never goes backwards.
QString nextCounter(const QString& counter, const QString& saved);
QString usedNumberWarning(const QString& number);

// ---- Texts ------------------------------------------------------------------------------------
inline const QString kWizardTitle = QStringLiteral("Confección de nueva orden de tratamiento fitosanitario");
inline const QString kTooManyProducts = QStringLiteral("No se puede continuar, debe seleccionar hasta un máximo de 6 productos");
inline const QString kNoCatalogueProduct =
    QStringLiteral("No se puede continuar, debe seleccionar al menos un producto de la lista de productos fitosanitarios.");
inline const QString kNoLot = QStringLiteral("No se puede continuar, debe seleccionar al menos un producto de la lista de adquisición.");
inline const QString kTooManyEnclosures =
    QStringLiteral("No se pueden seleccionar más de 99 recintos en una misma orden o aplicación de tratamiento.");
inline const QString kDefaultTitle =
    QStringLiteral("                            ORDEN TÉCNICA DE TRATAMIENTO FITOSANITARIO   ");
inline const QString kPostingTitle =
    QStringLiteral("Añadir apunte a todos los recintos seleccionados en CUADERNO DE EXPLOTACIÓN");
QString postingQuestion();
QString postedMessage(Kind kind, int count);
// The window's status labels of an existing record.
QString finishedLabel(Kind kind, bool isNew, bool terminar);
QString postedLabel(bool isNew, bool anotar, int numePro, int numeRec);
QString enclosureCountLabel(int count, bool isNew);
QString treatmentDateNotice(bool noExenta);
QString treatmentDateTip(bool noExenta);

// The wizard's questions.
struct Heading {
  QString number, name;
  int year = 0;
};
QString genericQuestion(const Heading& h, const QStringList& lines, bool application);
QString templateQuestion(const Heading& h, const QString& templateName, const QStringList& lines);
QString enclosureQuestion(const Heading& h, const QStringList& lines);

}  // namespace treatments
