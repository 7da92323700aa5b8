// The import of holdings from a producers workbook and a parcels workbook: the numbering of
// holdings, plots and enclosures, the municipality names, the surfaces and the merge.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <variant>
#include <xlsxwriter.h>

#include "data/catalogue.h"
#include "data/tables.h"
#include "holdings/import_logic.h"
#include "holdings/import_window.h"
#include "platform/gui/data_grid.h"
#include "support/child.h"
#include "support/dialogs.h"
#include "data/locks.h"
#include <QPushButton>
#include "holdings_testing.h"
#include "platform/db/table.h"
#include "platform/sheet/workbook.h"

using namespace holdingstest;

namespace {

using platform::db::RowValues;
namespace fs = std::filesystem;
using platform::sheet::Cell;
using SheetValue = std::variant<double, std::string>;
// Sheet rows from row 4 on (1 to 3 are headings), columns from 1.
using SheetRows = std::vector<std::map<int, SheetValue>>;

std::string writeWorkbook(const std::string& path, const SheetRows& rows) {
  lxw_workbook* wb = workbook_new(path.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  worksheet_write_string(ws, 1, 0, "CABECERA", nullptr);  // the used range starts at row 2
  for (size_t i = 0; i < rows.size(); ++i)
    for (const auto& [col, v] : rows[i]) {
      const auto r = static_cast<lxw_row_t>(i + 3);
      const auto c = static_cast<lxw_col_t>(col - 1);
      if (const double* n = std::get_if<double>(&v)) worksheet_write_number(ws, r, c, *n, nullptr);
      else worksheet_write_string(ws, r, c, std::get<std::string>(v).c_str(), nullptr);
    }
  workbook_close(wb);
  return path;
}

std::map<int, SheetValue> producer(const char* dni, const char* name, const char* ape1, const char* ape2, double province,
                                   double town, double postcode) {
  return {{2, dni},      {3, name},  {4, ape1},     {5, ape2},           {6, "CALLE MAYOR 1"}, {7, postcode},
          {8, province}, {9, town},  {10, 950111222.0}, {15, "PUEBLO HOJA"}, {16, "PROV HOJA"}};
}
std::map<int, SheetValue> parcel(const char* nif, double parcelNumber, double hectares) {
  return {{1, nif}, {4, 4.0}, {5, 91.0}, {6, 12.0}, {7, parcelNumber}, {8, 1.0}, {10, hectares}, {74, "B0000000"}};
}

TEST(ImportNumbering, PlotsAndEnclosuresInSheetOrder) {
  struct Step {
    const char* holding;
    const char* parcel;
    int plot, enclosure;
  };
  const std::vector<std::vector<Step>> cases = {
      {{"A", "7", 1, 1}, {"A", "7", 1, 2}, {"A", "9", 2, 1}, {"B", "7", 1, 1}},
      {{"A", "7", 1, 1}, {"A", "9", 2, 1}, {"A", "7", 3, 1}},          // sheet order, not sorted
      {{"A", "7", 1, 1}, {"B", "7", 1, 1}, {"A", "9", 2, 1}, {"A", "9", 2, 2}},  // a later run goes on
  };
  for (const auto& steps : cases) {
    holdings::ParcelNumbering n;
    for (const Step& s : steps) {
      const holdings::PlotNumbering got = n.next(QString::fromLatin1(s.holding), QString::fromLatin1(s.parcel));
      EXPECT_EQ(got.plot, s.plot) << s.holding << ":" << s.parcel;
      EXPECT_EQ(got.enclosure, s.enclosure) << s.holding << ":" << s.parcel;
    }
  }
}

TEST(ImportTexts, CellsAndLostLetters) {
  EXPECT_EQ(holdings::cellText(Cell::ofNumber(41), false), QStringLiteral("        41"));
  EXPECT_EQ(holdings::cellText(Cell::ofNumber(1.23456), true), QStringLiteral("    1.2346"));
  EXPECT_EQ(holdings::cellText(Cell::ofDateTime(QDateTime(QDate(2021, 3, 17), QTime(9, 5))), false), QStringLiteral("2021031709"));
  EXPECT_EQ(holdings::cellText(Cell::ofText(QStringLiteral(" A ")), false), QStringLiteral(" A "));
  EXPECT_EQ(holdings::cellText(Cell{}, false), QString());
  EXPECT_EQ(holdings::QUITAACENTO(QStringLiteral(" MU?OZ ")), QStringLiteral("MUÑOZ"));
  EXPECT_EQ(holdings::QUITAACENTO(QStringLiteral("IBA?")), QStringLiteral("IBAÑ"));
}

struct ImportRun : ::testing::Test {
  void SetUp() override {
    // The municipalities shipped beside the program: province 4, municipality 91, and 910.
    const data::TableDef& def = *data::findTable(tables::LOCALIDA::kName);
    auto t = platform::db::Table::create(f.path() + "/LOCALIDA.DBF", def.fields, def.codePage);
    t->close();
    f.s().workspace().open("LOCALIDA", "LOCALIDA", platform::db::OpenMode::Shared, false);
    Cursor& loc = f.s().cursor(tables::alias::LOCALIDA);
    using L = tables::LOCALIDA;
    loc.append(RowValues().set(L::CODIPROV, "4 ").set(L::CATAS, "910").set(L::NOMBREPR, "ALMERIA").set(L::NOMBREMU, "OTRO"));
    loc.append(RowValues().set(L::CODIPROV, "4 ").set(L::CATAS, "91").set(L::NOMBREPR, "ALMERIA").set(L::NOMBREMU, "HUERCAL"));
    f.s().workspace().close("LOCALIDA");
    f.add("EXPLOTA", Row().set("NExplota", "  20").set("Nombre", "VIEJA").set("Nif", "22222222J"));
  }
  std::string book(const char* name, const SheetRows& rows) { return writeWorkbook(f.path() + "/" + name, rows); }
  Farm f;
};

TEST_F(ImportRun, NumbersNamesAndMergesSkippingExistingHoldings) {
  const auto producers = platform::sheet::Workbook::open(QString::fromStdString(book(
      "p.xlsx", {producer("11111111h", "ana", "mu?oz", "lopez", 4, 91, 4001), producer("22222222J", "b", "c", "d", 4, 91, 4001),
                 producer(" 33333333p ", "eva", "ruiz", "iba?", 7, 1, 7001), producer("", "SIN", "NIF", "", 4, 91, 1)})));
  const auto parcels = platform::sheet::Workbook::open(QString::fromStdString(book(
      "r.xlsx", {parcel("11111111H", 7, 2), parcel("11111111H", 7, 1.5), parcel("11111111H", 9, 1.5),
                 parcel("33333333P", 7, 4.9999), parcel("33333333P", 8, 0), parcel("99999999X", 7, 1),
                 parcel("22222222J", 3, 1), parcel("", 5, 1)})));
  holdings::openImportTables(f.s());
  EXPECT_EQ(holdings::readProducers(f.s(), producers), 3);
  EXPECT_EQ(f.column("PRODUCTOR", "NExplota"), (QStringList{"21", "22", "23"}));
  EXPECT_EQ(f.column("PRODUCTOR", "DNI"), (QStringList{"11111111H", "22222222J", "33333333P"}));
  // "4" and "91" make the key "4 91", which finds 91 and not 910; an unknown place keeps the sheet's.
  EXPECT_EQ(f.column("PRODUCTOR", "LOCALIDAD"), (QStringList{"HUERCAL", "HUERCAL", "PUEBLO HOJA"}));
  EXPECT_EQ(holdings::readParcels(f.s(), parcels), 7);
  EXPECT_EQ(f.column("PARCE", "NExplota"), (QStringList{"21", "21", "21", "23", "23", "", "22"}));
  EXPECT_EQ(f.column("PARCE", "Identifi"), (QStringList{"2111", "2112", "2121", "2311", "2321", "", "2211"}));
  EXPECT_EQ(f.column("PARCE", "Nombre")[0], QStringLiteral("PARCELA 1    4-91-12-7"));
  EXPECT_EQ(f.numbers("PARCE", "SuperParce"), (std::vector<double>{0, 3.5, 1.5, 4.9999, 0, 0, 1}));
  EXPECT_EQ(f.numbers("PRODUCTOR", "Superficie"), (std::vector<double>{5, 1, 4.9999}));

  holdings::ImportValues values;
  values.nomAse1 = QStringLiteral("ASESOR");
  values.usoSig1 = holdings::importLandUses()[12];
  const holdings::MergeCounts counts = holdings::mergeImport(f.s(), values);
  EXPECT_EQ(counts.holdings, 2);
  EXPECT_EQ(counts.existing, 1);
  EXPECT_EQ(counts.plots, 4);  // the zero-hectare plot too
  EXPECT_EQ(counts.enclosures, 5);
  EXPECT_EQ(f.column("PRODUCTOR", "NOTA"), (QStringList{"", "YA EXISTE", ""}));
  const QStringList numbers = f.column("EXPLOTA", "NExplota");
  EXPECT_TRUE(numbers.contains("21") && numbers.contains("23") && !numbers.contains("22"));

  data::OwnCursor h(f.s().workspace(), tables::EXPLOTA::kName, tables::EXPLOTA::Tag::NEXPLOTA);
  ASSERT_TRUE(h->seek(Value::ofChar("  21")));
  EXPECT_EQ(h->trimmed(tables::EXPLOTA::Nombre), QStringLiteral("ANA MUÑOZ LOPEZ"));
  EXPECT_EQ(h->get(tables::EXPLOTA::Cpostal), QStringLiteral("04001"));
  EXPECT_TRUE(h->get(tables::EXPLOTA::NoExenta));
  EXPECT_TRUE(h->trimmed(tables::EXPLOTA::Texto).endsWith(QStringLiteral("GIP")));
  ASSERT_TRUE(h->seek(Value::ofChar("  23")));
  EXPECT_EQ(h->trimmed(tables::EXPLOTA::Nombre), QStringLiteral("EVA RUIZ IBAÑ"));  // the "?" at the end too
  EXPECT_FALSE(h->get(tables::EXPLOTA::NoExenta));  // exactly the threshold
  EXPECT_EQ(holdings::mergeMessages(counts),
            (QStringList{"Se han añadido 2 registros de productores a la lista de explotaciones.",
                         "No se han añadido 1 registros de productores a la lista de explotaciones por que ya existen en ella.",
                         "Se han añadido 4 registros de parcelas a la lista de parcelas.",
                         "Se han añadido 5 registros de recintos a la lista de recintos."}));
  const QStringList plots = f.column("PARCELAS", "Nombre");
  EXPECT_TRUE(plots.contains(QStringLiteral("PARCELA 2    4-91-12-8")));
  holdings::closeImportTables(f.s());
}

TEST_F(ImportRun, TheWindowReadsBothWorkbooksMergesAndReorganises) {
  const std::string p = book("p.xlsx", {producer("11111111H", "ANA", "SOL", "", 4, 91, 4001),
                                        producer("22222222J", "B", "C", "D", 4, 91, 4001)});
  const std::string r = book("r.xlsx", {parcel("11111111H", 7, 2), parcel("77777777B", 7, 1)});
  std::ofstream(f.path() + "/roto.xlsx") << "no es un libro";
  auto& prompter = f.fakes.prompter;
  prompter.files = {"", QString::fromStdString(f.path() + "/roto.xlsx"), QString::fromStdString(p),
                    QString::fromStdString(r)};
  bool ran = false;
  testsupport::dialogs::onNextDialog([&](QDialog* w) {
    auto* window = qobject_cast<holdings::ImportWindow*>(w);
    ASSERT_TRUE(window);
    ran = true;
    auto* merge = w->findChild<QPushButton*>(QStringLiteral("btnMerge"));
    auto* parcelsButton = w->findChild<QPushButton*>(QStringLiteral("btnParcels"));
    EXPECT_FALSE(merge->isEnabled());
    EXPECT_FALSE(parcelsButton->isEnabled());
    window->readWorkbook(true);  // nothing chosen
    EXPECT_EQ(prompter.lastText(), holdings::kNoWorkbook);
    window->readWorkbook(true);  // a damaged file
    EXPECT_TRUE(prompter.lastText().contains(QStringLiteral("No se ha cambiado nada")));
    testsupport::dialogs::onNextDialog([](QDialog* d) { testsupport::dialogs::click(d, "btnAccept"); }, w);
    window->readWorkbook(true);
    EXPECT_EQ(prompter.lastText(), QStringLiteral("Hay 2 registros de productores. Sólo se importarán aquellos que no "
                                                  "figuren en la lista de explotaciones"));
    EXPECT_TRUE(parcelsButton->isEnabled());
    testsupport::dialogs::onNextDialog([](QDialog* d) { testsupport::dialogs::click(d, "btnAccept"); }, w);
    window->readWorkbook(false);
    EXPECT_EQ(prompter.lastText(), QStringLiteral("Hay 2 registros de parcelas/recintos"));
    ASSERT_TRUE(merge->isEnabled());
    // The parcel of a producer not read shows red.
    auto* grid = w->findChild<platform::gui::DataGrid*>(QStringLiteral("parcelsGrid"));
    EXPECT_EQ(grid->model()->index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0xFF, 0x28, 0x28));
    if (const QString shots = qEnvironmentVariable("AGRO_SCREENSHOTS"); !shots.isEmpty())
      w->grab().save(shots + QStringLiteral("/importar-explotaciones.png"));
    testsupport::dialogs::click(w, "btnMerge");
    EXPECT_FALSE(merge->isVisible());
    auto* producers = w->findChild<platform::gui::DataGrid*>(QStringLiteral("producersGrid"));
    EXPECT_EQ(producers->model()->index(1, 0).data().toString().trimmed(), QStringLiteral("YA EXISTE"));
    w->accept();
  });
  holdings::IMPORTARXLS(f.s(), nullptr);
  ASSERT_TRUE(ran);
  EXPECT_TRUE(f.column("EXPLOTA", "Nombre").contains(QStringLiteral("ANA SOL")));
  EXPECT_EQ(f.column("RECINTOS", "Identifi").count(QStringLiteral("2111")), 1);
  // The reorganisation ran to its end: no message after the merge's own.
  EXPECT_EQ(prompter.shown.back().text, QStringLiteral("Se han añadido 1 registros de recintos a la lista de recintos."));
  EXPECT_FALSE(fs::exists(fs::path(f.path()) / "REORGANIZA.TMP"));
}

TEST_F(ImportRun, ANumberGivenElsewhereMeanwhileIsNotTakenTwice) {
  const auto producers = platform::sheet::Workbook::open(QString::fromStdString(
      book("p.xlsx", {producer("11111111H", "ana", "b", "c", 4, 91, 4001), producer("33333333P", "eva", "d", "e", 4, 91, 4001)})));
  holdings::openImportTables(f.s());
  ASSERT_EQ(holdings::readProducers(f.s(), producers), 2);
  ASSERT_EQ(f.column("PRODUCTOR", "NExplota"), (QStringList{"21", "22"}));
  // Between reading the workbooks and merging them, another station adds holding 21.
  ASSERT_EQ(testsupport::runChildren("import_station_adds_holding", {{f.path(), "  21"}}), std::vector<int>{0});

  const holdings::MergeCounts counts = holdings::mergeImport(f.s(), holdings::ImportValues{});
  EXPECT_EQ(counts.holdings, 1);
  EXPECT_EQ(counts.taken, 1);
  EXPECT_EQ(f.column("PRODUCTOR", "NOTA"), (QStringList{"OCUPADO", ""}));
  QStringList numbers = f.column("EXPLOTA", "NExplota");
  numbers.sort();
  EXPECT_EQ(numbers, (QStringList{"1", "20", "21", "22"}));  // "1": the seeded holding
  data::OwnCursor h(f.s().workspace(), tables::EXPLOTA::kName, tables::EXPLOTA::Tag::NEXPLOTA);
  ASSERT_TRUE(h->seek(Value::ofChar("  21")));
  EXPECT_EQ(h->trimmed(tables::EXPLOTA::Nombre), QStringLiteral("OTRO PUESTO"));
  EXPECT_EQ(holdings::mergeMessages(counts)[1],
            QStringLiteral("No se han añadido 1 registros de productores porque otro puesto ha dado de alta explotaciones "
                           "con su número; vuelva a leer los libros para importarlos."));
  holdings::closeImportTables(f.s());
}

}  // namespace

// Another station adding a holding with a given number. args: folder, number.
AGRO_CHILD(import_station_adds_holding) {
  try {
    storetest::RealClock clock;
    testsupport::ScriptedPrompter prompter;
    testsupport::RecordingSound sound;
    data::Store store(args.at(0), {&prompter, &sound, &clock, nullptr});
    platform::db::Cursor& e =
        store.workspace().open(std::string(tables::alias::EXPLOTA.name), std::string(tables::EXPLOTA::kName));
    const bool saved = data::saveNew(store.services(), e,
                                     platform::db::RowValues()
                                         .set(tables::EXPLOTA::NExplota, QString::fromStdString(args.at(1)))
                                         .set(tables::EXPLOTA::Nombre, QStringLiteral("OTRO PUESTO")));
    store.closeAll();
    return saved ? 0 : 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
