#pragma once
// BROWFINCAS, the farm edition's holdings window: five linked panes (holdings, the active
// holding's plots, the active plot's SIGPAC enclosures, and the plot's expense and production
// entries of the active campaign), each a scope on its table's first tag.
#include <QDialog>
#include <QString>
#include <QUrl>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/value.h"
#include "platform/gui/hotkeys.h"

namespace Ui {
class GENERAL;
}

namespace data {
class Store;
}

namespace platform::gui {
class CursorModel;
class DataGrid;
}  // namespace platform::gui

class QLabel;
class QWidget;

namespace holdings {

class HoldingsWindow : public QDialog {
  Q_OBJECT
 public:
  HoldingsWindow(data::Store& store, int campaign, QWidget* parent = nullptr);
  ~HoldingsWindow() override;

  int campaign() const { return campaign_; }
  QUrl printableAddress() const { return printable_; }
  QUrl informationAddress() const { return information_; }

  // The re-scoping steps.
  void holdingChanged();   // ACTUALIZA1 and the rest of the holding-change step
  void plotChanged();      // ACTUALIZA2
  void enclosureChanged(); // ACTUALIZA3
  // One step of the campaign spinner (+1 up, -1 down).
  void stepCampaign(int direction);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildGrids();
  void connectButtons();
  void setCampaign(int campaign);
  void refreshTotals();
  void drawCounters();
  void enableButtons();
  void buildAddresses();
  void showHeaders();
  void toggleSelection();
  void toggleAllSelection();
  void selectionChanged();
  void deleteRow(std::string_view alias, const QString& description);
  void openAddress(const QUrl& url);
  void newHolding();
  void editHoldingRow(const QString& title);
  void editPlotRow(bool isNew, const QString& title);
  void editEnclosureRow(bool isNew, const QString& title);
  void openRegister();
  void openCodes();
  void printerSetup();
  void later();
  std::string holdingKey();
  std::string plotKey();

  data::Store& store_;
  platform::gui::WipeSuspension wipeOff_;
  std::unique_ptr<Ui::GENERAL> ui_;
  int campaign_;
  platform::expr::Value spinner_;  // Y+1, as the spinner field shows it
  QUrl printable_, information_;
  platform::expr::Value printableText_, informationText_;
  platform::gui::CursorModel* holdingsModel_ = nullptr;
  platform::gui::CursorModel* plotsModel_ = nullptr;
  platform::gui::CursorModel* enclosuresModel_ = nullptr;
  platform::gui::CursorModel* expensesModel_ = nullptr;
  platform::gui::CursorModel* productionModel_ = nullptr;
};

}  // namespace holdings
