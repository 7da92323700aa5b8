#pragma once
// Sending the complete register by e-mail: the covering text kept in FRECU2 (Mail1 to Mail17)
// with its editor TEXTOMAIL, and ENVIARMAIL, which hands the message with the register attached
// to the user's mail program (its compose window shows it before anything is sent).
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "platform/mail/mailer.h"

class QWidget;

namespace data {
class Store;
}

namespace register_output {

inline constexpr int kMailLines = 17;
inline constexpr int kMailLineWidth = 150;

// The covering text the editor offers while Mail1 is empty; it is never sent by itself.
QStringList defaultMailText();
// The 17 lines as FRECU2 holds them, trailing blanks kept; blank lines when there is no row.
QStringList storedMailText(data::Store& store);

// Lines 1 to 10 joined by CR LF, 11 to 14 appended to the tenth, CR LF twice, then 15 to 17
// appended to one another; each line without the trailing blanks its stored width adds, but a
// line the next one runs on from keeps one of them as the blank between their words.
QString mailBody(const QStringList& lines);
// "Cuaderno de explotación año " + characters 9 to 12 of the register's file name.
QString mailSubject(const QString& fileName);

// The hand-over of the positioned holding's register: the message to MailEx, else the
// representative's Mail, the register file `programFolder`/PDF/`fileName` attached; and the
// name its private copy takes (the register's name + "_" + holding code + ".pdf"). Without a
// message, `refusal` says why (no address, or an address that is no plain address, naming
// the field).
struct RegisterMail {
  std::optional<platform::mail::Message> message;
  QString copyName;
  QString refusal;
};
RegisterMail registerMail(data::Store& store, const std::string& programFolder, const QString& fileName);

// ENVIARMAIL: builds the message, attaches a private copy of the register (another register
// built meanwhile in the shared folder cannot go out instead) and hands it to `mailer`. Without
// a usable address the stop box says why and nothing is handed over; a hand-over that fails
// says why and names the file.
void ENVIARMAIL(data::Store& store, const std::string& programFolder, const QString& fileName,
                platform::mail::Mailer& mailer);
// The same through the desktop's mail hand-over; a hand-over that fails after this returns is
// told through the store's prompter.
void ENVIARMAIL(data::Store& store, const std::string& programFolder, const QString& fileName);

// TEXTOMAIL: the editor of the 17 lines; Aceptar stores them all in FRECU2 under a record lock.
void TEXTOMAIL(data::Store& store, QWidget* parent);

}  // namespace register_output
