// Every window and dialog of the operators-and-products window on a 1366x768 laptop: within the
// screen, and their buttons within reach (the lot dialog was taller than such a screen).
#include <gtest/gtest.h>

#include <functional>

#include "platform/gui/screen_fit.h"
#include "products/browoper.h"
#include "products/dialogs.h"
#include "products_testing.h"
#include "support/child.h"
#include "support/laptop_screen.h"

using namespace productstest;
namespace laptop = testsupport::laptop;

namespace {

AGRO_LAPTOP_TEST(Laptop, OperatorsWindowAndItsDialogsFitTheScreen) {
  Shop shop;
  shop.op("201", "TRATAMIENTOS DEL SUR", "B41000002", "2");
  shop.product("P1", "AZUFRE", "11111");
  shop.lot("B41000002", "AZUFRE", "L1", 10, 0);
  QStringList bad;
  {
    products::OperatorsWindow w(shop.s(), 2026, 2026);
    bad << laptop::misfitsOfWindow(w);
  }
  for (const char* table : {"OPERADOR", "PRODUFI", "ADQUISI"}) shop.c(table).goTop();
  data::Store& s = shop.s();
  const std::function<void()> opens[] = {
      [&s] { products::OPERADORES(s, 2026, QStringLiteral("Alta de nuevo Operador"), true, nullptr); },
      [&s] { products::DATOSADICIONALESCONTRATO(s, nullptr); },
      [&s] { products::PRODUFI(s, QStringLiteral("Ver/Modificar producto fitosanitario"), false, nullptr); },
      [&s] { products::ADQUISI(s, QStringLiteral("Alta de nuevo apunte de Adquisición "), true, 2026, nullptr); },
      [&s] { products::ADQUISI(s, QStringLiteral("Ver/Modificar apunte de Adquisición "), false, 2026, nullptr); },
      [&s] { products::LISTADOCUMENTOS(s, nullptr); },
  };
  for (const auto& open : opens) bad << laptop::misfitsOfDialog(open);
  return bad;
}

}  // namespace
