#include "shell/pending.h"

#include "ui/services.h"

namespace shell {

void notAvailable() {
  if (platform::Prompter* p = ui::services().prompter) p->info(kNotAvailable, kNotAvailableTitle);
}

void COPIASAUTO(data::Store&, char) {}

}  // namespace shell
