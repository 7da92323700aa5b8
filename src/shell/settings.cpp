/*
 * Holds the installation settings that no table keeps. defaults() fills every field; parse()
 * overrides them from INI text, matching sections and keys in any case; load() falls back to the
 * defaults when the file cannot be opened. The two maintenance codes are kept as Argon2id hash
 * strings. They are checked and produced through libsodium, which is initialised only once.
 */
#include "shell/settings.h"

#include <sodium.h>

#include <QFile>
#include <QProcess>

#include "platform/files.h"
#include "shell/edition.h"

namespace shell {

namespace {

// Argon2id hashes of the two access codes the installation starts with.
const char* const kReassignDefault =
    "$argon2id$v=19$m=65536,t=2,p=1$Yf27txfO8Ej/q6d1F+Kzcg$ldQiGOoXRmAIQvMKprwxCEpjPhw++aNOIz2rqBPdgic";
const char* const kRegisterDefault =
    "$argon2id$v=19$m=65536,t=2,p=1$jE/ldLK5f4Tfe7mTzuqqyg$s2AN8SEaeH+djyrj3B6wmDyiqyIJxg2KTu2xzydnyOU";

// The static runs sodium_init once and keeps its result. If it fails, every code check is false
// and every hash is empty.
bool sodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The code is verified as its decimal text, so 42 is checked as "42", the same form
// hashMaintenanceCode hashes. An empty hash or a negative code is refused before any verification.
bool codeMatches(const QString& hash, int code) {
  if (hash.isEmpty() || code < 0 || !sodiumReady()) return false;
  const QByteArray stored = hash.toLatin1();
  // A stored string must be shorter than crypto_pwhash_STRBYTES, the buffer size that includes the
  // terminating null. A longer one is refused without verifying.
  if (stored.size() >= static_cast<qsizetype>(crypto_pwhash_STRBYTES)) return false;
  const QByteArray typed = QByteArray::number(code);
  return crypto_pwhash_str_verify(stored.constData(), typed.constData(), static_cast<unsigned long long>(typed.size())) == 0;
}

}  // namespace

InstallationSettings InstallationSettings::defaults() {
  InstallationSettings s;
  s.webAddress = QStringLiteral("https://www.durvela.example");
  s.mailAddress = QStringLiteral("soporte@durvela.example");
  s.supportLine = QStringLiteral("DURVELA   Soporte técnico: 900 000 000   de lunes a viernes, de 9 a 14 h.");
  s.messageBarText = QStringLiteral("DURVELA  ·  Soporte técnico 900 000 000  ·  Pulse F1 para obtener ayuda");
#ifdef _WIN32
  s.wordProcessor = QStringLiteral("WRITE.EXE");
#else
  s.wordProcessor = QStringLiteral("libreoffice --writer");
#endif
  s.sigpacHost = QStringLiteral("sigpac.mapa.gob.es");
  s.productRegisterHost = QStringLiteral("www.mapa.gob.es");
  s.poisonCentrePhone = QStringLiteral("91 562 04 20");
  s.reassignCodeHash = QString::fromLatin1(kReassignDefault);
  s.registerCodeHash = QString::fromLatin1(kRegisterDefault);
  return s;
}

// Lines before the first [section] have an empty section and so match no key. Keys that are not in
// the table are ignored.
InstallationSettings InstallationSettings::parse(const QByteArray& iniText) {
  InstallationSettings s = defaults();
  struct Key {
    const char* section;
    const char* name;
    QString InstallationSettings::*field;
  };
  static const Key keys[] = {
      {"fabricante", "web", &InstallationSettings::webAddress},
      {"fabricante", "correo", &InstallationSettings::mailAddress},
      {"fabricante", "soporte", &InstallationSettings::supportLine},
      {"programa", "barramensajes", &InstallationSettings::messageBarText},
      {"programa", "procesadortextos", &InstallationSettings::wordProcessor},
      {"servicios", "visorsigpac", &InstallationSettings::sigpacHost},
      {"servicios", "registroproductos", &InstallationSettings::productRegisterHost},
      {"servicios", "telefonotoxicologia", &InstallationSettings::poisonCentrePhone},
      {"mantenimiento", "clavereasignar", &InstallationSettings::reassignCodeHash},
      {"mantenimiento", "claveregistro", &InstallationSettings::registerCodeHash},
  };
  QString section;
  const QString text = QString::fromUtf8(iniText);
  // Each matching line assigns its value, so a key repeated in its section keeps its last value.
  for (QString line : text.split(QLatin1Char('\n'))) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      // For example, " [Fabricante] " becomes the section "fabricante", which the lower-case names
      // of the table match.
      section = line.mid(1, line.size() - 2).trimmed().toLower();
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // A result of -1 means the line has no "=", and 0 means the name is empty; both lines are
    // skipped.
    if (eq <= 0) continue;
    const QString name = line.left(eq).trimmed().toLower();
    QString value = line.mid(eq + 1).trimmed();
    // The size check keeps a lone quote character as it is. For example, Web = "x y" gives x y.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
      value = value.mid(1, value.size() - 2);
    for (const Key& k : keys)
      if (section == QLatin1String(k.section) && name == QLatin1String(k.name)) s.*(k.field) = value;
  }
  return s;
}

InstallationSettings InstallationSettings::load(const QString& programFolder) {
  // A file that cannot be opened gives the defaults. A file that opens is parsed, with its missing
  // keys keeping the defaults.
  QFile f(QString::fromStdString(platform::findFile(programFolder.toStdString(), kSettingsFile.toStdString())));
  if (!f.open(QIODevice::ReadOnly)) return defaults();
  return parse(f.readAll());
}

data::Installation InstallationSettings::installation(const Edition& edition) const {
  data::Installation i;
  i.edition = edition.value;
  i.supportLine = supportLine;
  i.webAddress = webAddress;
  i.mailAddress = mailAddress;
  return i;
}

QString InstallationSettings::wordProcessorProgram() const {
  // "libreoffice --writer" splits into the program "libreoffice" and the arguments ["--writer"].
  // An empty setting gives an empty list, and so an empty program.
  const QStringList parts = QProcess::splitCommand(wordProcessor);
  return parts.isEmpty() ? QString() : parts.front();
}

QStringList InstallationSettings::wordProcessorArguments() const { return QProcess::splitCommand(wordProcessor).mid(1); }

InstallationSettings::Maintenance InstallationSettings::maintenanceFor(int code) const {
  // The re-assignment hash is checked first, so if both hashes matched one code, Reassign would be
  // returned. A code that matches neither costs two Argon2 verifications.
  if (codeMatches(reassignCodeHash, code)) return Maintenance::Reassign;
  if (codeMatches(registerCodeHash, code)) return Maintenance::RegisterImport;
  return Maintenance::None;
}

// This uses libsodium's interactive limits. An empty result, on a failed initialisation or a
// failed hash, is never matched by codeMatches.
QString hashMaintenanceCode(int code) {
  if (!sodiumReady()) return {};
  const QByteArray typed = QByteArray::number(code);
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, typed.constData(), static_cast<unsigned long long>(typed.size()),
                        crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return {};
  return QString::fromLatin1(out);
}

}  // namespace shell
