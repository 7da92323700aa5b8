// The import of holdings from a producers workbook and a parcels workbook: the numbering of
// holdings, plots and enclosures, the municipality names, the surfaces and the merge.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <fstream>
#include <variant>
#include <xlsxwriter.h>

#include "data/catalogue.h"
#include "data/tables.h"
#include "holdings/import_logic.h"
#include "holdings/import_window.h"
#include "holdings/holding_logic.h"
#include "platform/gui/data_grid.h"
#include "support/child.h"
#include "support/dialogs.h"
#include "data/locks.h"
#include <QGuiApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <atomic>
#include <future>
#include <thread>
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

// The reading dialog opens the workbook in the background: "Aceptar" once it is open.
void acceptOnceOpen(QDialog* d) {
  auto* accept = d->findChild<QPushButton*>(QStringLiteral("btnAccept"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return accept->isEnabled(); }, 20000));
  testsupport::dialogs::click(d, "btnAccept");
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
  // What rounds to nothing has no sign.
  EXPECT_EQ(holdings::cellText(Cell::ofNumber(-0.0), false), QStringLiteral("         0"));
  EXPECT_EQ(holdings::cellText(Cell::ofNumber(-0.3), false), QStringLiteral("         0"));
  EXPECT_EQ(holdings::cellText(Cell::ofNumber(-0.00001), true), QStringLiteral("    0.0000"));
  EXPECT_EQ(holdings::cellText(Cell::ofNumber(-2), false), QStringLiteral("        -2"));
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
    loc.append(RowValues().set(L::CODIPROV, "4 ").set(L::CATAS, "91").set(L::NOMBREPR, "ALMERIA")
                   .set(L::NOMBREMU, "HUERCAL DE ALMERIA Y SU VEGA"));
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
  // The list's field holds the first 20 characters of a longer name.
  EXPECT_EQ(f.column("PRODUCTOR", "LOCALIDAD"), (QStringList{"HUERCAL DE ALMERIA Y", "HUERCAL DE ALMERIA Y", "PUEBLO HOJA"}));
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
  // The holding's own address takes the whole name; the holder's town field its first 20.
  EXPECT_EQ(h->trimmed(tables::EXPLOTA::LocaEx), QStringLiteral("HUERCAL DE ALMERIA Y SU VEGA"));
  EXPECT_EQ(h->trimmed(tables::EXPLOTA::Localidad), QStringLiteral("HUERCAL DE ALMERIA Y"));
  EXPECT_EQ(h->trimmed(tables::EXPLOTA::ProvinEx), QStringLiteral("ALMERIA"));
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
    testsupport::dialogs::onNextDialog(acceptOnceOpen, w);
    window->readWorkbook(true);
    EXPECT_EQ(prompter.lastText(), QStringLiteral("Hay 2 registros de productores. Sólo se importarán aquellos que no "
                                                  "figuren en la lista de explotaciones"));
    EXPECT_TRUE(parcelsButton->isEnabled());
    testsupport::dialogs::onNextDialog(acceptOnceOpen, w);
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

// What the screen shows, when screenshots are asked for (AGRO_SCREENSHOTS: the folder).
void screenshot(const char* name) {
  const QString shots = qEnvironmentVariable("AGRO_SCREENSHOTS");
  if (shots.isEmpty()) return;
  QTest::qWait(300);
  QGuiApplication::primaryScreen()->grabWindow(0).save(shots + QLatin1Char('/') + QString::fromLatin1(name));
}

// The reading dialog opens the workbook off the window's thread: it shows it is busy, the
// window goes on answering, and "Cancelar" closes it at once while the open still runs, leaving
// nothing behind. Cancelled while the rows go into the list, the list is left as it was (and the
// producers' surfaces too); read again, every row comes.
TEST_F(ImportRun, ReadingRunsInTheBackgroundAndCancelLeavesNothing) {
  SheetRows many;
  for (int i = 0; i < 600; ++i) many.push_back(parcel("11111111H", i / 10 + 1, 0.5));
  const std::string p = book("p.xlsx", {producer("11111111H", "ANA", "SOL", "", 4, 91, 4001)});
  const std::string r = book("r.xlsx", many);
  auto& prompter = f.fakes.prompter;
  prompter.files = {QString::fromStdString(p), QString::fromStdString(r), QString::fromStdString(r)};
  const QString title = QStringLiteral("Preparar datos de parcelas/recintos para importar");
  bool ran = false;
  testsupport::dialogs::onNextDialog([&](QDialog* w) {
    auto* window = qobject_cast<holdings::ImportWindow*>(w);
    ASSERT_TRUE(window);
    ran = true;
    {
      // An open that lasts until it is told to stop (as the reader asks its hook), or until the
      // test lets it end.
      std::promise<void> release;
      std::shared_future<void> released = release.get_future().share();
      std::atomic<bool> opened{false}, stopped{false};
      std::vector<std::thread> leftovers;
      {
        holdings::ReadingDialog d(
            title,
            [released, &opened, &stopped](const std::function<bool()>& cancelled) {
              while (released.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
                if (cancelled()) {
                  stopped = true;
                  throw platform::sheet::SheetCancelled();
                }
              opened = true;
              return holdings::LoadedBook{};
            },
            [](const platform::sheet::Workbook&, const holdings::Progress&) {
              ADD_FAILURE() << "read after a cancel";
              return 0;
            },
            w, &leftovers);
        d.show();
        QTest::qWait(200);  // events go on while the open runs
        EXPECT_EQ(d.findChild<QProgressBar*>(QStringLiteral("meter"))->maximum(), 0);  // busy
        EXPECT_FALSE(d.findChild<QPushButton*>(QStringLiteral("btnAccept"))->isEnabled());
        screenshot("importar-abriendo-libro.png");
        testsupport::dialogs::click(d, "btnCancel");
        EXPECT_FALSE(d.isVisible());
        EXPECT_TRUE(d.cancelled());
        EXPECT_FALSE(opened);
      }
      // The open was told to stop, and stops without the test letting it end.
      for (std::thread& t : leftovers) t.join();
      EXPECT_TRUE(stopped);
      EXPECT_FALSE(opened);
      release.set_value();
    }
    testsupport::dialogs::onNextDialog(acceptOnceOpen, w);
    window->readWorkbook(true);
    ASSERT_EQ(f.column("PRODUCTOR", "DNI"), QStringList{"11111111H"});
    prompter.shown.clear();

    int shownWhenCancelled = 0;
    testsupport::dialogs::onNextDialog([&](QDialog* d) {
      auto* accept = d->findChild<QPushButton*>(QStringLiteral("btnAccept"));
      ASSERT_TRUE(QTest::qWaitFor([&] { return accept->isEnabled(); }, 20000));
      EXPECT_EQ(d->findChild<QProgressBar*>(QStringLiteral("meter"))->maximum(), 600);
      // Pressed as soon as the window answers between rows.
      QTimer::singleShot(0, d, [&, d] {
        shownWhenCancelled = d->findChild<QProgressBar*>(QStringLiteral("meter"))->value();
        screenshot("importar-leyendo-filas.png");
        testsupport::dialogs::click(d, "btnCancel");
      });
      testsupport::dialogs::click(d, "btnAccept");
    }, w);
    window->readWorkbook(false);
    EXPECT_GT(shownWhenCancelled, 0);
    EXPECT_LT(shownWhenCancelled, 600);
    EXPECT_EQ(f.column("PARCE", "NIFPRO"), QStringList());
    EXPECT_EQ(f.numbers("PRODUCTOR", "Superficie"), std::vector<double>{0});
    // The file asked for, and no box after it ("Hay ... registros").
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].kind, testsupport::Shown::Question);
    EXPECT_TRUE(w->findChild<QPushButton*>(QStringLiteral("btnParcels"))->isVisible());

    testsupport::dialogs::onNextDialog(acceptOnceOpen, w);
    window->readWorkbook(false);
    EXPECT_EQ(prompter.lastText(), QStringLiteral("Hay 600 registros de parcelas/recintos"));
    EXPECT_EQ(f.numbers("PRODUCTOR", "Superficie"), std::vector<double>{300});
    w->reject();
  });
  holdings::IMPORTARXLS(f.s(), nullptr);
  ASSERT_TRUE(ran);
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

// A record as "Field=value" for every field that holds something, in the table's order: blank
// texts, zero numbers, false logicals and empty dates are left out, so a comparison also shows
// a field written that should not be.
QStringList filled(Cursor& c, const char* table) {
  const data::TableDef& def = *data::findTable(table);
  QStringList out;
  for (size_t i = 0; i < def.fields.size(); ++i) {
    const Value v = c.get(static_cast<int>(i));
    QString shown;
    switch (def.fields[i].type) {
      case 'N':
        if (v.num != 0) shown = QString::number(v.num, 'f', def.fields[i].decimals);
        break;
      case 'L':
        if (v.log) shown = QStringLiteral("T");
        break;
      case 'D':
        shown = c.text(def.fields[i].name).trimmed();
        break;
      default:
        shown = c.text(def.fields[i].name).trimmed();
    }
    if (!shown.isEmpty()) out << QString::fromStdString(def.fields[i].name) + QLatin1Char('=') + shown;
  }
  return out;
}
// Every live row of a table, each as filled() gives it, in record order.
std::vector<QStringList> rowsOf(Farm& f, const char* table) {
  data::OwnCursor c(f.s().workspace(), table, 0);
  std::vector<QStringList> out;
  for (c->goTop(); !c->eof(); c->skip()) out.push_back(filled(*c, table));
  return out;
}

// The same two books saved by each spreadsheet program in each format (tests/data/workbooks,
// see its script) make the same holdings, plots and enclosures, field by field: codes given as
// numbers, a tax number and a surface made by formulas, accents, a blank key row, a producer
// listed twice, one already in the register, one with a representative, one parcel of a
// producer not in the book.
TEST_F(ImportRun, TheSpreadsheetProgramsFilesImportAlike) {
  auto fields = [](const char* line) { return QString::fromUtf8(line).split(QStringLiteral(" | ")); };
  const std::vector<QStringList> holdings = {
      fields("NExplota=1 | Nombre=EXPLOTACION NUMERO UNO | Moneda=€"),
      fields("NExplota=20 | Nombre=VIEJA | Nif=22222222J"),
      fields("NExplota=21 | Nombre=ANA MUÑOZ LÓPEZ | DomiEx=Calle Mayor 1 | LocaEx=HUERCAL DE ALMERIA Y SU VEGA | ProvinEx=ALMERIA | "
             "Nif=11111111H | NombreRe=ANA MUÑOZ LÓPEZ | NifRe=11111111H | Domicilio=Calle Mayor 1 | Cpostal=04001 | "
             "Localidad=HUERCAL DE ALMERIA Y | Provincia=ALMERIA | Telefono1=950111222 | Observa1=IMPORTADA | "
             "NomApli1=ANA MUÑOZ LÓPEZ | NifApli1=11111111H | TipApli1=Básico | NomAse1=ASESOR UNO | NifAse1=B1111111 | "
             "TipoEx=AE   -Agricultura ecológica | Texto=ANA MUÑOZ LÓPEZ HUERCAL DE ALMERIA Y SU VEGA ASESOR UNO IMPORTADAGIP | "
             "Superficie=5.2500 | NoExenta=T"),
      fields("NExplota=22 | Nombre=EVA RUIZ IBÁÑEZ | DomiEx=Plaza de España 3 | LocaEx=HUERCAL DE ALMERIA Y SU VEGA | ProvinEx=ALMERIA | "
             "Nif=33333333P | NombreRe=EVA RUIZ IBÁÑEZ | NifRe=33333333P | Domicilio=Plaza de España 3 | Cpostal=04002 | "
             "Localidad=HUERCAL DE ALMERIA Y | Provincia=ALMERIA | Telefono1=950223344 | Observa1=IMPORTADA | "
             "NomApli1=EVA RUIZ IBÁÑEZ | NifApli1=33333333P | TipApli1=Básico | NomAse1=ASESOR UNO | NifAse1=B1111111 | "
             "TipoEx=AE   -Agricultura ecológica | Texto=EVA RUIZ IBÁÑEZ HUERCAL DE ALMERIA Y SU VEGA ASESOR UNO IMPORTADA | "
             "Superficie=4.9999"),
      fields("NExplota=24 | Nombre=LUIS PÉREZ GÓMEZ | DomiEx=Camino Ñora s/n | LocaEx=Guadix | ProvinEx=Granada | "
             "Nif=44444444A | NombreRe=ROSA GARCÍA DÍAZ | NifRe=55555555K | Domicilio=Camino Ñora s/n | Cpostal=18500 | "
             "Localidad=Guadix | Provincia=Granada | Telefono1=958000111 | Observa1=IMPORTADA | "
             "NomApli1=ROSA GARCÍA DÍAZ | NifApli1=55555555K | TipApli1=Básico | NomAse1=ASESOR UNO | NifAse1=B1111111 | "
             "TipoEx=AE   -Agricultura ecológica | "
             "Texto=LUIS PÉREZ GÓMEZ Guadix ASESOR UNO IMPORTADAGARCÍADÍAZROSAGIP | Superficie=6.0000 | NoExenta=T"),
  };
  const std::vector<QStringList> plots = {
      fields("NExplota=21 | NParcela=1 | Nombre=PARCELA 1    4-91-12-7 | Superficie=4.0000"),
      fields("NExplota=21 | NParcela=2 | Nombre=PARCELA 2    4-91-12-9 | Superficie=1.2500"),
      fields("NExplota=22 | NParcela=1 | Nombre=PARCELA 1    4-91-3-101 | Superficie=4.9999"),
      fields("NExplota=24 | NParcela=1 | Nombre=PARCELA 1    18-5-2-12345 | Superficie=6.0000"),
  };
  const char* kUses = " | Cuaderno=T | UsoSig1=OV-Olivar | UsoSig=OLIVO";
  auto enclosure = [&](const char* line) { return fields((std::string(line) + kUses).c_str()); };
  const std::vector<QStringList> enclosures = {
      enclosure("NExplota=21 | NParcela=1 | NRecinto=1 | Identifi=2111 | Provincia=4 | Municipio=91 | Poligono=12 | "
                "Parcela=7 | Recinto=1 | Localidad=HUERCAL DE ALMERIA Y | Superficie=2.5000 | SuperTra=2.5000"),
      enclosure("NExplota=21 | NParcela=1 | NRecinto=2 | Identifi=2112 | Provincia=4 | Municipio=91 | Poligono=12 | "
                "Parcela=7 | Recinto=2 | Localidad=HUERCAL DE ALMERIA Y | Superficie=1.5000 | SuperTra=1.5000"),
      enclosure("NExplota=21 | NParcela=2 | NRecinto=1 | Identifi=2121 | Provincia=4 | Municipio=91 | Poligono=12 | "
                "Parcela=9 | Recinto=1 | Localidad=HUERCAL DE ALMERIA Y | Superficie=1.2500 | SuperTra=1.2500"),
      enclosure("NExplota=22 | NParcela=1 | NRecinto=1 | Identifi=2211 | Provincia=4 | Municipio=91 | Poligono=3 | "
                "Parcela=101 | Recinto=1 | Localidad=HUERCAL DE ALMERIA Y | Superficie=4.9999 | SuperTra=4.9999"),
      enclosure("NExplota=24 | NParcela=1 | NRecinto=1 | Identifi=2411 | Provincia=18 | Municipio=5 | Poligono=2 | "
                "Parcela=12345 | Recinto=3 | Superficie=6.0000 | SuperTra=6.0000"),
  };
  // The work table keeps what the sheet said: the date of the first producer, the second
  // listing of a producer marked and numbered as the first.
  const QStringList notes = {"", "", "YA EXISTE", "REPETIDO", ""};
  const QStringList numbers = {"21", "22", "23", "21", "24"};

  for (const char* program : {"calc", "gnumeric"})
    for (const char* ext : {"xlsx", "xls", "ods"}) {
      SCOPED_TRACE(std::string(program) + "." + ext);
      const QString base = QStringLiteral(AGRO_TEST_DATA "/workbooks/");
      // Calc's .xls holds no result for the text formula of the producers book (see the
      // workbook tests): it is refused, and its parcels go in with Calc's .ods producers.
      QString producersFile = base + QStringLiteral("productores_%1.%2").arg(program, ext);
      if (std::string_view(program) == "calc" && std::string_view(ext) == "xls") {
        EXPECT_THROW(platform::sheet::Workbook::open(producersFile), platform::sheet::SheetError);
        producersFile = base + QStringLiteral("productores_calc.ods");
      }
      const auto producers = platform::sheet::Workbook::open(producersFile);
      const auto parcels = platform::sheet::Workbook::open(base + QStringLiteral("parcelas_%1.%2").arg(program, ext));
      ASSERT_EQ(holdings::checkWorkbookShape(producers, true), QString());
      ASSERT_EQ(holdings::checkWorkbookShape(parcels, false), QString());
      holdings::openImportTables(f.s());
      EXPECT_EQ(holdings::readProducers(f.s(), producers), 5);
      EXPECT_EQ(holdings::readParcels(f.s(), parcels), 7);
      holdings::ImportValues values;
      values.nomAse1 = QStringLiteral("ASESOR UNO");
      values.nifAse1 = QStringLiteral(" B1111111 ");
      values.observa1 = QStringLiteral("IMPORTADA");
      values.tipoEx = holdings::pestManagementTypes()[0];
      values.usoSig1 = holdings::importLandUses()[12];
      values.usoSig = QStringLiteral("OLIVO");
      const holdings::MergeCounts counts = holdings::mergeImport(f.s(), values);
      EXPECT_EQ(counts.holdings, 3);
      EXPECT_EQ(counts.existing, 1);
      EXPECT_EQ(counts.duplicates, 1);
      EXPECT_EQ(counts.failed, 0);
      EXPECT_EQ(f.column("PRODUCTOR", "NOTA"), notes);
      EXPECT_EQ(f.column("PRODUCTOR", "NExplota"), numbers);
      EXPECT_EQ(f.column("PRODUCTOR", "NOTA1")[0], QStringLiteral("2024031500"));
      EXPECT_EQ(rowsOf(f, "EXPLOTA"), holdings);
      EXPECT_EQ(rowsOf(f, "PARCELAS"), plots);
      EXPECT_EQ(rowsOf(f, "RECINTOS"), enclosures);
      holdings::closeImportTables(f.s());
      // The next pair starts from the same register again.
      for (const char* table : {"EXPLOTA", "PARCELAS", "RECINTOS"}) {
        data::OwnCursor c(f.s().workspace(), table, 0);
        for (c->goTop(); !c->eof(); c->skip())
          if (c->trimmed("NExplota").toInt() > 20) c->markDeleted();
      }
    }
}

// Books whose formulas a generator saved without their results (tests/data/workbooks,
// make_formulas.py): one in every column the import uses, in each format. Each book is refused
// naming its first such cell and saying what to do, and nothing is read; the same books with
// the results saved, as a spreadsheet program saves them, import every producer, surface and
// code.
TEST_F(ImportRun, FormulasSavedWithoutTheirResultRefuseTheBookNamingTheCell) {
  const QString base = QStringLiteral(AGRO_TEST_DATA "/workbooks/");
  const QString advice = QStringLiteral(
      " tiene una fórmula guardada sin su resultado%1: el programa que hizo el libro no la calculó. Abra el libro con un "
      "programa de hoja de cálculo, guárdelo y vuelva a leerlo.");
  for (const char* ext : {"xlsx", "ods", "xls"}) {
    SCOPED_TRACE(ext);
    const auto producers = platform::sheet::Workbook::open(base + "formulas_productores." + ext);
    const auto parcels = platform::sheet::Workbook::open(base + "formulas_parcelas." + ext);
    // The note of column T and the heading's formula are not the import's business.
    EXPECT_EQ(holdings::checkWorkbookShape(producers, true), "La celda A5" + advice.arg(" (y 15 celdas más)"));
    EXPECT_EQ(holdings::checkWorkbookShape(parcels, false), "La celda A5" + advice.arg(" (y 9 celdas más)"));
    // As the reading dialog gets it.
    EXPECT_EQ(holdings::loadWorkbook(base + "formulas_productores." + ext, true).refusal,
              "La celda A5" + advice.arg(" (y 15 celdas más)") + "\nNo se ha leído nada.");
    holdings::openImportTables(f.s());
    EXPECT_THROW(holdings::readProducers(f.s(), producers), std::exception);
    EXPECT_EQ(f.column("PRODUCTOR", "DNI"), QStringList());
    holdings::closeImportTables(f.s());
  }
  // One cell alone is named alone.
  platform::sheet::Workbook one;
  one.set(4, 2, Cell::ofText(QStringLiteral("11111111H")));
  one.setUncomputed(5, 2);
  EXPECT_EQ(holdings::checkWorkbookShape(one, true), "La celda B5" + advice.arg(QString()));

  for (const char* ext : {"xlsx", "ods"}) {
    SCOPED_TRACE(ext);
    const auto producers = platform::sheet::Workbook::open(base + "calculadas_productores." + ext);
    const auto parcels = platform::sheet::Workbook::open(base + "calculadas_parcelas." + ext);
    ASSERT_EQ(holdings::checkWorkbookShape(producers, true), QString());
    ASSERT_EQ(holdings::checkWorkbookShape(parcels, false), QString());
    holdings::openImportTables(f.s());
    EXPECT_EQ(holdings::readProducers(f.s(), producers), 6);
    EXPECT_EQ(holdings::readParcels(f.s(), parcels), 3);
    EXPECT_EQ(f.column("PRODUCTOR", "DNI"),
              (QStringList{"11111111H", "33333333P", "44444444A", "77777777B", "88888888Y", "66666666Q"}));
    EXPECT_EQ(f.column("PRODUCTOR", "DNIRE"), (QStringList{"", "", "55555555K", "", "", ""}));
    EXPECT_EQ(f.column("PRODUCTOR", "CPOSTAL")[1], QStringLiteral("4002"));
    EXPECT_EQ(f.numbers("PARCE", "SUPERFICIE"), (std::vector<double>{2.5, 2.5, 4.9999}));
    EXPECT_EQ(f.column("PARCE", "Nombre")[1], QStringLiteral("PARCELA 1    4-91-12-7"));
    const holdings::MergeCounts counts = holdings::mergeImport(f.s(), holdings::ImportValues());
    EXPECT_EQ(counts.holdings, 6);
    EXPECT_EQ(counts.enclosures, 3);
    holdings::closeImportTables(f.s());
    for (const char* table : {"EXPLOTA", "PARCELAS", "RECINTOS"}) {
      data::OwnCursor c(f.s().workspace(), table, 0);
      for (c->goTop(); !c->eof(); c->skip())
        if (c->trimmed("NExplota").toInt() > 20) c->markDeleted();
    }
  }
}

// A holding whose enclosures cannot be written (here a file-size limit set in a second program
// that runs the merge) leaves nothing behind: not itself, not its plots, not its enclosures, and
// the closing messages count it. The same merge run again without the limit then takes them all.
TEST_F(ImportRun, AHoldingThatCannotBeWrittenWholeLeavesNothing) {
  {
    Cursor& r = f.s().cursor(tables::alias::RECINTOS);
    std::vector<RowValues> padding(200, RowValues()
                                            .set(tables::RECINTOS::NExplota, QStringLiteral("  20"))
                                            .set(tables::RECINTOS::NParcela, QStringLiteral("  1"))
                                            .set(tables::RECINTOS::Identifi, QStringLiteral("2011")));
    r.appendAll(padding);
    r.commit();
  }
  const QString base = QStringLiteral(AGRO_TEST_DATA "/workbooks/");
  holdings::openImportTables(f.s());
  ASSERT_EQ(holdings::readProducers(f.s(), platform::sheet::Workbook::open(base + "productores_calc.xlsx")), 5);
  ASSERT_EQ(holdings::readParcels(f.s(), platform::sheet::Workbook::open(base + "parcelas_calc.xlsx")), 7);
  holdings::closeImportTables(f.s());
  f.s().closeAll();

  // The enclosures table is the largest file: a limit just above its size lets the holdings
  // and plots in and stops every holding's enclosures.
  EXPECT_EQ(testsupport::runChildren("import_merge_under_size_limit", {{f.path()}}), std::vector<int>{3});
  f.s().ABREFI();
  EXPECT_EQ(f.column("EXPLOTA", "NExplota"), (QStringList{"1", "20"}));
  EXPECT_EQ(f.column("PARCELAS", "NExplota"), QStringList());
  EXPECT_EQ(f.column("RECINTOS", "NExplota"), QStringList(200, QStringLiteral("20")));

  f.s().workspace().open("PRODUCTOR", "PRODUCTOR");
  f.s().workspace().open("PARCE", "PARCE");
  EXPECT_EQ(f.column("PRODUCTOR", "NOTA"),
            (QStringList{"NO GRABADA", "NO GRABADA", "YA EXISTE", "REPETIDO", "NO GRABADA"}));
  const holdings::MergeCounts again = holdings::mergeImport(f.s(), holdings::ImportValues{});
  EXPECT_EQ(again.holdings, 3);
  EXPECT_EQ(again.failed, 0);
  QStringList numbers = f.column("EXPLOTA", "NExplota");
  numbers.sort();
  EXPECT_EQ(numbers, (QStringList{"1", "20", "21", "22", "24"}));
  EXPECT_EQ(f.column("PARCELAS", "NExplota"), (QStringList{"21", "21", "22", "24"}));
  EXPECT_EQ(f.column("RECINTOS", "NExplota").size(), 200 + 5);
  holdings::closeImportTables(f.s());
}

TEST(ImportMessages, WhatWasLeftOutIsCountedWithItsReason) {
  holdings::MergeCounts c;
  c.holdings = 1;
  c.failed = 2;
  c.failedWhy = QStringLiteral("disco lleno");
  c.duplicates = 1;
  const QStringList m = holdings::mergeMessages(c);
  EXPECT_TRUE(m.contains(QStringLiteral("No se han añadido 2 registros de productores porque no se han podido grabar "
                                        "(disco lleno); no queda nada de ellos en las listas.")))
      << m.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(m.contains(QStringLiteral("1 productores figuran más de una vez en el libro de productores: se ha añadido "
                                        "una sola explotación por cada uno, con todas sus parcelas.")));
}

// The parcels book chosen for the producers one, and the other way round, or a book without a
// single tax number where they go, is refused before anything is read.
TEST(ImportShape, EachBookMustHaveTaxNumbersWhereTheyGo) {
  const QString base = QStringLiteral(AGRO_TEST_DATA "/workbooks/");
  const auto producers = platform::sheet::Workbook::open(base + "productores_gnumeric.ods");
  const auto parcels = platform::sheet::Workbook::open(base + "parcelas_gnumeric.ods");
  EXPECT_EQ(holdings::checkWorkbookShape(producers, true), QString());
  EXPECT_EQ(holdings::checkWorkbookShape(parcels, false), QString());
  EXPECT_EQ(holdings::checkWorkbookShape(parcels, true),
            QStringLiteral("El libro no parece el de productores: su columna B no tiene ningún NIF desde la fila 4."));
  EXPECT_EQ(holdings::checkWorkbookShape(producers, false),
            QStringLiteral("El libro no parece el de parcelas: su columna A no tiene ningún NIF desde la fila 4."));
  platform::sheet::Workbook mostlyNames;
  for (int r = 4; r <= 7; ++r) mostlyNames.set(r, 2, Cell::ofText(QStringLiteral("NOMBRE %1").arg(r)));
  mostlyNames.set(8, 2, Cell::ofText(QStringLiteral("12345678Z")));
  EXPECT_TRUE(holdings::checkWorkbookShape(mostlyNames, true).contains(QStringLiteral("B4 (\"NOMBRE 4\")")));
  struct Case {
    const char* text;
    bool taxNumber;
  } cases[] = {{"12345678Z", true}, {" x1234567l ", true}, {"B12345678", true}, {"1234567L", true},
               {"12345678", false}, {"PARCELA", false},   {"", false},         {"B1234567", false}};
  for (const Case& c : cases) EXPECT_EQ(holdings::looksLikeTaxNumber(QString::fromLatin1(c.text)), c.taxNumber) << c.text;
}

// A value the import uses that it cannot take as it stands (longer than the list's column, a
// character the tables cannot hold) refuses the book, naming the cell, before anything is read;
// only blanks may go (those a number is aligned with, those after a text). A value in a column
// the import never reads refuses nothing: it is left out of the list where it does not fit.
TEST_F(ImportRun, AValueTheImportUsesAndCannotTakeRefusesTheBook) {
  auto book = [](int column, const Cell& value) {
    platform::sheet::Workbook b;
    b.set(4, 2, Cell::ofText(QStringLiteral("11111111H")));
    b.set(5, 2, Cell::ofText(QStringLiteral("22222222J")));
    b.set(5, column, value);
    return b;
  };
  struct Case {
    int column;
    Cell value;
    const char* refusal;  // empty: read
    const char* field;    // read: what the list holds there for the row
    const char* stored;
  } cases[] = {
      {12, Cell::ofText(QStringLiteral("FERNANDEZ-CASTILLO")),
       "La celda L5 tiene 18 caracteres (\"FERNANDEZ-CASTILLO\") y la lista solo admite 10 en APE1RE: corríjala en el "
       "libro y vuelva a leerlo.", "", ""},
      {12, Cell::ofText(QStringLiteral("GARCIA      ")), "", "APE1RE", "GARCIA"},  // blanks after a text
      {1, Cell::ofNumber(7), "", "TIPO", "7"},                                      // the number, without its alignment
      {1, Cell::ofNumber(12), "La celda A5 tiene 2 caracteres (\"12\") y la lista solo admite 1 en TIPO", "", ""},
      {11, Cell::ofText(QStringLiteral(" 33333333p ")), "", "DNIRE", "33333333P"},  // a tax number goes in trimmed
      {4, Cell::ofText(QStringLiteral("WAŁĘSA")),
       "La celda D5 tiene caracteres que no se pueden guardar (ŁĘ) en \"WAŁĘSA\"", "", ""},
      // Notes of the sheet's own, which the import never reads: too long, or unstorable.
      {19, Cell::ofText(QStringLiteral("REGADA DESDE 2019")), "", "NOTA2", ""},
      {20, Cell::ofText(QStringLiteral("ŁĘ")), "", "NOTA3", ""},
      {21, Cell::ofText(QStringLiteral("CORTA")), "", "NOTA4", "CORTA"},
      // Column 78 would land where the import marks the producers it leaves out.
      {78, Cell::ofText(QStringLiteral("REPETIDO")), "", "NOTA", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.refusal) + c.field);
    const auto b = book(c.column, c.value);
    const QString refusal = holdings::checkWorkbookShape(b, true);
    holdings::openImportTables(f.s());
    if (*c.refusal) {
      EXPECT_TRUE(refusal.startsWith(QString::fromUtf8(c.refusal))) << refusal.toStdString();
      // Read all the same (no window asked first), it leaves the list as it was.
      EXPECT_THROW(holdings::readProducers(f.s(), b), std::exception);
      EXPECT_EQ(f.column("PRODUCTOR", "DNI"), QStringList());
    } else {
      EXPECT_EQ(refusal, QString());
      ASSERT_EQ(holdings::readProducers(f.s(), b), 2);
      EXPECT_EQ(f.column("PRODUCTOR", c.field).value(1), QString::fromUtf8(c.stored));
    }
    holdings::closeImportTables(f.s());
  }
}

// A surface is read as the number it is: a number cell, or a text with a decimal comma or point
// as pasted from the SIGPAC viewer or a CSV (a book saved by Calc in both its formats, with a
// 12-character note in a 10-wide column the import never reads). Any other text, a date, or a
// surface no enclosure can have refuses the book naming its cell.
TEST_F(ImportRun, SurfacesWrittenAsTextAreTheirNumberOrNamedAndRefused) {
  platform::sheet::Workbook producers;
  producers.set(4, 2, Cell::ofText(QStringLiteral("11111111H")));
  for (const char* name : {"parcelas_texto.xlsx", "parcelas_texto.ods"}) {
    SCOPED_TRACE(name);
    const auto parcels = platform::sheet::Workbook::open(QStringLiteral(AGRO_TEST_DATA "/import/") + name);
    ASSERT_EQ(parcels.cell(4, 10).kind, Cell::Kind::Text);  // as the user typed it
    EXPECT_EQ(holdings::checkWorkbookShape(parcels, false), QString());
    holdings::openImportTables(f.s());
    ASSERT_EQ(holdings::readProducers(f.s(), producers), 1);
    ASSERT_EQ(holdings::readParcels(f.s(), parcels), 3);
    EXPECT_EQ(f.numbers("PARCE", "SUPERFICIE"), (std::vector<double>{2.5, 1.25, 3}));
    EXPECT_EQ(f.numbers("PARCE", "SuperParce"), (std::vector<double>{0, 3.75, 3}));
    EXPECT_EQ(f.numbers("PRODUCTOR", "Superficie"), (std::vector<double>{6.75}));
    EXPECT_EQ(f.column("PARCE", "NOTA2"), (QStringList{"", "", ""}));
    holdings::closeImportTables(f.s());
  }

  struct Case {
    Cell value;
    double hectares;      // when read
    const char* refusal;  // empty: read
  } cases[] = {
      {Cell::ofText(QStringLiteral(" 0,12345 ")), 0.1235, ""},
      {Cell::ofText(QStringLiteral(",5")), 0.5, ""},
      {Cell::ofText(QStringLiteral("   ")), 0, ""},
      {Cell::ofText(QStringLiteral("dos")), 0, "La celda J5 tiene \"dos\", que no es una superficie en hectáreas"},
      {Cell::ofText(QStringLiteral("1.234,5")), 0, "La celda J5 tiene \"1.234,5\", que no es una superficie"},
      {Cell::ofText(QStringLiteral("2,5 ha")), 0, "La celda J5 tiene \"2,5 ha\", que no es una superficie"},
      {Cell::ofText(QStringLiteral("#DIV/0!")), 0, "La celda J5 tiene \"#DIV/0!\", que no es una superficie"},
      {Cell::ofDateTime(QDateTime(QDate(2024, 3, 15), QTime())), 0, "La celda J5 tiene \"15-03-2024\", que no es"},
      {Cell::ofNumber(-1.5), 0, "La celda J5 tiene -1.5000 ha, y una superficie no puede ser negativa: corríjala"},
      {Cell::ofText(QStringLiteral("-2,5")), 0, "La celda J5 tiene -2,5 ha, y una superficie no puede ser negativa"},
      {Cell::ofText(QStringLiteral("-0,00001")), 0, ""},  // nothing, as the lists keep it
      // Too long for its field and no surface: one cell, one fault counted.
      {Cell::ofText(QStringLiteral("sin medir todavía")), 0,
       "La celda J5 tiene \"sin medir todavía\", que no es una superficie en hectáreas: corríjala en el libro y vuelva "
       "a leerlo."},
      {Cell::ofNumber(1500), 0, "La celda J5 tiene 1500.0000 ha, más de lo que admite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    platform::sheet::Workbook b;
    for (int r : {4, 5}) {
      b.set(r, 1, Cell::ofText(QStringLiteral("11111111H")));
      b.set(r, 7, Cell::ofNumber(r));
    }
    b.set(4, 10, Cell::ofNumber(1));
    b.set(5, 10, c.value);
    const QString refusal = holdings::checkWorkbookShape(b, false);
    holdings::openImportTables(f.s());
    ASSERT_EQ(holdings::readProducers(f.s(), producers), 1);
    if (*c.refusal) {
      EXPECT_TRUE(refusal.startsWith(QString::fromUtf8(c.refusal))) << refusal.toStdString();
      EXPECT_THROW(holdings::readParcels(f.s(), b), std::exception);
      EXPECT_EQ(f.column("PARCE", "NIFPRO"), QStringList());
      EXPECT_EQ(f.numbers("PRODUCTOR", "Superficie"), (std::vector<double>{0}));
    } else {
      EXPECT_EQ(refusal, QString());
      ASSERT_EQ(holdings::readParcels(f.s(), b), 2);
      EXPECT_EQ(f.numbers("PARCE", "SUPERFICIE"), (std::vector<double>{1, c.hectares}));
    }
    holdings::closeImportTables(f.s());
  }
}

// A sheet longer than what is kept in memory at once: each plot's total still lands on its own
// last row, wherever the work table's records were appended, with rows of unknown producers in
// the middle of plots; and a refusal near the end leaves the rows read before as they were.
TEST_F(ImportRun, ALongSheetKeepsEachPlotsTotalOnItsLastRow) {
  constexpr int kRows = 5000, kPerPlot = 30;
  auto parcels = [&](int tooLongAt) {
    platform::sheet::Workbook b;
    for (int i = 0; i < kRows; ++i) {
      const int r = i + 4;
      b.set(r, 1, Cell::ofText(QString::fromLatin1(i % 7 == 3 ? "99999999X" : "11111111H")));
      b.set(r, 4, Cell::ofNumber(4));
      b.set(r, 5, Cell::ofNumber(91));
      b.set(r, 6, Cell::ofNumber(12));
      b.set(r, 7, Cell::ofNumber(i / kPerPlot + 1));
      b.set(r, 10, Cell::ofNumber(0.125));
      if (i == tooLongAt) b.set(r, 74, Cell::ofText(QString(300, QLatin1Char('X'))));
    }
    return b;
  };
  platform::sheet::Workbook producers;
  producers.set(4, 2, Cell::ofText(QStringLiteral("11111111H")));
  holdings::openImportTables(f.s());
  ASSERT_EQ(holdings::readProducers(f.s(), producers), 1);
  ASSERT_EQ(holdings::readParcels(f.s(), parcels(-1)), kRows);
  std::vector<double> expected(kRows, 0);
  int allKnown = 0;
  for (int plot = 0; plot * kPerPlot < kRows; ++plot) {
    int last = -1, known = 0;
    for (int i = plot * kPerPlot; i < std::min(kRows, (plot + 1) * kPerPlot); ++i) {
      if (i % 7 == 3) continue;
      last = i;
      ++known;
    }
    expected[static_cast<size_t>(last)] = 0.125 * known;
    allKnown += known;
  }
  EXPECT_EQ(f.numbers("PARCE", "SuperParce"), expected);
  EXPECT_EQ(f.numbers("PRODUCTOR", "Superficie"), (std::vector<double>{0.125 * allKnown}));

  EXPECT_THROW(holdings::readParcels(f.s(), parcels(kRows - 10)), std::exception);
  EXPECT_EQ(f.numbers("PARCE", "SuperParce"), expected);
  holdings::closeImportTables(f.s());
}

}  // namespace

// The merge in a program whose files may not grow past the enclosures table's size. Exits
// with the number of holdings it could not write (100 when it failed as a whole). args: folder.
AGRO_CHILD(import_merge_under_size_limit) {
  try {
    storetest::ChildStation station(args.at(0));
    data::Store& store = station.store;
    store.workspace().open("PRODUCTOR", "PRODUCTOR");
    store.workspace().open("PARCE", "PARCE");
    const auto limit = static_cast<rlim_t>(fs::file_size(fs::path(args.at(0)) / "RECINTOS.DBF") + 100);
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit r{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &r) != 0) return 101;
    const holdings::MergeCounts counts = holdings::mergeImport(store, holdings::ImportValues{});
    for (const QString& m : holdings::mergeMessages(counts)) std::fprintf(stderr, "%s\n", m.toUtf8().constData());
    return counts.failed;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 100;
  }
}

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
