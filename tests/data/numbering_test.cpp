// New numbers: one above the highest in use in the scope given, read under the append lock
// whatever the caller's cursor hides; holdings, plots and enclosures count the entries and the
// register rows of every campaign too, so nothing a deleted owner left behind is inherited.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "data/numbering.h"
#include "data/tables.h"
#include "store_testing.h"

namespace {

using namespace storetest;
using data::NumberedTables;
using data::NumberScope;
using platform::db::AliasRef;
using platform::db::RowValues;
namespace t = tables;

// Numbers as the tables store them, right-aligned. n4(2) is "   2" and n3(11) is " 11".
QString n4(int n) { return QString::number(n).rightJustified(4, QLatin1Char(' ')); }
QString n3(int n) { return QString::number(n).rightJustified(3, QLatin1Char(' ')); }

// A started folder with typed helpers that put rows in as the tables hold them.
struct Farm : Folder {
  Farm() { start(); }

  template <class T>
  Cursor& c(AliasRef<T> alias) {
    return s().cursor(alias);
  }
  template <class T>
  uint32_t add(AliasRef<T> alias, const RowValues& row) {
    Cursor& cur = c(alias);
    cur.append(row);
    // The record number of the new row, which erase and the tests use to pick it out.
    return cur.recno();
  }
  template <class T>
  void erase(AliasRef<T> alias, uint32_t recno) {
    Cursor& cur = c(alias);
    cur.go(recno);
    // Marks the row deleted but leaves it in the file.
    cur.markDeleted();
  }
  uint32_t holding(int n, const QString& name = {}) {
    return add(t::alias::EXPLOTA, RowValues().set(t::EXPLOTA::NExplota, n4(n)).set(t::EXPLOTA::Nombre, name));
  }
  uint32_t plot(int h, int p) {
    return add(t::alias::PARCELAS, RowValues().set(t::PARCELAS::NExplota, n4(h)).set(t::PARCELAS::NParcela, n3(p)));
  }
  uint32_t enclosure(int h, int p, int r) {
    using R = t::RECINTOS;
    return add(t::alias::RECINTOS, RowValues().set(R::NExplota, n4(h)).set(R::NParcela, n3(p)).set(R::NRecinto, n3(r)));
  }
  // A register row of a table keyed CAMPANA+NExplota+NParcela+NRecinto.
  template <class T>
  uint32_t registerRow(AliasRef<T> alias, int campaign, int h, int p, int r) {
    return add(alias, RowValues()
                          .set(T::CAMPANA, n4(campaign))
                          .set(T::NExplota, n4(h))
                          .set(T::NParcela, n3(p))
                          .set(T::NRecinto, n3(r)));
  }
  uint32_t expense(int h, int p, int campaign) {
    using G = t::GASTOS;
    return add(t::alias::GASTOS, RowValues().set(G::NExplota, n4(h)).set(G::NParcela, n3(p)).set(G::CAMPANA, n4(campaign)));
  }
  // The other tables whose rows numbering counts for holdings, plots and enclosures.
  NumberedTables numbered() { return NumberedTables::of(s()); }

  // The trimmed values of a text field of every live row, in record order.
  template <class T>
  QStringList column(AliasRef<T> alias, const platform::db::Field<QString>& field) {
    // A separate cursor on the same table, so the alias cursor's order, scope and filter are
    // untouched. Order 0 is record order. The cursor's trim keeps leading blanks and QString's
    // trim removes them, so "  1" becomes "1".
    Cursor own(c(alias).tablePtr(), "~COLUMNA");
    own.setOrder(0);
    QStringList out;
    for (own.goTop(); !own.eof(); own.skip()) out << own.trimmed(field).trimmed();
    return out;
  }
};

// The next number of each level, as the windows ask for it.
using Next = std::function<long long(Farm&)>;
Next nextHolding() {
  return [](Farm& f) {
    // One above the highest number found in the scope, for example 10 after 9.
    return data::highestNumber(f.c(t::alias::EXPLOTA), t::EXPLOTA::NExplota, NumberScope::holdings(f.numbered())) + 1;
  };
}
Next nextPlot(int h) {
  return [h](Farm& f) {
    return data::highestNumber(f.c(t::alias::PARCELAS), t::PARCELAS::NParcela, NumberScope::plotsOf(f.numbered(), n4(h))) + 1;
  };
}
Next nextEnclosure(int h, int p) {
  return [h, p](Farm& f) {
    return data::highestNumber(f.c(t::alias::RECINTOS), t::RECINTOS::NRecinto,
                               NumberScope::enclosuresOf(f.numbered(), n4(h), n3(p))) +
           1;
  };
}

}  // namespace

// args: folder, how many holdings to add. Only EXPLOTA is open: the scope is the whole table on
// its number tag.
AGRO_CHILD(store_number_holdings) {
  try {
    RealClock clock;
    testsupport::ScriptedPrompter prompter;
    testsupport::RecordingSound sound;
    // A real clock, because the two copies race for the lock and need real waits.
    data::Store store(args.at(0), {&prompter, &sound, &clock, nullptr});
    // Only EXPLOTA is opened, directly through the workspace, without the other tables.
    Cursor& e = store.workspace().open(std::string(t::alias::EXPLOTA.name), std::string(t::EXPLOTA::kName));
    // A scope given only a tag covers the whole table under that tag.
    const NumberScope all{t::EXPLOTA::Tag::NEXPLOTA};
    for (int i = 0; i < std::stoi(args.at(1)); ++i)
      if (!data::saveNewNumbered(store.services(), e, t::EXPLOTA::NExplota, all,
                                 RowValues().set(t::EXPLOTA::Nombre, "COPIA")))
        return 2;
    store.closeAll();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

// args: folder, how many holdings to add, every table open: the holdings' whole scope.
AGRO_CHILD(holdings_number) {
  try {
    RealClock clock;
    testsupport::ScriptedPrompter prompter;
    testsupport::RecordingSound sound;
    data::Store store(args.at(0), {&prompter, &sound, &clock, nullptr});
    // Opens every table, so the holdings scope includes the register tables.
    store.ABREFI();
    for (int i = 0; i < std::stoi(args.at(1)); ++i)
      if (!data::saveNewNumbered(store.services(), store.cursor(t::alias::EXPLOTA), t::EXPLOTA::NExplota,
                                 NumberScope::holdings(NumberedTables::of(store)),
                                 RowValues().set(t::EXPLOTA::Nombre, "COPIA")))
        return 2;
    store.closeAll();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

namespace {

TEST(NewNumbers, LastInScopePlusOneRightAligned) {
  Farm f;
  for (int n : {1, 2, 10}) f.plot(1, n);
  f.plot(2, 7);
  Cursor& p = f.c(t::alias::PARCELAS);
  // With no other tables, only the plots themselves count.
  const NumberedTables none;  // the plots alone

  // Holding 1 has plots 1, 2 and 10, so the next is 11, stored right-aligned as " 11". Holding 2's
  // plot 7 is outside the scope.
  auto number = data::saveNewNumbered(f.s().services(), p, t::PARCELAS::NParcela, NumberScope::plotsOf(none, n4(1)),
                                      RowValues().set(t::PARCELAS::NExplota, n4(1)));
  EXPECT_EQ(number, QStringLiteral(" 11"));
  EXPECT_EQ(p.trimmed(t::PARCELAS::NParcela), QStringLiteral(" 11")) << "the cursor stands on the new row";
  // Holding 3 has no plots: 0 + 1 gives "  1".
  EXPECT_EQ(data::saveNewNumbered(f.s().services(), p, t::PARCELAS::NParcela, NumberScope::plotsOf(none, n4(3)),
                                  RowValues().set(t::PARCELAS::NExplota, n4(3))),
            QStringLiteral("  1"));

  // a number that no longer fits is refused, nothing appended
  f.plot(4, 999);
  // After plot 999, the next number 1000 is four digits in a three-digit field. It must be refused
  // with a stop message naming 1000 and the field.
  const uint32_t before = fileRecords(f.path(), "PARCELAS");
  EXPECT_FALSE(data::saveNewNumbered(f.s().services(), p, t::PARCELAS::NParcela, NumberScope::plotsOf(none, n4(4)),
                                     RowValues().set(t::PARCELAS::NExplota, n4(4))));
  EXPECT_EQ(fileRecords(f.path(), "PARCELAS"), before);
  ASSERT_FALSE(f.fakes.prompter.shown.empty());
  EXPECT_EQ(f.fakes.prompter.shown.back().kind, testsupport::Shown::Stop);
  EXPECT_TRUE(f.fakes.prompter.lastText().contains(QStringLiteral("1000")));
  EXPECT_TRUE(f.fakes.prompter.lastText().contains(QStringLiteral("NParcela de PARCELAS")));
}

// The caller's cursor stands in a grid: filtered by the type-ahead, scoped on another holding,
// ordered by name. None of it may hide a number in use, and none of it is changed.
TEST(NewNumbers, WhatTheCallersCursorHidesStillCounts) {
  Farm f;
  f.holding(2, QStringLiteral("BAJO"));
  f.holding(7, QStringLiteral("ZETA"));
  f.holding(3, QStringLiteral("ALTO"));
  for (int n : {1, 2, 10}) f.plot(1, n);
  f.plot(2, 4);

  Cursor& h = f.c(t::alias::EXPLOTA);
  // The hidden ZETA row is holding 7, the highest. The new number must still be 8.
  h.setOrder(t::EXPLOTA::Tag::NOMBRE);  // the last by name is 7 "ZETA"; hide it
  h.setFilter([](Cursor& c) { return c.trimmed(t::EXPLOTA::Nombre) != QStringLiteral("ZETA"); });
  EXPECT_EQ(data::saveNewNumbered(f.s().services(), h, t::EXPLOTA::NExplota, NumberScope::holdings(f.numbered()),
                                  RowValues().set(t::EXPLOTA::Nombre, "NUEVA")),
            QStringLiteral("   8"));
  // The caller's order and filter are as they were after the save.
  EXPECT_EQ(h.order(), t::EXPLOTA::Tag::NOMBRE.number);
  EXPECT_TRUE(h.hasFilter());

  Cursor& p = f.c(t::alias::PARCELAS);
  p.setOrder(t::PARCELAS::Tag::PARCELAS);
  // The cursor is scoped to holding 2 and its filter hides plot 10. The plotsOf scope for holding
  // 1 still finds 10 and gives 11.
  p.setScope(platform::expr::Value::ofChar("   2"));
  p.setFilter([](Cursor& c) { return c.trimmed(t::PARCELAS::NParcela) != QStringLiteral(" 10"); });
  EXPECT_EQ(data::saveNewNumbered(f.s().services(), p, t::PARCELAS::NParcela, NumberScope::plotsOf(f.numbered(), n4(1)),
                                  RowValues().set(t::PARCELAS::NExplota, n4(1))),
            QStringLiteral(" 11"));
  EXPECT_TRUE(p.hasScope());
  EXPECT_TRUE(p.hasFilter());

  // the scope given decides, not the caller's: holding 2 goes on from its own 4
  EXPECT_EQ(data::saveNewNumbered(f.s().services(), p, t::PARCELAS::NParcela, NumberScope::plotsOf(f.numbered(), n4(2)),
                                  RowValues().set(t::PARCELAS::NExplota, n4(2))),
            QStringLiteral("  5"));
  // Record order: holding 1's plots 1, 2, 10, holding 2's plot 4, then the new rows 11 and 5
  // appended at the end.
  EXPECT_EQ(f.column(t::alias::PARCELAS, t::PARCELAS::NParcela),
            (QStringList{"1", "2", "10", "4", "11", "5"}));
}

TEST(NewNumbers, TheCompletingFieldsSeeTheNumber) {
  Farm f;
  f.plot(2, 1);
  f.enclosure(2, 1, 1);
  using R = t::RECINTOS;
  const auto number = data::saveNewNumbered(
      f.s().services(), f.c(t::alias::RECINTOS), R::NRecinto, NumberScope::enclosuresOf(f.numbered(), n4(2), n3(1)),
      RowValues().set(R::NExplota, n4(2)).set(R::NParcela, n3(1)),
      [](RowValues& row, const QString& n) { row.set(R::Identifi, QStringLiteral("21") + n.trimmed()); });
  EXPECT_EQ(number, QStringLiteral("  2"));
  EXPECT_EQ(f.c(t::alias::RECINTOS).trimmed(R::Identifi), QStringLiteral("212"));
}

TEST(NewNumbers, AHeldAppendLockAddsNothingAndSaysSo) {
  Farm f;
  // Reopened with every table so the numbered scope has its tables. The other process then holds
  // PARCELAS' header lock.
  f.s().closeAll();
  f.s().ABREFI();
  Holder other(f.path(), "PARCELAS", "append");
  ASSERT_TRUE(other.holding());
  const uint32_t before = fileRecords(f.path(), "PARCELAS");
  EXPECT_FALSE(data::saveNewNumbered(f.s().services(), f.c(t::alias::PARCELAS), t::PARCELAS::NParcela,
                                     NumberScope::plotsOf(f.numbered(), n4(1)),
                                     RowValues().set(t::PARCELAS::NExplota, n4(1))));
  EXPECT_EQ(fileRecords(f.path(), "PARCELAS"), before);
  ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
  EXPECT_EQ(f.fakes.prompter.shown[0].text, data::kCannotAdd);
  EXPECT_EQ(other.release(), 0);
}

TEST(NewNumbers, ATagOfAnotherTableIsRefused) {
  Farm f;
  // A GASTOS tag cannot serve a PARCELAS cursor, so the call throws.
  EXPECT_THROW(data::highestNumber(f.c(t::alias::PARCELAS), t::PARCELAS::NParcela, NumberScope{t::GASTOS::Tag::UNO}),
               platform::db::DbError);
}

TEST(NewNumbers, HoldingsPlotsAndEnclosuresNumberAboveWhateverTheScopeStillHolds) {
  struct Case {
    const char* what;
    std::function<void(Farm&)> fill;
    Next next;
    long long expected;
  };
  const std::vector<Case> cases = {
      {"first plot", [](Farm&) {}, nextPlot(1), 1},
      {"first enclosure", [](Farm&) {}, nextEnclosure(1, 1), 1},
      {"holding after 9 is 10", [](Farm& f) { f.holding(9); }, nextHolding(), 10},
      {"enclosures 1,2,3 with 2 deleted: 4",
       [](Farm& f) {
         f.plot(1, 1);
         f.enclosure(1, 1, 1);
         const uint32_t two = f.enclosure(1, 1, 2);
         f.enclosure(1, 1, 3);
         // Enclosure 2 is deleted but 3 is live, so 4 follows.
         f.erase(t::alias::RECINTOS, two);
       },
       nextEnclosure(1, 1), 4},
      {"deleted last enclosure with register rows left",
       [](Farm& f) {
         f.plot(1, 1);
         f.enclosure(1, 1, 1);
         f.erase(t::alias::RECINTOS, f.enclosure(1, 1, 2));
         // The deleted enclosure 2 still has a register row, so the next is 3, not 2.
         f.registerRow(t::alias::CUADERNO, 2022, 1, 1, 2);
       },
       nextEnclosure(1, 1), 3},
      {"deleted enclosure's treatments in an older campaign",
       [](Farm& f) {
         f.plot(1, 1);
         f.registerRow(t::alias::CUADER1, 2019, 1, 1, 7);
         // Register rows in two campaigns name enclosures 7 and 2 of plot 1, so the next is 8. The
         // CUADER8 row is on plot 2.
         f.registerRow(t::alias::CUADER1, 2022, 1, 1, 2);
         f.registerRow(t::alias::CUADER8, 2021, 1, 2, 9);  // another plot: not this scope
       },
       nextEnclosure(1, 1), 8},
      {"deleted plot whose register rows remain",
       [](Farm& f) {
         f.plot(1, 1);
         f.erase(t::alias::PARCELAS, f.plot(1, 2));
         // Plot 2 is deleted, but a register row still names it, so the next plot is 3.
         f.registerRow(t::alias::CUADER5, 2023, 1, 2, 1);
       },
       nextPlot(1), 3},
      {"a plot's orphan expense entries",
       [](Farm& f) {
         f.plot(1, 1);
         // An expense entry for plot 4 with no plot row left still counts: the next is 5.
         f.expense(1, 4, 2020);
       },
       nextPlot(1), 5},
      {"deleted holding with rows in several campaigns",
       [](Farm& f) {
         f.holding(2);
         f.registerRow(t::alias::CUADERNO, 2021, 15, 1, 1);
         f.registerRow(t::alias::CUADERNO, 2023, 12, 1, 1);
         // Register rows name holdings 15, 12 and 3 across campaigns, so the next holding is 16.
         f.registerRow(t::alias::CUADERNO, 2024, 3, 1, 1);
       },
       nextHolding(), 16},
      {"a campaign that is no year is stepped over",
       [](Farm& f) {
         f.registerRow(t::alias::CUADER3, 2022, 1, 1, 4);
         // The highest, 6, is in the row whose campaign is 0, giving 7. The "XX" row's 5 is lower
         // and leaves the answer unchanged.
         f.registerRow(t::alias::CUADER3, 0, 1, 1, 6);  // "   0"
         f.add(t::alias::CUADER3, RowValues()
                                      .set(t::CUADER3::CAMPANA, "XX")
                                      .set(t::CUADER3::NExplota, n4(1))
                                      .set(t::CUADER3::NParcela, n3(1))
                                      .set(t::CUADER3::NRecinto, n3(5)));
       },
       nextEnclosure(1, 1), 7},
      {"other holdings' plots do not count",
       [](Farm& f) {
         f.holding(2);
         f.plot(2, 40);
         f.registerRow(t::alias::CUADERNO, 2022, 2, 41, 1);
         // Holding 2's plot 40 and register plot 41 lie outside holding 1's scope. Holding 1's own
         // plot 2 gives 3.
         f.plot(1, 2);
       },
       nextPlot(1), 3},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case, so one case's rows cannot affect the next.
    Farm f;
    c.fill(f);
    EXPECT_EQ(c.next(f), c.expected) << c.what;
  }
}

TEST(NewNumbers, TwoCopiesNeverTakeTheSameNumber) {
  Folder f;
  f.start();
  f.s().closeAll();
  const int each = 40;
  // Two processes each add 40 holdings to the same table at once.
  const auto codes = testsupport::runChildren("store_number_holdings", {{f.path(), std::to_string(each)},
                                                                         {f.path(), std::to_string(each)}});
  EXPECT_EQ(codes, (std::vector<int>{0, 0}));

  std::multiset<int> numbers;
  auto dbf = Dbf::open(f.file("EXPLOTA.DBF"), OpenMode::Shared);
  std::string rec;
  for (uint32_t r = 1; r <= dbf->recordCount(); ++r) {
    dbf->readRecord(r, rec);
    numbers.insert(std::stoi(dbf->getField(rec, t::EXPLOTA::NExplota.index).str));
  }
  // 81 records: the 80 added and the one the started folder holds. Checking the sorted numbers
  // against 1, 2, 3… shows there are no duplicates and no gaps.
  ASSERT_EQ(numbers.size(), static_cast<size_t>(2 * each + 1));
  int expected = 1;
  for (int n : numbers) EXPECT_EQ(n, expected++);
}

TEST(NewNumbers, TwoCopiesAddingHoldingsWithTheirWholeScopeNeverShareANumber) {
  Farm f;
  f.s().closeAll();
  const auto codes = testsupport::runChildren("holdings_number", {{f.path(), "15"}, {f.path(), "15"}});
  EXPECT_EQ(codes, (std::vector<int>{0, 0}));
  f.s().ABREFI();
  QStringList numbers = f.column(t::alias::EXPLOTA, t::EXPLOTA::NExplota);
  // 15 from each copy plus the one holding already there. The count still being 31 after removing
  // duplicates means every number is distinct.
  EXPECT_EQ(numbers.size(), 31);
  numbers.removeDuplicates();
  EXPECT_EQ(numbers.size(), 31);
}

}  // namespace
