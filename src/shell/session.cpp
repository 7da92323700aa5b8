#include "shell/session.h"

#include <exception>
#include <utility>

#include "data/locks.h"
#include "data/tables.h"
#include "data/store.h"
#include "platform/core/date.h"
#include "platform/db/cursor.h"
#include "platform/db/table.h"

namespace shell {

Session& currentSession() {
  static Session session;
  return session;
}

namespace {

QString timeOfDay(const QTime& t) { return t.toString(QStringLiteral("HH:mm:ss")); }

using U = tables::USUARIOS;

// The logged user's login and name as the user's row holds them now. That row is the one
// remembered at login; a reorganisation during the run may have given that number to another
// user, so a row there under another login is taken only when the login itself is gone (it was
// changed). A user whose row is gone is written as at login.
std::pair<QString, QString> userAtExit(platform::db::Cursor& users, const Session& session) {
  if (!session.loggedIn) return {};
  const auto rowThere = [&] {
    if (session.userRecord == 0) return false;
    users.go(session.userRecord);
    return !users.eof() && !users.deleted();
  };
  const auto current = [&] { return std::pair{users.trimmed(U::Clave), users.trimmed(U::Nombre)}; };
  if (rowThere() && users.trimmed(U::Clave) == session.login) return current();
  users.setOrder(U::Tag::Clave);
  if (!session.login.isEmpty() && users.seek(session.login.leftJustified(static_cast<int>(U::Clave.width))))
    return current();
  if (rowThere()) return current();
  return {session.login, session.name};
}

}  // namespace

void appendAccessLog(const Accounts& accounts, const Session& session, const QDateTime& end) {
  const platform::Services& services = accounts.services;
  // A run whose start was never recorded still leaves a dated row rather than a blank one.
  const QDateTime started = session.started.isValid() ? session.started : end;
  const QDate day = started.date();
  try {
    const auto [login, name] = userAtExit(accounts.users, session);
    using Log = tables::ACCESOS;
    const platform::db::RowValues row = platform::db::RowValues()
                                            .set(Log::Fecha, platform::text::Date::fromYmd(day.year(), day.month(), day.day()))
                                            .set(Log::Inicio, timeOfDay(started.time()))
                                            .set(Log::Fin, timeOfDay(end.time()))
                                            .set(Log::Clave, login)
                                            .set(Log::Nombre, name);
    platform::db::Cursor& log = accounts.accessLog;
    data::SaveLock lock(log, data::SaveLock::Append, *services.clock);
    if (!lock) {
      data::saveFailed(services, data::SaveKind::Change);
      return;
    }
    log.append(row);
    log.commit();
  } catch (const std::exception& e) {
    data::failureTones(services.sound);
    if (services.prompter) services.prompter->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
  }
}

}  // namespace shell
