// Pictures of the desk calculator, the agenda and the map dialog, written to the folder named by
// AGRO_SCREENSHOTS (skipped without it): for looking at, not for asserting.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "data/store_testing.h"
#include "data/tables.h"
#include "platform/gui/data_grid.h"
#include "platform/gui/resources.h"
#include "support/dialogs.h"
#include "ui/agenda.h"
#include "ui/calcu.h"
#include "ui/maingoogle.h"
#include "ui/services.h"

namespace {

using A = tables::AGENDA;

TEST(ToolScreenshots, CalculatorAgendaAndMap) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  // Without a target folder nothing is drawn, and the test is skipped rather than failed.
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  // The resource library is optional, but when it is named it must load.
  if (const QString library = qEnvironmentVariable("AGRO_RESOURCES"); !library.isEmpty())
    EXPECT_TRUE(platform::gui::loadResourceLibrary(library));
  storetest::Folder f;
  f.start();
  // Dialogs opened below use the fakes' services, so no real message box or shell is reached.
  ui::setServices(f.fakes.services());

  ui::Calcu calcu;
  ui::CalcuDialog calc(calcu);
  calc.show();
  for (int id : {201, 202, 205, 300, 205}) calc.button(id)->click();
  calc.button(303)->click();
  calc.button(203)->click();
  calc.button(1)->click();
  // The waits let each window lay itself out and paint before it is grabbed.
  QTest::qWait(200);
  EXPECT_TRUE(calc.grab().save(QDir(folder).filePath(QStringLiteral("calculadora.png"))));
  // The percentage dialog with 21 typed over the old figure, beside the calculator.
  testsupport::dialogs::onNextDialog([&folder](QDialog* d) {
    // Runs inside the next dialog, which the click on button 306 below opens, so it must be
    // registered before that click.
    auto* field = d->findChild<QWidget*>(QStringLiteral("c102"));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("21"));
    d->findChild<QAbstractButton*>(QStringLiteral("c105"))->click();
    QTest::qWait(200);
    std::fprintf(stderr, "percentage shown\n");
    // Holds the dialog open for as many milliseconds as AGRO_HOLD_MS gives, and none when it is
    // unset.
    QTest::qWait(qEnvironmentVariableIntValue("AGRO_HOLD_MS"));
    EXPECT_TRUE(d->grab().save(QDir(folder).filePath(QStringLiteral("calculadora-porcentaje.png"))));
    // Closes the dialog from inside its own callback, so the test goes on after the click that
    // opened it.
    QTest::mouseClick(d->findChild<QAbstractButton*>(QStringLiteral("c1")), Qt::LeftButton);
  });
  calc.button(306)->click();
  calc.findChild<QAbstractButton*>(QStringLiteral("c400"))->click();
  QTest::qWait(100);
  EXPECT_TRUE(calc.grab().save(QDir(folder).filePath(QStringLiteral("calculadora-pesetas.png"))));

  platform::db::Cursor& a = f.s().cursor(tables::alias::AGENDA);
  const std::pair<const char*, const char*> notes[] = {
      {"Revisar la póliza del seguro agrario antes del 30 de abril", "/home/ana/documentos/poliza-2023.pdf"},
      {"Técnico de la cooperativa: Luis Moreno", "lmoreno@cooperativa-sanisidro.es"},
      {"Consultar precios del gasóleo agrícola", "www.preciosgasoleo.example"},
      {"Cita ITV del tractor John", ""},
      {"Renovar el carné de aplicador de fitosanitarios", ""},
      {"Facturas de abonos de la campaña", "/home/ana/documentos/facturas-abonos.xlsx"},
  };
  // Each note fills the text and location columns, and some locations are left empty.
  for (const auto& [text, link] : notes)
    a.append(platform::db::RowValues().set(A::Texto, QString::fromUtf8(text)).set(A::Ubicado, QString::fromUtf8(link)));
  // The test deletes this agenda itself before the map dialog is built.
  ui::AgendaDialog* agenda = ui::AGENDA(f.s());
  agenda->resize(1000, 560);
  QTest::qWait(200);
  EXPECT_TRUE(agenda->grab().save(QDir(folder).filePath(QStringLiteral("agenda.png"))));
  // The keys go to the grid, and the second picture shows the agenda after them.
  QTest::keyClicks(agenda->grid(), QStringLiteral("fac"));
  QTest::qWait(100);
  EXPECT_TRUE(agenda->grab().save(QDir(folder).filePath(QStringLiteral("agenda-filtro.png"))));
  delete agenda;

  ui::MapPlace place;
  place.street = QStringLiteral("C/ Mayor, 5");
  place.town = QStringLiteral("Écija");
  // The map dialog is built from the store, a text argument and a place with only its street and
  // town set.
  ui::GoogleDialog map(f.s(), QStringLiteral("2"), place);
  map.show();
  QTest::qWait(200);
  EXPECT_TRUE(map.grab().save(QDir(folder).filePath(QStringLiteral("mapa.png"))));
  // Clears the services set above so later tests start without them.
  ui::setServices({});
}

}  // namespace
