// The map page: the normaliser, the values the templates receive and the page written.
#include <gtest/gtest.h>

#include <QFile>
#include <QTimer>

#include "data/store_testing.h"
#include "support/dialogs.h"
#include "ui/maingoogle.h"

namespace {

TEST(MapPage, NormaliserAndValues) {
  // GOOGLEOK upper-cases, keeps Ó and commas, and turns Ñ and Ü into plain letters. It removes the
  // slash, dot, Nº, º, ª, hyphen, colon and broken bar without closing up the spaces around them,
  // and trims the end.
  const std::vector<std::pair<QString, QString>> cases = {
      {QStringLiteral("C/ Mayor, 5"), QStringLiteral("C MAYOR, 5")},
      {QStringLiteral("Avda. de la Constitución Nº 3"), QStringLiteral("AVDA DE LA CONSTITUCIÓN  3")},
      {QStringLiteral("Camino Güejar 2º-1ª"), QStringLiteral("CAMINO GUEJAR 21")},
      {QStringLiteral("peñaranda"), QStringLiteral("PENARANDA")},
      {QStringLiteral("Plaza \u00A6 Mayor :  "), QStringLiteral("PLAZA  MAYOR")},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in.toStdString());
    EXPECT_EQ(ui::GOOGLEOK(in), out);
  }
  ui::MapPlace p;
  p.street = QStringLiteral("C/ Mayor, 5  ");
  p.number = 1;
  p.town = QStringLiteral(" Écija ");
  p.country = QStringLiteral("  ES");
  p.latitude = 37.5;
  p.longitude = -5.0833333;
  // The street is normalised and trimmed, with the number appended after a space. Coordinates get
  // six decimals, so -5.0833333 becomes "-5.083333".
  const ui::MapValues v = ui::mapValues(p);
  EXPECT_EQ(v.street, QStringLiteral("C MAYOR, 5 1"));
  EXPECT_EQ(v.city, QStringLiteral("ÉCIJA"));
  EXPECT_EQ(v.country, QStringLiteral("ES"));
  EXPECT_EQ(v.latitude, QStringLiteral("37.500000"));
  EXPECT_EQ(v.longitude, QStringLiteral("-5.083333"));
  // A blank street yields a null string, not the number alone.
  p.street = QStringLiteral("   ");
  EXPECT_EQ(ui::mapValues(p).street, QString());
}

TEST(MapPage, TextsCannotLeaveTheScriptString) {
  const QString templ = QStringLiteral("<script>var s = \"<<STREET>>\", c = \"<<CITY>>\"; var lat = <<LATITUD>>;</script></body>");
  ui::MapValues v;
  v.street = QStringLiteral("A\"</script><b>");
  v.city = QStringLiteral("O'DONNELL\\N");
  v.latitude = QStringLiteral("37.000000");
  const QString page = ui::mapPage(templ, v, false);
  EXPECT_FALSE(page.contains(QStringLiteral("</script><b>")));
  EXPECT_TRUE(page.contains(QStringLiteral("A\\u0022\\u003c\\u002fscript\\u003e\\u003cb\\u003e")));
  EXPECT_TRUE(page.contains(QStringLiteral("O\\u0027DONNELL\\u005cN")));
  EXPECT_TRUE(page.contains(QStringLiteral("var lat = 37.000000;")));
  EXPECT_FALSE(page.contains(QStringLiteral("print()")));
  EXPECT_TRUE(ui::mapPage(templ, v, true).contains(QStringLiteral("window.print()")));
}

TEST(MapPage, DialogWritesTheCoordinatePageAndOpensIt) {
  storetest::Folder f;
  {
    QFile t(QString::fromStdString(f.path()) + QStringLiteral("/google.html"));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("<p><<LATITUD>>|<<LONGITUD>></p></body>");
  }
  // The page is made as the dialog opens; the user then closes it.
  const auto closeSoon = [](QDialog* d) { QTimer::singleShot(100, d, &QDialog::reject); };
  testsupport::dialogs::onNextDialog(closeSoon);
  // For code "1" the google.html template in the store folder is filled with the coordinates. It
  // is written to Temp.html, which the fake shell records as opened.
  ui::MAINGOOGLE(f.s(), QStringLiteral("1"), 38.25, -1.5, QString(), QString(), nullptr);
  const QString page = QString::fromStdString(f.path()) + QStringLiteral("/Temp.html");
  ASSERT_EQ(f.fakes.shell.opened.size(), 1u);
  EXPECT_EQ(f.fakes.shell.opened[0], page);
  QFile written(page);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), QByteArray("<p>38.250000|-1.500000</p></body>"));

  // No template: said plainly, nothing opened.
  testsupport::dialogs::onNextDialog(closeSoon);
  // For code "2" the template looked for is google2.html, which is absent. The prompter's text
  // names that file, and the shell is not called again.
  ui::MAINGOOGLE(f.s(), QStringLiteral("2"), 0, 0, QStringLiteral("Mayor"), QStringLiteral("Lorca"), nullptr);
  EXPECT_TRUE(f.fakes.prompter.lastText().contains(QStringLiteral("google2.html")));
  EXPECT_EQ(f.fakes.shell.opened.size(), 1u);
}

}  // namespace
