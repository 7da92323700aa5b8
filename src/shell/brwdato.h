#pragma once
// BRWDATO: the fixed maintenance browser of the users, the access log, the logged user's alerts
// and the official register of plant-protection products. On closing, whichever table it
// showed, the register is back on its first tag without a filter and the caller's table is
// selected again.
#include <QDialog>
#include <QString>
#include <memory>
#include <string>

#include "platform/gui/hotkeys.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace Ui {
class MENUDATO;
class MENUFITO;
}  // namespace Ui
namespace data {
class Store;
}
namespace platform::db {
class Cursor;
}
namespace platform::gui {
class CursorModel;
class DataGrid;
}  // namespace platform::gui
namespace ui {
class TSSay;
class TypeAheadFilter;
}  // namespace ui

namespace shell {

class MaintenanceBrowser : public QDialog {
  Q_OBJECT
 public:
  // `table`: "USUARIOS", "ACCESOS", "ALERTAS" or "FITOSA".
  MaintenanceBrowser(data::Store& store, const QString& table, QWidget* parent = nullptr);
  ~MaintenanceBrowser() override;

  platform::gui::DataGrid* grid() const { return grid_; }
  platform::gui::CursorModel* model() const { return model_; }
  QLabel* header() const { return header_; }
  QPushButton* button(int id) const;  // 101..104, 106
  QToolButton* flatButton(int id) const;  // 107, 512..518
  ui::TSSay* ministryLink() const { return link_; }
  QLabel* filterLabel() const { return filterLabel_; }

  // The buttons' actions, as a click runs them.
  void newRow();
  void changeRow();
  void deleteRow();
  void printList();
  void exportRows();
  void openProductSheet();
  void openMinistryPage();
  void openReference(const QString& fileName);

 private:
  void buildUsers();
  void buildAccessLog();
  void buildAlerts();
  void buildRegister();
  void refreshGrid();
  void updateCount();
  void stop(const QString& text) const;

  void wireRegister();

  // One of the two templates: the register's, or the frame of the three other lists.
  std::unique_ptr<Ui::MENUDATO> lists_;
  std::unique_ptr<Ui::MENUFITO> register_;
  data::Store& store_;
  QString table_;
  QString registerHost_;
  platform::gui::DataGrid* grid_ = nullptr;
  platform::gui::CursorModel* model_ = nullptr;
  QLabel* header_ = nullptr;
  QLabel* filterLabel_ = nullptr;
  ui::TSSay* link_ = nullptr;
  ui::TypeAheadFilter* filter_ = nullptr;
  // A window of data (the register's among them): no maintenance runs beneath it.
  platform::gui::WipeSuspension shown_;
};

// Shows the browser of `table` modally; the caller's table selected again afterwards.
void BRWDATO(data::Store& store, const QString& table, QWidget* parent = nullptr);

// The register's first tag without a filter, as every closing of the browser leaves it.
void resetProductRegister(platform::db::Cursor& fitosa);

}  // namespace shell
