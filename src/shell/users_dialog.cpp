/*
 * Runs the modal user record dialog. When editing, the constructor reads the USUARIOS cursor's
 * current row; for a new account it starts blank. It then pads the four fixed-width strings and
 * binds them to the name, login, password and confirmation fields. The confirmation is checked as
 * it is typed, and Aceptar calls save, which repeats the password check through checkPasswords and
 * writes through saveUser with the row snapshot taken here. The typed passwords are blanked after
 * a successful save and again on destruction.
 */
#include "shell/users_dialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <exception>

#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/db/cursor.h"
#include "shell/login_field.h"
#include "shell/login_logic.h"
#include "shell/session.h"
#include "platform/text/codepage.h"
#include "shell/users_logic.h"
#include "ui/accept.h"
#include "ui_USUARIOS.h"

namespace shell {

namespace {
constexpr int kNameWidth = 35;
}

UsersDialog::UsersDialog(data::Store& store, const QString& title, bool isNew, QWidget* parent)
    : QDialog(parent), store_(store), ui_(std::make_unique<Ui::USUARIOS>()), isNew_(isNew) {
  ui_->setupUi(this);
  setWindowTitle(title);
  setButtonBitmap(ui_->accept, QStringLiteral("ACEPTAR"));
  setButtonBitmap(ui_->cancel, QStringLiteral("CANCELAR"));

  // Only an edit reads the cursor. shown_ keeps the row as read, so saveUser writes a change
  // against it, while the empty snapshot of a new account makes it append.
  if (!isNew_) {
    platform::db::Cursor& users = store_.cursor(tables::alias::USUARIOS);
    shown_ = data::ShownRow(users);
    name_ = users.trimmed(tables::USUARIOS::Nombre);
    login_ = users.trimmed(tables::USUARIOS::Clave);
  }
  // Every string is blank-padded to its edit width. The passwords always start blank, even on an
  // edit, so the stored hash stays unless a new password is typed.
  name_ = name_.leftJustified(kNameWidth);
  login_ = login_.leftJustified(kLoginWidth);
  password_ = QString(kPasswordWidth, QLatin1Char(' '));
  confirmation_ = password_;

  const QString upper = QStringLiteral("@!");
  ui_->name->setAccessor(ui::bindTo(name_));
  ui_->name->setPicture(upper);
  ui_->login->setAccessor(ui::bindTo(login_));
  ui_->login->setPicture(upper);
  ui_->password->setAccessor(ui::bindTo(password_));
  ui_->password->setPicture(upper);
  ui_->password->setPassword(true);
  ui_->confirmation->setAccessor(ui::bindTo(confirmation_));
  ui_->confirmation->setPicture(upper);
  ui_->confirmation->setPassword(true);
  // The check uses the field's pending buffer, decoded from Windows-1252, and falls back to
  // confirmation_ when the buffer gives no value.
  ui_->confirmation->setValid([this](ui::TGet& g) {
    const std::optional<platform::expr::Value> typed = g.bufferValue();
    return confirmationValid(typed ? platform::text::decode(typed->str, platform::text::CodePage::Win1252) : confirmation_);
  });

  new ui::Acceptance(this, ui_->accept, [this] { return save(); });
  connect(ui_->cancel, &QPushButton::clicked, this, &QDialog::reject);
  ui_->name->setFocus(Qt::OtherFocusReason);
}

UsersDialog::~UsersDialog() { wipePasswords(); }

void UsersDialog::wipePasswords() {
  password_.fill(QLatin1Char(' '));
  confirmation_.fill(QLatin1Char(' '));
}

void UsersDialog::keyPressEvent(QKeyEvent* e) {
  // Enter presses the button that has the focus, never a remembered default.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
    return;
  }
  QDialog::keyPressEvent(e);
}

bool UsersDialog::confirmationValid(const QString& confirmation) {
  // Towards Aceptar the same check runs there (one message, not two); Cancelar saves nothing.
  QWidget* to = QApplication::focusWidget();
  if (to == ui_->accept || to == ui_->cancel) return true;
  if (VALIDAPASSW(password_, confirmation)) return true;
  // Without a prompter the mismatch still fails, only with no message.
  if (auto* p = store_.services().prompter) p->stop(kPasswordsDiffer, data::kAttentionTitle);
  return false;
}

bool UsersDialog::save() {
  const platform::Services& services = store_.services();
  auto refuse = [&](const QString& text, QWidget* field) {
    if (services.prompter) services.prompter->stop(text, data::kAttentionTitle);
    field->setFocus(Qt::OtherFocusReason);
  };
  // A mismatch is reported before a missing password, so two blank fields on a new account give
  // kPasswordNeeded. Focus moves to the field that must be retyped.
  switch (checkPasswords(isNew_, password_, confirmation_)) {
    case PasswordCheck::Differ:
      refuse(kPasswordsDiffer, ui_->confirmation);
      return false;
    case PasswordCheck::Missing:
      refuse(kPasswordNeeded, ui_->password);
      return false;
    case PasswordCheck::Ok:
      break;
  }
  bool saved = false;
  // A failure thrown by the write becomes a stop message, and the save counts as not done.
  try {
    saved = saveUser(store_, shown_, UserEntry{name_, login_, password_});
  } catch (const std::exception& e) {
    if (services.prompter) services.prompter->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
    return false;
  }
  // After a refused or failed save the typed passwords stay, so the user can retry without
  // retyping.
  if (saved) wipePasswords();
  return saved;
}

bool USUARIOS(data::Store& store, const QString& title, bool isNew, QWidget* parent) {
  UsersDialog dialog(store, title, isNew, parent);
  return dialog.exec() == QDialog::Accepted;
}

// Opens the dialog for a new account; whether it was saved is not used here.
void openUsers(data::Store& store, QWidget* parent) { USUARIOS(store, kNewUserTitle, true, parent); }

}  // namespace shell
