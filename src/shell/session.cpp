#include "shell/session.h"

#include <exception>

#include "data/locks.h"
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

void appendAccessLog(data::Store& store, const Session& session, const QDateTime& end) {
  const platform::Services& services = store.services();
  // A run whose start was never recorded still leaves a dated row rather than a blank one.
  const QDateTime started = session.started.isValid() ? session.started : end;
  const QDate day = started.date();
  try {
    data::Row row;
    row.set("Fecha", platform::text::Date::fromYmd(day.year(), day.month(), day.day()))
        .set("Inicio", timeOfDay(started.time()))
        .set("Fin", timeOfDay(end.time()))
        .set("Clave", session.loggedIn ? session.login : QString())
        .set("Nombre", session.loggedIn ? session.name : QString());
    platform::db::Cursor& log = store.cursor("ACCESOS");
    if (!data::lockAppendTimed(log.table(), *services.clock, data::kLockSeconds)) {
      data::saveFailed(services, data::SaveKind::Change);
      return;
    }
    data::AppendLock held(log.table());
    log.append(row.values());
    log.commit();
  } catch (const std::exception& e) {
    data::failureTones(services.sound);
    if (services.prompter) services.prompter->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
  }
}

}  // namespace shell
