// The economics computations without windows: rounding to cents, the sale, the breakdown,
// the expense share-out, concept numbering and learning, the code and date checks, the invoice
// counter and the refusal of values their fields cannot hold.
#include <gtest/gtest.h>

#include "data/tables.h"
#include "economics/codes_logic.h"
#include "economics/entries.h"
#include "economics/expense_logic.h"
#include "economics/money.h"
#include "economics/sale_logic.h"

using namespace economics;
using platform::text::Date;

// 1.005 and 2.675 lie just below their half cent in binary yet round up, so cents works on the
// decimal value. Negatives round away from zero, -1.005 to -1.01, and -0.004 comes back as zero.
TEST(EconomicsMoney, CentsRoundHalvesAwayFromZeroOnDecimalValues) {
  const struct {
    double in, out;
  } cases[] = {{1.005, 1.01}, {0.285, 0.29}, {-1.005, -1.01}, {7.546, 7.55}, {6.86, 6.86}, {2.675, 2.68}, {0.0, 0.0},
               {1300.045, 1300.05}, {-0.004, 0.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(cents(c.in), c.out) << c.in;
  // div0 answers 0 for a zero divisor instead of an infinity, and divides normally otherwise.
  EXPECT_EQ(div0(5, 0), 0.0);
  EXPECT_EQ(div0(6, 3), 2.0);
}

// A percentage yield gives net 1000 × 35 / 100 = 350. With factor set the same yield multiplies
// directly: 1000 × 0.9 = 900.
TEST(EconomicsSale, ThePartsVectors) {
  SaleInput percent;
  percent.gross = 1000;
  percent.yield1 = 35;
  EXPECT_DOUBLE_EQ(computeSale(percent).net, 350);

  SaleInput factor;
  factor.gross = 1000;
  factor.yield1 = 0.9;
  factor.factor = true;
  EXPECT_DOUBLE_EQ(computeSale(factor).net, 900);

  // N 1000 (gross 1000 at 100 %), P 0.35, d 2, v 10, r 2
  SaleInput in;
  // Traced: 1000 × 0.35 = 350.00, less 2 % (7.00), leaves a base of 343.00 and 10 % VAT of 34.30.
  // Withholding is 2 % of base plus VAT: 377.30 × 2 % = 7.546, rounded to 7.55. The net is 343.00
  // + 34.30 − 7.55 = 369.75.
  in.gross = 1000;
  in.yield1 = 100;
  in.price = 0.35;
  in.discountPct = 2;
  in.vatPct = 10;
  in.withholdingPct = 2;
  Sale s = computeSale(in);
  EXPECT_DOUBLE_EQ(s.amount, 350.00);
  EXPECT_DOUBLE_EQ(s.discount, 7.00);
  EXPECT_DOUBLE_EQ(s.vatBase, 343.00);
  EXPECT_DOUBLE_EQ(s.vat, 34.30);
  EXPECT_DOUBLE_EQ(s.withholdingBase, 377.30);
  EXPECT_DOUBLE_EQ(s.withholding, 7.55);
  EXPECT_NEAR(s.netAmount, 369.75, 1e-9);

  // Direct estimation takes the withholding on the base alone: 2 % of 343.00 is 6.86, so the net
  // is 343.00 + 34.30 − 6.86 = 370.44.
  in.directEstimation = true;
  s = computeSale(in);
  EXPECT_DOUBLE_EQ(s.withholdingBase, 343.00);
  EXPECT_DOUBLE_EQ(s.withholding, 6.86);
  EXPECT_NEAR(s.netAmount, 370.44, 1e-9);
}

TEST(EconomicsSale, WagesCostsAndPerUnitFigures) {
  // Wages are 2 × 55 = 110 and 3 × 60 = 180, giving a mean of 290 / 5 = 58. Gross per day is 500 /
  // 2 on the first line and 500 / 5 over all days. Costs are 290 + fuel 10 = 300. The amount 500 ×
  // 2 = 1000 gives 2 and 0.6 per unit and a margin of 1000 − 300 = 700.
  SaleInput in;
  in.gross = 500;
  in.yield1 = 100;
  in.price = 2;
  in.days = {2, 3, 0};
  in.dayPrices = {55, 60, 0};
  in.fuel = 10;
  in.otherCosts = 0;
  const Sale s = computeSale(in);
  EXPECT_DOUBLE_EQ(s.wages[0], 110);
  EXPECT_DOUBLE_EQ(s.wages[1], 180);
  EXPECT_DOUBLE_EQ(s.totalWages, 290);
  EXPECT_DOUBLE_EQ(s.totalDays, 5);
  EXPECT_DOUBLE_EQ(s.meanDayPrice, 58.00);
  EXPECT_DOUBLE_EQ(s.grossPerDay1, 250);
  EXPECT_DOUBLE_EQ(s.grossPerDayAll, 100);
  EXPECT_DOUBLE_EQ(s.totalCosts, 300);
  EXPECT_DOUBLE_EQ(s.netPerUnit, 2);
  EXPECT_DOUBLE_EQ(s.costsPerUnit, 0.6);
  EXPECT_DOUBLE_EQ(s.margin, 700);
}

// Only the amounts are rounded: the net quantity and each wage line enter the figures made from
// them whole; their own fields hold them to the cent.
TEST(EconomicsSale, RoundedWhereTheAmountIsStoredOnly) {
  // Net 1.01 × 50.5 / 100 = 0.51005 stays whole, so the amount is 510.05, not the 510.00 that 0.51
  // would give. Each wage line, 0.5 × 0.29 = 0.145, also stays unrounded.
  SaleInput in;
  in.gross = 1.01;
  in.yield1 = 50.5;
  in.price = 1000;
  in.days = {0.5, 0.5, 0.5};
  in.dayPrices = {0.29, 0.29, 0.29};  // 0.145 a line
  const Sale s = computeSale(in);
  EXPECT_NEAR(s.net, 0.51005, 1e-12);
  EXPECT_DOUBLE_EQ(s.amount, 510.05);
  EXPECT_NEAR(s.wages[0], 0.145, 1e-12);
  EXPECT_NEAR(s.totalWages, 0.435, 1e-12);
  EXPECT_DOUBLE_EQ(s.meanDayPrice, 0.29);
  EXPECT_NEAR(s.netPerUnit, 510.05 / 0.51005, 1e-9);

  // Through the record the same figures are rounded only where they are stored. The wage total
  // 0.435 is stored as 0.44, not as 0.45 from three rounded lines of 0.15.
  ProductionForm p;
  p.f = data::Record::blank(productionFields());
  using Pr = tables::PRODU;
  const std::pair<platform::db::Field<double>, double> typed[] = {
      {Pr::CantiBru, 1.01}, {Pr::Rendto, 50.5}, {Pr::Precio, 1000}, {Pr::Jornales, 0.5},  {Pr::PreJor, 0.29},
      {Pr::Jornales2, 0.5}, {Pr::PreJor2, 0.29}, {Pr::Jornales3, 0.5}, {Pr::PreJor3, 0.29}};
  for (const auto& [field, v] : typed) p.f.set(field, v);
  recomputeProduction(p, false);
  const std::pair<platform::db::Field<double>, double> stored[] = {
      {Pr::Cantidad, 0.51}, {Pr::Importe, 510.05}, {Pr::ImporJor, 0.15}, {Pr::ImporJor3, 0.15},
      {Pr::ImporJorT, 0.44}, {Pr::TotalGas, 0.44},  {Pr::PreJorT, 0.29}, {Pr::JornalesT, 1.5}};
  for (const auto& [field, v] : stored) EXPECT_DOUBLE_EQ(p.f.get(field), v) << field.name;
}

// Every ratio of an all-zero input must be exactly 0, not an infinity or NaN.
TEST(EconomicsSale, ANewEntryStartsWithZerosAndNoDivisionFails) {
  const Sale s = computeSale(SaleInput{});
  for (double v : {s.net, s.amount, s.meanDayPrice, s.grossPerDay1, s.grossPerDayAll, s.netPerUnit, s.costsPerUnit,
                   s.marginPerUnit, s.netAmount})
    EXPECT_EQ(v, 0.0);
}

TEST(EconomicsBreakdown, YieldsArePercentages) {
  // Nets are 900 and 400. The overall yield 1300 / 1500 = 86.666… is kept as 86.67, and the total
  // net 1300.05 equals 1500 × 86.67 / 100 rather than the sum 1300.
  std::array<BreakdownLine, kBreakdownLines> lines{};
  lines[0] = {1000, 90};
  lines[1] = {500, 80};
  Breakdown b = computeBreakdown(lines);
  EXPECT_DOUBLE_EQ(b.nets[0], 900);
  EXPECT_DOUBLE_EQ(b.nets[1], 400);
  EXPECT_DOUBLE_EQ(b.totalGross, 1500);
  EXPECT_DOUBLE_EQ(b.yield, 86.67);
  EXPECT_NEAR(b.totalNet, 1300.05, 1e-9);

  // line nets are not rounded before they are summed: 0.51005 + 0.0001 over 2.01 is 25.38 %
  // (25.37 % from nets in cents)
  lines = {};
  lines[0] = {1.01, 50.5};
  lines[1] = {1, 0.01};
  b = computeBreakdown(lines);
  EXPECT_NEAR(b.nets[0], 0.51005, 1e-12);
  EXPECT_DOUBLE_EQ(b.yield, 25.38);

  const Breakdown empty = computeBreakdown({});
  EXPECT_EQ(empty.yield, 0.0);
  EXPECT_EQ(empty.totalNet, 0.0);
}

// An entry whose yields are factors: the breakdown shows its yield in per cent and the entry
// takes the overall yield back as a percentage, so its amount stays the breakdown's.
TEST(EconomicsBreakdown, AFactorEntryTakesTheYieldBackAsAPercentage) {
  using Pr = tables::PRODU;
  // Factor yields add before multiplying: 1000 × (0.9 + 0.05) = 950.
  ProductionForm p;
  p.f = data::Record::blank(productionFields());
  p.f.set(Pr::CantiBru, 1000.0);
  p.f.set(Pr::Rendto, 0.9);
  p.f.set(Pr::RendtoX, 0.05);
  p.f.set(Pr::FactorR, true);
  p.f.set(Pr::Precio, 1.0);
  recomputeProduction(p, false);
  EXPECT_DOUBLE_EQ(p.f.get(Pr::Cantidad), 950);

  // breakdownStart seeds the first line from the entry, showing its factor 0.9 as 90.
  auto lines = breakdownStart(p);
  EXPECT_DOUBLE_EQ(lines[0].yield, 90);
  lines[1] = {500, 80};
  // Applying the breakdown clears FactorR and turns both yields into percentages, so 0.05 becomes
  // 5. Cantidad takes the breakdown's total net, which leaves RendtoX out.
  applyBreakdown(p, lines, computeBreakdown(lines));
  EXPECT_FALSE(p.f.get(Pr::FactorR));
  EXPECT_DOUBLE_EQ(p.f.get(Pr::Rendto), 86.67);
  EXPECT_DOUBLE_EQ(p.f.get(Pr::RendtoX), 5);
  EXPECT_DOUBLE_EQ(p.f.get(Pr::Cantidad), 1300.05);
  // Recomputing brings RendtoX back in, so Cantidad moves past 1300.05.
  recomputeProduction(p, false);
  EXPECT_DOUBLE_EQ(p.f.get(Pr::Cantidad), 1375.05);  // 1500 x (86.67 + 5) / 100
  EXPECT_DOUBLE_EQ(p.f.get(Pr::Importe), 1375.05);
}

// The indicator names the last non-zero line, so {100, 50, 0, 7, 0} gives "4", not the count 3. A
// single line shows nothing.
TEST(EconomicsBreakdown, IndicatorAndButton) {
  EXPECT_EQ(breakdownIndicator({100, 0, 0, 0, 0}, false), QString());
  EXPECT_EQ(breakdownIndicator({100, 50, 0, 0, 0}, false), QStringLiteral("2"));
  EXPECT_EQ(breakdownIndicator({100, 50, 0, 7, 0}, false), QStringLiteral("4"));
  EXPECT_EQ(breakdownIndicator({1, 1, 1, 1, 1}, true), QString());
  EXPECT_FALSE(breakdownAvailable(true, 100));
  EXPECT_FALSE(breakdownAvailable(false, 0));
  EXPECT_TRUE(breakdownAvailable(false, 0.01));
}

// Campaign 2022 accepts dates from 1 January 2022 to 31 December 2023; a null Date is refused.
TEST(EconomicsDates, TheCampaignYearOrTheNext) {
  EXPECT_TRUE(dateInCampaign(Date::fromYmd(2022, 1, 1), 2022));
  EXPECT_TRUE(dateInCampaign(Date::fromYmd(2023, 12, 31), 2022));
  EXPECT_FALSE(dateInCampaign(Date::fromYmd(2021, 12, 31), 2022));
  EXPECT_FALSE(dateInCampaign(Date::fromYmd(2024, 1, 1), 2022));
  EXPECT_FALSE(dateInCampaign(Date(), 2022));
  EXPECT_EQ(campaignDateMessage(2022), QStringLiteral("El año de la fecha debe ser 2022 ó 2023"));
}

// Numbers are right-justified in twelve characters, and a blank counter proposes 1.
TEST(EconomicsInvoices, TheCounterProposesAndNeverGoesBack) {
  EXPECT_EQ(proposedInvoiceNumber(QStringLiteral("          41"), true), QStringLiteral("          42"));
  EXPECT_EQ(proposedInvoiceNumber(QStringLiteral(""), true), QStringLiteral("           1"));
  EXPECT_EQ(proposedInvoiceNumber(QStringLiteral("          41"), false), QString(12, QLatin1Char(' ')));
  EXPECT_EQ(invoiceNumberText(QStringLiteral(" 7 ")), QStringLiteral("           7"));

  // The counter moves only when the saved number reads higher than it. 5 over 4 moves it; 5 under
  // 9 is an older invoice; "A12" reads 0.
  EXPECT_EQ(invoiceCounterAfterSave(QStringLiteral("   4"), QStringLiteral("5")), QStringLiteral("           5"));
  EXPECT_EQ(invoiceCounterAfterSave(QStringLiteral("   9"), QStringLiteral("5")), std::nullopt);  // an old invoice
  EXPECT_EQ(invoiceCounterAfterSave(QStringLiteral("   9"), QStringLiteral("A12")), std::nullopt);  // value 0
  EXPECT_EQ(invoiceCounterAfterSave(QStringLiteral(""), QStringLiteral("")), std::nullopt);
  // Leading blanks and digits are read up to the first other character; a letter first gives 0.
  EXPECT_EQ(xbaseVal(QStringLiteral("  12A")), 12);
  EXPECT_EQ(xbaseVal(QStringLiteral("A12")), 0);
}

TEST(EconomicsExpenses, AmountsAndTheShareOutBySurface) {
  const Amounts a = computeAmounts(2, 60, 10);
  EXPECT_DOUBLE_EQ(a.amount, 120);
  EXPECT_DOUBLE_EQ(a.vat, 12);
  EXPECT_DOUBLE_EQ(a.total, 132);

  // Quantity 60 is shared by surface in the ratio 1:2:3 of 6, giving 10, 20 and 30. At price 2 and
  // 10 % VAT the amounts are 20, 40 and 60, and the VAT 2, 4 and 6.
  const std::vector<Share> shares = splitBySurface({1, 2, 3}, 60, 2, 10);
  ASSERT_EQ(shares.size(), 3u);
  const double q[] = {10, 20, 30}, amount[] = {20, 40, 60}, vat[] = {2, 4, 6}, total[] = {22, 44, 66};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(shares[i].quantity, q[i]);
    EXPECT_DOUBLE_EQ(shares[i].amounts.amount, amount[i]);
    EXPECT_DOUBLE_EQ(shares[i].amounts.vat, vat[i]);
    EXPECT_DOUBLE_EQ(shares[i].amounts.total, total[i]);
  }
  // A zero total surface gives zero shares instead of a division by zero.
  for (const Share& s : splitBySurface({0, 0}, 60, 2, 10)) EXPECT_EQ(s.quantity, 0.0);

  // Products landing on a half cent, whose binary value lies just below it.
  EXPECT_EQ(computeAmounts(0.345, 1275, 0).amount, 439.88);
  // 0.355 × 2115 = 750.825 must come out as 750.83. EXPECT_EQ compares the doubles exactly, so a
  // result one cent low fails.
  EXPECT_EQ(computeAmounts(0.355, 2115, 0).amount, 750.83);
  EXPECT_EQ(computeAmounts(0.35, 1.5, 0).amount, 0.53);
  // VAT 1.035 rounds to 1.04, so the total is 10.35 + 1.04 = 11.39.
  const Amounts v = computeAmounts(1.15, 9, 10);  // 10.35, VAT 1.035
  EXPECT_EQ(v.vat, 1.04);
  EXPECT_EQ(v.total, 11.39);
}

TEST(EconomicsConcepts, NumberingAndLearning) {
  // Concept numbers are three characters, right-justified, so 999 has no successor.
  EXPECT_EQ(nextConceptNumber(QStringLiteral("   ")), QStringLiteral("  1"));
  EXPECT_EQ(nextConceptNumber(QStringLiteral("  9")), QStringLiteral(" 10"));
  EXPECT_EQ(nextConceptNumber(QStringLiteral("998")), QStringLiteral("999"));
  EXPECT_EQ(nextConceptNumber(QStringLiteral("999")), std::nullopt);

  // Group 001 remembers or forgets the product according to the flag. Group 003 offers to add only
  // when the flag is false.
  EXPECT_EQ(learningStep(QStringLiteral("001"), true), Learning::RememberProduct);
  EXPECT_EQ(learningStep(QStringLiteral("001"), false), Learning::ForgetProduct);
  EXPECT_EQ(learningStep(QStringLiteral("003"), true), Learning::Nothing);
  EXPECT_EQ(learningStep(QStringLiteral("003"), false), Learning::OfferToAdd);
  EXPECT_EQ(addConceptQuestion(QStringLiteral("GASOIL  "), QStringLiteral("003 - Combustible")),
            QStringLiteral("El Concepto: ´GASOIL´ no está en la base de datos de conceptos en el grupo 003 - Combustible. "
                           "¿Quiere añadirlo ahora?"));
}

// A new code that already exists is refused, but an edited row keeping its own code passes. "AB "
// is too short while "A B" passes, so a trailing blank does not count toward the three characters.
TEST(EconomicsCodes, TheCodeCheck) {
  const struct {
    const char* code;
    bool isNew;
    const char* own;
    bool exists;
    bool ok;
    QString message;
  } cases[] = {
      {"005", true, "", false, true, {}},
      {"005", true, "", true, false, kCodeExists},
      {"AB ", true, "", false, false, kCodeTooShort},
      {"005", false, "005", true, true, {}},  // a row keeps its own code
      {"006", false, "005", true, false, kCodeExists},
      {"A B", true, "", false, true, {}},  // any three characters pass
  };
  for (const auto& c : cases) {
    const CodeCheck r = checkCode(QString::fromUtf8(c.code), c.isNew, QString::fromUtf8(c.own), c.exists);
    EXPECT_EQ(r.ok, c.ok) << c.code;
    EXPECT_EQ(r.message, c.message) << c.code;
  }
  EXPECT_TRUE(isFixedGroup(QStringLiteral("004")));
  EXPECT_FALSE(isFixedGroup(QStringLiteral("005")));
  EXPECT_TRUE(isFixedSupplier(QStringLiteral("000")));
}

TEST(EconomicsCodes, ToxicityDoseAndRegistration) {
  EXPECT_EQ(keptToxicity(QStringLiteral("II ")), QStringLiteral("II "));
  EXPECT_EQ(keptToxicity(QStringLiteral("III")), QStringLiteral("III"));
  EXPECT_EQ(keptToxicity(QStringLiteral("Ia ")), QStringLiteral("Ia "));
  EXPECT_EQ(keptToxicity(QStringLiteral("XX ")), QStringLiteral("   "));
  EXPECT_EQ(keptToxicity(QStringLiteral("   ")), QStringLiteral("   "));

  // A non-zero second value computes the dose. With 0 the first value is kept and marked as typed.
  const Dose computed = dosePerHectare(9, 0.150, 1000);
  EXPECT_DOUBLE_EQ(computed.perHectare, 1.5);
  EXPECT_FALSE(computed.typed);
  const Dose typed = dosePerHectare(9, 0, 1000);
  EXPECT_DOUBLE_EQ(typed.perHectare, 9);
  EXPECT_TRUE(typed.typed);

  EXPECT_EQ(proposedRegistration(QStringLiteral("11120   ")), QString());
  EXPECT_EQ(proposedRegistration(QStringLiteral("25432   ")), QStringLiteral("25432   "));
}

TEST(EconomicsFields, ValuesTheirFieldsCannotHoldAreRefused) {
  // The width counts the point and the decimals, so 99.99 is the largest value in 5,2. A value
  // under 1 needs no leading zero, so 0.5 fits 3,2 as ".50".
  EXPECT_TRUE(fitsField(99.99, 5, 2));
  EXPECT_FALSE(fitsField(100, 5, 2));  // a 100 % discount in N 5,2
  EXPECT_TRUE(fitsField(999.999, 7, 3));
  EXPECT_FALSE(fitsField(1000, 7, 3));  // 1000 kg/ha in CMXH
  EXPECT_TRUE(fitsField(-99.99, 6, 2));
  EXPECT_TRUE(fitsField(0.5, 3, 2));  // ".50"

  // Integer digits are dropped until they fit the width less the decimals and the point: 10,2
  // leaves seven and 11,4 leaves six. The prefix and separators are kept.
  EXPECT_EQ(narrowPicture(QStringLiteral("@E 999.99"), 5, 2), QStringLiteral("@E 99.99"));
  EXPECT_EQ(narrowPicture(QStringLiteral("@E 9,999.99"), 6, 2), QStringLiteral("@E 999.99"));
  EXPECT_EQ(narrowPicture(QStringLiteral("@E 99,999,999.99"), 10, 2), QStringLiteral("@E 9,999,999.99"));
  EXPECT_EQ(narrowPicture(QStringLiteral("@E 9,999,999.9999"), 11, 4), QStringLiteral("@E 999,999.9999"));
  EXPECT_EQ(narrowPicture(QStringLiteral("99999.99"), 7, 3), QStringLiteral("999.99"));
  EXPECT_EQ(narrowPicture(QStringLiteral("999.999"), 7, 3), QStringLiteral("999.999"));

  // The message names the refused field's label and the largest value that field holds, 99.99.
  EXPECT_EQ(firstMisfit({{tables::PRODU::PorDC, QStringLiteral("% Descuento"), 50}}), std::nullopt);
  const std::optional<QString> refused = firstMisfit(
      {{tables::PRODU::PorIV, QStringLiteral("% IVA"), 10}, {tables::PRODU::PorDC, QStringLiteral("% Descuento"), 100}});
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->contains(QStringLiteral("% Descuento"))) << refused->toStdString();
  EXPECT_TRUE(refused->contains(QStringLiteral("99.99"))) << refused->toStdString();
  EXPECT_TRUE(firstMisfit({{tables::CONCEPTO::CMXH, QStringLiteral("Dosis por hectárea"), 1000}}));
}
