/*
 * Holds the plain calculations and texts behind expense entries: amounts from price, quantity and
 * VAT, and the split of one entry over several plots by surface. It also computes the next concept
 * number, chooses the learning step, builds the question texts and handles the "code - name" list
 * form.
 */
#include "economics/expense_logic.h"

#include "economics/money.h"

namespace economics {

Amounts computeAmounts(double price, double quantity, double vatPct) {
  Amounts a;
  // Worked out on the decimals as typed and stored: the cents are exact, VAT on the stored amount.
  a.amount = platform::text::roundProduct(price, quantity, 2);
  // VAT is the stored amount times the rate over 100, rounded to two decimals. For example, 12.5 x
  // 3 gives 37.50, at 10% the VAT is 3.75, and the total is 41.25.
  a.vat = platform::text::roundExact({a.amount, vatPct}, 2, {100.0});
  a.total = cents(a.amount + a.vat);
  return a;
}

std::vector<Share> splitBySurface(const std::vector<double>& surfaces, double quantity, double price, double vatPct) {
  double total = 0;
  for (double s : surfaces) total += s;
  std::vector<Share> out;
  for (double s : surfaces) {
    Share share;
    // The quantity is shared in proportion to surface: surfaces 1 and 3 with a quantity of 8 give
    // 2 and 6. Each share's amounts are rounded separately, so their sum can differ by cents from
    // the whole.
    share.quantity = div0(s * quantity, total);
    share.amounts = computeAmounts(price, share.quantity, vatPct);
    out.push_back(share);
  }
  return out;
}

std::optional<QString> nextConceptNumber(const QString& last) {
  // " 41" gives " 42", right-justified to three characters. A next number above 999 gives no
  // number.
  const int next = static_cast<int>(xbaseVal(last)) + 1;
  if (next > 999) return std::nullopt;
  return QString::number(next).rightJustified(3, QLatin1Char(' '));
}

Learning learningStep(const QString& groupCode, bool conceptFound) {
  if (groupCode == kProductsGroup) return conceptFound ? Learning::RememberProduct : Learning::ForgetProduct;
  return conceptFound ? Learning::Nothing : Learning::OfferToAdd;
}

QString addConceptQuestion(const QString& conceptName, const QString& groupListText) {
  return QStringLiteral("El Concepto: ´") + conceptName.trimmed() + QStringLiteral("´") +
         QStringLiteral(" no está en la base de datos de conceptos en el grupo ") + groupListText +
         QStringLiteral(". ¿Quiere añadirlo ahora?");
}

QString splitQuestion() {
  return QStringLiteral("¡¡¡ Atención !!! :\n\n¿ Seguro que quiere añadir ese apunte a todas las fincas seleccionadas ?\n ");
}

QString listText(const QString& code, const QString& name) { return code + QStringLiteral(" - ") + name.trimmed(); }

// Takes the first three characters, the code part of a listText built from a three-character code.
QString codeOf(const QString& listText) { return listText.left(3); }

}  // namespace economics
