// Pictures of the operators window with a realistic applicator (lots, catalogue, colours) and
// of its dialogs, written to AGRO_SCREENSHOTS when it is set (for looking at, not comparing).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTest>

#include "data/tables.h"
#include "platform/gui/data_grid.h"
#include "platform/gui/resources.h"
#include "products/browoper.h"
#include "products/catalogue.h"
#include "products/dialogs.h"
#include "products/lots.h"
#include "products_testing.h"

using namespace productstest;

namespace {

// The widget's own picture, and with AGRO_SCREENSHOT_ROOT set the whole screen as the window
// manager shows it (frame and title included), as "root_" + name.
void save(QWidget& w, const QString& folder, const char* name) {
  // Pending events are processed and a short wait follows, so the widget is painted before it is
  // grabbed. With a root capture the wait is longer, giving the window manager time to draw the
  // frame.
  QApplication::processEvents();
  QTest::qWait(qEnvironmentVariableIsSet("AGRO_SCREENSHOT_ROOT") ? 600 : 50);
  EXPECT_TRUE(w.grab().save(QDir(folder).filePath(QString::fromLatin1(name))));
  // Runs the external import command on the root window, which keeps the frame and title that grab
  // leaves out.
  if (qEnvironmentVariableIsSet("AGRO_SCREENSHOT_ROOT"))
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                 QDir(folder).filePath(QStringLiteral("root_") + QString::fromLatin1(name))});
}

}  // namespace

TEST(Screenshots, OperatorsWindowAndDialogs) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  // Skipped unless AGRO_SCREENSHOTS is set; AGRO_RESOURCES is only loaded when given.
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  QDir().mkpath(folder);
  if (const QString library = qEnvironmentVariable("AGRO_RESOURCES"); !library.isEmpty())
    platform::gui::loadResourceLibrary(library);
  Shop s;
  // A fixed clock makes each product's expiry sit at the same distance from today in every run,
  // including one already expired, so the pictures come out the same each time.
  s.fakes.clock.current = QDateTime(QDate(2026, 6, 14), QTime(9, 30));
  s.op("101", "ASESORÍA AGRONÓMICA DEL SUR SL", "B41000001", "1");
  const uint32_t app = s.op("201", "TRATAMIENTOS DEL ALJARAFE SL", "B41000002", "2");
  s.op("301", "AGROSUMINISTROS GUADALQUIVIR SA", "A41000003", "3");
  struct P {
    const char* code;
    const char* name;
    const char* reg;
    const char* toxi;
    Date expiry;
  };
  const P ps[] = {{"AZU80", "AZUFRE MOJABLE 80", "25123", "IV ", Date::fromYmd(2029, 1, 1)},
                  {"COBRE", "OXICLORURO DE COBRE 50", "18977", "III", Date::fromYmd(2026, 6, 30)},
                  {"DELTA", "DELTAMETRINA 2,5 EC", "22341", "II ", Date::fromYmd(2028, 3, 1)},
                  {"GLIFO", "GLIFOSATO 36 SL", "24501", "III", Date::fromYmd(2027, 12, 31)},
                  {"CLORP", "CLORPIRIFOS 48", "11120", "Ib ", Date::fromYmd(2020, 1, 31)}};
  const char* const substances[] = {"AZUFRE 80% [WP] P/P", "OXICLORURO DE COBRE 50% [WP] P/P", "DELTAMETRINA 2,5% [EC] P/V",
                                    "GLIFOSATO 36% [SL] P/V", "CLORPIRIFOS 48% [EC] P/V"};
  const char* const holders[] = {"QUIMICAS DEL SUR SA", "COBRES IBERICOS SL", "AGROPROTEC SA", "HERBICIDAS UNIDOS SA",
                                 "FITOSANITARIOS DEL NORTE SA"};
  const double prices[] = {2.35, 6.80, 38.50, 4.95, 12.10};
  for (size_t i = 0; i < std::size(ps); ++i) {
    const P& p = ps[i];
    // product leaves PRODUFI on the new row, so replace fills in that product's catalogue fields.
    s.product(p.code, p.name, p.reg, p.toxi, p.expiry);
    Cursor& cat = s.c("PRODUFI");
    cat.replace(platform::db::RowValues()
                    .set(tables::PRODUFI::MACTIVA, substances[i])
                    .set(tables::PRODUFI::Titular, holders[i])
                    .set(tables::PRODUFI::Precio, prices[i])
                    .set(tables::PRODUFI::CMXH, 2.5)
                    .set(tables::PRODUFI::LitrosCal, 1000)
                    .set(tables::PRODUFI::PlazoSe, " 21")
                    .set(tables::PRODUFI::Objeto, "OIDIO")
                    .set(tables::PRODUFI::Justifi, "Tratamiento preventivo en viña")
                    .set(tables::PRODUFI::Observa1, "Aplicar con temperaturas inferiores a 28 ºC"));
  }
  // The lot names are cut to 15 characters, the width newLotFields gives Concepto. One lot is
  // fully used (10 of 10) and one nearly (19.5 of 20), so the window shows lots in different
  // states.
  s.lot("B41000002", "AZUFRE MOJABLE ", "AZ-2026-01", 250, 40, Date::fromYmd(2026, 2, 3));
  s.lot("B41000002", "OXICLORURO DE C", "CU-7781", 20, 19.5, Date::fromYmd(2026, 3, 12));
  s.lot("B41000002", "DELTAMETRINA 2,", "DM-0412", 10, 10, Date::fromYmd(2025, 11, 20));
  s.lot("B41000002", "GLIFOSATO 36 SL", "GL-556", 60, 12.5, Date::fromYmd(2026, 4, 2));
  // Positions OPERADOR on the applicator, the operator whose lots were stored.
  s.c("OPERADOR").go(app);

  products::OperatorsWindow w(s.s(), 2026, 2026);
  w.resize(1400, 860);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  save(w, folder, "operators_window.png");

  // Order 1 and goTop put the catalogue on its first product in that order, the one the dialog
  // title names.
  s.c("PRODUFI").setOrder(1);
  s.c("PRODUFI").goTop();
  data::Record pf = products::positionedProductFields(s.c("PRODUFI"));
  products::ProductDialog pd(s.s(), pf, QStringLiteral("Ver/Modificar producto fitosanitario AZUFRE MOJABLE 80"), &w);
  pd.show();
  save(pd, folder, "product_dialog.png");
  pd.reject();

  // The lot dialog takes whichever lot ADQUISI is positioned on after the window has run.
  data::Record lf = products::positionedLotFields(s.c("ADQUISI"));
  products::LotDialog ld(s.s(), lf, false, 2026, QStringLiteral("Ver/Modificar apunte de Adquisición"), &w);
  ld.show();
  save(ld, folder, "lot_dialog.png");
  ld.reject();
  w.accept();
}
