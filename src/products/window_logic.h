#pragma once
// What the operators-and-products window shows for the current operator, without widgets:
// panels by operator type, titles, the colours of its grids and the selection limit.
#include <QColor>
#include <QString>
#include <optional>

namespace products {

struct TypeView {
  QString label;                // the type label
  std::optional<QString> title; // the window title; nothing = unchanged
  bool orders = false;          // orders panel (register, guides, pest management, template)
  bool lots = false;
  bool lotsMultiple = false;    // applications are prepared from several selected lots
  bool applications = false;
  bool supplies = false;
  bool lotsFilter = false;
};
// ACTUALIZAOPER's table: `tipo` is the positioned operator's type (empty when there is none).
TypeView typeView(const QString& tipo, const QString& nexplota, const QString& holdingName, int activeYear);

inline const QString kWindowTitle = QStringLiteral("Operadores, Productos Fitosanitarios y Órdenes de Tratamiento");

// Toxicity colour of a catalogue row; white for no class.
QColor toxicityColor(const QString& fitoToxi);
// Applications and orders: finished pale blue, open red.
QColor finishedColor(bool terminar);

// The stop box shown on a row change while exactly six rows are selected.
inline const QString kSixProductsOrder = QStringLiteral("Sólo puede seleccionar un máximo de 6 productos para la orden de tratamiento");
inline const QString kSixProductsApplication = QStringLiteral("Sólo puede seleccionar un máximo de 6 productos para una aplicación.");
inline constexpr int kMaxSelected = 6;

// Template "CODIOPER2" on screens wider than 1270 and taller than 768, else "CODIOPER".
QString operatorsTemplate(int width, int height);

// The template label: "( " + trimmed name + " )" when remembered, else the trimmed name.
QString templateLabel(const QString& nombre, bool remembered);

}  // namespace products
