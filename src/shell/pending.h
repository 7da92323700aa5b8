#pragma once
// The automatic backup the program start and end call, and the box of an option this run
// cannot offer (a printer set-up without a print output).
#include <QString>

class QWidget;

namespace data {
class Store;
}

namespace shell {

inline const QString kNotAvailable = QStringLiteral("Opción no disponible todavía.");
inline const QString kNotAvailableTitle = QStringLiteral("Información");

// The information box of an option this run cannot offer.
void notAvailable();

// COPIASAUTO: the automatic backup when the program starts ('E') and ends ('S'), as the
// settings record asks (AlEntrar, AlSalir, Preguntar).
void COPIASAUTO(data::Store& store, char moment);

}  // namespace shell
