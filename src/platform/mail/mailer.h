#pragma once
// Handing one message with one attachment to the user's own mail program, which shows its
// compose window so the user checks and sends it. The program keeps no mail account.
#include <QString>
#include <QStringList>
#include <functional>

class QObject;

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
  // What is known when the call returns; a hand-over that goes wrong later is reported by the
  // mailer's own means (DesktopMailer's late report).
  virtual Result send(const Message& message) = 0;
};

// One plain address: a local part and a domain of ASCII letters, digits and ".-_+", one "@"
// between them, surrounding blanks ignored. Names, lists, quotes, "?" or "%" are no plain
// address: the mail program's hand-over would read them as further recipients or headers.
bool isPlainAddress(const QString& address);

// Text as the hand-over may carry it: each line end (CR LF, CR or LF) as one LF, which the
// hand-over turns into the mail's own line end, tabs as blanks, other control
// characters dropped, and each backslash replaced by its full-width twin (U+FF3C), since the
// hand-over's shell echoes would read backslash sequences as escapes and could rebuild quotes.
QString handOverText(const QString& text);

// A path the hand-over passes on unchanged: absolute, of ASCII letters, digits and "/._-+".
bool isHandOverPath(const QString& path);

// The recipient as a mailto: address.
QString mailtoAddress(const QString& address);

// The arguments of the desktop's mail hand-over for a message: --utf8 --subject S --body B
// --attach FILE mailto:ADDRESS. Empty when the address is no plain address or the attachment
// path is not one the hand-over passes on unchanged.
QStringList desktopMailArguments(const Message& message);

// A copy of `source` named `name` in a folder of its own inside this run's private folder
// (in the system's temporary folder, readable by the user only, removed when the program
// ends), so what is attached cannot change while the mail program still reads it. The copy's
// path, or empty with `why` set (Spanish).
QString privateAttachmentCopy(const QString& source, const QString& name, QString* why);

// The desktop's mail hand-over (xdg-email, found on PATH), started with an argument list and
// never through a shell, and never waited for: send() reports only what is known at once
// (no plain address, no hand-over program, a failed start); how the hand-over ends arrives
// later through `lateReport`, only when it failed, while `context` (when given) still lives.
class DesktopMailer : public Mailer {
 public:
  using LateReport = std::function<void(const Result&)>;
  explicit DesktopMailer(QString program = QStringLiteral("xdg-email"), LateReport lateReport = {},
                         QObject* context = nullptr);
  Result send(const Message& message) override;

 private:
  QString program_;
  LateReport late_;
  QObject* context_;
};

}  // namespace platform::mail
