/*
 * TableBrowser shows every field of one cursor in a DataGrid, one column per field named after it,
 * with numeric ('N') fields right-aligned, and offers Export and Salir buttons. Export goes
 * through exportGridRows, which asks the prompter for a path, forces the .xlsx ending, writes the
 * workbook and reports where it went. browseTable runs the dialog modally and afterwards selects
 * again the alias that was selected before it opened.
 */
#include "ui/table_browser.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/locks.h"
#include "data/store.h"
#include "platform/gui/data_grid.h"
#include "ui/dialog_support.h"

namespace ui {

TableBrowser::TableBrowser(data::Store& store, const std::string& alias, const QString& title, QWidget* parent)
    : QDialog(parent), store_(store), title_(title) {
  setWindowTitle(title);
  resize(1100, 560);
  auto* root = new QVBoxLayout(this);
  grid_ = new platform::gui::DataGrid(this);
  // The model reads the store's alias, while the columns come from the field list of the same
  // alias's cursor table.
  model_ = new platform::gui::CursorModel(store.alias(alias), this);
  std::vector<platform::gui::GridColumn> columns;
  platform::db::Cursor& c = store.cursor(alias);
  for (const auto& f : c.table().dbf().fields()) {
    auto col = platform::gui::GridColumn::field(QString::fromStdString(f.name), f.name);
    if (f.type == 'N') col.right();
    columns.push_back(std::move(col));
  }
  model_->setColumns(std::move(columns));
  grid_->setCursorModel(model_);
  grid_->applyEstilo();
  grid_->setSpaceTogglesSelection(false);
  root->addWidget(grid_);

  auto* buttons = new QHBoxLayout;
  // The count is read once, when the dialog is built; nothing in this dialog updates it later.
  auto* count = new QLabel(QStringLiteral("%1 registros").arg(model_->rowCount()), this);
  buttons->addWidget(count);
  buttons->addStretch();
  auto* exportButton = new QPushButton(QStringLiteral("     Exportar"), this);
  exportButton->setObjectName(QStringLiteral("btnExport"));
  exportButton->setToolTip(QStringLiteral(" Exportar a Excel "));
  ui::setPicture(exportButton, QStringLiteral("EXCEL"));
  auto* close = new QPushButton(QStringLiteral("       Salir"), this);
  close->setObjectName(QStringLiteral("btnClose"));
  ui::setPicture(close, QStringLiteral("SALIR"));
  // With auto-default off, Enter pressed in the grid does not click Export or Salir.
  exportButton->setAutoDefault(false);
  close->setAutoDefault(false);
  buttons->addWidget(exportButton);
  buttons->addWidget(close);
  root->addLayout(buttons);
  ui::useHandCursor(this);
  connect(exportButton, &QPushButton::clicked, this, &TableBrowser::exportRows);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  // The grid is filled only after the model, columns and style are in place.
  grid_->refresh();
}

void TableBrowser::exportRows() { exportGridRows(store_, *grid_, title_ + QStringLiteral(".xlsx")); }

bool exportGridRows(data::Store& store, const platform::gui::DataGrid& grid, const QString& suggestedName) {
  platform::Prompter* p = store.services().prompter;
  // Without a prompter no path can be asked for, so nothing is exported and the result is false.
  if (!p) return false;
  const QString suggested = QDir(QString::fromStdString(store.folder())).filePath(suggestedName);
  QString path = p->saveFile(QStringLiteral("Exportar a Excel"), suggested, QStringLiteral("Libro de Excel (*.xlsx)"));
  if (path.isEmpty()) return false;
  // A name typed without the ending still gets it: "Datos" becomes "Datos.xlsx", while
  // "datos.XLSX" is left as it is.
  if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) path += QStringLiteral(".xlsx");
  // A failure inside exportXlsx returns false here, without the success message.
  if (!ui::guarded(store.services(), [&] { grid.exportXlsx(path); })) return false;
  p->info(QStringLiteral("Datos exportados a ") + QDir::toNativeSeparators(path), kNotAvailableTitle);
  return true;
}

void browseTable(data::Store& store, const std::string& alias, const QString& title, QWidget* parent) {
  const std::string selected = store.workspace().selected();
  {
    TableBrowser browser(store, alias, title, parent);
    browser.exec();
  }
  store.workspace().select(selected);
}

}  // namespace ui
