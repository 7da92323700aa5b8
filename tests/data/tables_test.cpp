// The typed table handles: what the compiler refuses, every generated handle against the
// catalogue, reading and writing through handles, and the save scope.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "data/tables.h"
#include "platform/db/table.h"
#include "store_testing.h"

namespace {

using namespace storetest;
using platform::db::AliasRef;
using platform::db::DbError;
using platform::db::Field;
using platform::db::RowValues;
using platform::db::TagRef;
using platform::db::Table;
using platform::text::Date;

// ---- What the types say ----------------------------------------------------------------------

template <class F, class V>
concept Puttable = requires(Cursor& c, const F& f, V v) { c.put(f, v); };
template <class F, class V>
concept Settable = requires(RowValues& r, const F& f, V v) { r.set(f, v); };

using Num = Field<double>;
using Text = Field<QString>;
using Day = Field<Date>;
using Flag = Field<bool>;

// get returns the value type of the field handle it is given: Field<double> yields double,
// Field<QString> QString, Field<Date> Date and Field<bool> bool. Each check uses only decltype, so
// no cursor is created and nothing runs.
static_assert(std::is_same_v<decltype(std::declval<Cursor&>().get(tables::PARCELAS::Superficie)), double>);
static_assert(std::is_same_v<decltype(std::declval<Cursor&>().get(tables::PARCELAS::Nombre)), QString>);
static_assert(std::is_same_v<decltype(std::declval<Cursor&>().get(tables::GASTOS::Fecha)), Date>);
static_assert(std::is_same_v<decltype(std::declval<Cursor&>().get(tables::PARCELAS::Marca)), bool>);

// numbers take numbers (int included) but no text, character or logical
static_assert(Puttable<Num, double> && Puttable<Num, int> && Puttable<Num, long long>);
// bool and char would turn into double through C++'s built-in conversion. These checks hold only
// if put refuses them outright, so a flag or a single character can never land in a numeric field
// by accident.
static_assert(!Puttable<Num, QString> && !Puttable<Num, const char*> && !Puttable<Num, bool> && !Puttable<Num, char>);
// text takes text only
static_assert(Puttable<Text, QString> && Puttable<Text, const char*> && Puttable<Text, QLatin1String>);
static_assert(!Puttable<Text, double> && !Puttable<Text, int> && !Puttable<Text, Date>);
// dates and logicals take their own type only
static_assert(Puttable<Day, Date> && !Puttable<Day, QString> && !Puttable<Day, int>);
static_assert(Puttable<Flag, bool> && !Puttable<Flag, int> && !Puttable<Flag, double> && !Puttable<Flag, QString>);
// Samples the same rules through RowValues::set, so building a row and putting into a cursor
// refuse the same mistakes.
static_assert(Settable<Num, int> && !Settable<Num, QString> && !Settable<Text, double> && !Settable<Flag, int>);

// Handles are const values that can be read at compile time. Their type letter, width and decimals
// can therefore be checked here with static_assert rather than in a test body.
static_assert(std::is_same_v<decltype(tables::PARCELAS::Superficie), const Field<double>>);
static_assert(tables::PARCELAS::Superficie.width == 8 && tables::PARCELAS::Superficie.decimals == 4);
static_assert(tables::PARCELAS::Superficie.type == 'N' && tables::PARCELAS::Nombre.type == 'C');
// Tag handles carry their number counting from 1: the RECINTOS tag of RECINTOS is 1, and
// SUPERFICIE is the fourth tag of EXPLOTA.
static_assert(std::is_same_v<decltype(tables::RECINTOS::Tag::RECINTOS), const TagRef>);
static_assert(tables::RECINTOS::Tag::RECINTOS.number == 1);
static_assert(tables::EXPLOTA::Tag::SUPERFICIE.number == 4);
// Each alias is typed by the table it opens. GASTOS2 is a second alias over GASTOS, and TEMP is a
// template that gives a typed alias for any table.
static_assert(std::is_same_v<decltype(tables::alias::GASTOS2), const AliasRef<tables::GASTOS>>);
static_assert(std::is_same_v<decltype(tables::alias::CUADER12), const AliasRef<tables::CUADER1>>);
static_assert(std::is_same_v<decltype(tables::alias::TEMP<tables::PARCELAS>), const AliasRef<tables::PARCELAS>>);
// a repeated name: the first keeps it, the later one is reachable under "_2"
static_assert(tables::ADQUISI::Cantidad_2.name == tables::ADQUISI::Cantidad.name);
// When two fields share a name, index keeps their order in the table, so the "_2" handle reaches
// the later column.
static_assert(tables::ADQUISI::Cantidad_2.index > tables::ADQUISI::Cantidad.index);
static_assert(tables::FRECU2::DiasDifA_2.index > tables::FRECU2::DiasDifA.index);
static_assert(tables::PRODUFI::Observa3_2.index > tables::PRODUFI::Observa3.index);

// ---- Every generated handle against the catalogue ---------------------------------------------

TEST(TypedTables, EveryHandleMatchesTheCatalogue) {
  std::set<std::string> seen;
  // forEachTable passes a type wrapper, from which the lambda takes T. The names land in seen for
  // the count checked after the walk.
  tables::forEachTable([&seen](auto type) {
    using T = typename decltype(type)::type;
    const std::string name(T::kName);
    SCOPED_TRACE(name);
    seen.insert(name);
    const data::TableDef* def = data::findTable(name);
    // An ASSERT inside the lambda returns only from the lambda, so a mismatch stops the checks for
    // that one table while the walk goes on to the rest.
    ASSERT_NE(def, nullptr);
    ASSERT_EQ(T::kLayout.count, static_cast<int>(def->fields.size()));
    EXPECT_EQ(T::kLayout.table, name);
    // next counts the fields as they are visited. Each handle's index must equal it, so
    // forEachField has to go in catalogue order without gaps or repeats.
    int next = 0;
    T::forEachField([&](const auto& f) {
      ASSERT_EQ(f.index, next) << f.name;
      const auto& defined = def->fields[static_cast<size_t>(next)];
      // The handle must point at its own table's kLayout object, not just at an equal copy.
      EXPECT_EQ(f.layout, &T::kLayout) << defined.name;
      EXPECT_EQ(f.name, defined.name);
      EXPECT_EQ(f.type, defined.type) << defined.name;
      EXPECT_EQ(f.width, defined.length) << defined.name;
      EXPECT_EQ(f.decimals, defined.decimals) << defined.name;
      const auto& col = T::kLayout.fields[next];
      EXPECT_EQ(col.name, defined.name);
      EXPECT_EQ(col.type, defined.type);
      EXPECT_EQ(col.width, defined.length);
      EXPECT_EQ(col.decimals, defined.decimals);
      ++next;
    });
    // Checked after the walk as well, so a forEachField that stops early is caught.
    EXPECT_EQ(next, static_cast<int>(def->fields.size()));
    int tag = 0;
    T::forEachTag([&](const TagRef& t) {
      ASSERT_LT(tag, static_cast<int>(def->tags.size()));
      const auto& td = def->tags[static_cast<size_t>(tag)];
      EXPECT_EQ(t.number, ++tag);
      // A tag left unnamed in the catalogue takes the table's name. For example, tag 1 of RECINTOS
      // is named RECINTOS.
      EXPECT_EQ(t.name, td.name.empty() ? def->name : td.name);
    });
    EXPECT_EQ(tag, static_cast<int>(def->tags.size()));
  });
  // The generated tables are the main tables plus the four work tables named below. A duplicate
  // name collapses in the set, and the count then fails.
  EXPECT_EQ(seen.size(), data::mainTables().size() + 4);
  for (const auto& t : data::mainTables()) EXPECT_TRUE(seen.count(t.name)) << t.name;
  for (const char* work : {"HACIDIS", "PRODUCTOR", "PARCE", "LOCALIDA"}) EXPECT_TRUE(seen.count(work)) << work;
}

TEST(TypedTables, EveryAliasOpensItsTable) {
  std::vector<std::pair<std::string, std::string>> aliases;
  // The aliases must come out in exactly the order of cursorOrder, followed by the four work
  // tables, each under its own name.
  tables::alias::forEach([&aliases](auto a) {
    using T = typename decltype(a)::table;
    aliases.emplace_back(std::string(a.name), std::string(T::kName));
  });
  std::vector<std::pair<std::string, std::string>> expected;
  for (const auto& c : data::cursorOrder()) expected.emplace_back(c.alias, c.table);
  for (const char* work : {"HACIDIS", "PRODUCTOR", "PARCE", "LOCALIDA"}) expected.emplace_back(work, work);
  EXPECT_EQ(data::cursorOrder().size(), 46u);
  EXPECT_EQ(aliases, expected);
}

// ---- Reading and writing through handles ---------------------------------------------------

struct TypedFolder : Folder {
  // Each test starts from a fresh copy of the started folder with every table open.
  TypedFolder() { start(); }
};

TEST(TypedTables, RoundTripThroughHandles) {
  TypedFolder f;
  Cursor& g = f.s().cursor(tables::alias::GASTOS);
  // 29 February 2024 is a leap day, so the date must survive the round trip as written.
  const Date day = Date::fromYmd(2024, 2, 29);
  g.append(RowValues()
               .set(tables::GASTOS::NExplota, "   1")
               .set(tables::GASTOS::Concepto, QStringLiteral("GASÓLEO"))
               .set(tables::GASTOS::Fecha, day)
               .set(tables::GASTOS::Importe, 12.345)
               .set(tables::GASTOS::Tipo, 2));
  const uint32_t recno = g.recno();

  // the second cursor on the file sees the row through the same handles
  Cursor& g2 = f.s().cursor(tables::alias::GASTOS2);
  g2.go(recno);
  EXPECT_EQ(g2.get(tables::GASTOS::NExplota), QStringLiteral("   1"));
  // Character fields read back padded to their width (30 for Concepto), and trimmed removes the
  // padding.
  EXPECT_EQ(g2.get(tables::GASTOS::Concepto), QStringLiteral("GASÓLEO").leftJustified(30));
  EXPECT_EQ(g2.trimmed(tables::GASTOS::Concepto), QStringLiteral("GASÓLEO"));
  EXPECT_EQ(g2.get(tables::GASTOS::Fecha), day);
  // Importe keeps two decimals, so 12.345 is stored and read back as 12.35.
  EXPECT_DOUBLE_EQ(g2.get(tables::GASTOS::Importe), 12.35) << "rounded to the field's decimals";
  EXPECT_DOUBLE_EQ(g2.get(tables::GASTOS::Tipo), 2.0);
  // FPago was never set, so it reads as an empty date.
  EXPECT_TRUE(g2.get(tables::GASTOS::FPago).isEmpty());

  // by handle and by name reach the same bytes
  g2.put(tables::GASTOS::Cantidad, 3);
  g2.put(tables::GASTOS::Observa2, "NOTA");
  // replace writes several fields of the current row in one call.
  g2.replace(RowValues().set(tables::GASTOS::PorIVA, 21.0).set(tables::GASTOS::FPago, day.addDays(1)));
  // g moves to the row again and reads it by field name, showing that the handle writes through g2
  // hit the same columns.
  g.go(recno);
  EXPECT_DOUBLE_EQ(g.num("Cantidad"), 3.0);
  EXPECT_EQ(g.trimmed("Observa2"), QStringLiteral("NOTA"));
  EXPECT_DOUBLE_EQ(g.num("PorIVA"), 21.0);
  EXPECT_EQ(g.date("FPago"), day.addDays(1));

  // logicals, and the later field of a repeated name
  Cursor& p = f.s().cursor(tables::alias::PARCELAS);
  p.append(RowValues().set(tables::PARCELAS::NExplota, "   1").set(tables::PARCELAS::Marca, true));
  EXPECT_TRUE(p.get(tables::PARCELAS::Marca));
  Cursor& a = f.s().cursor(tables::alias::ADQUISI);
  // Both columns are named Cantidad. Each handle reaches its own column, while the name lookup
  // finds the first one.
  a.append(RowValues().set(tables::ADQUISI::Cantidad, 1.5).set(tables::ADQUISI::Cantidad_2, 7.25));
  EXPECT_DOUBLE_EQ(a.get(tables::ADQUISI::Cantidad), 1.5);
  EXPECT_DOUBLE_EQ(a.get(tables::ADQUISI::Cantidad_2), 7.25);
  EXPECT_DOUBLE_EQ(a.num("Cantidad"), 1.5) << "by name: the first field of the name";

  // orders by tag handle
  Cursor& r = f.s().cursor(tables::alias::RECINTOS);
  // setOrder takes a tag handle, and order() reports the tag's number.
  r.setOrder(tables::RECINTOS::Tag::RECINTOS);
  EXPECT_EQ(r.order(), 1);
  g.setOrder(tables::GASTOS::Tag::TRES);
  EXPECT_EQ(g.order(), 3);
}

TEST(TypedTables, RefusedWritesLeaveTheRowAsItWas) {
  TypedFolder f;
  Cursor& g = f.s().cursor(tables::alias::GASTOS);
  g.append(RowValues().set(tables::GASTOS::NExplota, "   1").set(tables::GASTOS::Concepto, "GASOIL"));
  // The raw record bytes before any refused write. Every case must leave them byte for byte the
  // same.
  const std::string before = g.record();

  struct Case {
    const char* what;
    std::function<void()> write;
    DbError::Kind kind;
  };
  // The first four cases use handles from other tables and must fail as Usage. The last three are
  // values that cannot fit the field and must fail as TooWide.
  const std::vector<Case> cases = {
      {"handle of another table", [&] { g.get(tables::RECINTOS::Identifi); }, DbError::Kind::Usage},
      {"put of another table", [&] { g.put(tables::PARCELAS::Nombre, "X"); }, DbError::Kind::Usage},
      {"row of another table", [&] { g.replace(RowValues().set(tables::CUADER3::Observa, "X")); }, DbError::Kind::Usage},
      {"row mixing tables",
       [&] { g.replace(RowValues().set(tables::GASTOS::Concepto, "X").set(tables::PRODU::Concepto, "Y")); },
       DbError::Kind::Usage},
      {"text the file cannot hold", [&] { g.put(tables::GASTOS::Concepto, QStringLiteral("łka")); },
       DbError::Kind::TooWide},
      {"text too long", [&] { g.put(tables::GASTOS::Concepto, QString(31, QLatin1Char('A'))); },
       DbError::Kind::TooWide},
      {"number too wide", [&] { g.put(tables::GASTOS::Tipo, 12); }, DbError::Kind::TooWide},
  };
  // A case that throws nothing is a failure. A case that throws must throw the expected kind, and
  // the record is compared after every case.
  for (const Case& c : cases) {
    try {
      c.write();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const DbError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.what << ": " << e.what();
    }
    EXPECT_EQ(g.record(), before) << c.what;
  }
  // Here a missing throw adds no failure. The only check is that the message names the character
  // ł.
  try {
    g.put(tables::GASTOS::Concepto, QStringLiteral("Ołka"));
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("ł"), std::string::npos) << "names the refused character: " << e.what();
  }

  // a good handle still works on the cursor that refused a foreign one
  g.put(tables::GASTOS::Concepto, "BIEN");
  EXPECT_EQ(g.trimmed(tables::GASTOS::Concepto), QStringLiteral("BIEN"));
}

// ---- The save scope ------------------------------------------------------------------------

TEST(SaveLock, ReleasesOnEveryPathAndKeepsAnOuterLock) {
  TypedFolder f;
  Cursor& g = f.s().cursor(tables::alias::GASTOS);
  g.append(RowValues().set(tables::GASTOS::NExplota, "   1"));
  const uint32_t recno = g.recno();
  Table& t = g.table();

  // an exception inside the scope releases the row lock
  try {
    // The Record scope locks the current row and tests true while the lock is held. Leaving the
    // scope by the exception must release the lock during unwinding.
    data::SaveLock lock(g, data::SaveLock::Record, f.fakes.clock);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(t.isLocked(recno));
    g.put(tables::GASTOS::Concepto, "DENTRO");
    throw std::runtime_error("fallo");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(t.isLocked(recno));

  // a row lock held before the scope stays held after it
  ASSERT_TRUE(g.lock());
  {
    // The row was already locked before the scope started, so its end must leave the lock in
    // place.
    data::SaveLock lock(g, data::SaveLock::Record, f.fakes.clock);
    EXPECT_TRUE(lock);
  }
  EXPECT_TRUE(t.isLocked(recno));
  g.unlock();

  // the append lock: another copy of the program can take it once the scope has ended
  try {
    // The Append scope is left by an exception. The child process below then succeeds in taking
    // the append lock only if the scope let it go.
    data::SaveLock lock(g, data::SaveLock::Append, f.fakes.clock);
    ASSERT_TRUE(lock);
    throw std::runtime_error("fallo");
  } catch (const std::runtime_error&) {
  }
  Holder other(f.path(), "GASTOS", "append");
  EXPECT_TRUE(other.holding()) << "the append lock was left held";
  // release returns the child's exit code, and 0 is expected.
  EXPECT_EQ(other.release(), 0);

  // no row at the end of the table: nothing to lock
  g.goBottom();
  // Skipping past the last row leaves the cursor at the end with no row, so the scope tests false.
  g.skip();
  EXPECT_FALSE(data::SaveLock(g, data::SaveLock::Record, f.fakes.clock));
}

TEST(SaveLock, HeldElsewhereFailsWithRecLocksTiming) {
  TypedFolder f;
  Cursor& g = f.s().cursor(tables::alias::GASTOS);
  g.append(RowValues().set(tables::GASTOS::NExplota, "   1").set(tables::GASTOS::Concepto, "GASOIL"));
  const uint32_t recno = g.recno();
  {
    Holder other(f.path(), "GASTOS", "record " + std::to_string(recno));
    ASSERT_TRUE(other.holding());
    // The row is locked by another process, so saveChange retries ten times, 500 ms each on the
    // fake clock that records its sleeps. It then fails and shows kCannotChange once.
    EXPECT_FALSE(data::saveChange(f.s().services(), g, data::ShownRow(g), RowValues().set(tables::GASTOS::Concepto, "OTRO")));
    EXPECT_EQ(f.fakes.clock.sleeps, std::vector<int>(10, 500));
    ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
    EXPECT_EQ(f.fakes.prompter.shown[0].text, data::kCannotChange);
  }
  {
    Holder other(f.path(), "GASTOS", "append");
    ASSERT_TRUE(other.holding());
    // The append lock is held by another process, so saveNew fails and shows kCannotAdd.
    EXPECT_FALSE(data::saveNew(f.s().services(), g, RowValues().set(tables::GASTOS::Concepto, "NUEVO")));
    EXPECT_EQ(f.fakes.prompter.shown.back().text, data::kCannotAdd);
  }
  // Read from the file itself: the refused saveNew left no extra record.
  EXPECT_EQ(fileRecords(f.path(), "GASTOS"), 1u) << "no blank row left behind";

  // free again: typed saves write, release and commit
  g.go(recno);
  // The holders ended with their blocks, so the same save now succeeds and leaves the row
  // unlocked.
  EXPECT_TRUE(data::saveChange(f.s().services(), g, data::ShownRow(g), RowValues().set(tables::GASTOS::Concepto, "OTRO")));
  EXPECT_FALSE(g.table().isLocked(recno));
  EXPECT_TRUE(data::saveNew(f.s().services(), g, RowValues().set(tables::GASTOS::Concepto, "NUEVO")));
  // Read from disk, so both saves reached the file, in record order: the changed row first, then
  // the new one.
  const auto rows = liveRecords(f.path(), "GASTOS");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0].find("OTRO"), std::string::npos);
  EXPECT_NE(rows[1].find("NUEVO"), std::string::npos);
}

}  // namespace
