// Pictures of the register window of a realistic holding in the farm and the products editions,
// and of the treatment dialog, written to the folder named by AGRO_SCREENSHOTS (skipped
// without it): for looking at, not for asserting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTest>

#include "platform/gui/resources.h"
#include "platform/text/codepage.h"
#include "register/browcuaderno.h"
#include "register/register.h"
#include "register/treatment_dialog.h"
#include "register_testing.h"

using namespace registertest;

namespace {

Value t(const char* utf8) { return Value::ofChar(platform::text::encode(QString::fromUtf8(utf8))); }

void save(QWidget& w, const QString& folder, const QString& name) {
  QApplication::processEvents();
  QTest::qWait(50);
  EXPECT_TRUE(w.grab().save(QDir(folder).filePath(name)));
}

void fill(Register& f) {
  f.holding(7, "HERMANOS GARCÍA ROMERO, S.C.", true);
  struct Enc {
    int p, r;
    const char* crop;
    double sup;
    const char* letter;
  };
  for (const Enc& e : {Enc{1, 1, "PICUAL", 7.1, "A"}, Enc{1, 2, "PICUAL", 5.88, "A"}, Enc{1, 3, "HOJIBLANCA", 3.15, "A"},
                       Enc{2, 1, "NAVELINA", 4.2, "B"}, Enc{2, 2, "NAVELINA", 2.01, "B"}, Enc{3, 1, "TRIGO DURO", 24.0, " "},
                       Enc{4, 1, "ALMENDRO", 9.735, " "}}) {
    const uint32_t r = f.enclosureRow(2022, 7, e.p, e.r, e.sup, e.letter, nullptr, e.crop);
    Cursor& c = f.c("CUADERNO");
    c.go(r);
    c.replace({{"Localidad", t("CARMONA")}, {"Fecha", Value::ofDate(Date::fromYmd(2022, 1, 12))}});
  }
  struct Tr {
    int p, r, month;
    const char* hora;
    const char* product;
    const char* pest;
    double qty;
  };
  for (const Tr& x : {Tr{1, 1, 3, "09:10:11", "COBRE 50% WP", "REPILO", 14.2}, Tr{1, 2, 3, "09:10:11", "COBRE 50% WP", "REPILO", 11.76},
                      Tr{2, 1, 4, "10:00:00", "ACEITE PARAF.", "COCHINILLA", 42.0}, Tr{4, 1, 5, "08:30:00", "AZUFRE 80", "OIDIO", 29.2}}) {
    const uint32_t r = f.treatment(2022, 7, x.p, x.r, Date::fromYmd(2022, x.month, 15), x.hora, x.product);
    Cursor& c = f.c("CUADER1");
    c.go(r);
    c.replace({{"Objeto", t("Cu")}, {"Cultivo", t("OLIVO")}, {"Plaga", t(x.pest)}, {"FitoAct", t("OXICLORURO")},
               {"FitoNum", t("25361")}, {"FitoCan", Value::ofNum(x.qty)}, {"FitoVol", Value::ofNum(2000)},
               {"Identifi", t((std::to_string(7) + std::to_string(x.p) + std::to_string(x.r)).c_str())}});
  }
  f.add("PRODUFI", Row().set("NRegistro", "25361").set("Concepto", "COBRE 50% WP").set("MACTIVA", "OXICLORURO DE COBRE").set("Objeto", "REPILO").set("CMXH", 2.0).set("LitrosCal", 400.0).set("Precio", 7.85));
  f.openRegister(2022, 7);
}

TEST(Screenshots, RegisterWindowInBothEditions) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  QDir().mkpath(folder);
  if (const QString library = qEnvironmentVariable("AGRO_RESOURCES"); !library.isEmpty())
    EXPECT_TRUE(platform::gui::loadResourceLibrary(library));
  Register f;
  fill(f);
  for (const char* edition : {"TARNELO", "QUINDAR"}) {
    farmregister::settings().edition = QString::fromLatin1(edition);
    farmregister::RegisterWindow w(f.s(), 2022, 2022, QString());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.toggleAll();
    save(w, folder, QStringLiteral("register_%1.png").arg(QString::fromLatin1(edition).toLower()));
    if (QString::fromLatin1(edition) == QLatin1String("QUINDAR")) {
      farmregister::TreatmentDialog dlg(f.s(), 2022, QString(), QStringLiteral("Alta de apunte de nuevo tratamiento fitosanitario"), &w);
      dlg.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
      dlg.pick(1, 1);
      save(dlg, folder, QStringLiteral("treatment_dialog.png"));
    }
  }
  farmregister::settings() = farmregister::Settings{};
  platform::gui::releaseResourceLibrary();
}

}  // namespace
