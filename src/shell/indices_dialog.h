#pragma once
// The window "Reorganizar archivos" (INDICES): the warning of the manual mode, then the
// reorganisation with its status line and meter. In the automatic mode it runs as soon as it
// shows and closes itself.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace data {
class Store;
}

namespace shell {

class IndicesDialog : public QDialog {
  Q_OBJECT
 public:
  IndicesDialog(data::Store& store, bool automatic, QWidget* parent = nullptr);

  bool finished() const { return finished_; }  // the rebuild ran to its end
  bool ran() const { return ran_; }

  // Control ids of the window, as object names: "101" heading, "102" message, "103" status,
  // "107" picture, "110" Aceptar, "120" Cancelar, "130" meter, "140" Salir, "150" the index check (manual mode only).

 public slots:
  void start();  // Aceptar
  void checkIndexes();  // every index against its records, without the reorganisation

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  data::Store& store_;
  bool automatic_;
  bool running_ = false;
  bool ran_ = false;
  bool finished_ = false;
  bool started_ = false;
  QLabel* status_ = nullptr;
  QProgressBar* meter_ = nullptr;
  QPushButton* accept_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* exit_ = nullptr;
  QPushButton* check_ = nullptr;
};

// INDICES(lAuto): opens the window modally. Returns whether the rebuild ran to its end; every
// table is open again when it returns.
bool INDICES(data::Store& store, bool automatic, QWidget* parent = nullptr);

}  // namespace shell
