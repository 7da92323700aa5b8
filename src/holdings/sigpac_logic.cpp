/*
 * Supplies the SIGPAC land-use list and builds parcel identifiers and viewer addresses from a
 * reference. parts() trims the six reference fields and puts "0" for an empty aggregate or zone.
 * parcelIdentifier joins those parts with commas, and viewerAddress percent-encodes each part
 * before joining them into its query. viewerAddress accepts only an http or https host setting
 * that holds a host name or bracketed address with an optional port; otherwise it returns an empty
 * QUrl.
 */
#include "holdings/sigpac_logic.h"

#include <QRegularExpression>

namespace holdings {

const QStringList& landUses() {
  // Built once on the first call and then shared by every caller.
  static const QStringList list = {
      QStringLiteral("AG-Corrientes y superficies de agua"), QStringLiteral("CA-Viales"),
      QStringLiteral("CF-Cítricos-frutal"),                  QStringLiteral("CI-Cítricos"),
      QStringLiteral("CS-Cítricos-frutal de cáscara"),       QStringLiteral("CV-Cítricos-viñedo"),
      QStringLiteral("DH-Sistemas adehesados"),              QStringLiteral("ED-Edificaciones"),
      QStringLiteral("FL-Frutal de cáscara-olivar"),         QStringLiteral("FM-Forestal-monte bajo"),
      QStringLiteral("FO-Forestal"),                         QStringLiteral("FS-Frutal de cáscara"),
      QStringLiteral("FV-Frutal de cáscara-viñedo"),         QStringLiteral("FY-Frutal"),
      QStringLiteral("IM-Improductivos"),                    QStringLiteral("IV-Invern. y cult. bajo plástico"),
      QStringLiteral("MB-Monte bajo y matorral"),            QStringLiteral("OC-Olivar-Cítricos"),
      QStringLiteral("OF-Asoc.olivar-frutal"),               QStringLiteral("OV-Olivar"),
      QStringLiteral("PA-Pasto con arbolado"),               QStringLiteral("PR-Pasto arbustivo"),
      QStringLiteral("PS-Pastizal"),                         QStringLiteral("TA-Tierra arable"),
      QStringLiteral("TH-Huerta"),                           QStringLiteral("VF-Asoc.frutal-viñedo"),
      QStringLiteral("VI-Viñedo"),                           QStringLiteral("VO-Asoc.olivar-viñedo"),
      QStringLiteral("ZU-Zona urbana"),                      QStringLiteral("CO-Contorno de olivar"),
      QStringLiteral("ZV-Zona censurada"),                   QStringLiteral("ZC-Zona concentr.no reflej.en ortofoto"),
  };
  return list;
}

namespace {

QStringList parts(const SigpacReference& r) {
  // For example, provincia " 46", municipio "250", blank agregado and zona, poligono "12" and
  // parcela "7" give the parts 46, 250, 0, 0, 12 and 7.
  auto orZero = [](const QString& v) { return v.trimmed().isEmpty() ? QStringLiteral("0") : v.trimmed(); };
  return {r.provincia.trimmed(), r.municipio.trimmed(), orZero(r.agregado),
          orZero(r.zona),        r.poligono.trimmed(),  r.parcela.trimmed()};
}

}  // namespace

QString parcelIdentifier(const SigpacReference& ref) { return parts(ref).join(QLatin1Char(',')); }

QUrl viewerAddress(const QString& hostSetting, ViewerPage page, const SigpacReference& ref) {
  QString scheme = QStringLiteral("http");
  QString host = hostSetting.trimmed();
  // A setting with no "://" is taken whole as the host, with http as the scheme.
  const int sep = host.indexOf(QStringLiteral("://"));
  if (sep >= 0) {
    scheme = host.left(sep).toLower();
    host = host.mid(sep + 3);
    // Only one trailing slash is dropped; any path left in the setting fails the host form below.
    if (host.endsWith(QLatin1Char('/'))) host.chop(1);
  }
  QUrl url;
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return url;
  // Host name (or address) with an optional port; nothing else may ride in the setting.
  static const QRegularExpression hostForm(QStringLiteral("^([A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\])(:([0-9]{1,5}))?$"));
  const QRegularExpressionMatch m = hostForm.match(host);
  if (!m.hasMatch()) return url;

  QStringList encoded;
  // Each part is encoded on its own, so only the joining commas act as separators in the id.
  for (const QString& p : parts(ref)) encoded << QString::fromLatin1(QUrl::toPercentEncoding(p));
  QString query = QStringLiteral("layer=parcela&id=") + encoded.join(QLatin1Char(','));
  QString path;
  // The printable page adds the parcel, enclosure and tree layers and labels to the query.
  if (page == ViewerPage::Printable) {
    path = QStringLiteral("/fega/serviciosvisorsigpac/PrintDocument.aspx");
    query += QStringLiteral("&visibleLayers=parcela;recinto;arboles&etiquetas=true");
  } else {
    path = QStringLiteral("/fega/serviciosvisorsigpac/layerinfo.aspx");
  }
  url.setScheme(scheme);
  url.setHost(m.captured(1));
  // The port comes from the up-to-five-digit group; a number QUrl rejects leaves the address
  // invalid, so the check below returns an empty one.
  if (!m.captured(3).isEmpty()) url.setPort(m.captured(3).toInt());
  url.setPath(path);
  url.setQuery(query, QUrl::StrictMode);
  // This last check catches any address Qt left invalid or without a host, which then yields an
  // empty QUrl.
  if (!isWebAddress(url)) return QUrl();
  return url;
}

bool isWebAddress(const QUrl& url) {
  return url.isValid() && !url.host().isEmpty() &&
         (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

}  // namespace holdings
