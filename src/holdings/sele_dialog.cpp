/*
 * Builds the SELE dialog over a list of texts, titled by selectionTitle with their count;
 * VERSELEFI shows it modally and returns once it is closed.
 */
#include "holdings/sele_dialog.h"

#include <QPushButton>

#include "holdings/selection_logic.h"
#include "ui/accept.h"
#include "ui/dialog_support.h"
#include "ui_SELE.h"

namespace holdings {

SelectionDialog::SelectionDialog(const QString& kind, const QStringList& texts, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::SELE>()) {
  ui_->setupUi(this);
  // The title counts the texts, so more than one picks the plural word.
  setWindowTitle(selectionTitle(kind, static_cast<int>(texts.size())));
  ui_->list->addItems(texts);
  ui::setPicture(ui_->btnAccept, QStringLiteral("ACEPTAR"));
  ui::useHandCursor(this);
  new ui::Acceptance(this, ui_->btnAccept);
}

SelectionDialog::~SelectionDialog() = default;

void VERSELEFI(const QString& kind, const QStringList& texts, QWidget* parent) {
  SelectionDialog dlg(kind, texts, parent);
  dlg.exec();
}

}  // namespace holdings
