/*
 * Shows the not-available box through the prompter, only when one is set. Runs the automatic
 * backup with the settings the store keeps.
 */
#include "shell/pending.h"

#include "data/backup.h"
#include "shell/backups.h"
#include "ui/services.h"

namespace shell {

void notAvailable() {
  if (platform::Prompter* p = ui::services().prompter) p->info(kNotAvailable, kNotAvailableTitle);
}

void COPIASAUTO(data::Store& store, char moment) {
  const data::AutomaticBackup s = data::automaticBackupSettings(store);
  // No parent window is given, since the start and end backups run around the main window.
  COPIASAUTO(store, s.onEntry, s.onExit, s.ask, moment, nullptr);
}

}  // namespace shell
