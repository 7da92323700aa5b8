#pragma once
// IMPORTARXLS: the import window (producers and parcels read from workbooks, shown in two
// grids, then merged into the holdings register), and IMP_XLS, its reading dialog.
#include <QDialog>
#include <map>
#include <memory>

#include "holdings/import_logic.h"

namespace Ui {
class IMPORTARXLS;
class IMP_XLS;
}
namespace data {
class Store;
}
namespace platform::gui {
class CursorModel;
}

namespace holdings {

inline const QString kNoWorkbook = QStringLiteral("No ha seleccionado fichero");
inline const QString kWorkbookFilter = QStringLiteral("Fichero excel (*.xls *.xlsx *.ods)");

// The reading dialog: its meter counts the sheet's rows; "Aceptar" runs `read`, then closes.
class ReadingDialog : public QDialog {
  Q_OBJECT
 public:
  ReadingDialog(const QString& title, int rows, std::function<void(const Progress&)> read, QWidget* parent);
  ~ReadingDialog() override;

 private:
  std::unique_ptr<Ui::IMP_XLS> ui_;
};

class ImportWindow : public QDialog {
  Q_OBJECT
 public:
  ImportWindow(data::Store& store, QWidget* parent = nullptr);
  ~ImportWindow() override;

  // The buttons' work, callable from tests.
  void readWorkbook(bool producers);
  void PROCEDEAIMPORTAR();
  bool merged() const { return merged_; }
  ImportValues values() const;

 private:
  void updateButtons();
  void paintRows();

  data::Store& store_;
  std::unique_ptr<Ui::IMPORTARXLS> ui_;
  platform::gui::CursorModel* producers_ = nullptr;
  platform::gui::CursorModel* parcels_ = nullptr;
  std::map<QString, QString> texts_;  // the typed window values by control id
  double threshold_ = 4.9999;
  bool merged_ = false;
};

// Opens the work tables, shows the window modally, and on closing puts the tables back: the
// automatic reorganisation after a merge. The holdings table goes to its first row.
void IMPORTARXLS(data::Store& store, QWidget* parent);

}  // namespace holdings
