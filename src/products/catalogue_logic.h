#pragma once
// The product catalogue's rules that need no table: toxicity classes and their colours, the
// dose per hectare, the expiry marker, the search text, the catalogue pick-list line of 211
// columns, and the official register's DOS text.
#include <QColor>
#include <QString>
#include <QStringList>
#include <string_view>
#include <vector>

#include "platform/core/date.h"

namespace products {

struct ToxicityClass {
  QString entry;   // the list text, 28 characters
  QString stored;  // FitoToxi, 3 characters
  QString letter;  // IndiToxi
  QColor marker;
};
// The six entries of the toxicity list, the blank one first.
const std::vector<ToxicityClass>& toxicityClasses();
// The entry a stored class selects: the one whose first three characters equal it, else 0.
int toxicityIndex(const QString& fitoToxi);
QString toxicityLetter(const QString& fitoToxi);
// Colours of the blank entry's marker.
inline const QColor kBlankMarkerText{34, 83, 213};
inline const QColor kBlankMarkerBack{236, 233, 216};

// The dose rule: with a dose per hectolitre above 0 the dose per hectare is spray litres / 100
// times it and cannot be typed; otherwise it stays as typed.
struct Dose {
  double perHectare = 0;
  bool editable = true;
};
Dose doseRule(double cmxh, double cmxhl, double litrosCal);

// A product whose authorisation ends before today + 30 days (an empty date included).
bool expiresSoon(platform::text::Date fcadu, platform::text::Date today);
inline const QColor kExpiredRed{255, 0, 0};
inline const QColor kValidGreen{0, 255, 0};

// The catalogue's search text: Codigo + NRegistro + " " + trimmed name, active substance and
// holder joined by blanks, cut at 95.
QString productSearchText(const QString& codigo, const QString& nregistro, const QString& concepto,
                          const QString& mactiva, const QString& titular);

// The folder part of a linked file's path (empty for an empty path).
QString folderPart(const QString& path);

// A new product takes the registration number positioned in the official register unless it
// begins with "11120".
QString registrationForNew(const QString& fitosaRegistro);

// One catalogue product as the pick-list line carries it.
struct ProductLine {
  QString nregistro, concepto, mactiva, objeto;
  double cmxh = 0;
  double litrosCal = 0;
  double precio = 0;
  double cmxhl = 0;
  QString sl, plazoSe, justifi, fitoToxi;
  platform::text::Date fcadu;
  QString titular;
};
inline constexpr int kProductLineWidth = 211;
// The first entry of the catalogue pick-list.
inline const QString kProductListHead = QString(79, QLatin1Char(' '));
// FILTRANOMFITOSA's line of the operators' catalogue (211 columns).
QString catalogueProductLine(const ProductLine& p);
ProductLine parseCatalogueProductLine(const QString& line);

inline const QString kExpiryHelp = QStringLiteral(
    "En la lista de productos, el nombre del producto figurará en color \r\nrojo si la fecha de caducidad es anterior a "
    "la fecha de hoy o si\r\nfaltaran menos de 30 días para que el producto caduque.");
inline const QString kMissingFile = QStringLiteral("Archivo inexistente en la ruta especificada");
// "El número de producto ... ya existe en la lista" question of a new product.
QString duplicateRegistrationQuestion(const QString& nregistro);

}  // namespace products
