/*
 * Fills the shared opener table at start. The maintenance browser is bound here to BRWDATO, and
 * then each subsystem adds its own windows.
 */
#include "shell/openers.h"

#include "economics/economics.h"
#include "register/register.h"
#include "register_output/register_output.h"
#include "shell/brwdato.h"
#include "treatments/treatments.h"
#include "ui/openers.h"

namespace shell {

void registerOpeners() {
  ui::openers().openBrwdato = [](data::Store& store, const QString& table, QWidget* parent) { BRWDATO(store, table, parent); };
  farmregister::registerOpeners();
  economics::registerOpeners();
  treatments::registerOpeners();
  register_output::registerOpeners();
}

}  // namespace shell
