#pragma once
// The user record without its window: the password confirmation (VALIDAPASSW), the check on
// Aceptar and the write of one USUARIOS row.
#include <QString>
#include <cstdint>

#include "data/locks.h"
#include "shell/accounts.h"

namespace shell {

inline const QString kPasswordsDiffer = QStringLiteral("Debe introducir el mismo dato que en contraseña");
inline const QString kPasswordNeeded =
    QStringLiteral("Debe introducir la contraseña del nuevo Usuario, dos veces y la misma.");
inline const QString kNewUserTitle = QStringLiteral("Alta de nuevo Usuario");
// The title the users list gives the dialog of an existing user.
QString changeUserTitle(const QString& name);

// VALIDAPASSW: the confirmation equals the password (trailing blanks aside).
bool VALIDAPASSW(const QString& password, const QString& confirmation);

enum class PasswordCheck {
  Ok,
  Differ,   // the two differ: kPasswordsDiffer
  Missing,  // a new account with no password: kPasswordNeeded
};
// The check Aceptar makes: a new account needs a password typed twice; a change may leave both
// blank to keep the stored one.
PasswordCheck checkPasswords(bool isNew, const QString& password, const QString& confirmation);

struct UserEntry {
  QString name;
  QString login;
  QString password;  // blank: keep the stored hash (a change) or none yet
};
// Writes Nombre, Clave and, when a password was typed, its hash: appended when `shown` holds no
// row, else what changed from the row the dialog read (`shown`). The save pattern's message on a
// failed lock; false then.
bool saveUser(const Accounts& accounts, const data::ShownRow& shown, const UserEntry& entry);

}  // namespace shell
