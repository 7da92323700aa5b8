// The listings of plots, enclosures and holdings: what each page holds, the totals, the filtered
// holdings list, and the tables left as the window had them.
#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <QTest>

#include "holdings/browfincasges.h"
#include "holdings/listings.h"
#include "holdings_testing.h"
#include "platform/report/report_testing.h"

using namespace holdingstest;

namespace {

using platform::report::Document;
using platform::report::TextItem;

// Collects the trimmed text of every TextItem on every page and skips other item kinds, so the
// tests can check what a listing shows without regard to position or padding.
QStringList texts(const Document& d) {
  QStringList out;
  for (const auto& p : d.pages)
    for (const auto& i : p.items)
      if (const auto* t = std::get_if<TextItem>(&i)) out << t->text.trimmed();
  return out;
}

struct Listings : ::testing::Test {
  void SetUp() override {
    platform::Services services = f.fakes.services();
    services.print = &output;
    rewire(f, services);
  }
  Farm f;
  reporttest::RecordingOutput output;
};

TEST_F(Listings, PlotsOfTheActiveHoldingWithTotalsAndNoneForAHoldingWithoutPlots) {
  f.holding(5, "LOS OLIVOS");
  f.holding(6, "LA VEGA");
  f.plot(5, 1, "ALTA", 1.5);
  f.plot(5, 2, "BAJA", 2.25);
  f.plot(6, 1, "OTRA", 50);
  // Plot 2 (BAJA) of holding 5 is the active plot and RECINTOS the selected table, so the test can
  // check both afterwards.
  f.activate(5, 2);
  f.s().workspace().select("RECINTOS");

  holdings::IMPREPAR(f.s());
  ASSERT_EQ(output.previewed.size(), 1u);
  const Document& doc = output.previewed[0];
  EXPECT_EQ(doc.name, QStringLiteral("Listado de Parcelas"));
  const QStringList all = texts(doc);
  for (const char* shown : {"Listado de parcelas", "LOS OLIVOS", "Superf.Cult.", "ALTA", "BAJA", "1,5000", "2,2500",
                            "3,7500", "Página:   1"})
    EXPECT_TRUE(all.contains(QString::fromUtf8(shown))) << shown;
  EXPECT_FALSE(all.contains(QStringLiteral("OTRA")));
  // The plot the window stood on, and the holdings table selected again.
  EXPECT_EQ(f.c("PARCELAS").text("Nombre").trimmed(), QStringLiteral("BAJA"));
  // After the listing, EXPLOTA is the selected table, not the RECINTOS selected before it.
  EXPECT_EQ(f.s().workspace().selected(), "EXPLOTA");

  f.activate(6);
  // Scoping PARCELAS to holding 7, which has no plots, gives a listing with only its headings and
  // a total of 0,0000.
  f.c("PARCELAS").setScope(Value::ofChar(n4(7)));  // a holding without plots
  const QStringList none = texts(holdings::plotListing(f.s()));
  EXPECT_TRUE(none.contains(QStringLiteral("Listado de parcelas")));
  EXPECT_TRUE(none.contains(QStringLiteral("0,0000")));
  EXPECT_FALSE(none.contains(QStringLiteral("OTRA")));
}

TEST_F(Listings, HoldingsUnderTheFilterTotalTheirSurfacesAndSayWhichNeedAdvice) {
  f.holding(5, "LOS OLIVOS", true);
  f.holding(6, "LA VEGA");
  f.holding(7, "EL PINAR", true);
  Cursor& h = f.c("EXPLOTA");
  // Sets each surface to (number − 4) × 10, so holdings 5, 6 and 7 get 10, 20 and 30.
  for (h.goTop(); !h.eof(); h.skip()) h.put("Superficie", (h.text("NExplota").trimmed().toDouble() - 4) * 10);
  // The filter keeps only the holdings with NoExenta set, which are 5 and 7; goTop then moves the
  // cursor onto the first of them.
  h.setFilter([](Cursor& c) { return c.logical("NoExenta"); });
  h.goTop();

  const QStringList all = texts(holdings::holdingsListing(f.s()));
  for (const char* shown : {"Listado de Explotaciones", "Nombre explotación", "Nombre representante", "en G.I.P",
                            "LOS OLIVOS", "EL PINAR", "SI", "40,0000"})
    EXPECT_TRUE(all.contains(QString::fromUtf8(shown))) << shown;
  EXPECT_FALSE(all.contains(QStringLiteral("LA VEGA")));
  // The total under the filter is 10 + 30 = 40; 60 would mean LA VEGA's 20 had been counted as
  // well.
  EXPECT_FALSE(all.contains(QStringLiteral("60,0000")));
}

TEST_F(Listings, EnclosuresOfTheActivePlotFromTheWindowsButton) {
  f.holding(5, "LOS OLIVOS");
  f.plot(5, 1, "ALTA", 4);
  f.plot(5, 2, "BAJA", 6);
  f.enclosure(5, 1, 1, true, 1.5, 1.25);
  f.enclosure(5, 1, 2, true, 2, 2);
  f.enclosure(5, 2, 1, true, 9, 9);
  f.activate(5);
  // With only holding 5 active, the enclosure listing covers plot ALTA, the plot the window stands
  // on.
  holdings::HoldingsRegisterWindow w(f.s(), 2022, 2022, QString(), nullptr);
  w.show();
  w.findChild<QPushButton*>(QStringLiteral("btnEnclosurePrint"))->click();
  ASSERT_EQ(output.previewed.size(), 1u);
  const Document doc = output.previewed[0];
  EXPECT_EQ(doc.name, QStringLiteral("Listado de Recintos"));
  const QStringList all = texts(doc);
  for (const char* shown : {"Listado de recintos de la parcela ALTA", "LOS OLIVOS", "Superf.SIGPAC", "511", "512", "301",
                            "3,5000", "3,2500"})
    EXPECT_TRUE(all.contains(QString::fromUtf8(shown))) << shown;
  // ALTA's enclosures add up to 1.5 + 2 = 3.5 and 1.25 + 2 = 3.25; BAJA's enclosure with 9 must
  // not appear.
  EXPECT_FALSE(all.contains(QStringLiteral("9,0000")));
  w.findChild<QPushButton*>(QStringLiteral("btnHoldingPrint"))->click();
  w.findChild<QPushButton*>(QStringLiteral("btnPlotPrint"))->click();
  // The other two print buttons each add one preview, in the order they were clicked.
  ASSERT_EQ(output.previewed.size(), 3u);
  EXPECT_EQ(output.previewed[1].name, QStringLiteral("Listado de Explotaciones"));
  EXPECT_EQ(output.previewed[2].name, QStringLiteral("Listado de Parcelas"));

  // When AGRO_SCREENSHOTS names a folder, the enclosure listing is also written there as a PDF.
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  if (!folder.isEmpty()) platform::report::writePdf(doc, QDir(folder).filePath(QStringLiteral("listado-recintos.pdf")));
}

}  // namespace
