/*
 * Lets lower layers open the register window through the shared openers table.
 */
#include "register/register.h"
#include "ui/openers.h"

namespace farmregister {

void registerOpeners() { ui::openers().openRegister = BROWCUADERNO; }

}  // namespace farmregister
