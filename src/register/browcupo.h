#pragma once
// BROWCUPO: the plant-cover (CUADER7) and pruning-remains (CUADER8) registers of the holding and
// campaign, kept by holdings in Andalusia on regional paper forms: both panels with their entry
// dialogs, deletions and the filling of the forms (FUSIONPDF), twelve rows a sheet.
#include <QDialog>
#include <QString>
#include <array>
#include <memory>
#include <string>

#include "register/cover_logic.h"

namespace Ui {
class CUADERCUB;
}

namespace data {
class Store;
}

namespace platform::gui {
class DataGrid;
}

class QCheckBox;
class QPushButton;

namespace farmregister {

// ACTUALIZA2: both tables on their date tag, scoped to the current CUADERNO row's campaign and
// holding (to nothing when there is no current row), at the top of the scope.
void ACTUALIZA2(data::Store& store);

// FUSIONPDF: fills the regional form of `table` with the rows of its current scope, side by
// side: the front twelve rows a sheet, the reverse one sheet with the last row. Each sheet is
// filled in process in a work folder of its own and lands in the program folder as "salida" +
// hhmmss + ".pdf"; then it is opened (`view`) or printed through the desktop. No rows, a
// failed fill or a failed copy are told and make nothing further. Returns the sheets made.
int FUSIONPDF(data::Store& store, CoverTable table, Side side, bool view);

class CoverWindow : public QDialog {
  Q_OBJECT
 public:
  CoverWindow(data::Store& store, int year, QWidget* parent = nullptr);
  ~CoverWindow() override;
  void done(int result) override;

  bool viewSheets() const { return view_; }
  void rescope();

 private:
  void buildPanel(int index);
  void openEntry(int index, bool isNew);
  void deleteRow(int index);
  void deleteEntry(int index);
  void fill(int index, Side side);
  void setView(bool on);

  data::Store& store_;
  int year_;
  bool view_ = false;
  std::string previousSelected_;
  std::unique_ptr<Ui::CUADERCUB> ui_;
  std::array<platform::gui::DataGrid*, 2> grids_{};
  std::array<QCheckBox*, 2> viewBoxes_{};
  std::array<QPushButton*, 2> newButtons_{};
};

// BROWCUPO(year): outside Andalusia the stop box and nothing more; otherwise the modal window.
void BROWCUPO(data::Store& store, int year, QWidget* parent);

}  // namespace farmregister
