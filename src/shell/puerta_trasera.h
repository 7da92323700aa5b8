#pragma once
// PUERTATRASERA: the hidden maintenance dialog (F4, or the about box's hidden button). A code
// typed there starts one of the two maintenance operations of shell/maintenance.h.
#include <QDialog>
#include <QString>

namespace data {
class Store;
}

namespace shell {

struct InstallationSettings;

inline const QString kMaintenanceTitle = QStringLiteral("Puerta trasera");
inline const QString kWrongCode = QStringLiteral("Clave incorrecta");
inline const QString kMaintenanceDone = QStringLiteral("Proceso terminado");
inline const QString kCloseDataWindows =
    QStringLiteral("Cierre antes las ventanas de datos abiertas: esta operación necesita todas las tablas.");

// The access-code dialog: "Aceptar" closes it whatever was typed; code() is what was typed
// (0 when nothing was, or when the dialog was closed another way).
class AccessCodeDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AccessCodeDialog(QWidget* parent = nullptr);
  int code() const { return accepted_ ? static_cast<int>(code_) : 0; }

 private:
  double code_ = 0;
  bool accepted_ = false;
};

// The dialog, then the operation its code starts: the re-assignment of applications of the
// operator the OPERADOR cursor stands on (MODIFICANIFAPLICA), or the reload of the official
// register (IMPORTARFITOSA). Either runs only while no data window is open.
void PUERTATRASERA(data::Store& store, const InstallationSettings& settings, QWidget* parent);

void IMPORTARFITOSA(data::Store& store);
void MODIFICANIFAPLICA(data::Store& store, QWidget* parent);

}  // namespace shell
