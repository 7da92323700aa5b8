#include "register_output/actions_register.h"
#include "register_output/docugip.h"
#include "register_output/guides.h"
#include "register_output/mail.h"
#include "register_output/register_output.h"
#include "ui/openers.h"

namespace register_output {

void registerOpeners() {
  Hooks& h = hooks();
  h.mail = [](data::Store& store, const std::string& folder, const QString& fileName) { ENVIARMAIL(store, folder, fileName); };
  h.mailText = TEXTOMAIL;
  // writeActionsRegister gives no outcome here, so the hook answers true. Anything it throws, or a
  // sheet it leaves unreadable, is caught by IMPRIMETODO's own checks.
  h.actionsRegister = [](data::Store& store, int year, const std::string& sheetPath) {
    writeActionsRegister(store, year, sheetPath);
    return true;
  };
  ui::openers().openIpmDocuments = DOCUGIP;
  ui::openers().openGuides = LISTAGUIAS;
}

}  // namespace register_output
