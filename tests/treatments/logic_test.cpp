// Orders and applications without tables: product lines, recalculation, numbers, texts.
#include <gtest/gtest.h>

#include "treatments/order_logic.h"

namespace {

using namespace treatments;

// Builds one product with every column filled, so the tests below can see each value come back out
// of a line.
LineProduct product() {
  LineProduct p;
  p.nregistro = QStringLiteral("25001");
  p.concepto = QStringLiteral("CUPROCOL EXTRA CONCENTRADO");
  p.mactiva = QStringLiteral("OXICLORURO DE COBRE");
  p.objeto = QStringLiteral("REPILO");
  p.cmxh = 2.5;
  p.litrosCal = 800;
  p.precio = 12.34;
  p.cmxhl = 0.25;
  p.sl = QStringLiteral("L");
  p.plazoSe = QStringLiteral(" 15");
  p.justifi = QStringLiteral("PREVENTIVO");
  p.fitoToxi = QStringLiteral("Xn ");
  return p;
}

TEST(ProductLines, EachSourceFillsTheSlotFromItsColumns) {
  const Date today = Date::fromYmd(2026, 12, 14);
  const QString lot = lotLine(product(), QStringLiteral("LOTE-77"), 42.5, Date::fromYmd(2026, 3, 1), QStringLiteral("DISTRIBUIDORA"),
                              QStringLiteral("B99999999"));
  EXPECT_EQ(lot.size(), 266);
  // The expected quantity, volume and amount follow from the last argument as a multiplier: 2.5 ×
  // 4 = 10, 800 × 4 = 3200, and 10 × 12.34 = 123.4.
  const Slot s = slotFromLine(lot, true, 4);
  EXPECT_EQ(s.nRegistro.trimmed(), QStringLiteral("25001"));
  EXPECT_EQ(s.nombre, QStringLiteral("CUPROCOL EXTRA "));  // first 15
  EXPECT_EQ(s.plaga.trimmed(), QStringLiteral("REPILO"));
  EXPECT_DOUBLE_EQ(s.dosis, 2.5);
  EXPECT_DOUBLE_EQ(s.litros, 800);
  EXPECT_DOUBLE_EQ(s.precio, 12.34);
  EXPECT_DOUBLE_EQ(s.cmxhl, 0.25);
  EXPECT_EQ(s.toxi, QStringLiteral("Xn "));
  EXPECT_EQ(s.lote.trimmed(), QStringLiteral("LOTE-77"));
  EXPECT_DOUBLE_EQ(s.queda, 42.5);
  EXPECT_EQ(s.fechaAd, Date::fromYmd(2026, 3, 1));
  EXPECT_EQ(s.nifAd.trimmed(), QStringLiteral("B99999999"));
  EXPECT_DOUBLE_EQ(s.cantidad, 10);
  EXPECT_DOUBLE_EQ(s.volumen, 3200);
  EXPECT_DOUBLE_EQ(s.importe, 123.4);

  // Catalogue and template lines have no lot: their columns 172 on are never read as one.
  const QString cat = catalogueLine(product(), QStringLiteral("X1"), 3, today);
  // A catalogue line is 261 characters, five fewer than a lot line. Read with the flag false, it
  // yields an empty lot.
  EXPECT_EQ(cat.size(), 261);
  EXPECT_EQ(slotFromLine(cat, false, 4).lote, QString());
  const QString tpl = templateLine(product(), 0, today, Date::fromYmd(2027, 1, 1));
  // A template line is 271 characters and carries its own expiry date, which lineExpiry reads
  // back.
  EXPECT_EQ(tpl.size(), 271);
  EXPECT_EQ(lineExpiry(tpl), Date::fromYmd(2027, 1, 1));
  // A template's empty slot 1 still makes a line, of blanks.
  EXPECT_TRUE(slotFromLine(templateLine(LineProduct{}, 0, today, {}), false, 4).empty());
}

TEST(ProductLines, ExpiryNoteForEmptyOrNearDates) {
  const Date today = Date::fromYmd(2026, 12, 14);
  // An empty date still gives the label, with nothing after it.
  EXPECT_EQ(expiryNote({}, today), QStringLiteral("  Fecha de caducidad:  "));
  // Counting from 2026-12-14, 29 days ahead is 12-01-2027, which is shown as day-month-year. At 30
  // days the note is empty, so only dates less than 30 days away are flagged.
  EXPECT_EQ(expiryNote(today.addDays(29), today), QStringLiteral("  Fecha de caducidad:  12-01-2027"));
  EXPECT_EQ(expiryNote(today.addDays(30), today), QString());
}

TEST(Recalculation, LeavingDoseLitresOrPrice) {
  Slot s;
  s.dosis = 2;
  s.precio = 5;
  s.cmxhl = 0;
  // The quantity is the dose times the multiplier (2 × 4 = 8), and the amount is the quantity
  // times the price (8 × 5 = 40).
  recalcFromDose(s, 4);
  EXPECT_DOUBLE_EQ(s.cantidad, 8);
  EXPECT_DOUBLE_EQ(s.importe, 40);
  // Without a dose per hectolitre the litres change only the volume.
  s.litros = 500;
  recalcFromLitres(s, 4);
  EXPECT_DOUBLE_EQ(s.dosis, 2);
  EXPECT_DOUBLE_EQ(s.volumen, 2000);
  // 0.25 per hectolitre at 800 l/ha: 2 per ha, and quantity and amount follow.
  s.cmxhl = 0.25;
  // The stale dose of 9 is overwritten, because with a dose per hectolitre set, the litres decide
  // the dose.
  s.dosis = 9;
  s.litros = 800;
  s.precio = 3;
  // With the multiplier 1.5: quantity 2 × 1.5 = 3, amount 3 × 3 = 9, volume 800 × 1.5 = 1200.
  recalcFromLitres(s, 1.5);
  EXPECT_DOUBLE_EQ(s.dosis, 2);
  EXPECT_DOUBLE_EQ(s.cantidad, 3);
  EXPECT_DOUBLE_EQ(s.importe, 9);
  EXPECT_DOUBLE_EQ(s.volumen, 1200);
  s.precio = 4;
  // Only the amount changes here: it is the unchanged quantity times the new price, 3 × 4 = 12.
  recalcFromPrice(s);
  EXPECT_DOUBLE_EQ(s.importe, 12);
}

TEST(Numbers, CheckProposalAndCounter) {
  struct Case {
    const char* number;
    int year;
    int problems;
  };
  // The cases are: a valid number; a wrong year prefix; seven digits followed by a blank; and
  // leading blanks, which break two rules at once.
  for (const Case& c : {Case{"20260001", 2026, 0}, Case{"20250012", 2026, 1}, Case{"2026001 ", 2026, 1}, Case{"  123456", 2026, 2}}) {
    EXPECT_EQ(orderNumberProblems(QString::fromLatin1(c.number), c.year).size(), c.problems) << c.number;
  }
  EXPECT_EQ(orderNumberProblems(QStringLiteral("20250012"), 2026).first(), QStringLiteral("El número de orden debe de comenzar por 2026"));
  // The proposal adds one and keeps eight characters. With no previous number, it is 1,
  // right-aligned in eight characters.
  EXPECT_EQ(proposedNumber(QStringLiteral("20250099")), QStringLiteral("20250100"));
  EXPECT_EQ(proposedNumber(QString()), QStringLiteral("       1"));
  // The counter keeps the greater of the two numbers. When the first is empty, it takes the
  // second.
  EXPECT_EQ(nextCounter(QStringLiteral("20250099"), QStringLiteral("20260001")), QStringLiteral("20260001"));
  EXPECT_EQ(nextCounter(QStringLiteral("20260010"), QStringLiteral("20260003")), QStringLiteral("20260010"));
  EXPECT_EQ(nextCounter(QString(), QStringLiteral("20260003")), QStringLiteral("20260003"));
}

TEST(Texts, LabelsAndMessages) {
  EXPECT_EQ(postedMessage(Kind::Order, 4),
            QStringLiteral("En el CUADERNO DE EXPLOTACIÓN  se han anotado   4 registros correspondientes a esta orden de tratamiento."));
  // The count shown is the product of the last two arguments, 2 × 3 = 6. When the first flag is
  // true, there is no label.
  EXPECT_EQ(postedLabel(false, true, 2, 3), QStringLiteral("6 registros anotados en Cuaderno de Explotación "));
  EXPECT_EQ(postedLabel(true, true, 2, 3), QString());
  EXPECT_EQ(finishedLabel(Kind::Application, false, true), QStringLiteral(" TRATAMIENTO TERMINADO "));
  EXPECT_EQ(enclosureCountLabel(1, true), QStringLiteral("1 Recinto seleccionado"));
  EXPECT_EQ(enclosureCountLabel(3, false), QStringLiteral("3 Recintos incluidos"));
  // The area is written with four decimals after the enclosure code.
  EXPECT_EQ(newEnclosureLabel(QStringLiteral("1-1"), 1), QStringLiteral("1-1   1.0000 Has."));
  Heading h{QStringLiteral("   1"), QStringLiteral("FINCA "), 2026};
  EXPECT_TRUE(genericQuestion(h, {QStringLiteral("a"), QStringLiteral("b")}, true)
                  .startsWith(QStringLiteral("\nExplotación 1-FINCA  AÑO 2026\n\nHa seleccionado 2 productos:")));
  EXPECT_TRUE(templateQuestion(h, QStringLiteral("  mi plantilla "), {}).contains(QStringLiteral("Ha seleccionado la plantilla  MI PLANTILLA\n")));
  // Applications keep the firm; the person stored is the one shown when it is someone else.
  OrderRecord r;
  r.kind = Kind::Application;
  r.firm = {QStringLiteral("B1"), QStringLiteral("R"), QStringLiteral("FIRMA")};
  r.applicatorPerson = {QStringLiteral("P1"), QStringLiteral("C1"), QStringLiteral("PEDRO")};
  r.applicator = {QStringLiteral("P2"), QStringLiteral("C2"), QStringLiteral("JUAN")};
  // For an application, the stored applicator is the firm, not the person shown.
  EXPECT_EQ(storedApplicator(r).nif, QStringLiteral("B1"));
  EXPECT_EQ(storedPerson(r).nif, QStringLiteral("P2"));
  r.applicator = r.firm;
  // Once the shown applicator is the firm itself, the stored person falls back to the applicator
  // person.
  EXPECT_EQ(storedPerson(r).nif, QStringLiteral("P1"));
}

}  // namespace
