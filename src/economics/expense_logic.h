#pragma once
// The expense entry's computations: amount, tax and total (ACTU), the share-out of one entry
// over the selected plots by surface, the numbering of concepts and what the concept learning
// does after a save.
#include <QString>
#include <optional>
#include <vector>

namespace economics {

struct Amounts {
  double amount = 0;  // Importe = price x quantity
  double vat = 0;     // IVA = amount x percentage / 100
  double total = 0;   // Total = amount + VAT
};
// ACTU: not rounded; the fields keep two decimals.
Amounts computeAmounts(double price, double quantity, double vatPct);

struct Share {
  double quantity = 0;
  Amounts amounts;
};
// One share per plot, in the order given: quantity x surface / total surface (0 for every plot
// when the surfaces add up to nothing).
std::vector<Share> splitBySurface(const std::vector<double>& surfaces, double quantity, double price, double vatPct);

// The number after `last` (a group's last concept number, blank for an empty group),
// right-aligned in three characters; nothing once the three characters are used up.
std::optional<QString> nextConceptNumber(const QString& last);

// Group codes with a meaning of their own.
inline const QString kProductsGroup = QStringLiteral("001");
inline const QString kFertilisersGroup = QStringLiteral("002");
inline const QString kMachineryGroup = QStringLiteral("004");

// What the concept learning does after an entry is saved.
enum class Learning {
  RememberProduct,  // group 001, concept known: the settings record keeps it and the quantity
  ForgetProduct,    // group 001, concept unknown: the settings record's product is blanked
  Nothing,          // another group, concept known
  OfferToAdd,       // another group, concept unknown: ask to add it to the catalogue
};
Learning learningStep(const QString& groupCode, bool conceptFound);
// The question of OfferToAdd.
QString addConceptQuestion(const QString& conceptName, const QString& groupListText);
inline const QString kAddConceptTitle = QStringLiteral("Seleccione una opción");

// Texts of the expense dialog.
inline const QString kNoGroupMessage = QStringLiteral("Debe señalar un Grupo de Gastos/Ingresos");
QString splitQuestion();
inline const QString kSplitTitle = QStringLiteral("Añadir apunte a todas las fincas seleccionadas");
inline const QString kNoSupplier = QStringLiteral("000 - Sin especificar");

// "code - trimmed name", as the group and supplier lists show a row.
QString listText(const QString& code, const QString& name);
// The code part of a list text (its first three characters).
QString codeOf(const QString& listText);

}  // namespace economics
