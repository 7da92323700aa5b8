#pragma once
// The checks and rules of the codes window's dialogs: the code check (VALIDACODIGO), the fixed
// groups and supplier, the toxicity class kept by the concept dialog and the dose rule.
#include <QString>
#include <QStringList>

namespace economics {

// VALIDACODIGO without the table: `exists` tells whether the typed code is already in use
// (looked up only when the row is new or the code changed). Empty message: the code passes.
struct CodeCheck {
  bool ok = true;
  QString message;
};
bool codeNeedsLookup(const QString& code, bool isNew, const QString& ownCode);
CodeCheck checkCode(const QString& code, bool isNew, const QString& ownCode, bool exists);
inline const QString kCodeExists = QStringLiteral("Ese código ya existe. Introduzca otro.");
inline const QString kCodeTooShort = QStringLiteral("El código debe tener tres dígitos");

// Groups "001".."004" and supplier "000" can be neither changed (their key fields) nor deleted.
bool isFixedGroup(const QString& code);
bool isFixedSupplier(const QString& code);
inline const QString kFixedGroupsMessage =
    QStringLiteral(" Los grupos de Gastos/Ingresos 001, 002, 003 y 004 no se pueden modificar ");

// The toxicity classes, a blank entry first.
const QStringList& toxicityClasses();
// The class a concept keeps: the stored value matched by its leading characters against the
// list; the first three characters of the match, blank when none matches.
QString keptToxicity(const QString& stored);

// The dose per hectare of a product: from the dose per hectolitre and the spray litres while
// that dose is above 0 (and then not typed), else as typed.
struct Dose {
  double perHectare = 0;
  bool typed = true;  // the dose-per-hectare field is enabled
};
Dose dosePerHectare(double typedPerHectare, double perHectolitre, double sprayLitres);

// The registration number a new product proposes: the official register's positioned one,
// except the placeholder "11120".
QString proposedRegistration(const QString& positioned);

}  // namespace economics
