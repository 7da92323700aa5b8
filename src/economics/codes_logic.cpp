/*
 * Rules of the codes dialogs that need no table: when a code must be looked up and whether it
 * passes, which groups and supplier are fixed, the toxicity key a concept stores, the dose per
 * hectare and the proposed registration. Callers do any lookups and pass the results in, as
 * VALIDACODIGO does with `exists`.
 */
#include "economics/codes_logic.h"

namespace economics {

// An existing row that keeps its own code needs no lookup.
bool codeNeedsLookup(const QString& code, bool isNew, const QString& ownCode) { return isNew || code != ownCode; }

CodeCheck checkCode(const QString& code, bool isNew, const QString& ownCode, bool exists) {
  // Existence is checked before length, so a code already in use reports that it exists even when
  // it is also short. "12 " trims to 2 characters and is too short.
  if (codeNeedsLookup(code, isNew, ownCode) && exists) return {false, kCodeExists};
  if (code.trimmed().size() < 3) return {false, kCodeTooShort};
  return {};
}

bool isFixedGroup(const QString& code) {
  return code == QLatin1String("001") || code == QLatin1String("002") || code == QLatin1String("003") ||
         code == QLatin1String("004");
}

bool isFixedSupplier(const QString& code) { return code == QLatin1String("000"); }

const QStringList& toxicityClasses() {
  static const QStringList list = {QStringLiteral(""), QStringLiteral("Ia - Sumamente peligroso"),
                                   QStringLiteral("Ib - Muy peligroso"), QStringLiteral("II - Moderadamente peligroso"),
                                   QStringLiteral("III- Poco peligroso"), QStringLiteral("IV - No ofrece peligro")};
  return list;
}

QString keptToxicity(const QString& stored) {
  // The key is the first three characters, padded with blanks. Stored "II" becomes "II ", which
  // matches "II - Moderadamente…". A value that matches no entry yields three blanks.
  const QString key = stored.leftJustified(3, QLatin1Char(' '), true);
  if (key.trimmed().isEmpty()) return QStringLiteral("   ");
  for (const QString& entry : toxicityClasses())
    if (entry.leftJustified(3, QLatin1Char(' '), true) == key) return key;
  return QStringLiteral("   ");
}

Dose dosePerHectare(double typedPerHectare, double perHectolitre, double sprayLitres) {
  // Example: 3 per hectolitre with 400 spray litres gives 400 / 100 × 3 = 12, not typed. Zero or a
  // negative value keeps the typed dose.
  if (perHectolitre > 0) return {sprayLitres / 100.0 * perHectolitre, false};
  return {typedPerHectare, true};
}

QString proposedRegistration(const QString& positioned) {
  // Surrounding blanks are ignored when comparing with the placeholder. Any other value is
  // returned untrimmed.
  return positioned.trimmed() == QLatin1String("11120") ? QString() : positioned;
}

}  // namespace economics
