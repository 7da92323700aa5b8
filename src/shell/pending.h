#pragma once
// Calls into parts of the program that are not built yet. Each keeps its final name and
// arguments so that its caller does not change when it arrives.
#include <QString>

class QWidget;

namespace data {
class Store;
}

namespace shell {

inline const QString kNotAvailable = QStringLiteral("Opción no disponible todavía.");
inline const QString kNotAvailableTitle = QStringLiteral("Información");

// The information box of an option whose window is not built yet.
void notAvailable();

// COPIASAUTO: the automatic backup when the program starts ('E') and ends ('S'), as the
// settings record asks (AlEntrar, AlSalir, Preguntar).
void COPIASAUTO(data::Store& store, char moment);

}  // namespace shell
