#pragma once
// Who is using the program in this run: the login at start, the users dialog, and the row of
// the access log written when the program ends.
#include <QDateTime>
#include <QString>
#include <cstdint>

#include "shell/accounts.h"

class QWidget;

namespace data {
class Store;
}

namespace shell {

// CUSUARIOACTUAL / CNOMBREACTUAL and the start of the run. `login` and `name` carry no trailing
// blanks (pad to the field width where a key needs it); both are blank until a login succeeds.
// The start-up sets `started` before the login dialog opens; the login sets the rest.
struct Session {
  QString login;
  QString name;
  QDateTime started;
  bool loggedIn = false;
  uint32_t userRecord = 0;  // the user's row in USUARIOS at login (0: not known)
};
Session& currentSession();

// ACCESO: the login dialog until a user logs in (true; currentSession() then holds the user) or
// the user confirms ending the program (false): Cancelar asks the exit question
// "¿ Desea salir del programa ?", and No returns to the login. Esc and the close box do nothing.
// The dialog is a QDialog named "ACCESO" whose fields are the ui::TGet children "login" and
// "password", the check box "remember" and the buttons "accept" and "cancel".
bool ACCESO(data::Store& store, QWidget* parent);

// The access-log row of a run: the start date and time of `session`, `end` as its end time, and
// the user by login and name as the user's row holds them at the end (a name changed during the
// run shows), blank when nobody logged in. A failed lock sounds the two tones and shows the
// change message; an error writing the table is shown. Neither stops the exit.
void appendAccessLog(const Accounts& accounts, const Session& session, const QDateTime& end);

// The ribbon's users button: the users dialog "USUARIOS" for a new account, until the users
// list opens it for any row (see users_dialog.h).
void openUsers(data::Store& store, QWidget* parent);

}  // namespace shell
