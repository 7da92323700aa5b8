#include "shell/login_dialog.h"

#include <QKeyEvent>
#include <exception>

#include "data/locks.h"
#include "data/store.h"
#include "shell/login_field.h"
#include "shell/login_logic.h"
#include "shell/session.h"
#include "ui/accept.h"
#include "ui_ACCESO.h"

namespace shell {

LoginDialog::LoginDialog(data::Store& store, QWidget* parent)
    : QDialog(parent), store_(store), ui_(std::make_unique<Ui::ACCESO>()) {
  ui_->setupUi(this);
  setDialogBitmap(ui_->picture, QStringLiteral("LLAVES2"));
  setButtonBitmap(ui_->accept, QStringLiteral("ACEPTAR"));
  setButtonBitmap(ui_->cancel, QStringLiteral("CANCELAR"));

  const LoginStart start = loginStartValues(store_);
  login_ = start.login.leftJustified(kLoginWidth);
  password_ = QString(kPasswordWidth, QLatin1Char(' '));
  ui_->remember->setChecked(start.remember);
  ui_->login->setAccessor(ui::bindTo(login_));
  ui_->login->setPicture(QStringLiteral("@!"));
  ui_->password->setAccessor(ui::bindTo(password_));
  ui_->password->setPicture(QStringLiteral("@!"));
  ui_->password->setPassword(true);

  ui::escapeNeverCloses(this);  // nothing typed here is lost to Escape
  connect(ui_->accept, &QPushButton::clicked, this, &LoginDialog::tryLogin);
  connect(ui_->cancel, &QPushButton::clicked, this, &LoginDialog::askExit);
  // A login already there only waits for its password.
  if (start.login.isEmpty()) ui_->login->setFocus(Qt::OtherFocusReason);
  else ui_->password->setFocus(Qt::OtherFocusReason);
}

LoginDialog::~LoginDialog() { password_.fill(QLatin1Char(' ')); }

void LoginDialog::reject() {}

void LoginDialog::keyPressEvent(QKeyEvent* e) {
  // Enter that a field has passed on (after moving the focus) or that a button did not take:
  // it presses the button that has the focus now, never a remembered default.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
    return;
  }
  QDialog::keyPressEvent(e);
}

void LoginDialog::takeTypedValue() {
  if (auto* field = qobject_cast<ui::TGet*>(focusWidget())) field->assign();
}

void LoginDialog::tryLogin() {
  takeTypedValue();
  if (!ui::checkFields(this)) return;
  const platform::Services& services = store_.services();
  std::optional<Account> account;
  try {
    account = CONTROLUSUARIOS(store_, login_, password_, ui_->remember->isChecked());
  } catch (const std::exception& e) {
    if (services.prompter) services.prompter->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
    return;
  }
  if (!account) return;
  password_.fill(QLatin1Char(' '));

  Session& session = currentSession();
  session.login = account->login;
  session.name = account->name;
  session.userRecord = Accounts(store_).users.recno();  // the check leaves USUARIOS on the user's row
  session.loggedIn = true;
  try {
    if (!account->loginRemembered) saveRememberedLogin(store_, login_, ui_->remember->isChecked());
  } catch (const std::exception& e) {
    // The remembered login is a convenience: the user is in all the same.
    if (services.prompter) services.prompter->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
  }
  done(QDialog::Accepted);
}

void LoginDialog::askExit() {
  const platform::Services& services = store_.services();
  if (services.prompter && services.prompter->yesNo(kExitQuestion, kExitTitle, true)) done(QDialog::Rejected);
}

bool ACCESO(data::Store& store, QWidget* parent) {
  LoginDialog dialog(store, parent);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace shell
