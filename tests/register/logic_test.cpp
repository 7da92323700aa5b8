// The farm register's computations without tables: the selection keyed on record numbers, group
// rows and surface totals that never count an enclosure twice, the date checks, the pick-list
// columns and the share-out of a treatment among enclosures.
#include <gtest/gtest.h>

#include "register/enclosure_logic.h"
#include "register/treatment_logic.h"

using namespace farmregister;
using platform::text::Date;

namespace {

// Builds an enclosure row as the tables hold it: the code is padded to 10 columns and the crop to
// 15, the cultivated surface equals the surface to treat, and every row has 100 plants. For
// example, row(7, "123", " ", 1.0) gives the code "123" followed by seven blanks.
EnclosureRow row(uint32_t recno, const char* code, const char* letter, double superTra, double superficie = 0,
                 const char* pol = "12", const char* parc = "301", const char* crop = "OLIVO") {
  EnclosureRow r;
  r.recno = recno;
  r.identifi = QString::fromLatin1(code).leftJustified(10);
  r.identi2 = QString::fromLatin1(letter);
  r.superTra = superTra;
  r.superficie = superficie;
  r.superCul = superTra;
  r.plantas = 100;
  r.poligono = QString::fromLatin1(pol);
  r.parcela = QString::fromLatin1(parc);
  r.usoSig = QString::fromLatin1(crop).leftJustified(15);
  return r;
}

// The selection is keyed on record numbers, not codes, so records 7 and 9 sharing the code 123 are
// selected and deselected one at a time. toggle returns true when it adds a row and false when it
// removes one.
TEST(RegisterSelection, SameCodeRowsAreSelectedIndependently) {
  // plot 1 enclosure 23 and plot 12 enclosure 3 of holding 1 both give the code 123
  const EnclosureRow a = row(7, "123", " ", 1.0);
  const EnclosureRow b = row(9, "123", " ", 1.0);
  RegisterSelection s;
  EXPECT_TRUE(s.toggle(a));
  EXPECT_TRUE(s.contains(7));
  EXPECT_FALSE(s.contains(9));
  EXPECT_TRUE(s.toggle(b));
  EXPECT_EQ(s.size(), 2);
  EXPECT_FALSE(s.toggle(a));  // deselecting one leaves the other
  EXPECT_EQ(s.records(), std::vector<uint32_t>{9});
  ASSERT_EQ(s.labels().size(), 1);
  // The label is the code, then blanks, then the surface to treat with four decimals and "Has.".
  EXPECT_EQ(s.labels().first(), QStringLiteral("123") + QString(12, QLatin1Char(' ')) + QStringLiteral("1.0000 Has."));
  s.remove(9);  // a deleted row leaves the selection
  EXPECT_TRUE(s.empty());
  EXPECT_TRUE(s.labels().isEmpty());
}

// toggleAll leaves out the TODAS group row and selects records 2 and 3 only. A second call on the
// same rows finds them already selected and clears the selection.
TEST(RegisterSelection, SelectAllSkipsGroupRowsAndTogglesOff) {
  const std::vector<EnclosureRow> rows = {row(1, "TODAS", "A", 4), row(2, "111", "A", 1), row(3, "112", "A", 3)};
  RegisterSelection s;
  s.toggleAll(rows);
  EXPECT_EQ(s.records(), (std::vector<uint32_t>{2, 3}));
  s.toggleAll(rows);
  EXPECT_TRUE(s.empty());
}

// The current crop "olivo" in lower case picks both OLIVO varieties of polygon 12, parcel 301.
// VID, parcel 302 and the group row with no polygon stay out. A second call removes the same two.
TEST(RegisterSelection, SamePolygonParcelAndCropTogglesTheGroup) {
  const std::vector<EnclosureRow> rows = {row(1, "111", " ", 1, 0, "12", "301", "OLIVO PICUAL"),
                                          row(2, "112", " ", 1, 0, "12", "301", "OLIVO HOJIBLANCA"),
                                          row(3, "113", " ", 1, 0, "12", "301", "VID"),
                                          row(4, "114", " ", 1, 0, "12", "302", "OLIVO"),
                                          row(5, "TODAS", " ", 4, 0, "", "", "")};
  RegisterSelection s;
  EnclosureRow current = rows[0];
  current.usoSig = QStringLiteral("olivo          ");
  s.toggleSamePlotCrop(rows, current);
  EXPECT_EQ(s.records(), (std::vector<uint32_t>{1, 2}));
  s.toggleSamePlotCrop(rows, current);
  EXPECT_TRUE(s.empty());
  // A blank crop widens the match to the whole parcel, VID included, but still only polygon 12,
  // parcel 301.
  current.usoSig = QString(15, QLatin1Char(' '));  // no crop matches every crop of the parcel
  s.toggleSamePlotCrop(rows, current);
  EXPECT_EQ(s.records(), (std::vector<uint32_t>{1, 2, 3}));
}

// groupConflict refuses a group row together with an ordinary row of the same letter, or two group
// rows with the same letter. Other mixes pass.
TEST(RegisterSelection, GroupRowWithItsMembersOrItsTwinIsRefused) {
  EXPECT_TRUE(groupConflict({row(1, "TODAS", "A", 4), row(2, "111", "A", 1)}).has_value());
  EXPECT_FALSE(groupConflict({row(1, "TODAS", "A", 4), row(2, "111", "B", 1)}).has_value());
  EXPECT_FALSE(groupConflict({row(2, "111", "A", 1), row(3, "112", "A", 3)}).has_value());
  EXPECT_FALSE(groupConflict({row(1, "TODAS", "A", 4), row(2, "TODAS", "B", 4)}).has_value());

  // "TODAS A" made twice: button 117 on one of them selects both (no polygon, parcel or crop of
  // their own), which would record the group's quantity twice.
  const std::vector<EnclosureRow> rows = {row(1, "TODAS", "A", 4, 0, "", "", ""), row(2, "TODAS", "A", 4, 0, "", "", ""),
                                          row(3, "111", "A", 1, 0, "12", "301", "OLIVO")};
  // Both TODAS A rows have a blank polygon, parcel and crop, so they match each other. Row 3 is
  // left out because its polygon and parcel differ.
  RegisterSelection s;
  s.toggleSamePlotCrop(rows, rows[0]);
  ASSERT_EQ(s.records(), (std::vector<uint32_t>{1, 2}));
  // selectedRows turns the selected record numbers back into their rows, so the refusal is checked
  // on what would actually be recorded.
  const std::optional<QString> refusal = groupConflict(selectedRows(s, rows));
  ASSERT_TRUE(refusal.has_value());
  EXPECT_TRUE(refusal->contains(QStringLiteral("dos veces la agrupación TODAS A"))) << refusal->toStdString();
}

// groupSums adds only the ordinary rows of the given letter. For A, the surface to treat is 1 + 3
// = 4, the SIGPAC surface is 1.5 + 3.5 = 5, and the plants are 100 + 100 = 200.
TEST(GroupRows, SumsOnlyOrdinaryRowsOfTheLetter) {
  std::vector<EnclosureRow> rows = {row(1, "111", "A", 1, 1.5), row(2, "112", "A", 3, 3.5), row(3, "113", "B", 7, 7),
                                    row(4, "114", " ", 2, 2)};
  Sums a = groupSums(rows, QStringLiteral("A"));
  EXPECT_DOUBLE_EQ(a.superTra, 4);
  EXPECT_DOUBLE_EQ(a.superficie, 5);
  EXPECT_DOUBLE_EQ(a.plantas, 200);
  // a second "TODAS A" does not take the first one's sums again
  rows.push_back(row(5, "TODAS", "A", a.superTra, a.superficie));
  // The added TODAS A row carries 4 itself, so a result of 4 rather than 8 shows that group rows
  // are never summed.
  EXPECT_DOUBLE_EQ(groupSums(rows, QStringLiteral("A")).superTra, 4);
  // a blank letter sums the rows without a letter
  EXPECT_DOUBLE_EQ(groupSums(rows, QStringLiteral(" ")).superTra, 2);
  // totals leave the group row out
  const SurfaceTotals t = surfaceTotals(rows);
  // The surface to treat is 1 + 3 + 7 + 2 = 13 and the SIGPAC surface is 1.5 + 3.5 + 7 + 2 = 14.
  // The group row's 4 and 5 are not counted.
  EXPECT_DOUBLE_EQ(t.toTreat, 13);
  EXPECT_DOUBLE_EQ(t.sigpac, 14);
  // totalText writes eight columns with four decimals and turns zero into eight blanks.
  EXPECT_EQ(totalText(t.toTreat), QStringLiteral(" 13.0000"));
  EXPECT_EQ(totalText(0), QString(8, QLatin1Char(' ')));
  EXPECT_TRUE(groupNotice(QStringLiteral("A")).startsWith(QStringLiteral("Se dará de alta un registro con la denominación TODAS A que")));
}

// VALIDAFECHA accepts any date in the campaign year or the year before it. A null date is refused,
// and the refusal text names both years.
TEST(DateChecks, CampaignYearAndTheYearBefore) {
  struct Case {
    Date date;
    bool passes;
  };
  const Case cases[] = {{Date::fromYmd(2021, 3, 15), true},
                        {Date::fromYmd(2022, 12, 31), true},
                        {Date::fromYmd(2023, 1, 1), false},
                        {Date::fromYmd(2020, 12, 31), false},
                        {Date(), false}};
  for (const Case& c : cases) {
    const auto m = VALIDAFECHA(c.date, 2022);
    EXPECT_EQ(!m.has_value(), c.passes) << c.date.toText().toStdString();
    if (m) {
      EXPECT_EQ(*m, QStringLiteral("El año de la fecha debe ser 2022 ó 2021"));
    }
  }
  // The harvest check also accepts the year after the campaign. So 2023 passes for campaign 2022,
  // 2024 is refused with three years named, and a null date is still refused.
  EXPECT_FALSE(VALIDAFECHACOSECHA(Date::fromYmd(2023, 1, 10), 2022).has_value());
  EXPECT_FALSE(VALIDAFECHACOSECHA(Date::fromYmd(2021, 6, 1), 2022).has_value());
  const auto refused = VALIDAFECHACOSECHA(Date::fromYmd(2024, 1, 1), 2022);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(*refused, QStringLiteral("El año de la fecha debe ser 2022 ó 2021 ó 2023"));
  EXPECT_TRUE(VALIDAFECHACOSECHA(Date(), 2022).has_value());
}

// The stamp is the time as HH:MM:SS. The key is the date as yyyymmdd followed by that stamp.
// Counts in the messages are right-aligned in three columns.
TEST(EntryStamp, KeysAndMessages) {
  EXPECT_EQ(entryStamp(QTime(9, 5, 7)), QStringLiteral("09:05:07"));
  EXPECT_EQ(entryKey(Date::fromYmd(2022, 3, 15), QStringLiteral("09:05:07")), "2022031509:05:07");
  EXPECT_EQ(deletedMessage(6), QStringLiteral("Se han eliminado   6 registros."));
  EXPECT_EQ(changedMessage(12), QStringLiteral("Se han modificado  12 registros."));
}

// Taking a pick line into a slot pads the registration number to 8 and cuts the name and active
// matter to 15. It then recomputes the slot for 2 ha. The quantity is 120.5 × 2 = 241, the volume
// is 250 × 2 = 500, and the amount is 241 × 1234.56 = 297528.96.
TEST(PickList, ColumnsFillTheSlot) {
  const Product p{QStringLiteral("25123"), QStringLiteral("FUNGICIDA COBRE EXTRA"), QStringLiteral("OXICLORURO DE COBRE 50%"),
                  QStringLiteral("REPILO Y TUBERC"),  // fills all 15 columns
                  120.5, 250, 1234.56};
  const QString line = pickLine(p);
  EXPECT_EQ(line.size(), 77);
  EXPECT_EQ(blankPickLine(), QString(79, QLatin1Char(' ')));
  ProductSlot slot;
  pickIntoSlot(slot, line, 2.0);
  EXPECT_EQ(slot.nRegistro, QStringLiteral("25123   "));
  EXPECT_EQ(slot.nombre, QStringLiteral("FUNGICIDA COBRE"));
  EXPECT_EQ(slot.materia, QStringLiteral("OXICLORURO DE C"));
  EXPECT_EQ(slot.plaga, QStringLiteral("REPILO Y TUBERC"));
  EXPECT_DOUBLE_EQ(slot.dosis, 120.5);
  EXPECT_DOUBLE_EQ(slot.litros, 250);
  EXPECT_DOUBLE_EQ(slot.precio, 1234.56);
  EXPECT_DOUBLE_EQ(slot.cantidad, 241);
  EXPECT_DOUBLE_EQ(slot.volumen, 500);
  EXPECT_DOUBLE_EQ(slot.importe, 297528.96);
  // Taking the blank line empties the slot, so it has no quantity and no registration number.
  pickIntoSlot(slot, blankPickLine(), 2.0);
  EXPECT_FALSE(slot.hasQuantity());
  EXPECT_TRUE(slot.nRegistro.isEmpty());
}

// machineLines puts a 25-blank line before the machines, and the name read back is cut to 10
// columns. A blank object code reads as Cultivo.
TEST(PickList, MachinesAndObjects) {
  const QStringList lines = machineLines({{QStringLiteral("PULVERIZADOR HIDRAULICO"), QStringLiteral("CEN-778")}});
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], QString(25, QLatin1Char(' ')));
  EXPECT_EQ(machineFromLine(lines[1]).first, QStringLiteral("PULVERIZAD"));
  EXPECT_EQ(machineFromLine(lines[1]).second, QStringLiteral("CEN-778"));
  EXPECT_EQ(objectLine(QStringLiteral("Mt")), QStringLiteral("Mt: Medio de transporte"));
  EXPECT_EQ(objectLine(QStringLiteral("  ")), QStringLiteral("Cu: Cultivo"));
}

// The code is "11" followed by the record number, so record 2 gets 112.
EnclosureRow target(uint32_t recno, double superTra) {
  EnclosureRow t;
  t.recno = recno;
  t.identifi = QStringLiteral("11%1").arg(recno);
  t.superTra = superTra;
  return t;
}

// Derives the quantity from dose × surface and the amount from quantity × price, then the volume
// from the litres. With a dose of 2 on 4 ha at 10, the quantity is 8 and the amount is 80.
ProductSlot product(double dose, double price, double litres, double surface) {
  ProductSlot s;
  s.nRegistro = QStringLiteral("12345");
  s.dosis = dose;
  s.precio = price;
  s.litros = litres;
  recomputeFromDose(s, surface);
  recomputeFromLitres(s, surface);
  return s;
}

// Each target takes the share of its surface out of the targets' total of 4 ha. The 1 ha target
// gets 8 × 1/4 = 2 and 20, and the 3 ha target gets 6 and 60. The dose is the share over the
// surface: 2/1 = 6/3 = 2. The volume is 500 l/ha × 4 ha = 2000, split as 500 and 1500.
TEST(ShareOut, ProportionalToTheSurfaceToTreat) {
  Slots products;
  products[0] = product(2.0, 10.0, 500, 4.0);
  EXPECT_DOUBLE_EQ(products[0].cantidad, 8);
  EXPECT_DOUBLE_EQ(products[0].importe, 80);
  const std::vector<TreatmentRow> rows = planTreatment(products, {target(1, 1), target(2, 3)});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_DOUBLE_EQ(rows[0].share.fitoCan, 2.00);
  EXPECT_DOUBLE_EQ(rows[1].share.fitoCan, 6.00);
  EXPECT_DOUBLE_EQ(rows[0].share.importe, 20.00);
  EXPECT_DOUBLE_EQ(rows[1].share.importe, 60.00);
  EXPECT_DOUBLE_EQ(rows[0].share.dosis, 2.000);
  EXPECT_DOUBLE_EQ(rows[1].share.dosis, 2.000);
  EXPECT_DOUBLE_EQ(rows[0].share.fitoVol, 500);
  EXPECT_DOUBLE_EQ(rows[1].share.fitoVol, 1500);
  // a rate per hectare is the entry's on every row, never a share of it
  EXPECT_DOUBLE_EQ(rows[0].share.litrosCal, 500);
  EXPECT_DOUBLE_EQ(rows[1].share.litrosCal, 500);
}

// A zero enclosure surface or a zero total surface gives all zeros instead of a division.
TEST(ShareOut, ZeroSurfacesGiveZero) {
  ProductSlot p = product(2.0, 10.0, 500, 4.0);
  const Share none = shareOut(p, 0, 4);
  EXPECT_EQ(none.fitoCan, 0);
  EXPECT_EQ(none.dosis, 0);
  const Share noTotal = shareOut(p, 1, 0);
  EXPECT_EQ(noTotal.fitoCan, 0);
  EXPECT_EQ(noTotal.importe, 0);
  // the dose comes from the unrounded share: a tiny enclosure keeps the product's dose
  const Share tiny = shareOut(product(2.0, 0, 0, 4.01), 0.0123, 4.01);
  EXPECT_DOUBLE_EQ(tiny.fitoCan, 0.02);
  EXPECT_DOUBLE_EQ(tiny.dosis, 2.0);
}

// With no slot filled, the last slot is 0 and no rows are planned. Filling the first and third
// slots gives 3, so the empty second slot still writes a row with no product and zero quantity.
TEST(ShareOut, EmptyMiddleSlotWritesItsZeroRowAndNoQuantityNothing) {
  Slots products;
  EXPECT_EQ(lastSlotWithQuantity(products), 0);
  EXPECT_TRUE(planTreatment(products, {target(1, 1)}).empty());
  products[0] = product(1, 5, 0, 2);
  products[2] = product(3, 1, 0, 2);
  EXPECT_EQ(lastSlotWithQuantity(products), 3);
  // Three slots for each of two targets give six rows, ordered by target and then by slot. rows[2]
  // holds the third product on target 1: a dose of 3 × 2 ha = 6, half of which is 3.
  const std::vector<TreatmentRow> rows = planTreatment(products, {target(1, 1), target(2, 1)});
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[1].slot, 2);
  EXPECT_TRUE(rows[1].product.nRegistro.isEmpty());
  EXPECT_EQ(rows[1].share.fitoCan, 0);
  EXPECT_DOUBLE_EQ(rows[2].share.fitoCan, 3);
  EXPECT_EQ(rows[3].target.recno, 2u);
}

// Surfaces that are all zero take the fallback of 1.25. Non-zero ones are kept. changedDose is
// quantity over surface, 5 / 2 = 2.5, and a zero surface gives 0.
TEST(ChangeDialog, SurfaceFallbacksAndDose) {
  const Surfaces s = fallbackSurfaces({0, 0, 0}, 1.25);
  EXPECT_DOUBLE_EQ(s.superficie, 1.25);
  EXPECT_DOUBLE_EQ(s.superTra, 1.25);
  EXPECT_DOUBLE_EQ(s.superCul, 1.25);
  const Surfaces kept = fallbackSurfaces({2, 0, 1}, 9);
  EXPECT_DOUBLE_EQ(kept.superTra, 2);
  EXPECT_DOUBLE_EQ(kept.superCul, 1);
  EXPECT_DOUBLE_EQ(changedDose(5, 2), 2.5);
  EXPECT_EQ(changedDose(5, 0), 0);
}

}  // namespace
