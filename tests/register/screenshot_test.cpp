// Pictures of the register window of a realistic holding in the farm and the products editions,
// of its dialogs, of the holdings window of the products editions and of the register's printed
// sheets (a preview, and the complete register PDF left beside the pictures), written to the
// folder named by AGRO_SCREENSHOTS (skipped without it): for looking at, not for asserting.
// Under a real X display the whole screen is taken too, window frames included.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>

#include "../../resources/forms/official_forms.h"
#include "holdings/browfincasges.h"
#include "platform/gui/data_grid.h"
#include "platform/gui/resources.h"
#include "platform/gui/screen_fit.h"
#include "platform/pdf/formbuilder.h"
#include "platform/report/painter.h"
#include "register/browcuaderno.h"
#include "register/register.h"
#include "register/row_dialogs.h"
#include "register/treatment_dialog.h"
#include "register/fertilisation_entries.h"
#include "support/dialogs.h"
#include "register_output/register_output.h"
#include "register_testing.h"

using namespace registertest;

namespace {

using X = tables::EXPLOTA;
using Harvest = tables::CUADER3;
using Fert = tables::CUADER4;

void save(QWidget& w, const QString& folder, const QString& name) {
  // The primary screen's size both centres the window and goes into the file name, so pictures
  // taken on different screens do not overwrite each other.
  const QSize screen = QGuiApplication::primaryScreen()->size();
  // Centred on the screen, as the program shows its windows.
  w.move(std::max(0, (screen.width() - w.frameGeometry().width()) / 2), std::max(0, (screen.height() - w.frameGeometry().height()) / 2));
  w.raise();
  w.activateWindow();
  // Events are processed and 300 ms waited so the move, raise and activation have taken effect and
  // the window has painted before it is grabbed.
  QApplication::processEvents();
  QTest::qWait(300);
  // For example "cuader" on a 1920x1080 screen gives "cuader_1920x1080.png", and under X also
  // "cuader_1920x1080_screen.png".
  const QString base = name + QStringLiteral("_%1x%2").arg(screen.width()).arg(screen.height());
  // grab() renders only the widget, without its window frame; EXPECT rather than ASSERT, so a
  // failed write is reported and the remaining pictures are still taken.
  EXPECT_TRUE(w.grab().save(QDir(folder).filePath(base + QStringLiteral(".png"))));
  // "xcb" is Qt's X11 platform; only there is the whole root window captured, frames and all,
  // which an offscreen platform could not show.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    const QString import = QStandardPaths::findExecutable(QStringLiteral("import"));
    const QString screenFile = QDir(folder).filePath(base + QStringLiteral("_screen.png"));
    // Without an import executable on the PATH the whole-screen picture is silently left out.
    if (!import.isEmpty()) {
      // QProcess::execute waits for the tool to finish; its exit code must be 0.
      EXPECT_EQ(QProcess::execute(import, {QStringLiteral("-window"), QStringLiteral("root"), screenFile}), 0);
    }
  }
}

// Builds four holdings and gives holding 7 the full register of campaign 2022: plots, enclosures,
// a group row, treatments, one harvest and one fertilisation, catalogue products and recomputed
// plots. ASSERTs here end only fill() on failure; the calling test carries on.
void fill(Register& f) {
  f.holding(3, "AGRÍCOLA VALDEOLIVAS, S.L.");
  f.holding(4, "JUAN JOSÉ PÉREZ MORALES");
  f.holding(7, "HERMANOS GARCÍA ROMERO, S.C.", true);
  // The replace falls between adding holding 7 and holding 9, so it writes the EXPLOTA row current
  // at that point.
  Cursor& h = f.c(al::EXPLOTA);
  h.replace(RowValues()
                .set(X::Nif, QStringLiteral("J41234567"))
                .set(X::Localidad, QStringLiteral("CARMONA"))
                .set(X::NomApli1, QStringLiteral("ANTONIO GARCÍA ROMERO"))
                .set(X::NifApli1, QStringLiteral("28765432K"))
                .set(X::CarApli1, QStringLiteral("AND-41-2231"))
                .set(X::NomAse1, QStringLiteral("ROCÍO MÁRQUEZ LEÓN"))
                .set(X::NifAse1, QStringLiteral("30123987P"))
                .set(X::RopoAse1, QStringLiteral("41/7718"))
                .set(X::DesEqui1, QStringLiteral("PULVERIZADOR HIDRONEUMÁTICO 2000 L"))
                .set(X::CenEqui1, QStringLiteral("41-0231"))
                .set(X::DesEqui2, QStringLiteral("ATOMIZADOR ARRASTRADO 1500 L"))
                .set(X::CenEqui2, QStringLiteral("41-0877")));
  f.holding(9, "SAT NUESTRA SEÑORA DE GRACIA");

  struct Plot {
    int n;
    const char* name;
    double surface;
  };
  // The five plots of holding 7, with their surfaces.
  for (const Plot& p : {Plot{1, "OLIVAR LAS MONJAS", 27.31}, Plot{2, "NARANJOS DEL ARROYO", 10.08}, Plot{3, "CEREAL LA VEGUILLA", 36.4},
                        Plot{4, "ALMENDROS CERRO GORDO", 21.2}, Plot{5, "VIÑA DEL CORTIJO", 4.75}})
    f.plot(7, p.n, p.name, p.surface);

  struct Row {
    int p, r;
    const char* crop;
    double sup;
    const char* letter;
    const char* place;
  };
  // Twenty enclosures spread over the five plots; the plot/enclosure pairs are what the treatment
  // entries below look up.
  const Row rows[] = {
      {1, 1, "PICUAL", 7.1, "A", "CARMONA"},         {1, 2, "PICUAL", 5.88, "A", "CARMONA"},
      {1, 3, "HOJIBLANCA", 3.15, "A", "CARMONA"},    {1, 4, "HOJIBLANCA", 4.02, "A", "CARMONA"},
      {1, 5, "PICUAL", 2.6, "A", "CARMONA"},         {1, 6, "ARBEQUINA", 4.56, "A", "CARMONA"},
      {2, 1, "NAVELINA", 4.2, "B", "LORA DEL RÍO"},  {2, 2, "NAVELINA", 2.01, "B", "LORA DEL RÍO"},
      {2, 3, "VALENCIA LATE", 1.97, "B", "LORA DEL RÍO"}, {2, 4, "SALUSTIANA", 1.9, "B", "LORA DEL RÍO"},
      {3, 1, "TRIGO DURO", 24.0, " ", "EL VISO DEL ALCOR"}, {3, 2, "TRIGO DURO", 8.4, " ", "EL VISO DEL ALCOR"},
      {3, 3, "CEBADA", 4.0, " ", "EL VISO DEL ALCOR"},  {4, 1, "ALMENDRO GUARA", 9.735, "C", "MAIRENA DEL ALCOR"},
      {4, 2, "ALMENDRO GUARA", 3.2, "C", "MAIRENA DEL ALCOR"}, {4, 3, "ALM. LAURANNE", 3.84, "C", "MAIRENA DEL ALCOR"},
      {4, 4, "ALM. LAURANNE", 2.6, "C", "MAIRENA DEL ALCOR"}, {4, 5, "ALMENDRO", 1.825, "C", "MAIRENA DEL ALCOR"},
      {5, 1, "VID TEMPRANILLO", 3.1, " ", "CARMONA"}, {5, 2, "VID SYRAH", 1.65, " ", "CARMONA"},
  };
  Cursor& enc = f.c(al::CUADERNO);
  for (const Row& e : rows) {
    // The enclosure itself gets 0.31 more than the surface written to its register row: 7.1
    // becomes 7.41.
    f.enclosure(7, e.p, e.r, true, e.sup + 0.31, e.sup);
    // Plot 3 (cereal) gets no plants, the others surface×210 truncated, e.g. 9.735×210 = 2044.35
    // gives 2044; Poligono is 10 plus the plot, so plot 4 gives "14".
    enc.go(f.enclosureRow(2022, 7, e.p, e.r, e.sup, e.letter, nullptr, e.crop));
    enc.replace(RowValues()
                    .set(Enc::Localidad, QString::fromUtf8(e.place))
                    .set(Enc::Poligono, QString::number(10 + e.p))
                    .set(Enc::Plantas, e.p == 3 ? 0 : static_cast<int>(e.sup * 210))
                    .set(Enc::Fecha, Date::fromYmd(2022, 1, 12)));
  }
  // The olive grove's group row, made as the window makes it, standing on its first enclosure.
  f.openRegister(2022, 7);
  // The group row is saved through the same call the window uses, and the register is reopened
  // before it.
  ASSERT_TRUE(farmregister::saveGroupRow(f.s().services(), enc, 2022));

  struct Entry {
    int month, day;
    const char* hora;
    std::vector<std::pair<int, int>> where;
    const char* crop;
    const char* pest;
    const char* product;
    const char* matter;
    const char* number;
    double dose;
    const char* note;
  };
  const Entry entries[] = {
      {3, 15, "09:10:11", {{1, 1}, {1, 2}, {1, 3}, {1, 4}}, "OLIVO", "REPILO", "COBRE 50% WP", "OXICL. COBRE", "25361", 3.0,
       "TRAS LAS LLUVIAS"},
      {4, 2, "10:00:00", {{2, 1}, {2, 2}, {2, 3}}, "NARANJO", "COCHINILLA", "ACEITE PARAF.", "ACEITE PARAFINA", "21950", 15.0, ""},
      {4, 20, "08:30:00", {{4, 1}, {4, 2}, {4, 3}}, "ALMENDRO", "MONILIA", "CAPTAN 80 WG", "CAPTAN", "22970", 1.9, "FLORACIÓN"},
      {5, 6, "07:45:00", {{5, 1}, {5, 2}}, "VID", "OIDIO", "AZUFRE 80 WG", "AZUFRE", "24412", 4.0, ""},
      {5, 28, "18:05:00", {{3, 1}, {3, 2}}, "TRIGO", "ROYA AMARILLA", "TEBUCONAZOL 25", "TEBUCONAZOL", "23555", 1.0, ""},
      {6, 10, "09:00:00", {{1, 5}, {1, 6}}, "OLIVO", "PRAYS", "DIMETOATO 40", "DIMETOATO", "12034", 1.25, "GENERACIÓN ANTÓFAGA"},
  };
  // One order number per entry, shared by all its rows: the four March rows get 20220001, the June
  // rows 20220006.
  int order = 20220001;
  for (const Entry& x : entries) {
    for (const auto& [p, r] : x.where) {
      // Linear search of rows; every pair listed in entries exists there, so row is set before it
      // is dereferenced.
      const Row* row = nullptr;
      for (const Row& e : rows)
        if (e.p == p && e.r == r) row = &e;
      Cursor& t = f.c(al::CUADER1);
      t.go(f.treatment(2022, 7, p, r, Date::fromYmd(2022, x.month, x.day), x.hora, x.product));
      // Quantity and volume follow the enclosure's surface: enclosure (1,1) at 7.1 with dose 3.0
      // gives FitoCan 21.3 and FitoVol 2840.
      t.replace(RowValues()
                    .set(Trt::Objeto, QStringLiteral("Cu"))
                    .set(Trt::Cultivo, QString::fromUtf8(x.crop))
                    .set(Trt::Plaga, QString::fromUtf8(x.pest))
                    .set(Trt::FitoAct, QString::fromUtf8(x.matter))
                    .set(Trt::FitoNum, QString::fromLatin1(x.number))
                    .set(Trt::FitoCan, x.dose * row->sup)
                    .set(Trt::FitoVol, 400 * row->sup)
                    .set(Trt::Dosis, x.dose)
                    .set(Trt::SuperTra, row->sup)
                    .set(Trt::Eficacia, QStringLiteral("Buena"))
                    .set(Trt::Observa, QString::fromUtf8(x.note))
                    .set(Trt::NOrden, QString::number(order)));
    }
    ++order;
  }
  // A single harvest row, on enclosure 711.
  f.c(al::CUADER3).append(RowValues()
                              .set(Harvest::CAMPANA, QStringLiteral("2022"))
                              .set(Harvest::NExplota, q4(7))
                              .set(Harvest::Identifi, QStringLiteral("711"))
                              .set(Harvest::Fecha, Date::fromYmd(2022, 11, 21))
                              .set(Harvest::Cultivo, QStringLiteral("OLIVO"))
                              .set(Harvest::Kilos, 38450)
                              .set(Harvest::RecepNom, QStringLiteral("S.C.A. OLIVARERA NTRA. SRA."))
                              .set(Harvest::RecepDom, QStringLiteral("CTRA. DE BRENES S/N"))
                              .set(Harvest::RecepLoc, QStringLiteral("CARMONA")));
  // The figures agree with each other: 300 kg/ha over 9.735 gives TotalKi 2920.5, and 2920.5 at
  // 0.62 gives Importe 1810.71.
  f.c(al::CUADER4).append(RowValues()
                              .set(Fert::CAMPANA, QStringLiteral("2022"))
                              .set(Fert::NExplota, q4(7))
                              .set(Fert::Identifi, QStringLiteral("741"))
                              .set(Fert::Fecha, Date::fromYmd(2022, 2, 8))
                              .set(Fert::Periodo, QStringLiteral("FEBRERO"))
                              .set(Fert::Cultivo, QStringLiteral("MINERAL"))
                              .set(Fert::TipoAbo, QStringLiteral("NPK 15-15-15"))
                              .set(Fert::TanNi, 15)
                              .set(Fert::TanFo, 15)
                              .set(Fert::TanPo, 15)
                              .set(Fert::KilosH, 300)
                              .set(Fert::TotalKi, 2920.5)
                              .set(Fert::Precio, 0.62)
                              .set(Fert::Importe, 1810.71));

  // Only four of the six treated products are catalogued; fillRest() prices the other two at 9.6.
  f.catalogueProduct("25361", "COBRE 50% WP", "OXICL. COBRE", 3.0, 400.0, 7.85, "REPILO");
  f.catalogueProduct("21950", "ACEITE PARAF.", "ACEITE PARAFINA", 15.0, 1000.0, 2.4, "COCHINILLA");
  f.catalogueProduct("22970", "CAPTAN 80 WG", "CAPTAN", 1.9, 800.0, 11.2, "MONILIA");
  f.catalogueProduct("24412", "AZUFRE 80 WG", "AZUFRE", 4.0, 600.0, 1.35, "OIDIO");
  f.activate(7);
  // Run with holding 7 active; a failure ends fill() before the register is reopened.
  ASSERT_TRUE(holdings::CALCULAPARCELAS(f.s()));
  f.openRegister(2022, 7);
}

// Pictures the register window in both editions; only the QUINDAR pass goes on to the
// fertilisation tab and the dialogs. Then the holdings window is pictured.
TEST(Screenshots, RegisterWindowDialogsAndHoldingsWindow) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  // The folder may be nested; mkpath creates every missing level.
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  QDir().mkpath(folder);
  // A resource library is loaded only when AGRO_RESOURCES names one; it is released at the end of
  // the test.
  if (const QString library = qEnvironmentVariable("AGRO_RESOURCES"); !library.isEmpty()) {
    EXPECT_TRUE(platform::gui::loadResourceLibrary(library));
  }
  platform::gui::ScreenFit fit;  // as the program runs: every window within the screen
  Register f;
  // The fake screen reports the real primary screen, so windows are sized for the screen they are
  // pictured on. The fixed clock keeps dated fields the same from run to run.
  f.fakes.screen.value = QGuiApplication::primaryScreen()->size();
  f.fakes.clock.current = QDateTime(QDate(2022, 6, 14), QTime(11, 20, 0));
  fill(f);
  for (const char* edition : {"TARNELO", "QUINDAR"}) {
    const QString name = QString::fromLatin1(edition).toLower();
    // The edition is a global setting, so it is reset after the loop for the tests that follow.
    farmregister::settings().edition = QString::fromLatin1(edition);
    farmregister::RegisterWindow w(f.s(), 2022, 2022, QString());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Two olive enclosures and the orange grove selected, the current row on the first of them.
    Cursor& rows = f.c(al::CUADERNO);
    // Each code is searched from the top. selection() survives the first edition's window, so a
    // row is toggled only when it is not already selected; toggling it again would clear it.
    for (const char* code : {"722", "721", "712", "711"}) {
      for (rows.goTop(); !rows.eof() && rows.trimmed(Enc::Identifi) != QLatin1String(code);) rows.skip();
      if (!rows.eof() && !farmregister::selection().contains(rows.recno())) w.toggleCurrent();
    }
    // The grid follows the cursor, which the last search left on 711, so the picture shows that
    // row as current.
    w.findChild<platform::gui::DataGrid*>(QStringLiteral("grid109"))->syncToCursor();
    save(w, folder, QStringLiteral("register_") + name);
    // TARNELO stops after the window picture.
    if (QString::fromLatin1(edition) != QLatin1String("QUINDAR")) continue;

    auto* sections = w.findChild<QTabWidget*>(QStringLiteral("sections"));
    // Tab 3 is pictured as the fertilisation section, then tab 0 is restored for the dialogs
    // below.
    sections->setCurrentIndex(3);
    save(w, folder, QStringLiteral("register_fertilisation"));
    sections->setCurrentIndex(0);

    Cursor& enclosures = f.c(al::CUADERNO);
    {
      // Each dialog sits in its own block, so it is destroyed before the next one opens over the
      // same window.
      farmregister::EnclosureDialog dlg(f.s().services(), enclosures,
                                        QStringLiteral("Ver/Modificar recinto SIGPAC en el Año 2022"), false, 2022, &w);
      dlg.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
      save(dlg, folder, QStringLiteral("cuader"));
    }
    {
      // The same dialog with its group flag set, pictured as the group entry.
      farmregister::EnclosureDialog dlg(f.s().services(), enclosures,
                                        QStringLiteral("Alta de agrupación de recintos bajo la denominación TODAS   Año 2022"), true, 2022,
                                        &w);
      dlg.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
      save(dlg, folder, QStringLiteral("cuader_group"));
    }
    Cursor& treatments = f.c(al::CUADER1);
    // The change dialogs show the first treatment row; the surface passed is that of whatever row
    // the enclosure cursor stands on.
    treatments.goTop();
    {
      farmregister::TreatmentChangeDialog dlg(f.s().services(), treatments, f.c(al::EXPLOTA),
                                              farmregister::treatmentPickList(f.s(), true), enclosures.get(Enc::Superficie),
                                              QStringLiteral("Ver/Modificar apunte de tratamiento fitosanitario"), 2022, &w);
      dlg.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
      save(dlg, folder, QStringLiteral("pancuader1"));
    }
    {
      farmregister::AlternativeDialog dlg(f.s().services(), treatments, &w);
      dlg.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
      save(dlg, folder, QStringLiteral("alterna"));
    }
    {
      farmregister::TreatmentDialog dlg(f.s(), 2022, QString(), QStringLiteral("Alta de apunte de nuevo tratamiento fitosanitario"), &w);
      dlg.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
      // Two picks are made before the pages are pictured, so the pictures show the dialog with
      // them done.
      dlg.pick(1, 1);
      dlg.pick(2, 3);
      auto* pages = dlg.findChild<QTabWidget*>(QStringLiteral("folder103"));
      // One picture per page of the dialog's tab widget, numbered from 1: treatment_dialog_1,
      // treatment_dialog_2, and so on.
      for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        save(dlg, folder, QStringLiteral("treatment_dialog_%1").arg(i + 1));
      }
    }
  }
  // Back to default settings, so the holdings window and later tests do not inherit QUINDAR.
  farmregister::settings() = farmregister::Settings{};

  f.activate(7);
  {
    holdings::HoldingsRegisterWindow w(f.s(), 2022, 2022, QString());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    save(w, folder, QStringLiteral("browfincasges"));
  }
  platform::gui::releaseResourceLibrary();
}

// The rest of the register: analyses, tillage and sowing, irrigation, and the seventh machine.
void fillRest(Register& f) {
  using An = tables::CUADER2;
  using Till = tables::CUADER5;
  using Irr = tables::CUADER6;
  // One residue analysis of enclosure 711.
  f.c(al::CUADER2).append(RowValues()
                              .set(An::CAMPANA, QStringLiteral("2022"))
                              .set(An::NExplota, q4(7))
                              .set(An::Identifi, QStringLiteral("711"))
                              .set(An::Identi2, QStringLiteral("A"))
                              .set(An::Fecha, Date::fromYmd(2022, 10, 4))
                              .set(An::Muestra, QStringLiteral("1"))
                              .set(An::Objeto, QStringLiteral("Fr"))
                              .set(An::Cultivo, QStringLiteral("OLIVO"))
                              .set(An::NombreLa, QStringLiteral("LAB. AGROALIMENTARIO CÓRDOBA"))
                              .set(An::DomiciLa, QStringLiteral("AVDA. MENÉNDEZ PIDAL S/N"))
                              .set(An::Boletin, QStringLiteral("2022/8812"))
                              .set(An::Materia, QStringLiteral("DIMETOATO"))
                              .set(An::Concentra, QStringLiteral("<0,01mg/kg")));
  struct Work {
    const char* code;
    int month, day, type;
    const char* crop;
    const char* how;
    double dose;
  };
  // SuperTra is chosen by the code's third character: '1' gives 24.0, '2' gives 8.4 and any other
  // 4.0, the surfaces of plot 3's three enclosures. The first row (type 1) has no dose; the three
  // of type 2 do.
  for (const Work& w : {Work{"731", 10, 20, 1, "TRIGO DURO", "GRADA DE DISCOS", 0}, Work{"731", 11, 28, 2, "TRIGO DURO", "SIEMBRA DIRECTA", 180},
                        Work{"732", 11, 29, 2, "TRIGO DURO", "SIEMBRA DIRECTA", 180}, Work{"733", 12, 2, 2, "CEBADA", "SEMBRADORA", 160}})
    f.c(al::CUADER5).append(RowValues()
                                .set(Till::CAMPANA, QStringLiteral("2022"))
                                .set(Till::NExplota, q4(7))
                                .set(Till::Identifi, QString::fromLatin1(w.code))
                                .set(Till::Fecha, Date::fromYmd(2022, w.month, w.day))
                                .set(Till::Cultivo, QString::fromUtf8(w.crop))
                                .set(Till::Tipo, w.type)
                                .set(Till::Modalidad, QString::fromUtf8(w.how))
                                .set(Till::Dosis, w.dose)
                                .set(Till::SuperTra, w.code[2] == '1' ? 24.0 : w.code[2] == '2' ? 8.4 : 4.0));
  // Months 5 to 9 for two enclosures: ten irrigation rows. Periodo is the Spanish month name in
  // capitals, e.g. 7 gives "JULIO". July and August get 31 waterings and 3466 m³ at 0.11 = 381.26;
  // the other months get 20 and 2236 m³ = 245.96.
  for (int m = 5; m <= 9; ++m)
    for (const char* code : {"721", "722"})
      f.c(al::CUADER6).append(RowValues()
                                  .set(Irr::CAMPANA, QStringLiteral("2022"))
                                  .set(Irr::NExplota, q4(7))
                                  .set(Irr::Identifi, QString::fromLatin1(code))
                                  .set(Irr::Identi2, QStringLiteral("B"))
                                  .set(Irr::Fecha, Date::fromYmd(2022, m, 1))
                                  .set(Irr::Periodo, QLocale(QLocale::Spanish).monthName(m).toUpper())
                                  .set(Irr::Cultivo, QStringLiteral("NARANJO"))
                                  .set(Irr::Riegos, QStringLiteral("%1").arg(m == 7 || m == 8 ? 31 : 20))
                                  .set(Irr::PlantasH, 416)
                                  .set(Irr::SuperTra, code[2] == '1' ? 4.2 : 2.01)
                                  .set(Irr::Horas, 4)
                                  .set(Irr::Emisor, 4)
                                  .set(Irr::Caudal, 4)
                                  .set(Irr::ConDP, 64)
                                  .set(Irr::ConDH, 26.62)
                                  .set(Irr::ConDS, 111.8)
                                  .set(Irr::ConPH, m == 7 || m == 8 ? 825.3 : 532.5)
                                  .set(Irr::TotalM3, m == 7 || m == 8 ? 3466 : 2236)
                                  .set(Irr::Precio, 0.11)
                                  .set(Irr::Importe, m == 7 || m == 8 ? 381.26 : 245.96));
  // Amounts of the treatments at the catalogue's prices, and the fertiliser's figures.
  Cursor& t = f.c(al::CUADER1);
  // Every treatment row is priced from its product number, with 9.6 for the two numbers left out
  // of the catalogue.
  for (t.goTop(); !t.eof(); t.skip()) {
    const QString number = t.trimmed(Trt::FitoNum);
    const double price = number == QLatin1String("25361")   ? 7.85
                         : number == QLatin1String("21950") ? 2.4
                         : number == QLatin1String("22970") ? 11.2
                         : number == QLatin1String("24412") ? 1.35
                                                            : 9.6;
    // Importe is quantity × price rounded to cents: enclosure (2,1) with 63 units at 2.4 gives
    // 151.2.
    t.replace(RowValues()
                  .set(Trt::Precio, price)
                  .set(Trt::Importe, std::round(t.get(Trt::FitoCan) * price * 100) / 100)
                  .set(Trt::NifApli, QStringLiteral("28765432K"))
                  .set(Trt::CarApli, QStringLiteral("AND-41-2231"))
                  .set(Trt::NifAse, QStringLiteral("30123987P"))
                  .set(Trt::RopoAse, QStringLiteral("41/7718"))
                  .set(Trt::DesEqui, QStringLiteral("PULVERIZ."))
                  .set(Trt::CenEqui, QStringLiteral("41-0231")));
  }
  Cursor& fert = f.c(al::CUADER4);
  // The register holds one fertilisation row, so goTop puts the cursor on it.
  fert.goTop();
  fert.replace(RowValues()
                   .set(Fert::SuperTra, 9.735)
                   .set(Fert::TipoFer, 1)
                   .set(Fert::TotalNi, 45)
                   .set(Fert::TotalFo, 45)
                   .set(Fert::TotalPo, 45));
  // Holding 7 is activated first, so the replace below writes the EXPLOTA row current after it.
  f.activate(7);
  f.c(al::EXPLOTA).replace(RowValues()
                              .set(X::DomiEx, QStringLiteral("CORTIJO LAS MONJAS, CTRA. A-457 KM 12"))
                              .set(X::CpostalEx, QStringLiteral("41410"))
                              .set(X::LocaEx, QStringLiteral("CARMONA"))
                              .set(X::ProvinEx, QStringLiteral("SEVILLA"))
                              .set(X::Domicilio, QStringLiteral("CALLE SAN PEDRO, 14"))
                              .set(X::Cpostal, QStringLiteral("41410"))
                              .set(X::Provincia, QStringLiteral("SEVILLA"))
                              .set(X::TeleEx1, QStringLiteral("954140221"))
                              .set(X::MailEx, QStringLiteral("administracion@garciaromero.example"))
                              .set(X::NombreRe, QStringLiteral("ANTONIO GARCÍA ROMERO"))
                              .set(X::NifRe, QStringLiteral("28765432K"))
                              .set(X::DesEqui7, QStringLiteral("ESPOLVOREADOR SUSPENDIDO 300 KG"))
                              .set(X::CenEqui7, QStringLiteral("41-1204")));
  f.openRegister(2022, 7);
}

// Pictures three print previews from the register window's buttons, then builds the complete
// register PDF and copies it beside the pictures.
TEST(Screenshots, RegisterPrintouts) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  QDir().mkpath(folder);
  if (const QString library = qEnvironmentVariable("AGRO_RESOURCES"); !library.isEmpty()) {
    EXPECT_TRUE(platform::gui::loadResourceLibrary(library));
  }
  platform::gui::ScreenFit fit;
  Register f;
  // The program's own print output: the real preview.
  platform::report::QtPrintOutput output;
  platform::Services services = f.fakes.services();
  services.print = &output;
  f.store = std::make_unique<data::Store>(f.path(), services, storetest::installation());
  f.store->ABREFI();
  f.fakes.screen.value = QGuiApplication::primaryScreen()->size();
  f.fakes.clock.current = QDateTime(QDate(2022, 12, 14), QTime(11, 20, 0));
  // Each official form's template is written into the fixture's folder under its name, before
  // anything is printed.
  for (const auto& [name, form] : forms::officialForms()) platform::pdf::writeFormTemplate(form, (f.dir.path() / name).string());
  fill(f);
  fillRest(f);
  // Hooks start from their defaults, with a wait hook that does nothing; they are reset again at
  // the end.
  register_output::hooks() = {};
  register_output::hooks().wait = [](const QString&, const QString&, int) {};

  farmregister::settings().edition = QStringLiteral("QUINDAR");
  farmregister::RegisterWindow w(f.s(), 2022, 2022, QString());
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  for (const char* box : {"check210", "check410", "check710"}) w.findChild<QCheckBox*>(QString::fromLatin1(box))->setChecked(true);
  // Each preview is pictured when it is up, then closed.
  const struct {
    const char* button;
    const char* picture;
  } previews[] = {{"btn202", "preview_treatments_by_enclosure"}, {"btn503", "preview_fertilisation"}, {"btn101", "preview_cover"}};
  // A modal preview runs its own event loop, so the click does not return while the preview is up.
  // A timer therefore polls every 50 ms for the active modal PreviewWindow, pictures it and closes
  // it.
  for (const auto& p : previews) {
    bool shown = false;
    auto* timer = new QTimer;
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!d || !d->isVisible() || !d->inherits("platform::report::PreviewWindow")) return;
      timer->stop();
      timer->deleteLater();
      // The preview is sized to 90% of the available screen: 1920x1040 gives 1728x936.
      d->resize(QGuiApplication::primaryScreen()->availableSize() * 0.9);
      QTest::qWait(500);
      save(*d, folder, QString::fromLatin1(p.picture));
      shown = true;
      // reject() closes the preview, so the click returns and shown can be checked.
      d->reject();
    });
    timer->start();
    QTest::mouseClick(w.findChild<QPushButton*>(QString::fromLatin1(p.button)), Qt::LeftButton);
    EXPECT_TRUE(shown) << p.button;
  }
  // On failure the last message shown through the prompter goes with the assertion.
  ASSERT_TRUE(register_output::IMPRIMETODO(f.s(), 2022, QString(), {true, true, true}, {}))
      << f.fakes.prompter.lastText().toStdString();
  const QString built = QString::fromStdString(f.path()) + QStringLiteral("/PDF/CUADERNO2022.pdf");
  // QFile::copy does not overwrite an existing file, so a copy left by an earlier run is removed
  // first.
  QFile::remove(QDir(folder).filePath(QStringLiteral("CUADERNO2022.pdf")));
  EXPECT_TRUE(QFile::copy(built, QDir(folder).filePath(QStringLiteral("CUADERNO2022.pdf"))));
  register_output::hooks() = {};
  farmregister::settings() = farmregister::Settings{};
  platform::gui::releaseResourceLibrary();
}

// The section entry dialogs: each new entry for two selected enclosures with figures typed in,
// and each change of a recorded row, pictured as shown and then cancelled.
TEST(Screenshots, SectionEntryDialogs) {
  namespace td = testsupport::dialogs;
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  QDir().mkpath(folder);
  if (const QString library = qEnvironmentVariable("AGRO_RESOURCES"); !library.isEmpty()) {
    EXPECT_TRUE(platform::gui::loadResourceLibrary(library));
  }
  platform::gui::ScreenFit fit;
  Register f;
  f.fakes.screen.value = QGuiApplication::primaryScreen()->size();
  f.fakes.clock.current = QDateTime(QDate(2022, 12, 14), QTime(11, 20, 0));
  fill(f);
  fillRest(f);
  farmregister::settings().edition = QStringLiteral("QUINDAR");
  farmregister::RegisterWindow w(f.s(), 2022, 2022, QString());
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  auto* grid = w.findChild<platform::gui::DataGrid*>(QStringLiteral("grid109"));
  auto* sections = w.findChild<QTabWidget*>(QStringLiteral("sections"));
  // The selection made anew: the two enclosures of these codes, the current row on the first.
  const auto select = [&](std::initializer_list<const char*> codes) {
    Cursor& rows = f.c(al::CUADERNO);
    for (int pass = 0; pass < 2; ++pass)
      for (rows.goTop(); !rows.eof(); rows.skip()) {
        const bool wanted = std::any_of(codes.begin(), codes.end(), [&](const char* c) { return rows.trimmed(Enc::Identifi) == QLatin1String(c); });
        const bool selected = farmregister::selection().contains(rows.recno());
        if ((pass == 0 && selected && !wanted) || (pass == 1 && wanted && !selected)) {
          grid->syncToCursor();
          w.toggleCurrent();
        }
      }
    // The cursor is left on the first code given, and the grid follows it.
    for (rows.goTop(); !rows.eof() && rows.trimmed(Enc::Identifi) != QLatin1String(*codes.begin());) rows.skip();
    grid->syncToCursor();
  };
  // Sets the section tab, arms a handler for the next dialog, then clicks the button. The handler
  // types in the figures when any are given, takes the picture and rejects the dialog. shown
  // catches a button that opened no dialog.
  const auto shoot = [&](int tab, const char* button, const QString& picture, const td::DialogFill& typeIn) {
    sections->setCurrentIndex(tab);
    bool shown = false;
    td::onNextDialog([&](QDialog* d) {
      shown = true;
      if (typeIn) typeIn(d);
      save(*d, folder, picture);
      d->reject();
    });
    td::click(w, button);
    EXPECT_TRUE(shown) << button;
  };
  using td::Typing;
  // Tillage enclosures 731 and 732 serve the analysis, harvest, tillage and fertilisation dialogs.
  select({"731", "732"});
  shoot(1, "btn306", QStringLiteral("pancuader2_new"), [](QDialog* d) {
    td::type(d, "field201", QStringLiteral("14-06-2022"), Typing::Replace);
    td::type(d, "field207", QStringLiteral("TEBUCONAZOL"), Typing::Replace);
  });
  shoot(1, "btn305", QStringLiteral("pancuader2_change"), {});
  shoot(2, "btn406", QStringLiteral("pancuader32_new"), [](QDialog* d) {
    td::type(d, "field201", QStringLiteral("28-06-2022"), Typing::Replace);
    td::type(d, "field203", QStringLiteral("112400"), Typing::Replace);
    td::type(d, "field204", QStringLiteral("COOP. AGRÍCOLA NTRA. SRA. DE GRACIA"), Typing::Replace);
  });
  shoot(2, "btn405", QStringLiteral("pancuader3_change"), {});
  shoot(4, "btn606", QStringLiteral("pancuader52_new"), [](QDialog* d) {
    td::click<QAbstractButton>(*d, "radio302");
    td::type(d, "field201", QStringLiteral("25-11-2022"), Typing::Replace);
    td::type(d, "field204", QStringLiteral("180"), Typing::Replace);
    d->findChild<QComboBox*>(QStringLiteral("combo203"))->setEditText(QStringLiteral("SIEMBRA DIRECTA"));
  });
  shoot(4, "btn605", QStringLiteral("pancuader5_change"), {});
  // The cast relies on btn506 opening a FertilisationDialog. The pick is made only when combo120
  // offers more than its first entry.
  shoot(3, "btn506", QStringLiteral("pancuader4n2_new"), [](QDialog* d) {
    auto* dlg = static_cast<farmregister::FertilisationDialog*>(d);
    if (d->findChild<QComboBox*>(QStringLiteral("combo120"))->count() > 1) dlg->pick(1);
    td::type(d, "field201", QStringLiteral("15-02-2022"), Typing::Replace);
  });
  shoot(3, "btn505", QStringLiteral("pancuader4n_change"), {});
  // The irrigation rows were recorded for 721 and 722, so these become the selection before the
  // irrigation dialogs.
  select({"721", "722"});
  shoot(5, "btn706", QStringLiteral("pancuader62_new"), [](QDialog* d) {
    td::type(d, "field201", QStringLiteral("01-06-2022"), Typing::Replace);
    td::type(d, "field203", QStringLiteral("4"), Typing::Replace);
    td::type(d, "field204", QStringLiteral("20"), Typing::Replace);
    td::type(d, "field206", QStringLiteral("4"), Typing::Replace);
    td::type(d, "field207", QStringLiteral("4"), Typing::Replace);
  });
  shoot(5, "btn705", QStringLiteral("pancuader6_change"), {});
  // Default settings and the released library leave no state behind for later tests.
  farmregister::settings() = farmregister::Settings{};
  platform::gui::releaseResourceLibrary();
}

}  // namespace
