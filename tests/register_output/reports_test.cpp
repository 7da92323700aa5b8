// Section reports and the cover page, checked on their page models.
#include <gtest/gtest.h>

#include <cmath>

#include "register_output/register_output_testing.h"
#include "register_output/section_reports.h"

namespace {

using namespace regouttest;
using register_output::Section;
using platform::report::BoxItem;
using platform::report::TextItem;

// Holding 7 gets 2023 rows plus one 2022 row, and holding 8 gets one treatment. The register is
// opened on 2023 and holding 7 last, so sections read the scoped cursor.
struct ReportFarm : Farm {
  ReportFarm() {
    holding(7, QStringLiteral("Cortijo El Álamo"), QStringLiteral("B41000001"));
    holding(8, QStringLiteral("Otra"), QStringLiteral("B41000002"));
    enclosure(2023, 7, QStringLiteral("111"), 2.5, 2.0, QStringLiteral("150"));
    enclosure(2023, 7, QStringLiteral("112"), 1.0, 1.0, QStringLiteral("0"));
    // A group row whose surfaces are the sum of 111 and 112; the tests check that it stays out of
    // the sheets.
    enclosure(2023, 7, QStringLiteral("TODAS"), 3.5, 3.0);
    enclosure(2022, 7, QStringLiteral("111"), 9.0, 9.0);
    // Two enclosures, entries interleaved by date; other years and holdings must stay out.
    treatment(2023, 7, QStringLiteral("112"), Date::fromYmd(2023, 3, 1), QStringLiteral("CUPRITAL"), 10);
    treatment(2023, 7, QStringLiteral("111"), Date::fromYmd(2023, 3, 2), QStringLiteral("CUPRITAL"), 20);
    treatment(2023, 7, QStringLiteral("112"), Date::fromYmd(2023, 4, 9), QStringLiteral("AZUFRE"), 30.5);
    // Wrong year and wrong holding: these products must appear in no 2023 sheet for holding 7.
    treatment(2022, 7, QStringLiteral("111"), Date::fromYmd(2022, 4, 9), QStringLiteral("VIEJO"), 1000);
    treatment(2023, 8, QStringLiteral("211"), Date::fromYmd(2023, 4, 9), QStringLiteral("AJENO"), 2000);
    // Days 13 and 29 add up to 42; nitrogen 40 and 2.25 add up to 42.25.
    fertiliser(2023, 7, QStringLiteral("111"), Date::fromYmd(2023, 2, 1), 13, 40);
    fertiliser(2023, 7, QStringLiteral("112"), Date::fromYmd(2023, 2, 2), 29, 2.25);
    openRegister(2023, 7);
  }
};

TEST(SectionReports, TreatmentsByDateListTheYearsRowsWithPageAndGrandTotals) {
  ReportFarm f;
  // Selecting GASTOS first lets the test check below that the report restores the selection.
  f.s().workspace().select("GASTOS");
  // Order 1 means by date, with amounts on.
  const Document d = f.section(Section::TreatmentsI, 2023, 1, true);
  const QStringList t = allTexts(d);
  EXPECT_EQ(d.name, QStringLiteral("TRATAMIENTOS FITOSANITARIOS EN LA EXPLOTACIÓN (I) AÑO 2023"));
  EXPECT_TRUE(t.contains(QStringLiteral("CUADERNO DE EXPLOTACIÓN")));
  EXPECT_TRUE(t.contains(QStringLiteral("( Explotación: Cortijo El Álamo )")));
  EXPECT_TRUE(t.contains(QStringLiteral("Importe")));
  // By date: 112 (1 March), 111 (2 March), 112 (9 April).
  const qsizetype a = t.indexOf(QStringLiteral("01-03-2023")), b = t.indexOf(QStringLiteral("02-03-2023")),
                  c = t.indexOf(QStringLiteral("09-04-2023"));
  ASSERT_GE(a, 0);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_FALSE(t.contains(QStringLiteral("VIEJO")));
  EXPECT_FALSE(t.contains(QStringLiteral("AJENO")));
  EXPECT_TRUE(t.contains(QStringLiteral("Total página")));
  EXPECT_TRUE(t.contains(QStringLiteral("Total general")));
  // 10 + 20 + 30.5 = 60.50, written with a decimal comma; all rows fit on one page, so the figure
  // appears once as the page total and once as the grand total.
  EXPECT_EQ(t.count(QStringLiteral("60,50")), 2) << t.join(u'|').toStdString();  // page and grand total
  EXPECT_TRUE(t.contains(QStringLiteral("Página:   1")));
  // Group headings with two leading spaces appear only in the by-enclosure order.
  EXPECT_FALSE(t.contains(QStringLiteral("  Recinto 111")));
  // The second cursor is back on its first tag and the selected table is the one before.
  EXPECT_EQ(f.s().cursor(al::CUADER12).order(), tables::CUADER1::Tag::IDENTIFI.number);
  EXPECT_EQ(f.s().workspace().selected(), "GASTOS");
}

TEST(SectionReports, TreatmentsByEnclosureGroupWithDashedFootersAndSubtotals) {
  ReportFarm f;
  // Order 2 groups rows by enclosure.
  const QStringList t = allTexts(f.section(Section::TreatmentsI, 2023, 2, true));
  const qsizetype g111 = t.indexOf(QStringLiteral("  Recinto 111")), g112 = t.indexOf(QStringLiteral("  Recinto 112"));
  ASSERT_GE(g111, 0);
  ASSERT_GT(g112, g111);
  // Group 111 holds 20,00; group 112 holds 10,00 + 30,50.
  const qsizetype sub111 = t.indexOf(QStringLiteral("20,00"), g111 + 1);
  EXPECT_GT(sub111, g111);
  // Subtotal of group 112: 10 + 30.5 = 40.50.
  EXPECT_TRUE(t.contains(QStringLiteral("40,50")));
  EXPECT_TRUE(std::any_of(t.begin(), t.end(), [](const QString& s) { return s.startsWith(QStringLiteral("----------")); }));
  EXPECT_EQ(t.count(QStringLiteral("60,50")), 2);
  // Without the amounts flag there is no amount column and nothing totalled.
  const QStringList plain = allTexts(f.section(Section::TreatmentsI, 2023, 2, false));
  EXPECT_FALSE(plain.contains(QStringLiteral("Importe")));
  EXPECT_FALSE(plain.contains(QStringLiteral("Total general")));
  EXPECT_TRUE(plain.contains(QStringLiteral("  Recinto 112")));
}

TEST(SectionReports, IrrigationDaysOfFertilisationAreTotalledOnlyByDate) {
  ReportFarm f;
  // Without fertigation the days are blank, not "0", whether the field is blank or holds a zero.
  f.fertiliser(2023, 7, QStringLiteral("111"), Date::fromYmd(2023, 2, 3), 0, 0);
  // Blanks the days of the row just appended, while the next row keeps the text "0"; both must
  // print blank.
  f.s().cursor(al::CUADER4).replace({{"DiasRI", platform::expr::Value::ofChar("   ")}});
  f.fertiliser(2023, 7, QStringLiteral("112"), Date::fromYmd(2023, 2, 4), 0, 0);
  const QStringList byDate = allTexts(f.section(Section::Fertilisation, 2023, 1));
  const QStringList byGroup = allTexts(f.section(Section::Fertilisation, 2023, 2));
  EXPECT_TRUE(byDate.contains(QStringLiteral("42")));  // 13 + 29 days
  // No cell in either order may read exactly "0".
  for (const QStringList* texts : {&byDate, &byGroup}) EXPECT_FALSE(texts->contains(QStringLiteral("0")));
  // By enclosure, the days are not totalled, so 42 is absent.
  EXPECT_FALSE(byGroup.contains(QStringLiteral("42")));
  // 40 + 2.25 + 0 + 0 = 42.25, still totalled when grouped.
  EXPECT_TRUE(byGroup.contains(QStringLiteral("42,25")));  // nitrogen still totalled
  // One leading space here, followed by the enclosure code and the "A" set by the fertiliser
  // helper.
  EXPECT_TRUE(byGroup.contains(QStringLiteral(" Recinto 111 A")));
  // Narrow columns wrap at blanks: "En" / "cobertera", "1,2500" / "Ha." (a decimal comma as in
  // every other figure).
  EXPECT_TRUE(byDate.join(u' ').contains(QStringLiteral("En cobertera")));
  EXPECT_TRUE(byDate.join(u' ').contains(QStringLiteral("1,2500 Ha.")));
  EXPECT_FALSE(byDate.join(u' ').contains(QStringLiteral("1.2500")));
}

TEST(SectionReports, EnclosuresLeaveGroupRowsOutAndShowEachRowsWaterDistance) {
  ReportFarm f;
  platform::db::Cursor& c = f.s().cursor(al::CUADERNO);
  // Moves CUADERNO off its first row and records the position, which the section must leave
  // unchanged.
  c.skip(1);
  const uint32_t row = c.recno();
  const Document d = f.section(Section::Enclosures, 2023, 1);
  const QStringList t = allTexts(d);
  EXPECT_EQ(d.name, QStringLiteral("IDENTIFICACIÓN DE LAS PARCELAS DE LA EXPLOTACIÓN AÑO 2023"));
  EXPECT_FALSE(std::any_of(t.begin(), t.end(), [](const QString& s) { return s.startsWith(QStringLiteral("TODAS")); }));
  EXPECT_TRUE(t.contains(QStringLiteral("150")));
  // Enclosure 112's water distance "0" must print blank.
  EXPECT_FALSE(t.contains(QStringLiteral("0")));
  // 2.5 + 1.0 = 3.5000 with four decimals; including the TODAS row would give 7.
  EXPECT_TRUE(t.contains(QStringLiteral("3,5000")));  // SIGPAC surfaces without the group row
  EXPECT_EQ(c.recno(), row);

  // In GIPA mode the name ends in a space with no year after it.
  const Document gipa = f.section(Section::Enclosures, 2023, 1, false, QStringLiteral("GIPA"));
  EXPECT_TRUE(allTexts(gipa).contains(QStringLiteral("IDENTIFICACIÓN DE LAS PARCELAS")));
  EXPECT_EQ(gipa.name, QStringLiteral("IDENTIFICACIÓN DE LAS PARCELAS DE LA EXPLOTACIÓN "));

  // 2012 has no enclosure rows, yet the campaign-style titles still print, with "2012/2013" as the
  // campaign.
  f.openRegister(2012, 7);
  EXPECT_TRUE(allTexts(f.section(Section::Enclosures, 2012, 1)).contains(QStringLiteral("DATOS REGISTRALES EN EL SIGPAC CAMPAÑA 2012/2013")));
  EXPECT_TRUE(allTexts(f.section(Section::TreatmentsI, 2012, 1))
                  .contains(QStringLiteral("TRATAMIENTOS CON PRODUCTOS FITOSANITARIOS CAMPAÑA 2012/2013")));
}

TEST(SectionReports, AnEmptySectionStillPrintsItsTitles) {
  ReportFarm f;
  // No harvest rows exist, so only the titles and column headings can appear.
  const QStringList t = allTexts(f.section(Section::Harvest, 2023, 1));
  EXPECT_TRUE(t.contains(QStringLiteral("COSECHA COMERCIALIZADA AÑO 2023")));
  EXPECT_TRUE(t.contains(QStringLiteral("Explotación: Cortijo El Álamo")));
  EXPECT_TRUE(t.contains(QStringLiteral("Kg.")));
}

TEST(CoverPage, PlacesItsBoxesAndTextsInCentimetres) {
  ReportFarm f;
  // The third argument picks the layout: true here, false for the campaign-style cover checked at
  // the end.
  const Document d = register_output::coverDocument(f.s(), 2023, true);
  ASSERT_EQ(d.pages.size(), 1u);
  const auto& page = d.pages[0];
  EXPECT_EQ(page.orientation, platform::report::Orientation::Landscape);
  EXPECT_EQ(d.name, QStringLiteral("Portada del Cuaderno de Explotación AÑO 2023"));
  auto textAt = [&](const QString& s) -> const TextItem* {
    for (const auto& item : page.items)
      if (const auto* t = std::get_if<TextItem>(&item); t && t->text == s) return t;
    return nullptr;
  };
  // Positions are in centimetres: row is the anchor's y and col its x, each compared within 1e-9.
  const struct {
    QString text;
    double row, col;
  } cases[] = {{QStringLiteral("Nombre Agricultor o Empresa"), 8.7, 4.1},
               {QStringLiteral("Cortijo El Álamo"), 9.8, 5},
               {QStringLiteral("NIF o CIF"), 8.7, 20.1},
               {QStringLiteral("B41000001"), 9.8, 21.7},
               {QStringLiteral("          AÑO 2023"), 5.7, 11.9},
               {QStringLiteral("41400-Écija (Sevilla)"), 16.1, 5}};
  for (const auto& c : cases) {
    const TextItem* t = textAt(c.text);
    ASSERT_NE(t, nullptr) << c.text.toStdString();
    EXPECT_NEAR(t->anchor.y(), c.row, 1e-9) << c.text.toStdString();
    EXPECT_NEAR(t->anchor.x(), c.col, 1e-9) << c.text.toStdString();
  }
  // The frame comes first, and the box of the holder's name precedes its text.
  const auto* frame = std::get_if<BoxItem>(&page.items.front());
  ASSERT_NE(frame, nullptr);
  // The outer frame runs from (2, 2) to (27.5, 19) cm on the landscape page.
  EXPECT_EQ(frame->rect, QRectF(QPointF(2, 2), QPointF(27.5, 19)));
  const QString oldStyle = allTexts(register_output::coverDocument(f.s(), 2012, false)).join(u'|');
  EXPECT_TRUE(oldStyle.contains(QStringLiteral("CAMPAÑA 2012/2013")));
  EXPECT_TRUE(oldStyle.contains(QStringLiteral("CUADERNO  DE  CAMPO  DE  LA  EXPLOTACIÓN")));
}

// The place line prints only the parts stored: nothing at all for none, no stray separators.
TEST(CoverPage, ThePlaceLinePrintsOnlyWhatIsStored) {
  ReportFarm f;
  const struct {
    const char *postalCode, *town, *province, *printed;
  } cases[] = {{"", "", "", ""},
               {"", "Mérida", "", "Mérida"},
               {"06800", "", "", "06800"},
               {"", "", "Badajoz", "(Badajoz)"},
               {"06800", "Mérida", "Badajoz", "06800-Mérida (Badajoz)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printed);
    // Overwrites the place fields of the current EXPLOTA row, holding 7, which openRegister
    // positioned.
    f.s().cursor(al::EXPLOTA).replace(platform::db::RowValues()
                                          .set(tables::EXPLOTA::Cpostal, QString::fromUtf8(c.postalCode))
                                          .set(tables::EXPLOTA::Localidad, QString::fromUtf8(c.town))
                                          .set(tables::EXPLOTA::Provincia, QString::fromUtf8(c.province)));
    const Document d = register_output::coverDocument(f.s(), 2023, true);
    QString printed;
    for (const auto& item : d.pages.at(0).items)
      if (const auto* t = std::get_if<TextItem>(&item); t && std::abs(t->anchor.y() - 16.1) < 1e-9) printed += t->text;
    EXPECT_EQ(printed, QString::fromUtf8(c.printed));
  }
}

TEST(SectionReports, PreviewButtonsShowTheirReportsAndNeverThrow) {
  ReportFarm f;
  // Three calls, three previews; the second is the one titled with two spaces before "AÑO".
  register_output::IMPRIMETRATAMI(f.s(), 2023, 2, true);
  register_output::IMPRIMERIEGO(f.s(), 2023, 1, false);
  register_output::IMPRIMEPORTADA(f.s(), 2023, true);
  ASSERT_EQ(f.print.previews.size(), 3u);
  EXPECT_EQ(f.print.previews[1].name, QStringLiteral("RIEGO  AÑO 2023"));
  // With the tables closed the call must report through the prompter exactly once instead of
  // throwing.
  f.s().closeAll();  // a table gone: told, not thrown
  register_output::IMPRIMEANALISIS(f.s(), 2023, 1);
  EXPECT_EQ(f.fakes.prompter.shown.size(), 1u);
}

}  // namespace
