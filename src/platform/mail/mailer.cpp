/*
 * Hands one message and its attachment to the desktop's mail hand-over program as a plain argument
 * list. isPlainAddress and isHandOverPath decide what may be passed, handOverText reshapes the
 * subject and body, and desktopMailArguments builds the list that DesktopMailer::send starts
 * without waiting for the mail program. privateAttachmentCopy gives callers a frozen copy of the
 * file, each copy in a numbered subfolder of one per-run temporary folder. Failures known at once
 * come back as a Result, a hand-over that ends badly later reaches the late-report callback, and
 * every failure text ends with the advice to attach the file by hand.
 */
#include "platform/mail/mailer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <atomic>
#include <memory>
#include <mutex>

namespace platform::mail {

namespace {

// Besides "@" and "/", which callers allow on their own, these are the only characters accepted:
// ASCII letters, digits and ".-_+". Any other character is refused, accented letters included.
bool addressChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '-' ||
         u == '_' || u == '+';
}

// Why the hand-over ended badly, from xdg-email's exit codes.
QString handOverFailure(int code, QProcess::ExitStatus status) {
  // A crash or kill of the hand-over gets its own text, whatever the exit code.
  if (status != QProcess::NormalExit) return QStringLiteral("El programa de correo se ha cerrado sin preparar el mensaje.");
  switch (code) {
    case 3:
      return QStringLiteral("No hay ningún programa de correo configurado en el escritorio.");
    case 2:
    case 5:
      return QStringLiteral("El programa de correo no ha podido leer el archivo adjunto.");
    case 4:
      return QStringLiteral("El programa de correo del escritorio ha fallado al preparar el mensaje.");
    default:
      return QStringLiteral("El programa de correo no ha podido preparar el mensaje.");
  }
}

// Appended to every failure so the user can still send the file by hand; the path is shown with
// the platform's separators.
QString byHand(const QString& file) {
  return QStringLiteral(" Puede adjuntar el archivo %1 a mano en su programa de correo.").arg(QDir::toNativeSeparators(file));
}

// This run's private folder for attachment copies, made on first use; removed at exit.
QTemporaryDir* privateFolder() {
  // The mutex makes creation happen once even when several threads hand over at the same time. If
  // the folder could not be made, or is no longer valid, the next call tries again with a fresh
  // folder.
  static std::mutex mutex;
  static std::unique_ptr<QTemporaryDir> dir;
  std::lock_guard lock(mutex);
  if (!dir || !dir->isValid()) dir = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("agro-correo-XXXXXX")));
  // Null tells privateAttachmentCopy that no folder could be made.
  return dir->isValid() ? dir.get() : nullptr;
}

}  // namespace

bool isPlainAddress(const QString& address) {
  const QString a = address.trimmed();
  const qsizetype at = a.indexOf(QLatin1Char('@'));
  if (at <= 0 || at == a.size() - 1 || a.indexOf(QLatin1Char('@'), at + 1) >= 0) return false;
  // Every character except the single "@" must be an address character, so a space, comma, "?" or
  // "%" anywhere rejects the whole address.
  for (qsizetype i = 0; i < a.size(); ++i)
    if (i != at && !addressChar(a[i])) return false;
  return true;
}

QString handOverText(const QString& text) {
  QString out;
  // Each input character yields at most one output character, because CR LF shrinks to one, so
  // this one reservation is enough.
  out.reserve(text.size());
  // LF is kept by name because it is itself a control character. Every other Other_Control or
  // Other_Format character is dropped, a zero-width joiner for example.
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // The hand-over writes every line end as CR LF itself: a CR LF given to it would arrive
    // as CR CR LF, so each line end goes as one LF.
    if (c == QLatin1Char('\r')) {
      // Trace "a\r\nb\rc": the CR LF pair is consumed as one and the lone CR also becomes LF,
      // giving "a\nb\nc".
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
      out += QLatin1Char('\n');
    } else if (c == QLatin1Char('\\')) out += QChar(0xFF3C);
    else if (c == QLatin1Char('\t')) out += QLatin1Char(' ');
    else if (c == QLatin1Char('\n') || !(c.category() == QChar::Other_Control || c.category() == QChar::Other_Format))
      out += c;
  }
  return out;
}

bool isHandOverPath(const QString& path) {
  // Relative paths are refused outright. "/home/ana/informe 1.pdf" fails on its space, and a
  // folder named with "ñ" fails on that letter.
  if (!path.startsWith(QLatin1Char('/'))) return false;
  for (const QChar c : path)
    if (!addressChar(c) && c != QLatin1Char('/')) return false;
  return true;
}

QString mailtoAddress(const QString& address) {
  // A plain address holds nothing to escape; the escaping stays for anything that is not one.
  return QStringLiteral("mailto:") +
         QString::fromLatin1(QUrl::toPercentEncoding(address.trimmed(), QByteArrayLiteral("@+")));
}

QStringList desktopMailArguments(const Message& m) {
  // The address goes last, after the options. The subject and body pass through handOverText, and
  // the attachment path is passed as it is because it has just been checked.
  if (!isPlainAddress(m.to) || !isHandOverPath(m.attachment)) return {};
  return {QStringLiteral("--utf8"),   QStringLiteral("--subject"), handOverText(m.subject),
          QStringLiteral("--body"),   handOverText(m.body),        QStringLiteral("--attach"),
          m.attachment,               mailtoAddress(m.to)};
}

QString privateAttachmentCopy(const QString& source, const QString& name, QString* why) {
  // Each failure stores its text in *why when a pointer was given, and returns the empty path that
  // callers test for.
  auto fail = [why](const QString& text) {
    if (why) *why = text;
    return QString();
  };
  if (!QFileInfo(source).isFile()) return fail(QStringLiteral("No se encuentra el archivo %1.").arg(QDir::toNativeSeparators(source)));
  QTemporaryDir* base = privateFolder();
  if (!base) return fail(QStringLiteral("No se puede crear una carpeta temporal en %1.").arg(QDir::toNativeSeparators(QDir::tempPath())));
  // Shared across calls and threads, and each call takes the next number. The first copy lands in
  // ".../1/name" and the second in ".../2/name", so a later file of the same name never overwrites
  // one the mail program may still be reading.
  static std::atomic<int> handOvers{0};
  const QString folder = base->filePath(QString::number(++handOvers));
  if (!QDir().mkpath(folder)) return fail(QStringLiteral("No se puede crear la carpeta %1.").arg(QDir::toNativeSeparators(folder)));
  const QString copy = QDir(folder).filePath(name);
  // A copy that reports success but differs in size from its source is still treated as failed.
  if (!QFile::copy(source, copy) || QFileInfo(copy).size() != QFileInfo(source).size())
    return fail(QStringLiteral("No se ha podido copiar el archivo %1 en %2.")
                    .arg(QDir::toNativeSeparators(source), QDir::toNativeSeparators(folder)));
  QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
  return copy;
}

// Keeps the program name, which is looked up on PATH at each send, the late-report callback, and
// the object whose lifetime bounds that callback.
DesktopMailer::DesktopMailer(QString program, LateReport lateReport, QObject* context)
    : program_(std::move(program)), late_(std::move(lateReport)), context_(context) {}

Result DesktopMailer::send(const Message& m) {
  // Built first because every failure text, immediate or late, ends with it.
  const QString manual = byHand(m.attachment);
  if (!isPlainAddress(m.to))
    return {false, QStringLiteral("La dirección de correo electrónico no es válida: escriba una sola dirección como "
                                  "nombre@dominio.es.")};
  const QStringList args = desktopMailArguments(m);
  // The address was checked just above, so an empty list here can only mean the attachment path
  // was refused.
  if (args.isEmpty())
    return {false, QStringLiteral("El nombre del archivo adjunto contiene caracteres que el programa de correo no admite.") + manual};
  const QString exe = QStandardPaths::findExecutable(program_);
  if (exe.isEmpty())
    return {false, QStringLiteral("No se encuentra el programa %1, que entrega el mensaje a su programa de correo "
                                  "(paquete xdg-utils).")
                           .arg(program_) +
                       manual};
  // Not parented and never waited for: a mail program started from here may run long after
  // this window, or this program, has gone, and must not be ended with it.
  auto* p = new QProcess;
  p->setProgram(exe);
  p->setArguments(args);
  // The hand-over writes to this program's own output channels and reads the null device, so it
  // never waits on a pipe that nobody serves.
  p->setProcessChannelMode(QProcess::ForwardedChannels);
  p->setStandardInputFile(QProcess::nullDevice());
  // The process object deletes itself once the hand-over exits; nothing else holds it.
  QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
  if (late_) {
    // With a context, the report runs in that object's thread and is dropped if the context is
    // destroyed first; without one, the process itself is the receiver. A normal exit with code 0
    // is success and reports nothing.
    QObject::connect(p, &QProcess::finished, context_ ? context_ : p,
                     [late = late_, manual](int code, QProcess::ExitStatus status) {
                       if (status == QProcess::NormalExit && code == 0) return;
                       late({false, handOverFailure(code, status) + manual});
                     });
  }
  p->start();
  // Only the start is waited for (the fork and exec), never the mail program.
  if (!p->waitForStarted(5000)) {
    const QString why = p->errorString();
    // The connections are cut before the delete, so neither deleteLater nor the late report runs
    // for a process whose failure is already being returned here.
    p->disconnect();
    delete p;
    return {false, QStringLiteral("No se ha podido iniciar el programa de correo (%1).").arg(why) + manual};
  }
  // A default Result is ok and has no message: the hand-over has started.
  return {};
}

}  // namespace platform::mail
