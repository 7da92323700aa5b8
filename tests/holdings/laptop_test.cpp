// Every window and dialog of the holdings windows on a 1366x768 laptop: within the screen, and
// their buttons within reach.
#include <gtest/gtest.h>

#include <functional>

#include "economics/economics.h"
#include "holdings/browfincas.h"
#include "holdings/browfincasges.h"
#include "holdings/explo_dialog.h"
#include "holdings/notes_dialog.h"
#include "holdings/plot_dialogs.h"
#include "holdings_testing.h"
#include "platform/gui/screen_fit.h"
#include "support/child.h"
#include "support/laptop_screen.h"

using namespace holdingstest;
namespace laptop = testsupport::laptop;

namespace {

// Builds one complete holding with a plot, an enclosure, an expense and a production for 2022,
// then opens each holdings window and dialog against it and gathers every misfit that laptop::
// reports into one list.
AGRO_LAPTOP_TEST(Laptop, HoldingsWindowsAndTheirDialogsFitTheScreen) {
  Farm f;
  f.holding(1, "LOS OLIVOS", true);
  f.plot(1, 1, "ALTA", 4);
  f.enclosure(1, 1, 1, true, 1.5, 1.25);
  f.expense(1, 1, 2022, 1, 100);
  f.production(1, 1, 2022, 1000, 900, 450);
  f.activate(1, 1);
  // The code and supplier tables are loaded before any window opens, since both windows and
  // dialogs are built on this store.
  holdings::CARGACODIGOS(f.s());
  holdings::CARGAPROVEEDO(f.s());
  QStringList bad;
  {
    // Each window lives in its own block, so it is destroyed before the next one is built.
    holdings::HoldingsWindow w(f.s(), 2022);
    bad << laptop::misfitsOfWindow(w);
  }
  {
    holdings::HoldingsRegisterWindow w(f.s(), 2022, 2022, QString());
    bad << laptop::misfitsOfWindow(w);
  }
  // Holding 1 and plot 1 are made active again after the windows close, so each dialog opens on
  // those records.
  f.activate(1, 1);
  data::Store& s = f.s();
  // Each entry opens one dialog with no parent; misfitsOfDialog is given the opener rather than a
  // dialog.
  const std::function<void()> opens[] = {
      [&s] { holdings::editHolding(s, true, QStringLiteral("Alta de nueva explotación"), holdings::HoldingForm::WithInvoices, nullptr); },
      [&s] { holdings::editHolding(s, false, QStringLiteral("Ver/Modificar explotación"), holdings::HoldingForm::WithoutInvoices, nullptr); },
      [&s] { holdings::editPlot(s, false, QStringLiteral("Ver/Modificar datos de finca o parcela "), nullptr); },
      [&s] { holdings::editEnclosure(s, false, QStringLiteral("Ver/Modificar datos de recinto SIGPAC"), nullptr); },
      [&s] { holdings::editNotes(s, holdings::NotesOf::Holding, nullptr); },
      [&s] { economics::GASTOS(s, QStringLiteral("Alta de nuevo apunte"), true, 2022, nullptr); },
      [&s] { economics::PRODU(s, QStringLiteral("Alta de nuevo apunte de producción"), true, 2022, nullptr); },
  };
  for (const auto& open : opens) bad << laptop::misfitsOfDialog(open);
  // The list comes back empty when everything fits.
  return bad;
}

}  // namespace
