#include "shell/pending.h"

#include "ui/services.h"

namespace shell {

void notAvailable() {
  if (platform::Prompter* p = ui::services().prompter) p->info(kNotAvailable, kNotAvailableTitle);
}

void COPIASAUTO(data::Store&, char) {}

void ALERTAME(data::Store&, int mode, QWidget*) {
  if (mode == 2) notAvailable();
}

void TapeCalculator::open(QWidget*, const QString&) { notAvailable(); }

}  // namespace shell
