// The operators', catalogue's and lots' rules without tables: code and tax-number checks, the
// type lock, pick-list lines both ways, the amounts, the stock check at the cent, row colours.
#include <gtest/gtest.h>

#include "products/catalogue_logic.h"
#include "products/lot_logic.h"
#include "products/operator_logic.h"
#include "products/window_logic.h"

using namespace products;
using platform::text::Date;

// Each case gives the code, the type, whether the operator is new, and the code already stored.
// All expected messages come back together, in a fixed order: in use, then short, then type. The
// "205" and "201" cases under type '1' show that a code whose first digit differs from the type
// gets the type message.
TEST(OperatorCode, MessagesByCase) {
  // Only "201" and "12 " count as taken. For the two-character code "12" to get the in-use
  // message, it must be padded to three characters before this predicate is asked.
  auto inUse = [](const QString& c) { return c == QLatin1String("201") || c == QLatin1String("12 "); };
  struct Case {
    const char* code;
    char type;
    bool isNew;
    const char* stored;
    QStringList expected;
  };
  const Case cases[] = {
      {"12", '1', true, "", {kCodeInUse, kCodeShort}},  // two messages together
      {"12", '2', true, "", {kCodeInUse, kCodeShort}},
      {"1", '1', true, "", {kCodeShort}},
      {"205", '1', true, "", {kCodeType}},
      {"201", '2', true, "", {kCodeInUse}},
      {"201", '1', true, "", {kCodeInUse, kCodeType}},
      {"201", '2', false, "201", {}},  // an operator keeping its own code
      {"201", '2', false, "202", {kCodeInUse}},
      {"301", '3', true, "", {}},
  };
  // The streamed code and type name the failing case, since every case runs through the same
  // assertion.
  for (const Case& c : cases)
    EXPECT_EQ(operatorCodeMessages(QString::fromLatin1(c.code), QLatin1Char(c.type), c.isNew, QString::fromLatin1(c.stored), inUse),
              c.expected)
        << c.code << " type " << c.type;
}

// The second argument is 0 for a new operator and otherwise the edited operator's own id. Each row
// holding the number, other than that id, yields its own message.
TEST(OperatorNif, DuplicatesOnNewAndEditedOperators) {
  const std::vector<OperatorRef> rows = {{1, "101", "ASESORA SUR", "B11111111"},
                                         {2, "201", "APLICA SA", "B22222222"},
                                         {3, "301", "DISTRIB SL", "B22222222"}};
  // New: the message per operator holding it.
  const QStringList twice = operatorNifMessages("B22222222", 0, rows);
  // ASSERT stops the test here, so twice[0] is never read from a list that came back short.
  ASSERT_EQ(twice.size(), 2);
  EXPECT_EQ(twice[0], QStringLiteral("Ese NIF/CIF pertenece a otro operador ( 201-APLICA SA ). Por favor, introduzca otro"));
  EXPECT_TRUE(operatorNifMessages("B33333333", 0, rows).isEmpty());
  // Edited: its own number passes, another's is refused.
  EXPECT_TRUE(operatorNifMessages("B11111111", 1, rows).isEmpty());
  // Row 2 editing to row 1's number is refused with exactly one message, naming row 1.
  EXPECT_EQ(operatorNifMessages("B11111111", 2, rows).size(), 1);
}

// The first flag alone freezes an operator of type 1. Only the second flag freezes types 2 and 3.
// With both flags false, nothing is frozen.
TEST(OperatorNif, FrozenByOrdersOrLotsAccordingToType) {
  EXPECT_TRUE(operatorInUse('1', true, false));
  EXPECT_FALSE(operatorInUse('1', false, true));
  EXPECT_TRUE(operatorInUse('2', false, true));
  EXPECT_FALSE(operatorInUse('2', true, false));
  EXPECT_TRUE(operatorInUse('3', false, true));
  EXPECT_FALSE(operatorInUse('3', false, false));
}

// The first order number is the year followed by four zeros. The folder name is "OPER" plus the
// tax number, with dots, slashes and spaces dropped, so "../../e tc" gives "OPERetc". A number
// left blank gives no folder at all.
TEST(OperatorRecord, FirstOrderNumberAndFolder) {
  EXPECT_EQ(firstOrderNumber(2024), QStringLiteral("20240000"));
  EXPECT_EQ(operatorFolder("/p", "B1234567X"), std::optional<std::string>("/p/OPERB1234567X"));
  EXPECT_EQ(operatorFolder("/p", "../../e tc"), std::optional<std::string>("/p/OPERetc"));
  EXPECT_EQ(operatorFolder("/p", "  "), std::nullopt);
}

// There are six toxicity classes, each with a 28-character entry. An unknown class maps to index
// 0, and an empty one to a single-space letter.
TEST(Catalogue, ToxicityClassesAndDose) {
  EXPECT_EQ(toxicityClasses().size(), 6u);
  for (const auto& c : toxicityClasses()) EXPECT_EQ(c.entry.size(), 28);
  EXPECT_EQ(toxicityIndex("III"), 4);
  EXPECT_EQ(toxicityLetter("Ib "), QStringLiteral("B"));
  EXPECT_EQ(toxicityIndex("XX "), 0);
  EXPECT_EQ(toxicityLetter(""), QStringLiteral(" "));

  // With a non-zero second argument, the dose is computed: 1.0 becomes 5.0 and the field is
  // locked. With zero, the given 5.0 is kept and stays editable.
  const Dose computed = doseRule(1.0, 0.5, 1000);
  EXPECT_DOUBLE_EQ(computed.perHectare, 5.0);
  EXPECT_FALSE(computed.editable);
  const Dose kept = doseRule(5.0, 0, 1000);
  EXPECT_DOUBLE_EQ(kept.perHectare, 5.0);
  EXPECT_TRUE(kept.editable);
}

// An empty expiry date counts as expiring soon. The window is under 30 days: day 29 is soon, day
// 30 is not.
TEST(Catalogue, ExpiryAndFolders) {
  const Date today = Date::fromYmd(2024, 5, 1);
  EXPECT_TRUE(expiresSoon(Date(), today));
  EXPECT_TRUE(expiresSoon(today.addDays(29), today));
  EXPECT_FALSE(expiresSoon(today.addDays(30), today));

  // The folder part keeps everything up to and including the last separator, whether it is a
  // backslash or a slash. Empty input gives a null string.
  EXPECT_EQ(folderPart("C:\\DOCS\\FICHA.PDF"), QStringLiteral("C:\\DOCS\\"));
  EXPECT_EQ(folderPart("/home/a/ficha.pdf"), QStringLiteral("/home/a/"));
  EXPECT_EQ(folderPart(""), QString());
  // "11120001" is cleared for a new product, while "25123   " is kept as it is, trailing spaces
  // included.
  EXPECT_EQ(registrationForNew("11120001"), QString());
  EXPECT_EQ(registrationForNew("25123   "), QStringLiteral("25123   "));
}

// The line has fixed columns. The name is cut at 15 characters and the holder at 30. The price
// sits in columns 70-77 with two decimals, the dose in 57-63 with three, and the litres in 64-69
// as a whole number.
TEST(Catalogue, PickListLineRoundTrip) {
  ProductLine p;
  p.nregistro = "25123";
  p.concepto = "FUNGICIDA DE PRUEBA";  // cut at 15
  p.mactiva = "AZUFRE 80%";
  p.objeto = "OIDIO";
  p.cmxh = 5;
  p.litrosCal = 1000;
  p.precio = 12.5;
  p.cmxhl = 0.5;
  p.sl = "L";
  p.plazoSe = " 21";
  p.justifi = "Control preventivo";
  p.fitoToxi = "III";
  p.fcadu = Date::fromYmd(2026, 3, 31);
  p.titular = "QUIMICAS DEL SUR, SOCIEDAD ANONIMA LIMITADA";  // cut at 30
  const QString line = catalogueProductLine(p);
  ASSERT_EQ(line.size(), kProductLineWidth);
  EXPECT_EQ(line.mid(69, 8), QStringLiteral("   12.50"));  // columns 70-77
  EXPECT_EQ(line.mid(56, 7), QStringLiteral("  5.000"));
  EXPECT_EQ(line.mid(63, 6), QStringLiteral("  1000"));
  // The ninth character is a fixed '-' separator after the registration field.
  EXPECT_EQ(line.mid(8, 1), QStringLiteral("-"));
  EXPECT_EQ(line.mid(171, 10), QStringLiteral("31-03-2026"));

  const ProductLine back = parseCatalogueProductLine(line);
  EXPECT_EQ(back.nregistro, QStringLiteral("25123"));
  EXPECT_EQ(back.concepto, QStringLiteral("FUNGICIDA DE PR"));
  EXPECT_EQ(back.mactiva, p.mactiva);
  EXPECT_EQ(back.objeto, p.objeto);
  EXPECT_DOUBLE_EQ(back.cmxh, 5);
  EXPECT_DOUBLE_EQ(back.litrosCal, 1000);
  EXPECT_DOUBLE_EQ(back.precio, 12.5);
  EXPECT_DOUBLE_EQ(back.cmxhl, 0.5);
  EXPECT_EQ(back.sl, QStringLiteral("L"));
  EXPECT_EQ(back.plazoSe, QStringLiteral(" 21"));
  EXPECT_EQ(back.justifi, p.justifi);
  EXPECT_EQ(back.fitoToxi, QStringLiteral("III"));
  EXPECT_EQ(back.fcadu, p.fcadu);
  EXPECT_EQ(back.titular, QStringLiteral("QUIMICAS DEL SUR, SOCIEDAD ANO"));

  // A default product writes its date as "  -  -    ", and that pattern reads back as an empty
  // date rather than a bad one.
  ProductLine empty;
  const QString blankDate = catalogueProductLine(empty).mid(171, 10);
  EXPECT_EQ(blankDate, QStringLiteral("  -  -    "));
  EXPECT_TRUE(parseCatalogueProductLine(catalogueProductLine(empty)).fcadu.isEmpty());
}

// The arguments are price, quantity, quantity used and VAT percent. Here 12.5 x 100 = 1250.00, 21
// % of that is 262.50, and the total is 1512.50. What is left is the quantity minus the used
// amount, so 100 - 30 = 70.
TEST(Lots, ActuWithRounding) {
  const LotAmounts a = ACTU(12.5, 100, 0, 21);
  EXPECT_DOUBLE_EQ(a.importe, 1250.00);
  EXPECT_DOUBLE_EQ(a.iva, 262.50);
  EXPECT_DOUBLE_EQ(a.impTotal, 1512.50);
  EXPECT_DOUBLE_EQ(a.queda, 100.00);
  EXPECT_DOUBLE_EQ(ACTU(12.5, 100, 30, 21).queda, 70.00);
  // Halves away from zero on the cent: 3 x 0.335 = 1.005 -> 1.01; 21 % of it 0.2121 -> 0.21.
  const LotAmounts r = ACTU(0.335, 3, 0, 21);
  EXPECT_DOUBLE_EQ(r.importe, 1.01);
  EXPECT_DOUBLE_EQ(r.iva, 0.21);
  EXPECT_DOUBLE_EQ(r.impTotal, 1.22);

  // The date stays editable when the flag is set or nothing has been used yet. Otherwise, 70 left
  // of 100 locks it.
  EXPECT_TRUE(lotDateEditable(true, 100, 70));
  EXPECT_TRUE(lotDateEditable(false, 100, 100));
  EXPECT_FALSE(lotDateEditable(false, 100, 70));
}

// Of 10, a used amount of 8.9 is plenty. From 9 up to under 10 is the last band. At 10 or more,
// the lot counts as exhausted.
TEST(Lots, RowColours) {
  EXPECT_EQ(lotColor(10, 8.9), kLotPlenty);
  EXPECT_EQ(lotColor(10, 9.5), kLotLast);
  EXPECT_EQ(lotColor(10, 9), kLotLast);
  EXPECT_EQ(lotColor(10, 10), kLotExhausted);
  EXPECT_EQ(lotColor(10, 12), kLotExhausted);
  EXPECT_EQ(toxicityColor("Ia "), QColor(255, 0, 0));
  EXPECT_EQ(toxicityColor("II "), QColor(255, 255, 0));
  EXPECT_EQ(toxicityColor("III"), QColor(130, 210, 250));
  EXPECT_EQ(toxicityColor("IV "), QColor(0, 255, 0));
  EXPECT_EQ(toxicityColor("   "), QColor(Qt::white));
  EXPECT_EQ(finishedColor(true), QColor(224, 236, 255));
  EXPECT_EQ(finishedColor(false), QColor(255, 40, 40));
}

// Every field is padded to a fixed width. The tax number fills columns 51-60, so "B41000003" gets
// one trailing space, and each field reads back unchanged.
TEST(Lots, PartyLineRoundTrip) {
  const PartyLine p{"DISTRIBUCIONES AGRICOLAS DEL GUADALQUIVIR", "B41000003", "ROPO-123", "CTRA. SEVILLA KM 3",
                    "41410", "CARMONA", "SEVILLA"};
  const QString line = partyLine(p);
  ASSERT_EQ(line.size(), kPartyLineWidth);
  EXPECT_EQ(line.mid(50, 10), QStringLiteral("B41000003 "));
  const PartyLine back = parsePartyLine(line);
  EXPECT_EQ(back.nombre, p.nombre);
  EXPECT_EQ(back.nif, p.nif);
  EXPECT_EQ(back.ropo, p.ropo);
  EXPECT_EQ(back.domicilio, p.domicilio);
  EXPECT_EQ(back.cpostal, p.cpostal);
  EXPECT_EQ(back.localidad, p.localidad);
  EXPECT_EQ(back.provincia, p.provincia);
  EXPECT_EQ(kPartyListHead.size(), 150);
}

// Each pair is the amount left and the amount needed. Labels and messages write the shortfall with
// a decimal comma, and a slot needing exactly what is left gets no label.
TEST(Stock, CheckOfSlots) {
  // Slot 3 needs 12.5 from a lot with 10 left.
  const StockCheck c = stockCheck({{50, 5}, {0, 0}, {10, 12.5}, {4, 4}}, true, "APLICA");
  EXPECT_FALSE(c.ok);
  ASSERT_EQ(c.messages.size(), 1);
  EXPECT_EQ(c.labels[2], QStringLiteral("Cantidad insuficiente, faltan 2,50 kgr./L."));
  EXPECT_TRUE(c.labels[3].isEmpty());  // exactly what is left passes
  EXPECT_EQ(c.messages[0],
            QStringLiteral("Faltan 2,50 kgr./L. del producto 3 para poder realizar el tratamiento\n\n"
                           "No se podrá guardar el tratamiento si no se soluciona este aviso.\n\n"
                           "Puede cancelar el proceso y elegir nuevos productos o si lo desea puede ajustar\n"
                           "la cantidad de producto reduciendo la dosis desde la 3ª pestaña de esta ventana"));
  // For product 1 the message reads differently: a full stop follows "tratamiento", and it points
  // to the second tab instead of the third.
  const StockCheck first = stockCheck({{1, 2}}, true, "APLICA");
  EXPECT_TRUE(first.messages[0].startsWith("Faltan 1,00 kgr./L. del producto 1 para poder realizar el tratamiento.\n"));
  EXPECT_TRUE(first.messages[0].endsWith("2ª pestaña de esta ventana"));
  // The quantity as it will be stored: 10.004 against 10.00 left passes, 10.005 does not.
  EXPECT_TRUE(stockCheck({{10.00, 10.004}}, true, "APLICA").ok);
  EXPECT_FALSE(stockCheck({{10.00, 10.005}}, true, "APLICA").ok);
  // Only a new application is checked.
  EXPECT_TRUE(stockCheck({{1, 2}}, false, "APLICA").ok);
  // Even for a new entry, the "ORDENES" kind skips the check, as the non-new call above does.
  EXPECT_TRUE(stockCheck({{1, 2}}, true, "ORDENES").ok);
}

TEST(Stock, SummaryLines) {
  // The quantity is right-aligned in 10 columns with two decimals. The registration keeps its
  // trailing spaces, while the product name loses them.
  EXPECT_EQ(decrementLine(2.5, "25123   ", "L-77", "FUNGICIDA  "), QStringLiteral("      2.50 kgr./lts. de 25123    - L-77 - FUNGICIDA"));
  // The first list is printed before the second. This call's summary also carries the "could not
  // be noted" warning.
  const QString s = decrementSummary(false, {"a"}, {"b"});
  EXPECT_TRUE(s.startsWith("\n\nSe han restado de los productos elegidos"));
  EXPECT_LT(s.indexOf("a\n"), s.indexOf("b\n"));
  EXPECT_TRUE(s.contains("No se ha podido anotar"));
}

// With no type, the window shows the seller label, no title and no panels. The adviser title drops
// the leading spaces of the farm number but keeps those of the name, so "LA LOMA " leaves two
// spaces before "Año".
TEST(Window, PanelsByType) {
  const TypeView none = typeView("", "   1", "FINCA", 2024);
  EXPECT_EQ(none.label, QStringLiteral("(Vendedor/Distribuidor)"));
  EXPECT_FALSE(none.title);
  EXPECT_FALSE(none.lots || none.orders || none.applications || none.supplies || none.lotsFilter);
  const TypeView adviser = typeView("1", "   2", "LA LOMA ", 2024);
  EXPECT_EQ(*adviser.title,
            QStringLiteral("Productos fitosanitarios y Órdenes de tratamiento -- Explotación activa 2-LA LOMA  Año 2024"));
  EXPECT_TRUE(adviser.orders);
  EXPECT_FALSE(adviser.lots);
  const TypeView applicator = typeView("2", "   2", "LA LOMA", 2024);
  EXPECT_TRUE(applicator.lots && applicator.lotsMultiple && applicator.applications && !applicator.supplies);
  // A seller's title leaves out the active farm. Its lots panel takes a single selection and shows
  // supplies, whereas the applicator's takes several and shows applications.
  const TypeView seller = typeView("3", "   2", "LA LOMA", 2024);
  EXPECT_EQ(*seller.title, QStringLiteral("Productos fitosanitarios y Adquisición-Suministro   Año 2024"));
  EXPECT_TRUE(seller.lots && !seller.lotsMultiple && seller.supplies && !seller.applications);
  // The "2" template is chosen only at 1280x800 here. Cutting either dimension, to 1270 wide or
  // 768 high, falls back to the plain one.
  EXPECT_EQ(operatorsTemplate(1280, 800), QStringLiteral("CODIOPER2"));
  EXPECT_EQ(operatorsTemplate(1270, 800), QStringLiteral("CODIOPER"));
  EXPECT_EQ(operatorsTemplate(1280, 768), QStringLiteral("CODIOPER"));
}
