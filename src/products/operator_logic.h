#pragma once
// The rules of an operator record that need no table: its code, its tax number against the
// others, when the tax number and the type are frozen, its first order number and its folder.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace products {

inline const QString kCodeInUse = QStringLiteral("Ese código ya existe, por favor, introduzca otro");
inline const QString kCodeShort =
    QStringLiteral("El código debe tener tres dígitos y comenzar por 1,2 ó 3 según el tipo de operador");
inline const QString kCodeType = QStringLiteral("El código debe comenzar por el mismo número que el tipo de operador");

// VALIDACODIGO for operators: the messages to show, in order (none = the code may be stored).
// `inUse` is asked only for a new operator or a code other than the stored one. The type
// check runs only when the length check passed.
QStringList operatorCodeMessages(const QString& code, QChar type, bool isNew, const QString& storedCode,
                                 const std::function<bool(const QString&)>& inUse);

// One operator row as the tax-number check sees it.
struct OperatorRef {
  uint32_t recno = 0;
  QString codigo;
  QString nombre;
  QString nif;
};
// VALIDAOPERADOR: one message per other operator holding the typed tax number. Applies to new
// and edited operators alike (an edited one is not compared with its own row, `selfRecno`).
QStringList operatorNifMessages(const QString& nif, uint32_t selfRecno, const std::vector<OperatorRef>& rows);

// Whether the operator's tax number (and with it its type) is frozen: an adviser with orders,
// an applicator or distributor with lots. Orders and lots hang on the tax number, and the
// type decides which of them the delete rule and the panels look at.
bool operatorInUse(QChar type, bool hasOrders, bool hasLots);

// The order counter of a new operator: the start year in 4 digits followed by "0000".
QString firstOrderNumber(int startYear);

// A name made from a tax number as one file-name component: letters, digits, '-' and '_' only.
QString fileNameOf(const QString& typed);
// The operator's documents folder: the program folder + "OPER" + the cleaned tax number;
// nothing when the tax number leaves no character (the folder would be shared by all).
std::optional<std::string> operatorFolder(const std::string& programFolder, const QString& nif);

// The reminder after a new applicator is saved.
inline const QString kApplicatorReminder = QStringLiteral(
    "Debe de entrar nuevamente en el registro y anotar los datos adicionales para el contrato (botón amarillo)");

// Card types of an applicator, as the contract data list offers them.
const QStringList& cardTypes();

}  // namespace products
