#pragma once
// IMPORTARXLS: the import window (producers and parcels read from workbooks, shown in two
// grids, then merged into the holdings register), and IMP_XLS, its reading dialog.
#include <QDialog>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "holdings/import_logic.h"
#include "platform/sheet/workbook.h"

class QTimer;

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

// Opens and checks the workbook; runs off the window's thread and touches no table. It asks
// `cancelled` now and then, and stops soon after it says so.
using BookLoader = std::function<LoadedBook(const std::function<bool()>& cancelled)>;
// Reads the loaded workbook into its work table on the window's thread; returns the rows read.
using BookReader = std::function<int(const platform::sheet::Workbook&, const Progress&)>;

// The reading dialog. It opens at once: the workbook is opened and checked in the background
// while the meter shows it is busy; then the meter counts the sheet's rows and "Aceptar" runs
// the reading into the work table, then closes. "Cancelar" (Esc, the close box) works in either
// step and leaves nothing behind: an open still running is told to stop and waited for (or,
// with `leftovers`, its thread handed over to end on its own), a reading is taken back row by
// row.
class ReadingDialog : public QDialog {
  Q_OBJECT
 public:
  ReadingDialog(const QString& title, BookLoader load, BookReader read, QWidget* parent,
                std::vector<std::thread>* leftovers = nullptr);
  ~ReadingDialog() override;

  // After exec(): why the workbook was not read (empty when it was, or when cancelled), the rows
  // read, and a failure of the reading (rethrown by the caller).
  const QString& refusal() const { return refusal_; }
  int rows() const { return rows_; }
  std::exception_ptr failure() const { return failure_; }
  bool cancelled() const { return cancelled_; }

  void reject() override;

 private:
  struct Loading;
  void loaded();
  void read();

  std::unique_ptr<Ui::IMP_XLS> ui_;
  std::shared_ptr<Loading> loading_;
  std::thread loader_;
  std::vector<std::thread>* leftovers_;
  BookReader read_;
  QTimer* poll_ = nullptr;
  QString refusal_;
  int rows_ = 0;
  std::exception_ptr failure_;
  bool reading_ = false, cancelled_ = false;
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
  // Workbook opens a cancelled reading dialog left running; waited for as the window goes.
  std::vector<std::thread> leftovers_;
};

// Opens the work tables, shows the window modally, and on closing puts the tables back: the
// automatic reorganisation after a merge. The holdings table goes to its first row.
void IMPORTARXLS(data::Store& store, QWidget* parent);

}  // namespace holdings
