/*
 * Gives new holdings, plots and enclosures a number one above the highest found in the master
 * tables and in the register tables of every campaign. All reading goes through OwnCursor, so the
 * cursors the windows show do not move. appendNumbered holds the table's append lock while it
 * finds that highest number, formats the next one, lets the caller complete the row, and appends
 * and commits it.
 */
#include "holdings/numbering_logic.h"

#include <algorithm>
#include <vector>

#include "data/store.h"
#include "holdings/own_cursor.h"

namespace holdings {

using platform::db::Cursor;
using Value = platform::expr::Value;

namespace {

// Text that does not parse as an integer, such as a blank field, counts as 0, so it never raises a
// maximum.
long long numberOf(Cursor& c, std::string_view field) {
  bool ok = false;
  const long long n = c.trimmed(field).toLongLong(&ok);
  return ok ? n : 0;
}

// The field that holds the number of the level.
std::string_view numberField(NumberLevel level) {
  switch (level) {
    case NumberLevel::Holding: return "NExplota";
    case NumberLevel::Plot: return "NParcela";
    case NumberLevel::Enclosure: return "NRecinto";
  }
  return "NExplota";
}

// The stored field bytes are joined with their padding to match the key layout: nexplota "  12"
// and nparcela "  3" give the prefix "  12  3".
std::string scopePrefix(const NumberScope& s) {
  switch (s.level) {
    case NumberLevel::Holding: return {};
    case NumberLevel::Plot: return s.nexplota;
    case NumberLevel::Enclosure: return s.nexplota + s.nparcela;
  }
  return {};
}

// Last number of the scope on a tag whose key starts with the scope's prefix followed by the
// level's number: the bottom of the scoped tag.
long long lastInScope(Cursor& c, const std::string& prefix, std::string_view field) {
  // An empty prefix (holding level) clears the scope, so the bottom of the whole tag is read.
  if (prefix.empty()) c.clearScope();
  else c.setScope(Value::ofChar(prefix));
  c.goBottom();
  // An empty scope gives 0.
  return c.eof() ? 0 : numberOf(c, field);
}

// Tables keyed NExplota+NParcela[+...]: holdings and plots by their tag; RECINTOS does not key
// its enclosure number, so the plot's enclosures are read.
long long highestInMaster(data::Store& store, const std::string& table, const NumberScope& s) {
  OwnCursor c(store.workspace(), table, 1);
  if (s.level == NumberLevel::Enclosure) {
    // At enclosure level only RECINTOS is scanned; PARCELAS, the other master table reached here,
    // contributes 0.
    if (table != "RECINTOS") return 0;
    long long best = 0;
    c->setScope(Value::ofChar(scopePrefix(s)));
    // Every enclosure of the plot is visited, because their order on this tag says nothing about
    // their numbers.
    for (c->goTop(); !c->eof(); c->skip()) best = std::max(best, numberOf(*c, "NRecinto"));
    return best;
  }
  return lastInScope(*c, scopePrefix(s), numberField(s.level));
}

// Register tables keyed CAMPANA+NExplota+NParcela+NRecinto[+...]: the bottom of the scope in
// each campaign present, campaigns visited by seeking past each one.
long long highestInRegister(data::Store& store, const std::string& table, int tag, const NumberScope& s) {
  OwnCursor c(store.workspace(), table, tag);
  long long best = 0;
  c->goTop();
  // Each pass reads the current row's campaign, takes the highest number in that campaign's scope,
  // then moves the cursor past that campaign. The loop ends at eof.
  while (!c->eof()) {
    const std::string campaign = c->get("CAMPANA").str;
    best = std::max(best, lastInScope(*c, campaign + scopePrefix(s), numberField(s.level)));
    bool isYear = false;
    const int year = QString::fromLatin1(campaign.data(), static_cast<qsizetype>(campaign.size())).trimmed().toInt(&isYear);
    // The bound keeps year + 1 within four characters: campaign 2023 leads to a seek for "2024",
    // and campaign 99 to one for " 100".
    if (isYear && year >= 0 && year < 9999) {
      // lastInScope left a scope set, so it must be cleared before seeking outside that campaign.
      c->clearScope();
      c->seek(QString::number(year + 1).rightJustified(4, QLatin1Char(' ')), true);
    } else {
      // Not a year: step past the rows of this campaign text.
      c->setScope(Value::ofChar(campaign));
      c->goBottom();
      const uint32_t last = c->recno();
      c->clearScope();
      c->go(last);
      c->skip();
    }
  }
  return best;
}

}  // namespace

long long highestNumberInUse(data::Store& store, const NumberScope& scope) {
  long long best = 0;
  static const std::vector<std::string> masters = {"EXPLOTA", "PARCELAS", "RECINTOS", "GASTOS", "PRODU"};
  for (const std::string& t : masters) {
    // EXPLOTA counts only for holdings, and GASTOS and PRODU are left out for enclosures.
    if (t == "EXPLOTA" && scope.level != NumberLevel::Holding) continue;
    if ((t == "GASTOS" || t == "PRODU") && scope.level == NumberLevel::Enclosure) continue;
    best = std::max(best, highestInMaster(store, t, scope));
  }
  // CUADERNO is read on tag 1 and CUADER1 to CUADER8 on tag 3, each keyed by campaign first.
  best = std::max(best, highestInRegister(store, "CUADERNO", 1, scope));
  for (int section = 1; section <= 8; ++section)
    best = std::max(best, highestInRegister(store, "CUADER" + std::to_string(section), 3, scope));
  return best;
}

std::optional<QString> appendNumbered(data::Store& store, Cursor& cursor, std::string_view numberFieldName,
                                      const NumberScope& scope, data::Row row,
                                      const std::function<void(data::Row&, const QString&)>& complete) {
  const platform::Services& s = store.services();
  platform::db::Table& table = cursor.table();
  // If the lock cannot be had in time, the failed-save message is shown and no row is appended.
  if (!data::lockAppendTimed(table, *s.clock, data::kLockSeconds)) {
    data::saveFailed(s, data::SaveKind::NewRow);
    return std::nullopt;
  }
  // The header unlock runs on every exit after the lock is taken, including the early return and
  // any exception.
  struct Release {
    platform::db::Table& t;
    ~Release() { t.unlockHeader(); }
  } release{table};

  const int index = cursor.fieldIndex(numberFieldName);
  const int width = table.dbf().fields()[static_cast<size_t>(index)].length;
  const long long next = highestNumberInUse(store, scope) + 1;
  const QString number = QString::number(next).rightJustified(width, QLatin1Char(' '));
  // An example of the overflow case: with width 4 and 9999 in use, next is 10000, whose five
  // characters do not fit, so a stop message is shown and nothing is appended.
  if (number.size() > width) {
    data::failureTones(s.sound);
    if (s.prompter)
      s.prompter->stop(QStringLiteral("No quedan números libres: el siguiente (") + QString::number(next) +
                           QStringLiteral(") no cabe en el campo ") +
                           QString::fromLatin1(numberFieldName.data(), static_cast<qsizetype>(numberFieldName.size())) +
                           QStringLiteral(" de ") + QString::fromStdString(table.baseName()) + QStringLiteral("."),
                       data::kAttentionTitle);
    return std::nullopt;
  }
  row.set(std::string(numberFieldName), number);
  // complete runs after the number is set, so the fields it derives can use it.
  if (complete) complete(row, number);
  cursor.append(row.values());
  cursor.commit();
  return number;
}

}  // namespace holdings
