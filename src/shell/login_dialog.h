#pragma once
// The login dialog "ACCESO". It closes only on a successful login or when the exit question
// is answered Yes; Esc and the close box do nothing.
#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class ACCESO;
}

namespace data {
class Store;
}

namespace shell {

class LoginDialog : public QDialog {
  Q_OBJECT

 public:
  LoginDialog(data::Store& store, QWidget* parent = nullptr);
  ~LoginDialog() override;

 public slots:
  void reject() override;  // Esc and the close box: nothing

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void tryLogin();  // Aceptar
  void askExit();   // Cancelar
  void takeTypedValue();

  data::Store& store_;
  std::unique_ptr<Ui::ACCESO> ui_;
  QString login_;
  QString password_;
};

}  // namespace shell
