#pragma once
// The edit field of the login and user dialogs: a TGet whose focus shows black on light yellow
// (RGB 255, 234, 175) rather than the program's usual focus yellow; leaving it gives back the
// ordinary colours. Promoted from QLineEdit in ACCESO.ui and USUARIOS.ui.
#include <QColor>

#include "ui/tget.h"

namespace shell {

inline const QColor kLoginFocusPane = QColor(255, 234, 175);

class LoginField : public ui::TGet {
  Q_OBJECT

 public:
  explicit LoginField(QWidget* parent = nullptr) : ui::TGet(parent) {}

 protected:
  void focusInEvent(QFocusEvent* e) override;
};

}  // namespace shell

class QAbstractButton;
class QLabel;

namespace shell {

// Pictures of the resource library by name, on a static picture and on a button (which also
// takes the hand cursor).
void setDialogBitmap(QLabel* label, const QString& name);
void setButtonBitmap(QAbstractButton* button, const QString& name);

}  // namespace shell
