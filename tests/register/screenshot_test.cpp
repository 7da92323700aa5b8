// Pictures of the register window of a realistic holding in the farm and the products editions,
// of its dialogs and of the holdings window of the products editions, written to the folder
// named by AGRO_SCREENSHOTS (skipped without it): for looking at, not for asserting. Under a
// real X display the whole screen is taken too, window frames included.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>

#include "holdings/browfincasges.h"
#include "platform/gui/data_grid.h"
#include "platform/gui/resources.h"
#include "platform/gui/screen_fit.h"
#include "register/browcuaderno.h"
#include "register/register.h"
#include "register/row_dialogs.h"
#include "register/treatment_dialog.h"
#include "register_testing.h"

using namespace registertest;

namespace {

using X = tables::EXPLOTA;
using Harvest = tables::CUADER3;
using Fert = tables::CUADER4;

void save(QWidget& w, const QString& folder, const QString& name) {
  const QSize screen = QGuiApplication::primaryScreen()->size();
  // Centred on the screen, as the program shows its windows.
  w.move(std::max(0, (screen.width() - w.frameGeometry().width()) / 2), std::max(0, (screen.height() - w.frameGeometry().height()) / 2));
  w.raise();
  w.activateWindow();
  QApplication::processEvents();
  QTest::qWait(300);
  const QString base = name + QStringLiteral("_%1x%2").arg(screen.width()).arg(screen.height());
  EXPECT_TRUE(w.grab().save(QDir(folder).filePath(base + QStringLiteral(".png"))));
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    const QString import = QStandardPaths::findExecutable(QStringLiteral("import"));
    const QString screenFile = QDir(folder).filePath(base + QStringLiteral("_screen.png"));
    if (!import.isEmpty()) EXPECT_EQ(QProcess::execute(import, {QStringLiteral("-window"), QStringLiteral("root"), screenFile}), 0);
  }
}

void fill(Register& f) {
  f.holding(3, "AGRÍCOLA VALDEOLIVAS, S.L.");
  f.holding(4, "JUAN JOSÉ PÉREZ MORALES");
  f.holding(7, "HERMANOS GARCÍA ROMERO, S.C.", true);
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
    f.enclosure(7, e.p, e.r, true, e.sup + 0.31, e.sup);
    enc.go(f.enclosureRow(2022, 7, e.p, e.r, e.sup, e.letter, nullptr, e.crop));
    enc.replace(RowValues()
                    .set(Enc::Localidad, QString::fromUtf8(e.place))
                    .set(Enc::Poligono, QString::number(10 + e.p))
                    .set(Enc::Plantas, e.p == 3 ? 0 : static_cast<int>(e.sup * 210))
                    .set(Enc::Fecha, Date::fromYmd(2022, 1, 12)));
  }
  // The olive grove's group row, made as the window makes it, standing on its first enclosure.
  f.openRegister(2022, 7);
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
  int order = 20220001;
  for (const Entry& x : entries) {
    for (const auto& [p, r] : x.where) {
      const Row* row = nullptr;
      for (const Row& e : rows)
        if (e.p == p && e.r == r) row = &e;
      Cursor& t = f.c(al::CUADER1);
      t.go(f.treatment(2022, 7, p, r, Date::fromYmd(2022, x.month, x.day), x.hora, x.product));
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

  f.catalogueProduct("25361", "COBRE 50% WP", "OXICL. COBRE", 3.0, 400.0, 7.85, "REPILO");
  f.catalogueProduct("21950", "ACEITE PARAF.", "ACEITE PARAFINA", 15.0, 1000.0, 2.4, "COCHINILLA");
  f.catalogueProduct("22970", "CAPTAN 80 WG", "CAPTAN", 1.9, 800.0, 11.2, "MONILIA");
  f.catalogueProduct("24412", "AZUFRE 80 WG", "AZUFRE", 4.0, 600.0, 1.35, "OIDIO");
  f.activate(7);
  ASSERT_TRUE(holdings::CALCULAPARCELAS(f.s()));
  f.openRegister(2022, 7);
}

TEST(Screenshots, RegisterWindowDialogsAndHoldingsWindow) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  QDir().mkpath(folder);
  if (const QString library = qEnvironmentVariable("AGRO_RESOURCES"); !library.isEmpty())
    EXPECT_TRUE(platform::gui::loadResourceLibrary(library));
  platform::gui::ScreenFit fit;  // as the program runs: every window within the screen
  Register f;
  f.fakes.screen.value = QGuiApplication::primaryScreen()->size();
  f.fakes.clock.current = QDateTime(QDate(2022, 6, 14), QTime(11, 20, 0));
  fill(f);
  for (const char* edition : {"TARNELO", "QUINDAR"}) {
    const QString name = QString::fromLatin1(edition).toLower();
    farmregister::settings().edition = QString::fromLatin1(edition);
    farmregister::RegisterWindow w(f.s(), 2022, 2022, QString());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Two olive enclosures and the orange grove selected, the current row on the first of them.
    Cursor& rows = f.c(al::CUADERNO);
    for (const char* code : {"722", "721", "712", "711"}) {
      for (rows.goTop(); !rows.eof() && rows.trimmed(Enc::Identifi) != QLatin1String(code);) rows.skip();
      if (!rows.eof() && !farmregister::selection().contains(rows.recno())) w.toggleCurrent();
    }
    w.findChild<platform::gui::DataGrid*>(QStringLiteral("grid109"))->syncToCursor();
    save(w, folder, QStringLiteral("register_") + name);
    if (QString::fromLatin1(edition) != QLatin1String("QUINDAR")) continue;

    auto* sections = w.findChild<QTabWidget*>(QStringLiteral("sections"));
    sections->setCurrentIndex(3);
    save(w, folder, QStringLiteral("register_fertilisation"));
    sections->setCurrentIndex(0);

    Cursor& enclosures = f.c(al::CUADERNO);
    {
      farmregister::EnclosureDialog dlg(f.s().services(), enclosures,
                                        QStringLiteral("Ver/Modificar recinto SIGPAC en el Año 2022"), false, 2022, &w);
      dlg.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
      save(dlg, folder, QStringLiteral("cuader"));
    }
    {
      farmregister::EnclosureDialog dlg(f.s().services(), enclosures,
                                        QStringLiteral("Alta de agrupación de recintos bajo la denominación TODAS   Año 2022"), true, 2022,
                                        &w);
      dlg.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
      save(dlg, folder, QStringLiteral("cuader_group"));
    }
    Cursor& treatments = f.c(al::CUADER1);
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
      dlg.pick(1, 1);
      dlg.pick(2, 3);
      auto* pages = dlg.findChild<QTabWidget*>(QStringLiteral("folder103"));
      for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        save(dlg, folder, QStringLiteral("treatment_dialog_%1").arg(i + 1));
      }
    }
  }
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

}  // namespace
