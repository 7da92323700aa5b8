/*
 * Decides whether one alert is due on a given day and builds its line; it reads no tables and
 * shows nothing.
 */
#include "shell/alerts_logic.h"

namespace shell {

using platform::text::Date;

std::optional<QString> dueAlertLine(const AlertRow& a, Date today) {
  if (a.fecha.isEmpty() || today.isEmpty()) return std::nullopt;
  Date due = a.fecha;
  if (a.avisarA) due = Date::fromYmd(today.year(), due.month(), due.day());
  if (due.isEmpty()) return std::nullopt;
  if (a.avisarM) due = Date::fromYmd(today.year(), today.month(), due.day());
  if (due.isEmpty()) return std::nullopt;
  const Date shown = due;
  // Warning ahead makes any day from `dias` before up to the due date count: due 10-05, dias 3,
  // today 08-05 lies within 07-05 to 10-05, and the line still shows 10-05.
  if (a.avisarD && due.addDays(-a.dias) <= today && today <= due) due = today;
  if (due != today) return std::nullopt;
  return shown.toText() + QStringLiteral(" - ") + a.texto.trimmed();
}

QStringList dueAlertLines(const std::vector<AlertRow>& rows, Date today) {
  QStringList out;
  for (const AlertRow& r : rows)
    if (auto line = dueAlertLine(r, today)) out << *line;
  return out;
}

QString todayAlertsTitle(int count, Date today) {
  // One is singular; none, as two or more, plural ("0 Avisos para hoy").
  return QString::number(count) + (count != 1 ? QStringLiteral(" Avisos para hoy ") : QStringLiteral(" Aviso para hoy ")) +
         today.toText();
}

}  // namespace shell
