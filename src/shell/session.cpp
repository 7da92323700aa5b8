#include "shell/session.h"

#include <exception>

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

}  // namespace

void appendAccessLog(const Accounts& accounts, const Session& session, const QDateTime& end) {
  const platform::Services& services = accounts.services;
  // A run whose start was never recorded still leaves a dated row rather than a blank one.
  const QDateTime started = session.started.isValid() ? session.started : end;
  const QDate day = started.date();
  try {
    using Log = tables::ACCESOS;
    const platform::db::RowValues row = platform::db::RowValues()
                                            .set(Log::Fecha, platform::text::Date::fromYmd(day.year(), day.month(), day.day()))
                                            .set(Log::Inicio, timeOfDay(started.time()))
                                            .set(Log::Fin, timeOfDay(end.time()))
                                            .set(Log::Clave, session.loggedIn ? session.login : QString())
                                            .set(Log::Nombre, session.loggedIn ? session.name : QString());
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
