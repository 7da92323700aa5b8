/*
 * Works out the next free number for holdings, plots and enclosures and appends the numbered row.
 * saveNewNumbered takes the table's append lock, asks highestNumber for the largest number in use,
 * formats one more right-aligned in the field's width and appends the row in one write, committing
 * before the lock goes. highestNumber reads the numbered table through a DetachedCursor on the
 * scope's tag, taking either the scope's last key or every row of it. It then calls the scope's
 * heldElsewhere callback, which the NumberScope factories build from NumberedTables to read the
 * other tables and the register tables of every campaign in the same way.
 */
#include "data/numbering.h"

#include <algorithm>
#include <string>
#include <utility>

#include "data/store.h"
#include "data/tables.h"
#include "platform/db/error.h"
#include "platform/text/codepage.h"

namespace data {

using platform::db::Cursor;
using platform::db::Field;
using platform::db::TagRef;
using Value = platform::expr::Value;

namespace {

// What a private cursor is called in messages.
const std::string kOwnAlias = "~NUMERO";

// A cursor of the numbering's own on the table of `source`: the same file and page cache,
// none of the caller's position, order, scope or filter.
class DetachedCursor {
 public:
  DetachedCursor(Cursor& source, TagRef tag) : cursor_(source.tablePtr(), kOwnAlias) {
    // By name, so that a tag of another table fails instead of ordering by a foreign tag.
    cursor_.setOrder(tag.name);
  }
  Cursor& operator*() { return cursor_; }
  Cursor* operator->() { return &cursor_; }

 private:
  Cursor cursor_;
};

// Scope keys are compared as the table stores them, so the prefix text is encoded before it
// becomes a character Value.
Value key(const QString& text) { return Value::ofChar(platform::text::encode(text)); }

// An empty prefix means the whole table, so the scope is cleared rather than set to an empty key.
void scopeTo(Cursor& c, const QString& prefix) {
  if (prefix.isEmpty()) c.clearScope();
  else c.setScope(key(prefix));
}

// Blank, non-numeric or overflowing text gives 0, so such a row never raises the highest number: "
// 12" gives 12, "A1" gives 0.
long long numberOf(Cursor& c, const Field<QString>& field) {
  bool ok = false;
  const long long n = c.trimmed(field).trimmed().toLongLong(&ok);
  return ok ? n : 0;
}

// The number of the scope's last key (the first of a descending tag).
long long lastInScope(Cursor& c, const QString& prefix, const Field<QString>& field) {
  scopeTo(c, prefix);
  // With a descending tag the highest key comes first, so the top row holds the last number. Eof
  // after either move means the scope is empty, which gives 0.
  if (c.descending()) c.goTop();
  else c.goBottom();
  return c.eof() ? 0 : numberOf(c, field);
}

// Used when the tag's key ends before the number. Every row of the scope is visited and the
// largest number kept, because key order then says nothing about the number.
long long highestInScope(Cursor& c, const QString& prefix, const Field<QString>& field) {
  scopeTo(c, prefix);
  long long best = 0;
  const platform::db::ReadSession reading(c.tablePtr());
  for (c.goTop(); !c.eof(); c.skip()) best = std::max(best, numberOf(c, field));
  return best;
}

// The last number of the scope in a table whose tag keys the scope and then the number.
long long lastIn(Cursor* table, TagRef tag, const QString& prefix, const Field<QString>& field) {
  // A table that is not open (a null cursor) contributes 0.
  if (!table) return 0;
  DetachedCursor c(*table, tag);
  return lastInScope(*c, prefix, field);
}

enum class Level { Holding, Plot, Enclosure };

// Maps the level to the register table's number column for that level.
template <class T>
const Field<QString>& fieldOf(Level level) {
  switch (level) {
    case Level::Holding: return T::NExplota;
    case Level::Plot: return T::NParcela;
    case Level::Enclosure: return T::NRecinto;
  }
  // Reached only if level holds a value outside the three enumerators.
  return T::NExplota;
}

// Register tables keyed CAMPANA+NExplota+NParcela+NRecinto[+...]: the last of the scope in each
// campaign present, campaigns visited by seeking past each one.
template <class T>
long long highestInRegister(Cursor* table, TagRef tag, Level level, const QString& prefix) {
  if (!table) return 0;
  DetachedCursor c(*table, tag);
  const Field<QString>& field = fieldOf<T>(level);
  long long best = 0;
  c->goTop();
  // Each pass handles one campaign. The current row's CAMPANA joined to the prefix scopes the
  // cursor, so lastInScope reads that campaign's highest number at this level. For example,
  // campaign "2023" with prefix "  12" scopes on "2023  12", and at the plot level the last key
  // holds holding 12's highest NParcela for that year.
  while (!c->eof()) {
    const QString campaign = c->get(T::CAMPANA);
    best = std::max(best, lastInScope(*c, campaign + prefix, field));
    bool isYear = false;
    const int year = campaign.trimmed().toInt(&isYear);
    // A campaign that reads as a year seeks to the key of the next year, right-aligned like
    // CAMPANA ("2023" leads to "2024"), so the loop resumes at the next campaign present. The year
    // is kept below 9999 so year + 1 stays at most 9999.
    if (isYear && year >= 0 && year < 9999) {
      c->clearScope();
      c->seek(QString::number(year + 1).rightJustified(T::CAMPANA.width, QLatin1Char(' ')), true);
    } else {
      // Not a year: step past the rows of this campaign text.
      c->setScope(key(campaign));
      // The campaign's last row is found under its scope. The scope is then dropped and the cursor
      // steps one row past it, landing on the next campaign or at eof.
      c->goBottom();
      const uint32_t last = c->recno();
      c->clearScope();
      c->go(last);
      c->skip();
    }
  }
  return best;
}

// Each register table is read with its own tag. A closed table adds 0 through highestInRegister's
// null check.
long long highestInRegisters(const NumberedTables& t, Level level, const QString& prefix) {
  const auto& s = t.registerSections;
  return std::max({
      highestInRegister<tables::CUADERNO>(t.registerRows, tables::CUADERNO::Tag::CUADERNO, level, prefix),
      highestInRegister<tables::CUADER1>(s[0], tables::CUADER1::Tag::CAMPANA2, level, prefix),
      highestInRegister<tables::CUADER2>(s[1], tables::CUADER2::Tag::CAMPANA2, level, prefix),
      highestInRegister<tables::CUADER3>(s[2], tables::CUADER3::Tag::CAMPANA2, level, prefix),
      highestInRegister<tables::CUADER4>(s[3], tables::CUADER4::Tag::CAMPANA2, level, prefix),
      highestInRegister<tables::CUADER5>(s[4], tables::CUADER5::Tag::CAMPANA2, level, prefix),
      highestInRegister<tables::CUADER6>(s[5], tables::CUADER6::Tag::CAMPANA2, level, prefix),
      highestInRegister<tables::CUADER7>(s[6], tables::CUADER7::Tag::CAMPANA2, level, prefix),
      highestInRegister<tables::CUADER8>(s[7], tables::CUADER8::Tag::CAMPANA2, level, prefix),
  });
}

// rightJustified pads but does not truncate, so a number wider than the field comes back longer
// than the width, which saveNumbered checks for.
QString nextNumberText(long long next, const Field<QString>& field) {
  return QString::number(next).rightJustified(field.width, QLatin1Char(' '));
}

void setNumber(platform::db::RowValues& row, const Field<QString>& field, const QString& number) {
  row.set(field, number);
}

void appendRow(Cursor& cursor, const platform::db::RowValues& row) { cursor.append(row); }

template <class AnyRow>
std::optional<QString> saveNumbered(const platform::Services& services, Cursor& cursor, const Field<QString>& numberField,
                                    const NumberScope& scope, AnyRow row,
                                    const std::function<void(AnyRow&, const QString&)>& complete) {
  // The lock is taken before the highest number is read, so no other station can append between
  // this read and this row's append.
  SaveLock lock(cursor, SaveLock::Append, *services.clock);
  if (!lock) {
    saveFailed(services, SaveKind::NewRow);
    return std::nullopt;
  }
  const long long next = highestNumber(cursor, numberField, scope) + 1;
  const QString number = nextNumberText(next, numberField);
  // For example, with width 4 and 9999 in use, next is 10000 (five characters). Nothing is
  // appended: the tones sound and, when a prompter exists, a message names the field and the
  // table.
  if (number.size() > numberField.width) {
    failureTones(services.sound);
    if (services.prompter)
      services.prompter->stop(
          QStringLiteral("No quedan números libres: el siguiente (") + QString::number(next) +
              QStringLiteral(") no cabe en el campo ") + QString::fromLatin1(numberField.name.data(), static_cast<qsizetype>(numberField.name.size())) +
              QStringLiteral(" de ") + QString::fromStdString(cursor.table().baseName()) + QStringLiteral("."),
          kAttentionTitle);
    return std::nullopt;
  }
  setNumber(row, numberField, number);
  // complete sees the number before the append, so the fields derived from it go out in the same
  // write.
  if (complete) complete(row, number);
  appendRow(cursor, row);
  // The commit runs while lock is still held; the lock is released only as the function returns.
  cursor.commit();
  return number;
}

}  // namespace

// Each pointer refers to the store's current cursor for that alias; nothing here owns them.
NumberedTables NumberedTables::of(Store& store) {
  NumberedTables t;
  t.holdings = &store.cursor(tables::alias::EXPLOTA);
  t.plots = &store.cursor(tables::alias::PARCELAS);
  t.enclosures = &store.cursor(tables::alias::RECINTOS);
  t.expenses = &store.cursor(tables::alias::GASTOS);
  t.production = &store.cursor(tables::alias::PRODU);
  t.registerRows = &store.cursor(tables::alias::CUADERNO);
  t.registerSections = {&store.cursor(tables::alias::CUADER1), &store.cursor(tables::alias::CUADER2),
                        &store.cursor(tables::alias::CUADER3), &store.cursor(tables::alias::CUADER4),
                        &store.cursor(tables::alias::CUADER5), &store.cursor(tables::alias::CUADER6),
                        &store.cursor(tables::alias::CUADER7), &store.cursor(tables::alias::CUADER8)};
  return t;
}

NumberScope NumberScope::holdings(const NumberedTables& t) {
  // Holdings are scoped over the whole table (empty prefix). The lambda copies t, so each call
  // reads the same cursors. With an empty prefix, the last key of each tag keyed by holding first
  // holds that table's highest NExplota.
  return {tables::EXPLOTA::Tag::NEXPLOTA, {}, true, [t] {
            return std::max({lastIn(t.plots, tables::PARCELAS::Tag::PARCELAS, {}, tables::PARCELAS::NExplota),
                             lastIn(t.enclosures, tables::RECINTOS::Tag::RECINTOS, {}, tables::RECINTOS::NExplota),
                             lastIn(t.expenses, tables::GASTOS::Tag::UNO, {}, tables::GASTOS::NExplota),
                             lastIn(t.production, tables::PRODU::Tag::UNO, {}, tables::PRODU::NExplota),
                             highestInRegisters(t, Level::Holding, {})});
          }};
}

NumberScope NumberScope::plotsOf(const NumberedTables& t, const QString& nexplota) {
  // Plots are scoped on the holding number as the key holds it. nexplota is copied into the
  // lambda, so the caller's string need not outlive the scope.
  return {tables::PARCELAS::Tag::PARCELAS, nexplota, true, [t, nexplota] {
            return std::max({lastIn(t.enclosures, tables::RECINTOS::Tag::RECINTOS, nexplota, tables::RECINTOS::NParcela),
                             lastIn(t.expenses, tables::GASTOS::Tag::UNO, nexplota, tables::GASTOS::NParcela),
                             lastIn(t.production, tables::PRODU::Tag::UNO, nexplota, tables::PRODU::NParcela),
                             highestInRegisters(t, Level::Plot, nexplota)});
          }};
}

NumberScope NumberScope::enclosuresOf(const NumberedTables& t, const QString& nexplota, const QString& nparcela) {
  // RECINTOS's tag stops at the plot, so every enclosure of the plot is read.
  const QString prefix = nexplota + nparcela;
  // lastIsHighest is false, so highestInScope walks every enclosure of the plot. Elsewhere only
  // the register tables are consulted, under the holding-plus-plot prefix: "   2" and "  1" give "
  // 2  1".
  return {tables::RECINTOS::Tag::RECINTOS, prefix, false,
          [t, prefix] { return highestInRegisters(t, Level::Enclosure, prefix); }};
}

// The detached cursor leaves the caller's cursor untouched. heldElsewhere, when set, can only
// raise the result, never lower it.
long long highestNumber(Cursor& numbered, const Field<QString>& numberField, const NumberScope& scope) {
  DetachedCursor own(numbered, scope.tag);
  long long best = scope.lastIsHighest ? lastInScope(*own, scope.prefix, numberField)
                                       : highestInScope(*own, scope.prefix, numberField);
  if (scope.heldElsewhere) best = std::max(best, scope.heldElsewhere());
  return best;
}

std::optional<QString> saveNewNumbered(const platform::Services& services, Cursor& cursor,
                                       const Field<QString>& numberField, const NumberScope& scope,
                                       platform::db::RowValues row,
                                       const std::function<void(platform::db::RowValues&, const QString&)>& complete) {
  return saveNumbered(services, cursor, numberField, scope, std::move(row), complete);
}

}  // namespace data
