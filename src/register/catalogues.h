#pragma once
// The register's two catalogue windows of the products editions: FITOSANITARIOS, the
// plant-protection product catalogue (PRODUFI) with its toxicity colours, linked file, product
// sheet and official register; FERTILIZANTES, the fertiliser catalogue (FERTILI) with its
// record dialog FERTILI. Both are common to every holding.
#include <QDialog>
#include <QString>
#include <memory>
#include <string>

#include "data/locks.h"
#include "platform/db/cursor.h"
#include "platform/services.h"

namespace Ui {
class FITOSANITARIOS;
class CONCEPTO2;
}  // namespace Ui

namespace data {
class Store;
}

namespace platform::gui {
class DataGrid;
}

namespace products {
class ColouredModel;
}

namespace farmregister {

// One fertiliser as the record dialog edits it (Observa1 is neither shown nor written).
struct FertiliserValues {
  QString codigo;    // 6 characters, not unique
  QString concepto;  // 40 characters
  double cmxh = 0;   // per hectare, or per hectare and irrigation day under fertigation
  double precio = 0;
  bool fRiego = false;
  double tanNi = 0, tanFo = 0, tanPo = 0;
  data::ShownRow shown;  // the row the values were read from (none for a new fertiliser)
};
// A new fertiliser: code 6 blanks, name 40 blanks, numbers zero, box clear.
FertiliserValues newFertiliser();
// The current row of a FERTILI cursor.
FertiliserValues fertiliserValues(platform::db::Cursor& fertilisers);
// Label 410: what the quantity is per.
QString quantityCaption(bool fRiego);
// The save of the record dialog: a new fertiliser is appended under the append lock, a change
// writes those of the eight fields the user changed over the row under its lock. False when nothing was written (a
// failed lock has sounded and said so).
bool saveFertiliser(const platform::Services& services, platform::db::Cursor& fertilisers, const FertiliserValues& v,
                    bool isNew);

// FERTILI: the record dialog on "CONCEPTO2", titled by the caller.
class FertiliserDialog : public QDialog {
  Q_OBJECT
 public:
  // A change edits the current row of the store's FERTILI cursor.
  FertiliserDialog(data::Store& store, const QString& title, bool isNew, QWidget* parent = nullptr);
  ~FertiliserDialog() override;
  FertiliserValues& values() { return v_; }

 private:
  void followIrrigation();

  data::Store& store_;
  bool isNew_;
  FertiliserValues v_;
  std::unique_ptr<Ui::CONCEPTO2> ui_;
};

// FERTILI(grid, title, new): the dialog, then the grid repaints. True when a row was written.
bool FERTILI(data::Store& store, platform::gui::DataGrid* grid, const QString& title, bool isNew, QWidget* parent);

// The catalogue window on template "FITOSANITARIOS", for products or for fertilisers.
class CatalogueWindow : public QDialog {
  Q_OBJECT
 public:
  enum class Kind { Products, Fertilisers };
  CatalogueWindow(data::Store& store, Kind kind, int startYear, QWidget* parent = nullptr);
  ~CatalogueWindow() override;
  void done(int result) override;

  bool wholeRowColours() const { return wholeRows_; }
  // The current product's sheet in the official register (invalid without one).
  QString sheetAddress() const { return sheetAddress_; }

 private:
  void buildProducts();
  void buildFertilisers();
  void rowChanged();
  void edit(bool isNew);
  void deleteRow();
  void afterDialog();

  data::Store& store_;
  Kind kind_;
  int startYear_;
  std::string alias_;
  std::string previousSelected_;
  bool wholeRows_ = false;
  QString sheetAddress_;
  std::unique_ptr<Ui::FITOSANITARIOS> ui_;
};

// FITOSANITARIOS(start year) and FERTILIZANTES(start year): the modal windows. The start year
// is only handed on to the official register's browser.
void FITOSANITARIOS(data::Store& store, int startYear, QWidget* parent);
void FERTILIZANTES(data::Store& store, int startYear, QWidget* parent);

}  // namespace farmregister
