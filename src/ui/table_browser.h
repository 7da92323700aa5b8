#pragma once
// The generic table browser: every field of a cursor's rows as it stands (order, scope), from
// which the rows go to a spreadsheet workbook.
#include <QDialog>
#include <QString>

#include "platform/db/workspace.h"

namespace data {
class Store;
}

namespace platform::gui {
class DataGrid;
class CursorModel;
}  // namespace platform::gui

namespace ui {

class TableBrowser : public QDialog {
  Q_OBJECT
 public:
  TableBrowser(data::Store& store, const std::string& alias, const QString& title, QWidget* parent = nullptr);
  void exportRows();

 private:
  data::Store& store_;
  QString title_;
  platform::gui::DataGrid* grid_ = nullptr;
  platform::gui::CursorModel* model_ = nullptr;
};

// Asks where to put the grid's rows (suggesting `suggestedName` in the program folder), writes
// them to an .xlsx workbook and says where. False when cancelled or failed (the failure told).
bool exportGridRows(data::Store& store, const platform::gui::DataGrid& grid, const QString& suggestedName);

// Shows the browser over `alias`; the table selected before is selected again afterwards.
void browseTable(data::Store& store, const std::string& alias, const QString& title, QWidget* parent);

}  // namespace ui
