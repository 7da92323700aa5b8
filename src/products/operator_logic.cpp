/*
 * Holds the operator rules that need no table: code and NIF messages, when the NIF and type
 * freeze, the first order number, and a folder name built from a NIF.
 */
#include "products/operator_logic.h"

#include <filesystem>

namespace products {

QStringList operatorCodeMessages(const QString& code, QChar type, bool isNew, const QString& storedCode,
                                 const std::function<bool(const QString&)>& inUse) {
  QStringList out;
  // The code is padded or cut to 3 characters, as it is stored: "12" becomes "12 " and "1234"
  // becomes "123".
  const QString padded = code.leftJustified(3, QLatin1Char(' '), true);
  // The look-up runs only for a new operator or a code that differs from the stored one, so an
  // edited operator keeping its code never finds itself.
  if ((isNew || padded != storedCode.leftJustified(3, QLatin1Char(' '), true)) && inUse && inUse(padded))
    out << kCodeInUse;
  const QString t = code.trimmed();
  // The length is judged on the trimmed text: "12" gives kCodeShort, and "213" with type '1' gives
  // kCodeType.
  if (t.size() < 3) out << kCodeShort;
  else if (t.at(0) != type) out << kCodeType;
  return out;
}

QStringList operatorNifMessages(const QString& nif, uint32_t selfRecno, const std::vector<OperatorRef>& rows) {
  QStringList out;
  const QString typed = nif.trimmed();
  for (const OperatorRef& r : rows) {
    // The operator's own row is skipped by record number; both sides are trimmed before they are
    // compared.
    if (r.recno == selfRecno || r.nif.trimmed() != typed) continue;
    out << QStringLiteral("Ese NIF/CIF pertenece a otro operador ( ") + r.codigo + QLatin1Char('-') + r.nombre.trimmed() +
               QStringLiteral(" ). ") + QStringLiteral("Por favor, introduzca otro");
  }
  return out;
}

bool operatorInUse(QChar type, bool hasOrders, bool hasLots) {
  // Type '1' is frozen by orders and types '2' and '3' by lots; any other type is never frozen.
  if (type == QLatin1Char('1')) return hasOrders;
  if (type == QLatin1Char('2') || type == QLatin1Char('3')) return hasLots;
  return false;
}

QString firstOrderNumber(int startYear) {
  // Padded with zeros to 4 digits or cut to the first 4: a start year of 987 gives "09870000".
  return QString::number(startYear).rightJustified(4, QLatin1Char('0'), true) + QStringLiteral("0000");
}

QString fileNameOf(const QString& typed) {
  QString out;
  for (QChar c : typed) {
    const char16_t u = c.unicode();
    // Only ASCII letters, digits, '-' and '_' are kept, so "X-12.3/Ñ" gives "X-123".
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_') out += c;
  }
  return out;
}

std::optional<std::string> operatorFolder(const std::string& programFolder, const QString& nif) {
  const QString clean = fileNameOf(nif.trimmed());
  // An empty result would give the bare "OPER" folder, so nothing is returned instead.
  if (clean.isEmpty()) return std::nullopt;
  return (std::filesystem::path(programFolder) / (QStringLiteral("OPER") + clean).toStdString()).string();
}

const QStringList& cardTypes() {
  static const QStringList list = {QStringLiteral("Básico"), QStringLiteral("Cualificado"), QStringLiteral("Fumigador"),
                                   QStringLiteral("Piloto")};
  return list;
}

}  // namespace products
