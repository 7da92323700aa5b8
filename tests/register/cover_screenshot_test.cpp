// Pictures of the register's product catalogue with a realistic catalogue and of the plant-cover
// and pruning window with rows in both panels, written to the folder named by AGRO_SCREENSHOTS
// (skipped without it): for looking at, not for asserting.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "platform/gui/resources.h"
#include "register/browcupo.h"
#include "register/catalogues.h"
#include "register/register.h"
#include "register_testing.h"

using namespace registertest;
using namespace farmregister;
using C7 = tables::CUADER7;
using C8 = tables::CUADER8;

namespace {

// Shows the widget and waits until it is exposed, then 300 ms more so painting can finish. It
// grabs the window into name.png inside folder and expects the save to succeed.
void shoot(QWidget& w, const QString& folder, const QString& name) {
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QTest::qWait(300);
  EXPECT_TRUE(w.grab().save(QDir(folder).filePath(name + QStringLiteral(".png"))));
}

TEST(Screenshots, ProductCatalogueAndCoverWindow) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  // Without the folder variable the test is skipped, because it asserts nothing about the screens
  // themselves.
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  QDir().mkpath(folder);
  // AGRO_RESOURCES, when set, names a resource library that is loaded before any window is built.
  if (const QString library = qEnvironmentVariable("AGRO_RESOURCES"); !library.isEmpty()) {
    EXPECT_TRUE(platform::gui::loadResourceLibrary(library));
  }
  Register f;
  settings().edition = QStringLiteral("QUINDAR");
  f.fakes.clock.current = QDateTime(QDate(2022, 6, 14), QTime(11, 20, 0));
  struct P {
    const char* number;
    const char* name;
    const char* matter;
    const char* holder;
    const char* toxicity;
    int expiryDays;  // 0: none
  };
  // Eight products over classes Ib to IV. Their expiry offsets run from a date already past (-10)
  // through 20 and 45 days to 900, plus one with no date, so the grid shows every name colour.
  const P products[] = {
      {"25361", "COBRE 50% WP", "OXICLORURO DE COBRE 50%", "AGROQUÍMICA DEL SUR, S.A.", "III", 400},
      {"21950", "ACEITE PARAFINA 83", "ACEITE DE PARAFINA 83%", "LUBRICANTES AGRÍCOLAS, S.L.", "IV ", 700},
      {"22970", "CAPTAN 80 WG", "CAPTAN 80%", "FITOSANIDAD IBÉRICA, S.A.", "II ", 20},
      {"24412", "AZUFRE 80 WG", "AZUFRE 80%", "MINERALES DEL GUADALQUIVIR, S.A.", "IV ", 900},
      {"19873", "DIMETOATO 40", "DIMETOATO 40%", "QUÍMICAS DEL LEVANTE, S.A.", "Ib ", 0},
      {"23105", "GLIFOSATO 36", "GLIFOSATO 36%", "HERBICIDAS DEL CENTRO, S.L.", "III", 300},
      {"25790", "DELTAMETRIN 2.5", "DELTAMETRIN 2,5%", "AGROQUÍMICA DEL SUR, S.A.", "II ", 45},
      {"20455", "MANCOZEB 80", "MANCOZEB 80%", "FITOSANIDAD IBÉRICA, S.A.", "III", -10},
  };
  // Matches the fixed clock's date, so the expiry offsets count from the window's own today.
  const Date today = Date::fromYmd(2022, 6, 14);
  for (const P& p : products) {
    const uint32_t r = f.catalogueProduct(p.number, p.name, p.matter, 2.0, 800.0, 9.5, "REPILO");
    Cursor& c = f.c(al::PRODUFI);
    c.go(r);
    // Codigo takes the first three characters of the registration number. An offset of 0 stores an
    // empty Date, which counts as no expiry.
    c.replace(RowValues()
                  .set(Prod::Codigo, QString::fromLatin1(p.number).left(3))
                  .set(Prod::Titular, QString::fromUtf8(p.holder))
                  .set(Prod::FitoToxi, QString::fromLatin1(p.toxicity))
                  .set(Prod::PlazoSe, QStringLiteral("15"))
                  .set(Prod::FCadu, p.expiryDays ? today.addDays(p.expiryDays) : Date()));
  }
  {
    // The block destroys the catalogue window before the cover part begins.
    CatalogueWindow w(f.s(), CatalogueWindow::Kind::Products, 2022);
    w.resize(1200, 520);
    shoot(w, folder, QStringLiteral("fitosanitarios"));
  }

  f.holding(7, "HERMANOS GARCÍA ROMERO, S.C.");
  f.activate(7);
  // A postal code with the 41 prefix, so the cover window opens instead of the Andalusia-only stop
  // box.
  f.c(al::EXPLOTA).replace(RowValues().set(tables::EXPLOTA::CpostalEx, QStringLiteral("41410")));
  const uint32_t olive = f.enclosureRow(2022, 7, 1, 1, 4.25, " ", nullptr, "OLIVAR");
  const uint32_t vine = f.enclosureRow(2022, 7, 2, 3, 1.8, " ", nullptr, "VIÑEDO");
  f.openRegister(2022, 7);
  int day = 1;
  // Three passes over olive, vine and olive again. Each pass adds one cover row and one pruning
  // row, dated on days 1, 8 and 15, so both panels show three rows.
  for (uint32_t enc : {olive, vine, olive}) {
    Cursor& e = f.c(al::CUADERNO);
    e.go(enc);
    // Generic over the table tag: decltype of the passed tag gives the column names. It copies the
    // current enclosure's identity, cutting the parcel to three characters, and sets a fixed file
    // number and year.
    const auto ident = [&e](RowValues& row, auto table) {
      using T = decltype(table);
      row.set(T::CAMPANA, QStringLiteral("2022"))
          .set(T::Identifi, e.get(Enc::Identifi))
          .set(T::Identi2, e.get(Enc::Identi2))
          .set(T::NExplota, e.get(Enc::NExplota))
          .set(T::Provincia, e.get(Enc::Provincia))
          .set(T::Municipio, e.get(Enc::Municipio))
          .set(T::Poligono, e.get(Enc::Poligono))
          .set(T::NParcela, e.get(Enc::Parcela).left(3))
          .set(T::NRecinto, e.get(Enc::Recinto))
          .set(T::Cultivo, e.get(Enc::UsoSig))
          .set(T::SuperTra, e.get(Enc::SuperTra))
          .set(T::NExpe, QStringLiteral("41/2022/0077"))
          .set(T::NAno, QStringLiteral("22"));
    };
    RowValues cover;
    ident(cover, C7{});
    cover.set(C7::Fecha, Date::fromYmd(2022, 3, day))
        .set(C7::Anchura, QStringLiteral("2,5 m"))
        .set(C7::Metodo, QStringLiteral("DESBROZADORA"))
        .set(C7::FechaSie, QStringLiteral("15-10-2021"))
        .set(C7::FechaSga, QStringLiteral("20-03-2022"));
    f.add(al::CUADER7, cover);
    RowValues pruning;
    ident(pruning, C8{});
    pruning.set(C8::Fecha, Date::fromYmd(2022, 2, day))
        .set(C8::FechaPod, QStringLiteral("05-02-2022"))
        .set(C8::FechaTri, QStringLiteral("12-02-2022"))
        .set(C8::FechaEsp, QStringLiteral("12-02-2022"));
    f.add(al::CUADER8, pruning);
    day += 7;
  }
  CoverWindow w(f.s(), 2022);
  w.resize(1240, 700);
  shoot(w, folder, QStringLiteral("browcupo"));
  // Resets the settings so the edition does not reach later tests.
  settings() = Settings{};
}

}  // namespace
