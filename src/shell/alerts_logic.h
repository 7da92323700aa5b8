#pragma once
// The due-alert scan without its windows: which of a user's alerts are due on a given day and
// the line each shows, and the title of the list of today's alerts.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "platform/core/date.h"

namespace shell {

struct AlertRow {
  platform::text::Date fecha;
  QString texto;
  int dias = 0;
  bool avisarD = false;  // warn from `dias` days before
  bool avisarM = false;  // every month on the same day
  bool avisarA = false;  // every year on the same day and month
};

// The line of an alert due on `today` ("dd-mm-yyyy - text"), nothing when it is not due. A
// repeat that lands on a day the month lacks (31 April, 29 February of a common year) is simply
// not due that month or year; an alert without a date never is.
std::optional<QString> dueAlertLine(const AlertRow& alert, platform::text::Date today);

// The lines of the due alerts, in the rows' order.
QStringList dueAlertLines(const std::vector<AlertRow>& rows, platform::text::Date today);

// "N Avisos para hoy dd-mm-yyyy" (" Aviso para hoy " for one).
QString todayAlertsTitle(int count, platform::text::Date today);

inline const QString kAlertBoxTitle = QStringLiteral("Aviso");
inline const QString kNewAlertTitle = QStringLiteral("Alta de nueva alerta - aviso");
inline const QString kChangeAlertTitle = QStringLiteral("Modificar alerta - aviso");

}  // namespace shell
