#pragma once
// BROWFINCASGES, the holdings window of the register and products editions: the holdings (with
// the type-ahead filter), the active holding's plots and the active plot's SIGPAC enclosures,
// and the year whose farm register the window opens.
#include <QDialog>
#include <QString>
#include <QUrl>
#include <memory>

#include "platform/db/cursor.h"
#include "platform/gui/hotkeys.h"

namespace Ui {
class GENERALGES;
}
namespace data {
class Store;
}
class QPushButton;
class QToolButton;

namespace ui {
class TypeAheadFilter;
}
namespace platform::gui {
class CursorModel;
}

namespace holdings {

// The year step of the window: one up always; below 2000 refused with its message.
struct YearStep {
  int year = 0;
  bool refused = false;
  QString message;
};
YearStep stepYear(int year, int direction);

// CALCULAPARCELAS: the sums of Superficie and Plantas of the positioned holding's plots (read
// through a cursor of its own, so neither the plots pane nor a filter changes them), written
// into the holding's row under its lock. False after a failed lock (the old sums stay).
bool CALCULAPARCELAS(data::Store& store);

class HoldingsRegisterWindow : public QDialog {
  Q_OBJECT
 public:
  HoldingsRegisterWindow(data::Store& store, int startYear, int year, const QString& mode, QWidget* parent = nullptr);
  ~HoldingsRegisterWindow() override;
  int year() const { return year_; }
  // The SIGPAC viewer's pages of the plot's first enclosure, or of the enclosure moved to.
  QUrl printableAddress() const { return printable_; }
  QUrl informationAddress() const { return information_; }
  void stepYear(int direction);
  void holdingChanged();
  void plotChanged();
  void enclosureChanged();
  void refreshTotals();

 protected:
  void done(int r) override;

 private:
  void build();
  void afterPlotChange(bool rescope, bool totals = true);
  void openRegister();
  void printerSetup();
  void buildAddresses();
  QPushButton* button(const QString& caption, const QString& bitmap, const QString& tip, const char* name);
  QToolButton* tool(const QString& bitmap, const QString& tip, const char* name);

  data::Store& store_;
  platform::gui::WipeSuspension wipeOff_;
  std::unique_ptr<Ui::GENERALGES> ui_;
  int startYear_;
  int year_;
  QString mode_;
  platform::expr::Value spinner_;
  ui::TypeAheadFilter* filter_ = nullptr;
  platform::gui::CursorModel* holdingsModel_ = nullptr;
  platform::gui::CursorModel* plotsModel_ = nullptr;
  platform::gui::CursorModel* enclosuresModel_ = nullptr;
  QPushButton* plotEdit_ = nullptr;
  QPushButton* plotDelete_ = nullptr;
  QPushButton* plotNotes_ = nullptr;
  QPushButton* enclosureNew_ = nullptr;
  QPushButton* enclosureEdit_ = nullptr;
  QPushButton* enclosureDelete_ = nullptr;
  QToolButton* advice_ = nullptr;
  QToolButton* sigpac_ = nullptr;
  QToolButton* sigpac2_ = nullptr;
  QUrl printable_, information_;
};

// BROWFINCASGES(build campaign, year, mode) -> the year at closing; the holding positioned
// then stays the caller's active holding.
int BROWFINCASGES(data::Store& store, int startYear, int year, const QString& mode, QWidget* parent);

}  // namespace holdings
