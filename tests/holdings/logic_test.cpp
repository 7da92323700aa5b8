// The holdings register's plain logic: SIGPAC identifiers and viewer addresses, the holding's
// search text and folder, saving holdings, plots and enclosures, the selection, totals,
// counters, the campaign spinner and which buttons the panes allow.
#include <gtest/gtest.h>

#include <filesystem>

#include "holdings/holding_logic.h"
#include "holdings/plot_logic.h"
#include "holdings/selection_logic.h"
#include "holdings/sigpac_logic.h"
#include "holdings/window_logic.h"
#include "holdings_testing.h"

using namespace holdingstest;
using namespace holdings;

namespace {

namespace fs = std::filesystem;

// Each part is written so the identifier test shows trimming and blanks. " 91" becomes 91 and "12
// " becomes 12. The empty part and the all-space part both become 0.
const SigpacReference kSeville{QStringLiteral("41"), QStringLiteral(" 91"), QString(), QStringLiteral("   "),
                               QStringLiteral("12 "), QStringLiteral("345")};

TEST(Sigpac, IdentifierAndLandUses) {
  // The six parts are joined by commas in the order they are given, each trimmed, with any blank
  // part written as 0.
  EXPECT_EQ(parcelIdentifier(kSeville), QStringLiteral("41,91,0,0,12,345"));
  // With no blank parts every value passes through as typed, so nonzero values in the third and
  // fourth places are kept.
  EXPECT_EQ(parcelIdentifier({"7", "40", "2", "1", "5", "12"}), QStringLiteral("7,40,2,1,5,12"));
  // The list has exactly 32 entries. The first, the 24th and the last entry are checked by their
  // full text, so an insertion or a reordering fails here.
  ASSERT_EQ(landUses().size(), 32);
  EXPECT_EQ(landUses().front(), QStringLiteral("AG-Corrientes y superficies de agua"));
  EXPECT_EQ(landUses().at(23), QStringLiteral("TA-Tierra arable"));
  EXPECT_EQ(landUses().back(), QStringLiteral("ZC-Zona concentr.no reflej.en ortofoto"));
}

TEST(Sigpac, ViewerAddresses) {
  struct Case {
    const char* host;
    ViewerPage page;
    SigpacReference ref;
    const char* expected;  // "" = refused
  };
  // Each case pairs a configured host with a page and a reference. A bare host gets http, and a
  // host given with a scheme and a port keeps them without doubling the slash. Hosts that are
  // empty, use another scheme, carry a path or carry a user part are refused. Typed parts are
  // percent-encoded, so '&', '=', '#', ' ', '/', ',' and '%' stay inside the id value.
  const Case cases[] = {
      {"sigpac.mapa.gob.es", ViewerPage::Printable, kSeville,
       "http://sigpac.mapa.gob.es/fega/serviciosvisorsigpac/PrintDocument.aspx?layer=parcela&id=41,91,0,0,12,345"
       "&visibleLayers=parcela;recinto;arboles&etiquetas=true"},
      {"sigpac.mapa.gob.es", ViewerPage::Information, kSeville,
       "http://sigpac.mapa.gob.es/fega/serviciosvisorsigpac/layerinfo.aspx?layer=parcela&id=41,91,0,0,12,345"},
      {"https://visor.example:8443/", ViewerPage::Information, kSeville,
       "https://visor.example:8443/fega/serviciosvisorsigpac/layerinfo.aspx?layer=parcela&id=41,91,0,0,12,345"},
      // typed values cannot add keys, paths or fragments to the address
      {"sigpac.mapa.gob.es", ViewerPage::Information, {"41", "91", "", "", "12", "1&layer=x#y"},
       "http://sigpac.mapa.gob.es/fega/serviciosvisorsigpac/layerinfo.aspx?layer=parcela&id=41,91,0,0,12,1%26layer%3Dx%23y"},
      {"sigpac.mapa.gob.es", ViewerPage::Information, {"4 1", "9/1", "", "", "1,2", "%"},
       "http://sigpac.mapa.gob.es/fega/serviciosvisorsigpac/layerinfo.aspx?layer=parcela&id=4%201,9%2F1,0,0,1%2C2,%25"},
      {"", ViewerPage::Printable, kSeville, ""},
      {"file:///etc", ViewerPage::Printable, kSeville, ""},
      {"javascript:alert(1)", ViewerPage::Printable, kSeville, ""},
      {"sigpac.mapa.gob.es/otra", ViewerPage::Printable, kSeville, ""},
      {"usuario@sigpac.mapa.gob.es", ViewerPage::Printable, kSeville, ""},
  };
  // The FullyEncoded form is compared so that the exact percent-encoding of each typed value is
  // checked, not a decoded view of it.
  for (const Case& c : cases) {
    const QUrl url = viewerAddress(QString::fromUtf8(c.host), c.page, c.ref);
    EXPECT_EQ(url.toString(QUrl::FullyEncoded), QString::fromUtf8(c.expected)) << c.host;
    // `*c.expected != 0` is true for every non-empty expected string. A refused host must
    // therefore also give an address that isWebAddress rejects, and an accepted one an address it
    // accepts.
    EXPECT_EQ(isWebAddress(url), *c.expected != 0) << c.host;
  }
}

TEST(HoldingRecord, SearchText) {
  Farm f;
  Fields h = blankFields(f.c("EXPLOTA"), holdingDialogFields(HoldingForm::WithInvoices));
  setText(h, "Nombre", QStringLiteral("FINCA"));
  at(h, "NoExenta") = Value::ofLogical(true);
  // Only the name and NoExenta are set. The blank parts add nothing at the end, and the GIP mark
  // follows the trimmed name with no space.
  EXPECT_EQ(holdingSearchText(h), QStringLiteral("FINCAGIP"));
  setText(h, "NombreRe", QStringLiteral("ANA RUIZ"));
  setText(h, "NomAse1", QStringLiteral("LUIS GIL"));
  at(h, "NoExenta") = Value::ofLogical(false);
  // With NoExenta false the mark disappears. Blank parts in the middle still keep their
  // separators, so three spaces stand between the responsible's name and the advisor's name.
  EXPECT_EQ(holdingSearchText(h), QStringLiteral("FINCA ANA RUIZ   LUIS GIL"));
  // Every part full: kept within the field, the advice mark still at its end.
  for (const char* n : {"Nombre", "NombreRe", "Localidad", "NomApli1", "NomAse1", "Observa1"})
    setText(h, n, QString(200, QLatin1Char('X')).left(static_cast<int>(at(h, n).str.size())));
  at(h, "NoExenta") = Value::ofLogical(true);
  const QString text = holdingSearchText(h);
  // The joined text is cut to 200 characters.
  EXPECT_EQ(text.size(), 200);
  // The cut falls on the parts, not on the mark: GIP still takes the last three places after an X.
  EXPECT_TRUE(text.endsWith(QStringLiteral("XGIP")));
}

TEST(HoldingRecord, FolderNamesKeepOnlySafeCharacters) {
  // These cases show that letters, digits, '-' and '_' survive, while '.', '/', ':', '\', spaces
  // and 'Ñ' are dropped. A name made only of dots or blanks ends up empty.
  const std::pair<const char*, const char*> cases[] = {
      {"12345678Z", "12345678Z"}, {"B-12.345/67", "B-1234567"}, {"../../etc", "etc"},
      {"C:\\X_1", "CX_1"},        {"   ", ""},                  {"..", ""},
      {"Ñ12", "12"},
  };
  for (const auto& [typed, expected] : cases) EXPECT_EQ(sanitizedName(QString::fromUtf8(typed)), QString::fromUtf8(expected)) << typed;
  // The base and the sanitized name are joined with '/': "B-12/3" becomes "B-123".
  EXPECT_EQ(documentsFolder("/data", QStringLiteral("B-12/3")), std::optional<std::string>("/data/B-123"));
  // A name that sanitizes to nothing gives no folder at all, rather than the base folder itself.
  EXPECT_FALSE(documentsFolder("/data", QStringLiteral(" ./ ")));
}

TEST(HoldingRecord, ANewHoldingTakesTheNextNumberTheStaffAndItsFolder) {
  Farm f;
  // Holding 9 is the only and highest holding, so the new one must be numbered 10.
  const uint32_t nine = f.holding(9, "NUEVE");
  Cursor& e = f.c("EXPLOTA");
  e.go(nine);
  e.replace({{"NomApli1", Value::ofChar("PEDRO APLICADOR")}, {"TipApli1", Value::ofChar("Cualificado")},
             {"NomAse2", Value::ofChar("MARTA ASESORA")}, {"TipoEx", Value::ofChar("PI   -Producción integrada")},
             {"DesEqui1", Value::ofChar("ATOMIZADOR")}, {"Domicilio", Value::ofChar("C/ REAL 1")}});
  e.setOrder(1);
  e.goTop();
  Fields h = newHoldingFields(f.c("EXPLOTA"));
  // Building the new holding's fields must leave the holdings cursor where it was; row 1 is
  // holding 9's row.
  EXPECT_EQ(e.recno(), 1u);  // the holdings cursor keeps its row
  EXPECT_EQ(trimmed(h, "NomApli1"), QStringLiteral("PEDRO APLICADOR"));
  EXPECT_EQ(trimmed(h, "NomAse2"), QStringLiteral("MARTA ASESORA"));
  // A new holding starts with the euro mark in its two-place currency field and a twelve-space
  // invoice number.
  EXPECT_EQ(text(h, "Moneda"), QStringLiteral("€ "));
  EXPECT_EQ(text(h, "NumFactu"), QString(12, QLatin1Char(' ')));
  EXPECT_EQ(trimmed(h, "DesEqui1"), QString());   // machines are not copied
  EXPECT_EQ(trimmed(h, "Domicilio"), QString());  // nor addresses
  setText(h, "Nombre", QStringLiteral("LOS ALAMOS"));
  // The typed tax number has a leading space and punctuation, so both storage and the folder name
  // are exercised.
  setText(h, "Nif", QStringLiteral(" B-12/3.45"));
  setText(h, "NumFactu", QStringLiteral("57"));
  data::ShownRow added;
  ASSERT_TRUE(saveHolding(f.s(), h, added, HoldingForm::WithInvoices));
  // The holding number is stored right-aligned in four places: 10 becomes "  10".
  EXPECT_EQ(e.text("NExplota"), QStringLiteral("  10"));
  // The leading space is dropped and the value is left-aligned and padded, while the punctuation
  // is kept in the stored field.
  EXPECT_EQ(e.text("Nif"), QStringLiteral("B-12/3.45 "));
  // The invoice number is right-aligned in twelve places: "57" gets ten leading spaces.
  EXPECT_EQ(e.text("NumFactu"), QStringLiteral("          57"));
  // NoExenta is false, so the search text carries no mark. The name and the copied applicator are
  // joined with the blank parts' spacing between them.
  EXPECT_EQ(e.trimmed("Texto"), QStringLiteral("LOS ALAMOS   PEDRO APLICADOR"));
  // The folder name comes from the sanitized tax number: "B-12/3.45" gives "B-12345".
  EXPECT_TRUE(fs::is_directory(f.dir.path() / "B-12345"));
}

TEST(HoldingRecord, FormTwoLeavesTheInvoiceSettingsAndAnEmptyTaxNumberMakesNoFolder) {
  Farm f;
  f.activate(1);
  Cursor& e = f.c("EXPLOTA");
  // The stored row is given invoice settings that the dialog fields below try to change.
  e.replace({{"FactuL", Value::ofLogical(true)}, {"NumFactu", Value::ofChar("         120")},
             {"Canarias", Value::ofLogical(true)}});
  Fields h = holdingFields(f.c("EXPLOTA"));
  data::ShownRow shown(f.c("EXPLOTA"));
  at(h, "FactuL") = Value::ofLogical(false);
  setText(h, "NumFactu", QStringLiteral("1"));
  at(h, "Canarias") = Value::ofLogical(false);
  setText(h, "Observa1", QStringLiteral("REGADIO"));
  const auto before = fs::directory_iterator(f.dir.path());
  const size_t entries = static_cast<size_t>(std::distance(before, fs::directory_iterator()));
  // Saved with the form that has no invoice page, so the changed FactuL, NumFactu and Canarias
  // values must not reach the row.
  ASSERT_TRUE(saveHolding(f.s(), h, shown, HoldingForm::WithoutInvoices));
  EXPECT_TRUE(e.logical("FactuL"));
  EXPECT_EQ(e.text("NumFactu"), QStringLiteral("         120"));
  EXPECT_TRUE(e.logical("Canarias"));
  // Fields outside the invoice settings are still written by this form.
  EXPECT_EQ(e.trimmed("Observa1"), QStringLiteral("REGADIO"));
  // The holding's tax number is empty here. Saving creates no folder, so the number of entries in
  // the farm folder is unchanged.
  EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(f.dir.path()), fs::directory_iterator())), entries);
}

TEST(HoldingRecord, DocumentsListTheFilesOfTheFolder) {
  Farm f;
  fs::create_directories(f.dir.path() / "B123");
  // The file name is in mixed case on disk.
  std::ofstream(f.dir.path() / "B123" / "Contrato.PDF") << "x";
  const auto docs = documentsOf(f.path(), QStringLiteral("B123"));
  ASSERT_EQ(docs.size(), 1u);
  // The listed text shows the name lowercased.
  EXPECT_TRUE(docs[0].text.endsWith(QStringLiteral("B123/contrato.pdf")));
  EXPECT_TRUE(fs::exists(docs[0].path.toStdString()));  // the real name opens, whatever the case shown
  // An empty folder name gives an empty list.
  EXPECT_TRUE(documentsOf(f.path(), QString()).empty());
  // So does a folder that does not exist.
  EXPECT_TRUE(documentsOf(f.path(), QStringLiteral("NOHAY")).empty());
}

TEST(Enclosures, ANewOneBorrowsFromThePlotsLastAndSavesItsCode) {
  Farm f;
  f.holding(12, "DOCE");
  f.plot(12, 3, "LA NORIA");
  f.activate(12, 3);
  // The plot has no enclosure yet, so there is nothing to borrow. The SIGPAC parts and the date
  // start empty, and Cuaderno starts true.
  Fields first = newEnclosureFields(f.c("RECINTOS"), n4(12), n3(3));
  EXPECT_TRUE(logical(first, "Cuaderno"));
  EXPECT_TRUE(at(first, "Fecha").date.isEmpty());
  EXPECT_EQ(trimmed(first, "Provincia"), QString());
  setText(first, "Provincia", QStringLiteral("41"));
  setText(first, "Municipio", QStringLiteral("91"));
  setText(first, "Poligono", QStringLiteral("12"));
  setText(first, "Parcela", QStringLiteral("345"));
  setText(first, "UsoSig1", QStringLiteral("OV-Olivar"));
  setText(first, "SecaRi", QStringLiteral("SECANO"));
  setText(first, "Nota1", QStringLiteral("NO SE PRESTA"));
  at(first, "Fecha") = Value::ofDate(Date::fromYmd(2022, 1, 10));
  data::ShownRow firstRow;
  ASSERT_TRUE(saveEnclosure(f.s(), first, firstRow));
  Cursor& r = f.c("RECINTOS");
  // The first enclosure of the plot is numbered 1, right-aligned in three places.
  EXPECT_EQ(r.text("NRecinto"), QStringLiteral("  1"));
  // The blank Agregado and Zona fields are saved as 0.
  EXPECT_EQ(r.trimmed("Agregado"), QStringLiteral("0"));
  EXPECT_EQ(r.trimmed("Zona"), QStringLiteral("0"));
  // The identifier joins holding 12, plot 3 and enclosure 1 without padding: "12" + "3" + "1".
  EXPECT_EQ(r.trimmed("Identifi"), QStringLiteral("1231"));

  // The second new enclosure copies the SIGPAC parts, Agregado, land use, dry or irrigated, and
  // date from the plot's last enclosure. It does not copy the notes or the Recinto part.
  Fields second = newEnclosureFields(f.c("RECINTOS"), n4(12), n3(3));
  EXPECT_EQ(trimmed(second, "Provincia"), QStringLiteral("41"));
  EXPECT_EQ(trimmed(second, "Parcela"), QStringLiteral("345"));
  EXPECT_EQ(trimmed(second, "Agregado"), QStringLiteral("0"));
  EXPECT_EQ(trimmed(second, "UsoSig1"), QStringLiteral("OV-Olivar"));
  EXPECT_EQ(trimmed(second, "SecaRi"), QStringLiteral("SECANO"));
  EXPECT_EQ(at(second, "Fecha").date, Date::fromYmd(2022, 1, 10));
  EXPECT_EQ(trimmed(second, "Nota1"), QString());
  EXPECT_EQ(trimmed(second, "Recinto"), QString());
  data::ShownRow secondRow;
  ASSERT_TRUE(saveEnclosure(f.s(), second, secondRow));
  // It takes the next number, 2, so its identifier becomes "1232".
  EXPECT_EQ(r.trimmed("Identifi"), QStringLiteral("1232"));
  // A zero second value gives the first value, 1.5.
  EXPECT_EQ(cultivatedAfterSigpacSurface(1.5, 0), 1.5);
  // A nonzero second value is kept even though the first value is larger.
  EXPECT_EQ(cultivatedAfterSigpacSurface(2, 1.5), 1.5);
}

TEST(Plots, DocumentFolderIsRememberedUnlessItWouldBeCut) {
  Farm f;
  // The folder is everything before the last '/'.
  EXPECT_EQ(folderOf(QStringLiteral("/home/ana/fotos/olivo.jpg")), QStringLiteral("/home/ana/fotos"));
  // A blank path gives an empty folder.
  EXPECT_EQ(folderOf(QStringLiteral("  ")), QString());
  ASSERT_TRUE(saveLastDocumentFolder(f.c("FRECU2"), f.s().services(), QStringLiteral("/home/ana/fotos")));
  EXPECT_EQ(f.c("FRECU2").trimmed("RutaDocu"), QStringLiteral("/home/ana/fotos"));
  // A 150-character folder would not fit RutaDocu. The call still returns true, but the stored
  // folder stays the previous one.
  ASSERT_TRUE(saveLastDocumentFolder(f.c("FRECU2"), f.s().services(), QString(150, QLatin1Char('d'))));
  EXPECT_EQ(f.c("FRECU2").trimmed("RutaDocu"), QStringLiteral("/home/ana/fotos"));
}

TEST(Selection, ToggleKeepsBothListsAlignedAndAllFlips) {
  PlotSelection s;
  const QString one = selectionText(QStringLiteral("  1"), QStringLiteral("OLIVAR"));
  const QString three = selectionText(QStringLiteral("  3"), QStringLiteral("HUERTA"));
  // toggle returns true when it adds an entry.
  EXPECT_TRUE(s.toggle(one, 11));
  EXPECT_TRUE(s.toggle(three, 13));
  // It returns false when it removes one, and drops the text and the record number together.
  EXPECT_FALSE(s.toggle(one, 11));
  EXPECT_EQ(s.texts(), QStringList{three});
  EXPECT_EQ(s.records(), std::vector<uint32_t>{13});
  // With every given entry already selected, toggleAll leaves the selection empty.
  s.toggleAll({{one, 11}, {three, 13}});
  EXPECT_TRUE(s.empty());
  EXPECT_TRUE(s.records().empty());
  // With none of them selected, it adds all of them in the given order.
  s.toggleAll({{one, 11}, {three, 13}});
  EXPECT_EQ(s.texts(), (QStringList{one, three}));
  EXPECT_EQ(s.records(), (std::vector<uint32_t>{11, 13}));
  // The selection text is the padded number, a '-', then the name.
  EXPECT_EQ(one, QStringLiteral("  1-OLIVAR"));

  // The noun and its singular or plural form follow the table alias: PARCELAS gives Finca, RECIBOS
  // gives Recibo and CUADERNO gives Recinto.
  EXPECT_EQ(selectionTitle(QStringLiteral("PARCELAS"), 3), QStringLiteral("3 Fincas seleccionadas"));
  EXPECT_EQ(selectionTitle(QStringLiteral("PARCELAS"), 1), QStringLiteral("1 Finca seleccionada"));
  EXPECT_EQ(selectionTitle(QStringLiteral("RECIBOS"), 2), QStringLiteral("2 Recibos seleccionados"));
  EXPECT_EQ(selectionTitle(QStringLiteral("CUADERNO"), 1), QStringLiteral("1 Recinto seleccionado"));
}

TEST(Totals, PaneSumsComeBackToTheRowTheyLeft) {
  Farm f;
  f.plot(1, 1, "A");
  f.plot(1, 2, "B");
  f.enclosure(1, 1, 1, true, 1.5, 1.25);
  f.enclosure(1, 1, 2, true, 2.25, 0);
  f.enclosure(1, 2, 1, true, 9, 9);
  f.activate(1, 1);
  Cursor& r = f.c("RECINTOS");
  // The cursor is moved off the first row so the test can check that the totals return it to this
  // row.
  r.skip();
  const uint32_t at = r.recno();
  // Only plot 1 of holding 1 is summed. SIGPAC is 1.5 + 2.25 = 3.75 and cultivated is 1.25 + 0 =
  // 1.25, while plot 2's 9 and 9 are left out. A zero cultivated surface is not replaced by the
  // SIGPAC one here.
  const EnclosureTotals e = enclosureTotals(r, n4(1), n3(1));
  EXPECT_DOUBLE_EQ(e.sigpac, 3.75);
  EXPECT_DOUBLE_EQ(e.cultivated, 1.25);
  EXPECT_EQ(r.recno(), at);
  // The total is shown in eight places with four decimals, and zero is shown as blanks.
  EXPECT_EQ(surfaceTotalText(e.sigpac), QStringLiteral("  3.7500"));
  EXPECT_EQ(surfaceTotalText(0), QStringLiteral("        "));

  f.expense(1, 1, 2022, 1, 100.5);
  f.expense(1, 1, 2022, 1, 20, Date::fromYmd(2022, 4, 1));
  f.expense(1, 1, 2022, 2, 300);
  f.expense(1, 1, 2021, 2, 999);  // another campaign
  f.production(1, 1, 2022, 1000, 950, 475.25);
  f.production(1, 1, 2022, 500, 480, 240);
  for (const char* alias : {"GASTOS", "PRODU"}) {
    Cursor& c = f.c(alias);
    c.setOrder(1);
    // The scope key is holding, plot and campaign concatenated, which leaves the 2021 expense out.
    c.setScope(Value::ofChar(n4(1) + n3(1) + "2022"));
    c.goTop();
  }
  const MoneyTotals m = expenseTotals(f.c("GASTOS"));
  // Type 1 rows are expenses: 100.5 + 20 = 120.5. The dated row counts as well. The type 2 row,
  // 300, is income.
  EXPECT_DOUBLE_EQ(m.expenses, 120.5);
  EXPECT_DOUBLE_EQ(m.income, 300);
  // The balance is income minus expenses: 300 − 120.5 = 179.5.
  EXPECT_DOUBLE_EQ(m.balance(), 179.5);
  EXPECT_EQ(fixed(m.balance(), 10, 2), QStringLiteral("    179.50"));
  const ProductionTotals p = productionTotals(f.c("PRODU"));
  // Gross is 1000 + 500 = 1500, net is 950 + 480 = 1430, and the amount is 475.25 + 240 = 715.25.
  EXPECT_DOUBLE_EQ(p.gross, 1500);
  EXPECT_DOUBLE_EQ(p.net, 1430);
  EXPECT_DOUBLE_EQ(p.amount, 715.25);
  // Summing leaves the production cursor on a row, not past the end.
  EXPECT_FALSE(f.c("PRODU").eof());
}

TEST(WindowLogic, CountersCampaignStepsAndButtons) {
  // Counters are zero-padded to four digits. Longer values are kept whole.
  EXPECT_EQ(counterDigits(0), QStringLiteral("0000"));
  EXPECT_EQ(counterDigits(37), QStringLiteral("0037"));
  EXPECT_EQ(counterDigits(12345), QStringLiteral("12345"));

  // 2000 is the lowest campaign accepted. Stepping down from it is refused, the campaign stays
  // 2000, and the message names the refused 1999/2000.
  CampaignStep down = stepCampaign(2000, -1);
  EXPECT_TRUE(down.refused);
  EXPECT_EQ(down.campaign, 2000);
  EXPECT_EQ(down.message, QStringLiteral("Campaña 1999/2000 fuera de rango"));
  EXPECT_EQ(stepCampaign(2022, +1).campaign, 2023);
  EXPECT_EQ(stepCampaign(2001, -1).campaign, 2000);
  EXPECT_FALSE(stepCampaign(2001, -1).refused);
  // A typed 2011 gives 2010, and a typed 1990 is refused.
  EXPECT_EQ(typedCampaign(2011).campaign, 2010);
  EXPECT_TRUE(typedCampaign(1990).refused);

  struct Case {
    unsigned plots, enclosures, expenses, production;
    PaneButtons expected;
  };
  // Edit buttons need rows in their own pane. The new-enclosure, new-expense and new-production
  // buttons need a plot. SIGPAC needs at least one enclosure, and nothing is allowed without
  // plots.
  const Case cases[] = {
      {0, 0, 0, 0, {}},
      {2, 0, 0, 0, {true, true, false, true, false, true, false, false}},
      {2, 3, 1, 0, {true, true, true, true, true, true, false, true}},
      {1, 1, 0, 4, {true, true, true, true, false, true, true, true}},
  };
  for (const Case& c : cases) {
    const PaneButtons b = paneButtons(c.plots, c.enclosures, c.expenses, c.production);
    const PaneButtons& e = c.expected;
    // Comparing the tied flags checks all eight at once. The streamed counts name the failing
    // case.
    EXPECT_EQ(std::tie(b.plotEdit, b.enclosureNew, b.enclosureEdit, b.expenseNew, b.expenseEdit, b.productionNew,
                       b.productionEdit, b.sigpac),
              std::tie(e.plotEdit, e.enclosureNew, e.enclosureEdit, e.expenseNew, e.expenseEdit, e.productionNew,
                       e.productionEdit, e.sigpac))
        << c.plots << " " << c.enclosures << " " << c.expenses << " " << c.production;
  }
}

TEST(SharedLists, CodesAndSuppliersInTheirOrder) {
  Farm f;
  f.add("PROVEEDO", Row().set("Codigo", "002").set("Nombre", "AGROQUIMICOS DEL SUR"));
  f.add("PROVEEDO", Row().set("Codigo", "001").set("Nombre", "ZUMOS VEGA"));
  // Four codes are loaded; the first is code 001 with its description.
  CARGACODIGOS(f.s());
  ASSERT_EQ(shared().codigos.size(), 4);
  EXPECT_EQ(shared().codigos.front(), QStringLiteral("001 - Productos fitosanitarios"));
  // ProveOrd 0 orders by name, so the 000 entry falls between the two added suppliers.
  CARGAPROVEEDO(f.s());  // ProveOrd 0: by name
  EXPECT_EQ(shared().proveedores,
            (QStringList{QStringLiteral("002 - AGROQUIMICOS DEL SUR"), QStringLiteral("000 - Sin especificar"),
                         QStringLiteral("001 - ZUMOS VEGA")}));
  f.c("FRECU2").goTop();
  // ProveOrd 1 orders by code, so 000 comes first.
  f.c("FRECU2").put("ProveOrd", 1);
  CARGAPROVEEDO(f.s());
  EXPECT_EQ(shared().proveedores.front(), QStringLiteral("000 - Sin especificar"));
  // After loading, the suppliers cursor is left on the top row of the code order.
  EXPECT_EQ(f.c("PROVEEDO").text("Codigo"), QStringLiteral("000"));  // left on the top row
}

}  // namespace
