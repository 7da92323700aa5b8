// New holding, plot and enclosure numbers: one above the highest in use in the tables and in
// the register rows of every campaign, so nothing left by a deleted owner is inherited.
#include <gtest/gtest.h>

#include "holdings/numbering_logic.h"
#include "holdings/plot_logic.h"
#include "holdings_testing.h"

using namespace holdingstest;
using holdings::NumberScope;

AGRO_CHILD(holdings_number) {
  try {
    storetest::RealClock clock;
    testsupport::ScriptedPrompter prompter;
    testsupport::RecordingSound sound;
    data::Store store(args.at(0), {&prompter, &sound, &clock, nullptr});
    store.abrefi();
    for (int i = 0; i < std::stoi(args.at(1)); ++i)
      if (!holdings::appendNumbered(store, store.cursor("EXPLOTA"), "NExplota", NumberScope::holding(),
                                    Row().set("Nombre", "COPIA")))
        return 2;
    store.closeAll();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

namespace {

QString next(Farm& f, const NumberScope& s) { return QString::number(holdings::highestNumberInUse(f.s(), s) + 1); }

TEST(Numbering, NextNumberIsAboveWhateverTheScopeStillHolds) {
  struct Case {
    const char* what;
    std::function<void(Farm&)> fill;
    NumberScope scope;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"first plot and enclosure", [](Farm&) {}, NumberScope::plot(n4(1)), "1"},
      {"holding after 9 is 10", [](Farm& f) { f.holding(9, "NUEVE"); }, NumberScope::holding(), "10"},
      {"enclosures 1,2,3 with 2 deleted: 4",
       [](Farm& f) {
         f.plot(1, 1, "A");
         f.enclosure(1, 1, 1);
         const uint32_t two = f.enclosure(1, 1, 2);
         f.enclosure(1, 1, 3);
         f.erase("RECINTOS", two);
       },
       NumberScope::enclosure(n4(1), n3(1)), "4"},
      {"deleted last enclosure with register rows left",
       [](Farm& f) {
         f.plot(1, 1, "A");
         f.enclosure(1, 1, 1);
         f.erase("RECINTOS", f.enclosure(1, 1, 2));
         f.registerRow("CUADERNO", 2022, 1, 1, 2);
       },
       NumberScope::enclosure(n4(1), n3(1)), "3"},
      {"deleted enclosure's treatments in an older campaign",
       [](Farm& f) {
         f.plot(1, 1, "A");
         f.registerRow("CUADER1", 2019, 1, 1, 7);
         f.registerRow("CUADER1", 2022, 1, 1, 2);
         f.registerRow("CUADER8", 2021, 1, 2, 9);  // another plot: not this scope
       },
       NumberScope::enclosure(n4(1), n3(1)), "8"},
      {"deleted plot whose register rows remain",
       [](Farm& f) {
         f.plot(1, 1, "A");
         f.erase("PARCELAS", f.plot(1, 2, "B"));
         f.registerRow("CUADER5", 2023, 1, 2, 1);
       },
       NumberScope::plot(n4(1)), "3"},
      {"a plot's orphan expense entries",
       [](Farm& f) {
         f.plot(1, 1, "A");
         f.expense(1, 4, 2020, 1, 10);
       },
       NumberScope::plot(n4(1)), "5"},
      {"deleted holding with rows in several campaigns",
       [](Farm& f) {
         f.holding(2, "DOS");
         f.registerRow("CUADERNO", 2021, 15, 1, 1);
         f.registerRow("CUADERNO", 2023, 12, 1, 1);
         f.registerRow("CUADERNO", 2024, 3, 1, 1);
       },
       NumberScope::holding(), "16"},
      {"other holdings' plots do not count",
       [](Farm& f) {
         f.holding(2, "DOS");
         f.plot(2, 40, "X");
         f.registerRow("CUADERNO", 2022, 2, 41, 1);
         f.plot(1, 2, "A");
       },
       NumberScope::plot(n4(1)), "3"},
  };
  for (const Case& c : cases) {
    Farm f;
    c.fill(f);
    EXPECT_EQ(next(f, c.scope), QString::fromLatin1(c.expected)) << c.what;
  }
}

TEST(Numbering, SavingTakesTheNumberUnderTheLockAndRightAligns) {
  Farm f;
  f.holding(2, "DOS");
  f.plot(2, 1, "A");
  f.registerRow("CUADERNO", 2022, 2, 1, 5);
  f.activate(2, 1);
  holdings::Fields e = holdings::newEnclosureFields(f.s(), n4(2), n3(1));
  ASSERT_TRUE(holdings::saveEnclosure(f.s(), e, true));
  EXPECT_EQ(f.c("RECINTOS").text("NRecinto"), QStringLiteral("  6"));
  EXPECT_EQ(f.c("RECINTOS").trimmed("Identifi"), QStringLiteral("216"));
}

TEST(Numbering, ANumberThatNoLongerFitsIsRefusedAndNothingIsAdded) {
  Farm f;
  f.plot(1, 999, "ULTIMA");
  const auto before = f.column("PARCELAS", "NParcela");
  const auto number = holdings::appendNumbered(f.s(), f.c("PARCELAS"), "NParcela", NumberScope::plot(n4(1)),
                                               Row().set("NExplota", n4(1).c_str()));
  EXPECT_FALSE(number);
  EXPECT_EQ(f.column("PARCELAS", "NParcela"), before);
  ASSERT_FALSE(f.fakes.prompter.shown.empty());
  EXPECT_TRUE(f.fakes.prompter.lastText().contains(QStringLiteral("1000")));
}

TEST(Numbering, TwoCopiesAddingHoldingsAtOnceNeverShareANumber) {
  Farm f;
  f.s().closeAll();
  const auto codes = testsupport::runChildren("holdings_number", {{f.path(), "15"}, {f.path(), "15"}});
  EXPECT_EQ(codes, (std::vector<int>{0, 0}));
  f.s().abrefi();
  QStringList numbers = f.column("EXPLOTA", "NExplota");
  EXPECT_EQ(numbers.size(), 31);
  numbers.removeDuplicates();
  EXPECT_EQ(numbers.size(), 31);
}

}  // namespace
