/*
 * Reads and writes the three output choices kept in the first row of FRECU2 and lets the user
 * change them before the complete register is built. The dialog starts from storedChoices and
 * saves the ticked boxes through storeChoices when accepted. GENERATODOPDF then passes the
 * on-screen choices to IMPRIMETODO, but only when the dialog was accepted.
 */
#include "register_output/generarpdf.h"

#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "ui/accept.h"
#include "ui/dialog_support.h"
#include "ui_GENERARPDF.h"

namespace register_output {

namespace {
using T = tables::FRECU2;
}

// Always uses the first row. With an empty table it returns a default Choices and creates no row.
Choices storedChoices(data::Store& store) {
  platform::db::Cursor& c = store.cursor(tables::alias::FRECU2);
  c.goTop();
  if (c.eof()) return {};
  return Choices{c.get(T::VerPDF), c.get(T::CopiaPDF), c.get(T::EnvioPDF)};
}

// Returns false when the table has no row; otherwise it returns whatever saveFields returns.
bool storeChoices(data::Store& store, const Choices& choices) {
  platform::db::Cursor& c = store.cursor(tables::alias::FRECU2);
  c.goTop();
  if (c.eof()) return false;
  return data::saveFields(store.services(), c,
                          platform::db::RowValues()
                              .set(T::VerPDF, choices.view)
                              .set(T::CopiaPDF, choices.copy)
                              .set(T::EnvioPDF, choices.mail));
}

GenerarPdfDialog::GenerarPdfDialog(data::Store& store, QWidget* parent)
    : QDialog(parent), store_(store), ui_(std::make_unique<Ui::GENERARPDF>()) {
  ui_->setupUi(this);
  ui::setPicture(ui_->btn106, QStringLiteral("MODIFICAR"), {}, 22);
  ui::setPicture(ui_->btnAceptar, QStringLiteral("ACEPTAR"));
  ui::setPicture(ui_->btnCancelar, QStringLiteral("CANCELAR"));
  const Choices c = storedChoices(store);
  ui_->check103->setChecked(c.view);
  ui_->check104->setChecked(c.copy);
  ui_->check105->setChecked(c.mail);
  ui_->btn106->setEnabled(c.mail);
  // The mail-text button follows the mail box as it is toggled, and its starting state matches the
  // stored mail choice.
  connect(ui_->check105, &QCheckBox::toggled, ui_->btn106, &QWidget::setEnabled);
  connect(ui_->btn106, &QToolButton::clicked, this, [this] {
    if (hooks().mailText) ui::guarded(store_.services(), [this] { hooks().mailText(store_, this); });
    else ui::notAvailable(store_.services());
  });
  new ui::Acceptance(this, ui_->btnAceptar, [this] { return save(); });
  connect(ui_->btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
  ui::useHandCursor(this);
}

GenerarPdfDialog::~GenerarPdfDialog() = default;

Choices GenerarPdfDialog::choices() const {
  return Choices{ui_->check103->isChecked(), ui_->check104->isChecked(), ui_->check105->isChecked()};
}

bool GenerarPdfDialog::save() {
  storeChoices(store_, choices());  // a failed lock has been told; the register is built all the same
  return true;
}

// The choices come from the checkboxes, not from FRECU2, so a failed save still builds with what
// was ticked. accepted starts false, so a dialog that never finishes builds nothing.
void GENERATODOPDF(data::Store& store, int year, const QString& windowMode, const Amounts& amounts, QWidget* parent) {
  Choices chosen;
  bool accepted = false;
  ui::guarded(store.services(), [&] {
    GenerarPdfDialog dialog(store, parent);
    accepted = dialog.exec() == QDialog::Accepted;
    chosen = dialog.choices();
  });
  if (accepted) IMPRIMETODO(store, year, windowMode, amounts, chosen);
}

}  // namespace register_output
