#pragma once
// The login without its window: password hashes, the credential check CONTROLUSUARIOS, the
// start values of the login dialog and the remembered login in FRECU2.
//
// Passwords are never stored, logged or shown: USUARIOS->Passw holds an Argon2id hash string
// (libsodium's crypto_pwhash_str format, which carries its own random salt and the cost
// settings), and a check goes through libsodium's constant-time verification.
#include <QString>
#include <optional>

#include "shell/accounts.h"

namespace shell {

inline const QString kUserNotFound = QStringLiteral("Usuario no encontrado. Por favor, inténtelo de nuevo");
inline const QString kWrongPassword =
    QStringLiteral("Contraseña no válida para ese Usuario. Por favor, inténtelo de nuevo");
inline const QString kCreateUsersNotice =
    QStringLiteral("Debe entrar en la opción Usuarios del Menú Datos de.....\n"
                   "y dar de alta a los usuarios que vayan a utilizar el programa.\n");
// The exit question of the main window, also asked by the login's Cancelar.
inline const QString kExitQuestion = QStringLiteral("¿ Desea salir del programa ?");
inline const QString kExitTitle = QStringLiteral("Salida del Sistema");

inline constexpr int kLoginWidth = 10;
inline constexpr int kPasswordWidth = 10;

// The edition values a seeded first account carries as its login.
bool isEditionLogin(const QString& login);

// Passwords are typed in upper case; the hash covers the typed text without trailing blanks.
QString normalisedPassword(const QString& typed);
// A fresh hash string (new random salt) of a non-blank password. Throws std::runtime_error
// with a Spanish message when the hash cannot be computed (memory exhausted).
QString hashPassword(const QString& typed);
// Whether `typed` is the password of the stored hash. A blank or malformed hash never matches.
bool verifyPassword(const QString& storedHash, const QString& typed);

// A logged account as CUSUARIOACTUAL / CNOMBREACTUAL take it (trailing blanks dropped).
struct Account {
  QString login;
  QString name;
  bool loginRemembered = false;  // the remembered login went in the save of the account's first password
};

// CONTROLUSUARIOS: checks one login and password against USUARIOS (the first row of that login
// in tag order), showing the stop boxes and, for a seeded edition login, the beep and
// the notice to create users. An account without a password takes a non-blank typed password
// as its own (its hash saved under the record lock); when that save fails the login fails too,
// so the account never stays open to any password unnoticed. `remember`, when given, is the
// login screen's choice: the remembered login (saveRememberedLogin) then goes in the same save
// as a first password when its row is free (Account::loginRemembered). Leaves USUARIOS on the
// row found.
std::optional<Account> CONTROLUSUARIOS(const Accounts& accounts, const QString& login, const QString& password,
                                       std::optional<bool> remember = std::nullopt);

// What the login dialog starts with.
struct LoginStart {
  QString login;          // blank, the remembered login or the seeded account's login
  bool remember = false;  // FRECU2->LUsuario
};
LoginStart loginStartValues(const Accounts& accounts);

// After a successful login: FRECU2->Usuario := the typed login when `remember`, else blanks;
// FRECU2->LUsuario := `remember`. A failed lock shows the change message; false then.
bool saveRememberedLogin(const Accounts& accounts, const QString& typedLogin, bool remember);

}  // namespace shell
