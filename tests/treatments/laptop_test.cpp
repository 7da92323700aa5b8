// The order editor on a 1366x768 laptop: within the screen, Aceptar and Cancelar within reach
// (it opened taller than such a screen), for an application and for an order.
#include <gtest/gtest.h>

#include "platform/gui/screen_fit.h"
#include "support/child.h"
#include "support/laptop_screen.h"
#include "treatments/editor.h"
#include "treatments_testing.h"

using namespace treatmentstest;
namespace laptop = testsupport::laptop;

namespace {

AGRO_LAPTOP_TEST(Laptop, TheOrderEditorFitsTheScreen) {
  Farm f;
  QStringList bad;
  for (const treatments::Kind kind : {treatments::Kind::Application, treatments::Kind::Order}) {
    treatments::OrderRecord r = f.newApplication();
    r.kind = kind;
    treatments::OrderEditor editor(f.s(), r, QStringLiteral("Alta de nueva orden de tratamiento"));
    bad << laptop::misfitsOfWindow(editor);
  }
  return bad;
}

}  // namespace
