#pragma once
// The user record dialog "USUARIOS": a new account, or the row the users list stands on.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <memory>

#include "data/locks.h"

namespace Ui {
class USUARIOS;
}

namespace data {
class Store;
}

namespace ui {
class TGet;
}

namespace shell {

class UsersDialog : public QDialog {
  Q_OBJECT

 public:
  // `isNew` false edits the current row of the USUARIOS cursor.
  UsersDialog(data::Store& store, const QString& title, bool isNew, QWidget* parent = nullptr);
  ~UsersDialog() override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  bool save();  // Aceptar, after every field was checked (ui/accept.h)
  // The confirmation as typed, before it reaches its variable.
  bool confirmationValid(const QString& confirmation);
  void wipePasswords();

  data::Store& store_;
  std::unique_ptr<Ui::USUARIOS> ui_;
  bool isNew_;
  data::ShownRow shown_;  // the account as the dialog read it
  QString name_, login_, password_, confirmation_;
};

// USUARIOS: opens the dialog modally; true when the user was saved (the caller refreshes its
// list). Titles: kNewUserTitle for a new account, changeUserTitle(name) for a change.
bool USUARIOS(data::Store& store, const QString& title, bool isNew, QWidget* parent = nullptr);

}  // namespace shell
