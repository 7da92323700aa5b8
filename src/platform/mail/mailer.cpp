#include "platform/mail/mailer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace platform::mail {

QString mailtoAddress(const QString& address) {
  // Every character outside the unreserved set is escaped: "?", "&" and "#" cannot start
  // headers, and the whole value stays one argument beginning with "mailto:".
  return QStringLiteral("mailto:") +
         QString::fromLatin1(QUrl::toPercentEncoding(address.trimmed(), QByteArrayLiteral("@+")));
}

QStringList desktopMailArguments(const Message& m) {
  return {QStringLiteral("--utf8"),   QStringLiteral("--subject"), m.subject, QStringLiteral("--body"), m.body,
          QStringLiteral("--attach"), m.attachment,                mailtoAddress(m.to)};
}

DesktopMailer::DesktopMailer(QString program, int waitMs) : program_(std::move(program)), waitMs_(waitMs) {}

Result DesktopMailer::send(const Message& m) {
  const QString file = QDir::toNativeSeparators(m.attachment);
  const QString byHand = QStringLiteral(" Puede adjuntar el archivo %1 a mano en su programa de correo.").arg(file);
  const QString exe = QStandardPaths::findExecutable(program_);
  if (exe.isEmpty())
    return {false, QStringLiteral("No se encuentra el programa %1, que entrega el mensaje a su programa de correo "
                                  "(paquete xdg-utils).")
                           .arg(program_) +
                       byHand};
  auto* p = new QProcess;
  p->setProgram(exe);
  p->setArguments(desktopMailArguments(m));
  p->setProcessChannelMode(QProcess::ForwardedChannels);
  p->start();
  if (!p->waitForStarted(5000)) {
    const QString why = p->errorString();
    delete p;
    return {false, QStringLiteral("No se ha podido iniciar el programa de correo (%1).").arg(why) + byHand};
  }
  if (!p->waitForFinished(waitMs_)) {
    // Still running: the mail program has the message. The process object goes when it ends.
    QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
    return {};
  }
  const bool good = p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
  const int code = p->exitCode();
  delete p;
  if (good) return {};
  return {false, QStringLiteral("El programa de correo no ha podido preparar el mensaje (código %1).").arg(code) + byHand};
}

}  // namespace platform::mail
