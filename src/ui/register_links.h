#pragma once
// Addresses of the official register of plant-protection products: its menu page and the sheet
// of a product by registration number, on the register's host (a setting of the installation).
// User data in an address is percent-encoded, and only http or https addresses on a plain host
// name are ever built, so a stored number cannot turn the address into anything else.
#include <QString>
#include <QUrl>

namespace platform {
class Shell;
struct Services;
}

namespace ui {

inline const QString kRegisterMenuPath =
    QStringLiteral("/es/agricultura/temas/sanidad-vegetal/productos-fitosanitarios/registro/menu.asp");
inline const QString kProductSheetPath = QStringLiteral("/agricultura/pags/fitos/registro/productos/pdf/");

// The register's menu page; an invalid URL when the host setting is not a plain host name
// (with "http://" or "https://" and a port allowed).
QUrl registerMenuAddress(const QString& hostSetting);
// The product sheet: the path, the trimmed registration number percent-encoded, ".pdf".
// Invalid when the host setting is unusable or the number is blank.
QUrl productSheetAddress(const QString& hostSetting, const QString& registration);

// The product sheet button: opens the sheet of `registration` on the desktop. When no address
// can be built (no registration number, an unusable host setting) or the desktop could not be
// asked to open it, the stop box says why; false then.
inline const QString kNoRegistrationNumber =
    QStringLiteral("El producto no tiene número de registro oficial: no hay ficha del producto que abrir.");
inline const QString kBadRegisterHost = QStringLiteral(
    "La dirección del registro oficial de productos no es válida; revise el servidor en la configuración del programa.");
bool openProductSheet(const platform::Services& services, const QString& hostSetting, const QString& registration);

// Hands a valid http/https address to the desktop; false (nothing opened) for anything else.
bool openWebAddress(platform::Shell* shell, const QUrl& address);

}  // namespace ui
