/*
 * Runs the hidden maintenance dialog and then the operation its code opens. PUERTATRASERA shows
 * AccessCodeDialog modally and asks the installation settings which operation the typed code
 * matches. It stops with a message when the code matches neither or when data windows are still
 * open; otherwise it calls MODIFICANIFAPLICA or IMPORTARFITOSA. Both operations report through the
 * store's prompter.
 */
#include "shell/puerta_trasera.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "data/locks.h"
#include "data/store.h"
#include "platform/gui/hotkeys.h"
#include "shell/indices_dialog.h"
#include "shell/maintenance.h"
#include "shell/settings.h"
#include "ui/accept.h"
#include "ui/tget.h"

namespace shell {

AccessCodeDialog::AccessCodeDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PUERTATRASERA"));
  setWindowTitle(kMaintenanceTitle);
  setFont(QFont(QStringLiteral("MS Sans Serif"), 10));
  auto* caption = new QLabel(QStringLiteral("Clave acceso  :"), this);
  // The field writes into code_, a double, through bindTo; code() later truncates it to an int.
  auto* field = new ui::TGet(ui::bindTo(code_), QStringLiteral("9999"), this);
  field->setObjectName(QStringLiteral("code"));
  auto* ok = new QPushButton(QStringLiteral("    Aceptar"), this);
  ok->setObjectName(QStringLiteral("btnAccept"));
  ok->setCursor(Qt::PointingHandCursor);
  ok->setMinimumSize(86, 28);  // the bitmap's 43 by 14 at twice the dialog units
  const QPixmap pix(QStringLiteral(":/ACEPTAR"));
  if (!pix.isNull()) ok->setIcon(pix);
  ok->setDefault(true);
  auto* grid = new QGridLayout(this);
  grid->addWidget(caption, 0, 0);
  grid->addWidget(field, 0, 1);
  grid->addWidget(ok, 1, 0, 1, 2, Qt::AlignHCenter);
  // Aceptar closes the dialog whatever the code; what it opens is decided afterwards.
  new ui::Acceptance(this, ok, [this] {
    // Only this sets accepted_, so closing the dialog any other way leaves code() at 0.
    accepted_ = true;
    return true;
  });
  field->setFocus();
  ui::nothingToSave(this);  // a code asked for, as the login's: nothing typed here is kept
}

void IMPORTARFITOSA(data::Store& store) {
  const QString failure = importRegister(store);
  // An empty string from importRegister means success; only a failure sounds the tones and shows
  // its text.
  if (failure.isEmpty()) return;
  data::failureTones(store.services().sound);
  if (platform::Prompter* p = store.services().prompter) p->stop(failure, data::kAttentionTitle);
}

void MODIFICANIFAPLICA(data::Store& store, QWidget* parent) {
  // When the re-assignment reports no applicator, nothing is closed or rebuilt and no message is
  // shown; otherwise every table is closed before INDICES rebuilds them.
  if (!reassignApplications(store).applicator) return;
  store.closeAll();
  INDICES(store, true, parent);
  if (platform::Prompter* p = store.services().prompter) p->info(kMaintenanceDone);
}

void PUERTATRASERA(data::Store& store, const InstallationSettings& settings, QWidget* parent) {
  AccessCodeDialog dialog(parent);
  dialog.exec();
  // The result of exec() is not needed: code() is already 0 unless Aceptar was pressed.
  const InstallationSettings::Maintenance which = settings.maintenanceFor(dialog.code());
  platform::Prompter* prompter = store.services().prompter;
  if (which == InstallationSettings::Maintenance::None) {
    if (prompter) prompter->stop(kWrongCode, data::kAttentionTitle);
    return;
  }
  // Both operations close and rebuild the tables under every window: none may be open.
  if (platform::gui::HotKeys::wipeSuspensions() > 0) {
    if (prompter) prompter->stop(kCloseDataWindows, data::kAttentionTitle);
    return;
  }
  if (which == InstallationSettings::Maintenance::Reassign) MODIFICANIFAPLICA(store, parent);
  else IMPORTARFITOSA(store);
}

}  // namespace shell
