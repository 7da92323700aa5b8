/*
 * Builds register addresses from the host setting through one parser, `base`, which accepts only
 * http or https with a host of letters, digits, dots and hyphens and an optional port of one to
 * five digits. Each builder returns an invalid QUrl on failure, and the opening functions check
 * for that before handing a fully encoded text to the desktop.
 */
#include "ui/register_links.h"

#include <QRegularExpression>

#include "platform/services.h"
#include "data/locks.h"
#include "ui/desktop_open.h"

namespace ui {

namespace {

// scheme + host (+ port) from the setting, or an invalid URL.
QUrl base(const QString& hostSetting) {
  QString scheme = QStringLiteral("https");
  QString host = hostSetting.trimmed();
  const int sep = host.indexOf(QStringLiteral("://"));
  if (sep >= 0) {
    scheme = host.left(sep).toLower();
    host = host.mid(sep + 3);
  }
  while (host.endsWith(QLatin1Char('/'))) host.chop(1);
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return {};
  // Anything else left in the host part, such as a path, user info or a space, fails the match:
  // "example.org/x" gives an invalid URL.
  static const QRegularExpression hostForm(QStringLiteral("^([A-Za-z0-9.-]+)(:([0-9]{1,5}))?$"));
  const QRegularExpressionMatch m = hostForm.match(host);
  if (!m.hasMatch()) return {};
  QUrl url;
  url.setScheme(scheme);
  url.setHost(m.captured(1));
  if (!m.captured(3).isEmpty()) url.setPort(m.captured(3).toInt());
  return url.isValid() ? url : QUrl();
}

}  // namespace

QUrl registerMenuAddress(const QString& hostSetting) {
  QUrl url = base(hostSetting);
  if (!url.isValid()) return {};
  url.setPath(kRegisterMenuPath);
  return url;
}

QUrl productSheetAddress(const QString& hostSetting, const QString& registration) {
  const QString number = registration.trimmed();
  QUrl url = base(hostSetting);
  if (!url.isValid() || number.isEmpty()) return {};
  // Every character outside the unreserved set is encoded, "/", "?", "#" and ".." included.
  const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(number));
  // StrictMode makes setPath reject a path QUrl finds malformed rather than repair it, and the
  // isValid check then returns an invalid URL.
  url.setPath(kProductSheetPath + encoded + QStringLiteral(".pdf"), QUrl::StrictMode);
  return url.isValid() ? url : QUrl();
}

bool openProductSheet(const platform::Services& services, const QString& hostSetting, const QString& registration) {
  // Shows the stop box only when a prompter is wired and always yields false, so each failure
  // returns in one line.
  auto stop = [&services](const QString& text) {
    if (services.prompter) services.prompter->stop(text, data::kAttentionTitle);
    return false;
  };
  // The blank number is checked before the address is built, so the message names the number
  // rather than the host.
  if (registration.trimmed().isEmpty()) return stop(kNoRegistrationNumber);
  const QUrl url = productSheetAddress(hostSetting, registration);
  if (!url.isValid()) return stop(kBadRegisterHost);
  return openOnDesktop(services, url.toString(QUrl::FullyEncoded));
}

bool openWebAddress(platform::Shell* shell, const QUrl& address) {
  // A null shell, an invalid URL or one without a host, such as a file path, is refused before the
  // scheme check.
  if (!shell || !address.isValid() || address.host().isEmpty()) return false;
  const QString scheme = address.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
  return shell->open(address.toString(QUrl::FullyEncoded));
}

}  // namespace ui
