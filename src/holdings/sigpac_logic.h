#pragma once
// SIGPAC references of an enclosure: the land-use list, the parcel identifier and the two
// addresses of the official viewer. Addresses are handed to the desktop, never fetched.
#include <QString>
#include <QStringList>
#include <QUrl>

namespace holdings {

// The 32 SIGPAC land uses, in the order the enclosure dialog lists them.
const QStringList& landUses();

// The SIGPAC reference of an enclosure as typed (any blanks around the values are ignored).
struct SigpacReference {
  QString provincia, municipio, agregado, zona, poligono, parcela;
};

// Province, municipality, aggregate, zone, polygon and parcel joined by ","; an empty aggregate
// or zone is written "0" (41,91,0,0,12,345). The enclosure number is not part of it: the
// viewer shows every enclosure of the parcel.
QString parcelIdentifier(const SigpacReference& ref);

enum class ViewerPage { Printable, Information };

// The viewer's address of a parcel page. `host` is the installation's setting: a host name
// with an optional port, or an address whose scheme is http or https (any other scheme, a
// path, user information or an empty host gives an invalid address). Each value of the
// identifier is percent-encoded, so nothing typed into a field can change the address's path
// or add query keys.
QUrl viewerAddress(const QString& host, ViewerPage page, const SigpacReference& ref);

// Whether an address may be handed to the desktop: http or https with a host.
bool isWebAddress(const QUrl& url);

}  // namespace holdings
