/*
 * Turns the current operator's type, the active holding and the screen size into what the
 * operators-and-products window shows. That covers the type label, a title with the holding and
 * year, which panels are on, the row colours for toxicity and finished state, and the template
 * name. None of these functions keeps state between calls.
 */
#include "products/window_logic.h"

namespace products {

TypeView typeView(const QString& tipo, const QString& nexplota, const QString& holdingName, int activeYear) {
  TypeView v;
  const QString holding = QStringLiteral(" -- Explotación activa ") + nexplota.trimmed() + QLatin1Char('-') +
                          holdingName.trimmed() + QStringLiteral("  Año ") + QString::number(activeYear);
  // Only the first character decides. An empty type falls to the last branch, which leaves the
  // title unset and turns on no panel.
  const QChar t = tipo.isEmpty() ? QChar() : tipo.at(0);
  if (t == QLatin1Char('1')) {
    v.label = QStringLiteral("(Asesor Técnico)");
    v.title = QStringLiteral("Productos fitosanitarios y Órdenes de tratamiento") + holding;
    v.orders = true;
  } else if (t == QLatin1Char('2')) {
    v.label = QStringLiteral("(Aplicador Profesional)");
    v.title = QStringLiteral("Productos fitosanitarios y Adquisición-Aplicación") + holding;
    v.lots = v.lotsMultiple = v.applications = v.lotsFilter = true;
  } else if (t == QLatin1Char('3')) {
    v.label = QStringLiteral("(Vendedor/Distribuidor)");
    // The seller's title carries only the year, not the active holding.
    v.title = QStringLiteral("Productos fitosanitarios y Adquisición-Suministro   Año ") + QString::number(activeYear);
    v.lots = v.supplies = v.lotsFilter = true;
  } else {
    v.label = QStringLiteral("(Vendedor/Distribuidor)");
  }
  return v;
}

QColor toxicityColor(const QString& fitoToxi) {
  // The class is padded or cut to three characters, so "II" matches as "II " and "IIIa" still
  // matches "III".
  const QString k = fitoToxi.leftJustified(3, QLatin1Char(' '), true);
  if (k == QLatin1String("Ia ") || k == QLatin1String("Ib ")) return {255, 0, 0};
  if (k == QLatin1String("II ")) return {255, 255, 0};
  if (k == QLatin1String("III")) return {130, 210, 250};
  if (k == QLatin1String("IV ")) return {0, 255, 0};
  return Qt::white;
}

QColor finishedColor(bool terminar) { return terminar ? QColor(224, 236, 255) : QColor(255, 40, 40); }

QString operatorsTemplate(int width, int height) {
  // Both limits must be passed: a 1280x768 screen still gets CODIOPER.
  return width > 1270 && height > 768 ? QStringLiteral("CODIOPER2") : QStringLiteral("CODIOPER");
}

QString templateLabel(const QString& nombre, bool remembered) {
  return remembered ? QStringLiteral("( ") + nombre.trimmed() + QStringLiteral(" )") : nombre.trimmed();
}

}  // namespace products
