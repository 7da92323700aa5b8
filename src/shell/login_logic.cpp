/*
 * Checks logins against USUARIOS and keeps the login screen's remembered choice in the first row
 * of FRECU2. A typed password is normalised, held in a buffer that is wiped afterwards, and only
 * its libsodium Argon2id hash string is ever written or compared. CONTROLUSUARIOS finds the padded
 * login in the Clave order, then either verifies the password or, for an account with none, saves
 * a first hash, optionally in the same save as the remembered login.
 */
#include "shell/login_logic.h"

#include <sodium.h>

#include <QByteArray>
#include <array>
#include <stdexcept>

#include "data/locks.h"
#include "data/tables.h"
#include "platform/db/cursor.h"

namespace shell {

using platform::db::Cursor;
using U = tables::USUARIOS;

namespace {

// Drops trailing whitespace only and keeps leading blanks: "  AB  " gives "  AB".
QString rtrimmed(const QString& s) {
  qsizetype n = s.size();
  while (n > 0 && s.at(n - 1).isSpace()) --n;
  return s.left(n);
}

// The static runs sodium_init once per process; a failed start is kept, so every later call throws
// instead of trying again.
void ensureSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("No se pudo iniciar la biblioteca de cifrado de contraseñas.");
}

// The password's bytes in a buffer that is wiped when it goes.
class Secret {
 public:
  explicit Secret(const QString& typed) : bytes_(normalisedPassword(typed).toUtf8()) {}
  ~Secret() { sodium_memzero(bytes_.data(), static_cast<size_t>(bytes_.size())); }
  // Copying is deleted so only one buffer ever holds the bytes, and the destructor wipes it.
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  const char* data() const { return bytes_.constData(); }
  unsigned long long size() const { return static_cast<unsigned long long>(bytes_.size()); }
  bool empty() const { return bytes_.isEmpty(); }

 private:
  QByteArray bytes_;
};

void stop(const platform::Services& services, const QString& text) {
  if (auto* p = services.prompter) p->stop(text, data::kAttentionTitle);
}

}  // namespace

// A prefix test, so a Clave value padded with blanks matches without trimming.
bool isEditionLogin(const QString& login) {
  for (const char* edition : {"TARNELO", "QUINDAR", "PLEXIRAN"})
    if (login.startsWith(QLatin1String(edition))) return true;
  return false;
}

QString normalisedPassword(const QString& typed) { return rtrimmed(typed.toUpper()); }

QString hashPassword(const QString& typed) {
  ensureSodium();
  Secret secret(typed);
  // A password of only blanks normalises to empty; CONTROLUSUARIOS refuses those before calling,
  // so reaching here is a caller error.
  if (secret.empty()) throw std::logic_error("hashPassword: blank password");
  std::array<char, crypto_pwhash_STRBYTES> out{};
  if (crypto_pwhash_str_alg(out.data(), secret.data(), secret.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("No hay memoria suficiente para cifrar la contraseña. Cierre otros programas e "
                             "inténtelo de nuevo.");
  return QString::fromLatin1(out.data());
}

bool verifyPassword(const QString& storedHash, const QString& typed) {
  ensureSodium();
  const QByteArray stored = storedHash.trimmed().toLatin1();
  // crypto_pwhash_str_verify needs a terminated string shorter than crypto_pwhash_STRBYTES; empty
  // or longer text counts as no match without calling it.
  if (stored.isEmpty() || stored.size() >= static_cast<qsizetype>(crypto_pwhash_STRBYTES)) return false;
  Secret secret(typed);
  return crypto_pwhash_str_verify(stored.constData(), secret.data(), secret.size()) == 0;
}

namespace {

// With remember false the login is stored empty, so FRECU2 keeps no login it was told to forget.
platform::db::RowValues rememberedRow(const QString& typedLogin, bool remember) {
  const QString login = remember ? rtrimmed(typedLogin.toUpper()) : QString();
  return platform::db::RowValues().set(tables::FRECU2::Usuario, login).set(tables::FRECU2::LUsuario, remember);
}

}  // namespace

std::optional<Account> CONTROLUSUARIOS(const Accounts& accounts, const QString& login, const QString& password,
                                       std::optional<bool> remember) {
  const platform::Services& services = accounts.services;
  Cursor& users = accounts.users;
  // Keys are fixed width: "ana " becomes "ANA" and is sought as "ANA" plus seven blanks; a trimmed
  // login longer than kLoginWidth cannot exist and is reported as not found.
  users.setOrder(U::Tag::Clave);
  const QString key = rtrimmed(login.toUpper());
  if (key.size() > kLoginWidth || !users.seek(key.leftJustified(kLoginWidth))) {
    stop(services, kUserNotFound);
    return std::nullopt;
  }

  bool rememberedHere = false;
  if (users.trimmed(U::Passw).isEmpty()) {
    if (normalisedPassword(password).isEmpty()) {
      stop(services, kWrongPassword);
      return std::nullopt;
    }
    // The slow hash is computed before the record lock is taken, so the lock covers only the save.
    const QString hash = hashPassword(password);
    std::optional<data::SaveLock> row(std::in_place, users, data::SaveLock::Record, *services.clock);
    if (!*row) {
      data::saveFailed(services, data::SaveKind::Change);
      return std::nullopt;
    }
    // Another copy may have given the account its password meanwhile: look again under the lock.
    users.go(users.recno());
    if (!users.trimmed(U::Passw).isEmpty()) {
      row.reset();
      if (!verifyPassword(users.trimmed(U::Passw), password)) {
        stop(services, kWrongPassword);
        return std::nullopt;
      }
    } else {
      // The first password and the remembered login are one save: no start finds the account
      // with its password and the login screen without the login it was told to remember.
      Cursor& settings = accounts.settings;
      settings.goTop();
      // Only when the caller gave a choice; if the settings row is held elsewhere the login still
      // succeeds with loginRemembered false, leaving saveRememberedLogin to the caller.
      const std::optional<data::SaveLock> settingsRow =
          remember ? data::lockIfFree(services, settings) : std::optional<data::SaveLock>();
      data::ActionSave save(services, {&users, settingsRow ? &settings : nullptr});
      if (!save) {
        data::saveFailed(services, data::SaveKind::Change);
        return std::nullopt;
      }
      users.put(U::Passw, hash);
      // *remember may be false: the row is then rewritten with a blank login and LUsuario false.
      if (settingsRow) settings.replace(rememberedRow(login, *remember));
      save.commit();
      rememberedHere = settingsRow.has_value();
    }
  } else if (!verifyPassword(users.trimmed(U::Passw), password)) {
    stop(services, kWrongPassword);
    return std::nullopt;
  }

  Account account{users.trimmed(U::Clave), users.trimmed(U::Nombre), rememberedHere};
  if (isEditionLogin(account.login)) {
    if (services.sound) services.sound->beep();
    if (services.prompter) services.prompter->alert(kCreateUsersNotice, data::kAttentionTitle);
  }
  return account;
}

LoginStart loginStartValues(const Accounts& accounts) {
  LoginStart start;
  Cursor& settings = accounts.settings;
  settings.goTop();
  start.remember = !settings.eof() && settings.get(tables::FRECU2::LUsuario);
  if (start.remember) start.login = settings.trimmed(tables::FRECU2::Usuario);

  Cursor& users = accounts.users;
  users.setOrder(U::Tag::Clave);
  // With fewer than three keys in the Clave order, a first row holding an edition login and no
  // password replaces the remembered login, so the seeded account is offered for its first
  // password.
  if (users.keyCount() < 3) {
    users.goTop();
    if (!users.eof() && isEditionLogin(users.get(U::Clave)) && users.trimmed(U::Passw).isEmpty())
      start.login = users.trimmed(U::Clave);
  }
  return start;
}

bool saveRememberedLogin(const Accounts& accounts, const QString& typedLogin, bool remember) {
  Cursor& settings = accounts.settings;
  settings.goTop();
  return data::saveFields(accounts.services, settings, rememberedRow(typedLogin, remember));
}

}  // namespace shell
