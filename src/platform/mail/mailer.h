#pragma once
// Handing one message with one attachment to the user's own mail program, which shows its
// compose window so the user checks and sends it. The program keeps no mail account.
#include <QString>
#include <QStringList>

namespace platform::mail {

struct Message {
  QString to;          // one address
  QString subject;
  QString body;        // lines joined by CR LF
  QString attachment;  // absolute path of the file to attach
};

// What came of a hand-over: nothing to say, or why it could not be handed over (Spanish).
struct Result {
  bool ok = true;
  QString message;
  explicit operator bool() const { return ok; }
};

class Mailer {
 public:
  virtual ~Mailer() = default;
  virtual Result send(const Message& message) = 0;
};

// The recipient as a mailto: address with every reserved character escaped, so that no
// address can read as an option or add headers of its own.
QString mailtoAddress(const QString& address);

// The arguments of the desktop's mail hand-over for a message: --utf8 --subject S --body B
// --attach FILE mailto:ADDRESS.
QStringList desktopMailArguments(const Message& message);

// The desktop's mail hand-over (xdg-email, found on PATH), started with an argument list and
// never through a shell. It waits a few seconds for the hand-over to end; a mail program that
// keeps it running past that is taken as started.
class DesktopMailer : public Mailer {
 public:
  explicit DesktopMailer(QString program = QStringLiteral("xdg-email"), int waitMs = 15000);
  Result send(const Message& message) override;

 private:
  QString program_;
  int waitMs_;
};

}  // namespace platform::mail
