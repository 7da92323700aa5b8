/*
 * Checks the two typed passwords and writes one user row. The name and login are upper-cased and
 * stripped of trailing blanks, and a typed password is stored only as its hash.
 */
#include "shell/users_logic.h"

#include "data/locks.h"
#include "data/tables.h"
#include "platform/db/cursor.h"
#include "shell/login_logic.h"

namespace shell {

QString changeUserTitle(const QString& name) { return QStringLiteral("Ver/Modificar Usuario ") + name; }

bool VALIDAPASSW(const QString& password, const QString& confirmation) {
  return normalisedPassword(password) == normalisedPassword(confirmation);
}

PasswordCheck checkPasswords(bool isNew, const QString& password, const QString& confirmation) {
  if (!VALIDAPASSW(password, confirmation)) return PasswordCheck::Differ;
  // An edit with both fields blank passes here, and saveUser then leaves the stored hash alone.
  if (isNew && normalisedPassword(password).isEmpty()) return PasswordCheck::Missing;
  return PasswordCheck::Ok;
}

bool saveUser(const Accounts& accounts, const data::ShownRow& shown, const UserEntry& entry) {
  auto upperTrimmed = [](const QString& s) {
    // Example: "ab c  " becomes "AB C"; inner blanks stay.
    QString t = s.toUpper();
    while (!t.isEmpty() && t.back() == QLatin1Char(' ')) t.chop(1);
    return t;
  };
  using U = tables::USUARIOS;
  platform::db::RowValues row;
  row.set(U::Nombre, upperTrimmed(entry.name)).set(U::Clave, upperTrimmed(entry.login));
  if (!normalisedPassword(entry.password).isEmpty()) row.set(U::Passw, hashPassword(entry.password));

  platform::db::Cursor& users = accounts.users;
  if (shown.empty()) return data::saveNew(accounts.services, users, row);
  return data::saveChange(accounts.services, users, shown, row);
}

}  // namespace shell
