// The codes window and the economics dialogs on a 1366x768 laptop: within the screen, and their
// buttons within reach (the production entry was taller than such a screen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <functional>

#include "data/tables.h"
#include "economics/code_dialogs.h"
#include "economics/economics.h"
#include "holdings/holdings_testing.h"
#include "platform/gui/data_grid.h"
#include "platform/gui/screen_fit.h"
#include "support/child.h"
#include "support/dialogs.h"
#include "support/laptop_screen.h"

using namespace holdingstest;
namespace laptop = testsupport::laptop;

namespace {

// A second holding with a plot, an expense and a production, plus a machinery group, a machine and
// a supplier. Each edit dialog opened below then has real rows to show.
AGRO_LAPTOP_TEST(Laptop, CodesWindowAndEconomicsDialogsFitTheScreen) {
  Farm f;
  f.holding(2, "CORTIJO EL ALAMO");
  f.plot(2, 1, "OLIVAR", 1);
  f.expense(2, 1, 2022, 1, 100);
  f.production(2, 1, 2022, 1000, 900, 450);
  f.add("CODIGOS", Row().set("NExplota", "   1").set("Codigo", "004").set("NomCodigo", "Maquinaria"));
  f.add("CONCEPTO", Row().set("NExplota", "   1").set("NCodigo", "004").set("NConcepto", "  1").set("Concepto", "TRACTOR"));
  f.add("PROVEEDO", Row().set("NExplota", "   1").set("Codigo", "T01").set("Nombre", "TALLERES RUIZ").set("Grupo", "004"));
  // Loaded after the rows are added, so the shared lists hold group 004 and supplier T01 when the
  // dialogs fill their choices.
  holdings::CARGACODIGOS(f.s());
  holdings::CARGAPROVEEDO(f.s());
  f.activate(2, 1);
  // Each table the dialogs read is put in its first order and on its top row before anything
  // opens.
  for (const char* table : {"GASTOS", "PRODU", "CODIGOS", "CONCEPTO", "PROVEEDO"}) {
    f.c(table).setOrder(1);
    f.c(table).goTop();
  }
  data::Store& s = f.s();
  // Each entry opens one dialog, new or edit. misfitsOfDialog collects that dialog's misfit
  // messages, and all of them are returned together so one run reports every dialog.
  const std::function<void()> opens[] = {
      [&s] { economics::GASTOS(s, QStringLiteral("Modificar gasto/ingreso"), false, 2022, nullptr); },
      [&s] { economics::PRODU(s, QStringLiteral("Modificar apunte de producción"), false, 2022, nullptr); },
      [&s] { economics::BROWCODIGAS(s, 2022, nullptr); },
      [&s] { economics::CODIGOS(s, QStringLiteral("Alta de nuevo Grupo"), true, nullptr); },
      [&s] { economics::CONCEPTO(s, QStringLiteral("Alta de nuevo Concepto de Gastos/Ingresos"), true, nullptr); },
      [&s] { economics::PROVEEDO(s, QStringLiteral("Ver/Modificar datos de proveedor"), false, nullptr); },
      [&s] { economics::ALMACEN(s, QStringLiteral("Alta de nuevo apunte de maquinaria"), true, nullptr); },
  };
  QStringList bad;
  for (const auto& open : opens) bad << laptop::misfitsOfDialog(open);
  return bad;
}

// On the machinery group the codes window shows, without scrolling sideways, every supplier
// column and the machine's log up to its amount, with a supplier's name and an entry's
// description as long as their fields.
AGRO_LAPTOP_TEST(Laptop, CodesWindowShowsSuppliersAndTheLogsAmountWhole) {
  Farm f;
  f.fakes.screen.value = {laptop::kWidth, laptop::kHeight};
  f.add("CODIGOS", Row().set("NExplota", "   1").set("Codigo", "004").set("NomCodigo", "Maquinaria"));
  f.add("CONCEPTO", Row().set("NExplota", "   1").set("NCodigo", "004").set("NConcepto", "  1").set("Concepto", "TRACTOR"));
  // The fields are filled to their full widths, with W as a wide letter and 9s for digits, and the
  // amount has eight integer digits. The widest text each column must show is on screen.
  f.add("PROVEEDO", Row().set("NExplota", "   1").set("Codigo", "T01").set("Nombre", QString(tables::PROVEEDO::Nombre.width, u'W')).set("Grupo", "004")
                        .set("Telefono1", QString(tables::PROVEEDO::Telefono1.width, u'9')).set("Observa1", QString(tables::PROVEEDO::Observa1.width, u'W')));
  f.add("ALMACEN", Row().set("NExplota", "   1").set("NCodigo", "004").set("NConcepto", "  1").set("Fecha", Date::fromYmd(2022, 3, 14))
                       .set("Concepto", QString(tables::ALMACEN::Concepto.width, u'W')).set("Contador", QString(tables::ALMACEN::Contador.width, u'9')).set("Importe", 99999999.99));
  holdings::CARGACODIGOS(f.s());
  QStringList bad;
  testsupport::dialogs::onNextDialog([&bad](QDialog* d) {
    // Events are processed so the window is laid out before it is measured, both before and after
    // the group change.
    QApplication::processEvents();
    bad << laptop::misfits(*d);
    auto* groups = d->findChild<platform::gui::DataGrid*>(QStringLiteral("groupsGrid"));
    // Selecting group 004 brings up the machinery pane and its log grid. A grid not shown at all
    // is reported instead of measured.
    for (int row = 0; row < groups->model()->rowCount(); ++row)
      if (groups->model()->index(row, 0).data().toString().trimmed() == QLatin1String("004"))
        groups->setCurrentIndex(groups->model()->index(row, 0));
    QApplication::processEvents();
    // Only the first columns must fit: six of the suppliers and four of the log, up to its amount.
    const std::pair<const char*, int> wanted[] = {{"suppliersGrid", 6}, {"logGrid", 4}};
    for (const auto& [name, columns] : wanted) {
      auto* g = d->findChild<platform::gui::DataGrid*>(QLatin1String(name));
      if (!g || !g->isVisible()) {
        bad << QStringLiteral("%1 no se ve").arg(QLatin1String(name));
        continue;
      }
      // A column is cut when its left edge is scrolled out (negative position) or its right edge
      // passes the viewport's width.
      for (int c = 0; c < columns; ++c)
        if (g->columnViewportPosition(c) < 0 || g->columnViewportPosition(c) + g->columnWidth(c) > g->viewport()->width())
          bad << QStringLiteral("%1: la columna «%2» pide desplazar a un lado")
                     .arg(QLatin1String(name), g->model()->headerData(c, Qt::Horizontal).toString());
    }
    // Rejecting the window ends BROWCODIGAS so the messages can be returned.
    d->reject();
  });
  economics::BROWCODIGAS(f.s(), 2022, nullptr);
  return bad;
}

}  // namespace
