// COMPRUEBARECINTOS: a campaign's register rows seeded from the marked enclosures, never twice,
// never changed afterwards.
#include <gtest/gtest.h>

#include "holdings/seeding_logic.h"
#include "holdings_testing.h"

using namespace holdingstest;

namespace {

// Holding 2 gets four enclosures, of which 2/1/2 alone is unmarked, and holding 1 gets a marked
// enclosure that must never be seeded for holding 2. Plot 2/1 is made active before any test runs.
struct TwoPlots : Farm {
  TwoPlots() {
    holding(2, "LA VEGA");
    plot(2, 1, "OLIVAR");
    plot(2, 2, "HUERTA");
    enclosure(2, 1, 1, true, 1.5, 1.25);
    enclosure(2, 1, 2, false, 2.0, 2.0);
    enclosure(2, 2, 1, true, 0.75, 0.5);
    enclosure(2, 2, 2, true, 3.0, 3.0);
    plot(1, 1, "OTRA");
    enclosure(1, 1, 1, true, 9, 9);  // another holding's enclosure
    activate(2, 1);
  }
  // Walks CUADERNO in order 1 from top to eof and joins each row's CAMPANA, NExplota, NParcela and
  // NRecinto text. So "2022   2  1  1" reads as campaign 2022, holding 2 padded to four
  // characters, and plot 1 and enclosure 1 padded to three.
  QStringList keys() {
    data::OwnCursor c(s().workspace(), "CUADERNO", 1);
    QStringList out;
    for (c->goTop(); !c->eof(); c->skip())
      out << QString::fromLatin1(c->get("CAMPANA").str + c->get("NExplota").str + c->get("NParcela").str + c->get("NRecinto").str);
    return out;
  }
};

TEST(Seeding, OnlyMarkedEnclosuresOfTheHoldingAndOnlyOnce) {
  TwoPlots f;
  // The return value counts the rows added: the three marked enclosures of holding 2, while the
  // unmarked 2/1/2 and holding 1's enclosure are skipped.
  EXPECT_EQ(holdings::COMPRUEBARECINTOS(f.s(), 2022), 3);
  const QStringList seeded = {QStringLiteral("2022   2  1  1"), QStringLiteral("2022   2  2  1"),
                              QStringLiteral("2022   2  2  2")};
  EXPECT_EQ(f.keys(), seeded);
  // A second run for the same campaign adds nothing and leaves the keys as they were, so rows are
  // never duplicated.
  EXPECT_EQ(holdings::COMPRUEBARECINTOS(f.s(), 2022), 0);
  EXPECT_EQ(f.keys(), seeded);
  // The normal path shows no prompt at all.
  EXPECT_TRUE(f.fakes.prompter.shown.empty());
}

TEST(Seeding, RowsKeepTheirCopyAndANewCampaignTakesTheNewData) {
  TwoPlots f;
  holdings::COMPRUEBARECINTOS(f.s(), 2022);
  // The cultivated surface of enclosure 2/1/1 changes after seeding.
  data::OwnCursor r(f.s().workspace(), "RECINTOS", 1);
  // The key is the holding in four characters followed by the plot in three, so the cursor lands
  // on plot 2/1's first enclosure.
  r->seek(Value::ofChar(n4(2) + n3(1)));
  r->put("SuperTra", 1.4);
  r->put("UsoSig", "PICUAL");
  // Seeding another campaign after the change takes the enclosure's current values for the new
  // rows only.
  holdings::COMPRUEBARECINTOS(f.s(), 2023);

  data::OwnCursor c(f.s().workspace(), "CUADERNO", 1);
  // The 2022 row keeps the 1.25 it copied, SuperCul starts equal to SuperTra, and UsoSig stays
  // blank because it was blank when that row was seeded.
  ASSERT_TRUE(c->seek(Value::ofChar("2022" + n4(2) + n3(1) + n3(1))));
  EXPECT_DOUBLE_EQ(c->num("SuperTra"), 1.25);
  EXPECT_DOUBLE_EQ(c->num("SuperCul"), 1.25);
  EXPECT_EQ(c->trimmed("UsoSig"), QString());
  ASSERT_TRUE(c->seek(Value::ofChar("2023" + n4(2) + n3(1) + n3(1))));
  EXPECT_DOUBLE_EQ(c->num("SuperTra"), 1.4);
  EXPECT_DOUBLE_EQ(c->num("SuperCul"), 1.4);
  EXPECT_DOUBLE_EQ(c->num("Superficie"), 1.5);
  EXPECT_EQ(c->trimmed("UsoSig"), QStringLiteral("PICUAL"));
  // Identifi, Provincia and Parcela are copied from the enclosure as the fixture wrote them.
  EXPECT_EQ(c->trimmed("Identifi"), QStringLiteral("211"));
  EXPECT_EQ(c->trimmed("Provincia"), QStringLiteral("41"));
  EXPECT_EQ(c->trimmed("Parcela"), QStringLiteral("301"));
  EXPECT_TRUE(c->logical("Cuaderno"));
}

TEST(Seeding, EnclosuresPaneShowsTheActivePlotAgainOnItsFirstRow) {
  TwoPlots f;
  // The pane is left on plot 2/2's second enclosure. After seeding, it must show that plot's two
  // enclosures again, standing on NRecinto 1.
  f.activate(2, 2);
  f.c("RECINTOS").skip();
  holdings::COMPRUEBARECINTOS(f.s(), 2022);
  Cursor& r = f.c("RECINTOS");
  EXPECT_EQ(r.keyCount(), 2u);
  EXPECT_EQ(r.text("NParcela").trimmed(), QStringLiteral("2"));
  EXPECT_EQ(r.text("NRecinto").trimmed(), QStringLiteral("1"));
}

// The panes may stand filtered or scoped anywhere: the seeding reads through cursors of its own.
TEST(Seeding, WhatThePanesHideIsSeededAllTheSame) {
  TwoPlots f;
  // The filter hides every enclosure numbered 2, and CUADERNO is scoped to 2022/2/2. The seeding
  // still finds all three rows, and both settings survive it.
  f.c("RECINTOS").setFilter([](Cursor& c) { return c.trimmed("NRecinto") != QStringLiteral("2"); });
  Cursor& rows = f.c("CUADERNO");
  rows.setOrder(1);
  rows.setScope(Value::ofChar("2022" + n4(2) + n3(2)));
  EXPECT_EQ(holdings::COMPRUEBARECINTOS(f.s(), 2022), 3);
  EXPECT_EQ(f.keys(), (QStringList{QStringLiteral("2022   2  1  1"), QStringLiteral("2022   2  2  1"),
                                   QStringLiteral("2022   2  2  2")}));
  EXPECT_TRUE(f.c("RECINTOS").hasFilter());
  EXPECT_TRUE(rows.hasScope());
}

TEST(Seeding, ARowThatCannotBeAddedIsReportedAndTheOthersGoOn) {
  TwoPlots f;
  // Another copy of the program holds the register's append lock.
  platform::db::Workspace other(f.path());
  platform::db::Cursor& held = other.open("CUADERNO", "CUADERNO");
  ASSERT_TRUE(held.table().lockHeader());
  // Each of the three rows fails on its own: zero rows are added, three prompts are shown starting
  // with kCannotAdd, and a 400/2 tone sounds.
  EXPECT_EQ(holdings::COMPRUEBARECINTOS(f.s(), 2022), 0);
  held.table().unlockHeader();
  ASSERT_EQ(f.fakes.prompter.shown.size(), 3u);
  EXPECT_EQ(f.fakes.prompter.shown[0].text, data::kCannotAdd);
  EXPECT_EQ(f.fakes.sound.tones.front(), (std::pair<int, int>{400, 2}));
  // Nothing was written, and once the lock is released a rerun adds all three rows, so failed rows
  // are not counted as seeded.
  EXPECT_TRUE(f.keys().isEmpty());
  EXPECT_EQ(holdings::COMPRUEBARECINTOS(f.s(), 2022), 3);
}

}  // namespace
