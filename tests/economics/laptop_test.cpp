// The codes window and the economics dialogs on a 1366x768 laptop: within the screen, and their
// buttons within reach (the production entry was taller than such a screen).
#include <gtest/gtest.h>

#include <functional>

#include "economics/code_dialogs.h"
#include "economics/economics.h"
#include "holdings/holdings_testing.h"
#include "platform/gui/screen_fit.h"
#include "support/child.h"
#include "support/laptop_screen.h"

using namespace holdingstest;
namespace laptop = testsupport::laptop;

namespace {

AGRO_LAPTOP_TEST(Laptop, CodesWindowAndEconomicsDialogsFitTheScreen) {
  Farm f;
  f.holding(2, "CORTIJO EL ALAMO");
  f.plot(2, 1, "OLIVAR", 1);
  f.expense(2, 1, 2022, 1, 100);
  f.production(2, 1, 2022, 1000, 900, 450);
  f.add("CODIGOS", Row().set("NExplota", "   1").set("Codigo", "004").set("NomCodigo", "Maquinaria"));
  f.add("CONCEPTO", Row().set("NExplota", "   1").set("NCodigo", "004").set("NConcepto", "  1").set("Concepto", "TRACTOR"));
  f.add("PROVEEDO", Row().set("NExplota", "   1").set("Codigo", "T01").set("Nombre", "TALLERES RUIZ").set("Grupo", "004"));
  holdings::CARGACODIGOS(f.s());
  holdings::CARGAPROVEEDO(f.s());
  f.activate(2, 1);
  for (const char* table : {"GASTOS", "PRODU", "CODIGOS", "CONCEPTO", "PROVEEDO"}) {
    f.c(table).setOrder(1);
    f.c(table).goTop();
  }
  data::Store& s = f.s();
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

}  // namespace
