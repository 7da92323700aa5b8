#pragma once
// The main window: the ribbon of the edition, the title band of the register edition, the
// background picture and the message bar with its text, keyboard state, date and clock. What
// the buttons do is wired by the caller (principal.h); closing asks the caller first.
#include <QMainWindow>
#include <QPixmap>
#include <functional>
#include <vector>

#include "shell/edition.h"

class QLabel;
class QTimer;

namespace platform {
class Clock;
}
namespace platform::gui {
class KeyboardState;
class Ribbon;
}  // namespace platform::gui

namespace shell {

enum class Command {
  Holdings,           // BROWFINCAS
  CodesSuppliers,     // BROWCODIGAS
  HoldingsRegister,   // BROWFINCASGES
  OperatorsProducts,  // BROWOPER
  AlertsList,
  Reorganise,
  Backup,
  Agenda,
  Help,
  About,
  Exit,
  UsersList,
  AccessLog,
  Restore,
  BackupSettings,
  TodayAlerts,
  TapeCalculator,
  Calendar,
  WordProcessor,
  PrinterSetup,
};

struct RibbonEntry {
  QString tab;
  QString group;
  int groupWidth;
  QString caption;
  QString bitmap;
  Command command;
  int width = 70;
};

// The ribbon of an edition, tab by tab and group by group, buttons in order.
std::vector<RibbonEntry> ribbonLayout(EditionId edition);

inline const QString kTitleBandText = QStringLiteral("Cuaderno de explotación agrícola");

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  MainWindow(const Edition& edition, const QString& messageBarText, const QString& programFolder,
             platform::Clock* clock, QWidget* parent = nullptr);
  ~MainWindow() override;

  platform::gui::Ribbon* ribbon() const { return ribbon_; }
  // The band under the ribbon of the register edition; nullptr in the others.
  QWidget* titleBand() const { return titleBand_; }
  const QPixmap& background() const { return background_; }

  // Wires every ribbon button to `run`.
  void buildRibbon(const std::function<void(Command)>& run);
  // Asked before the window closes (the close box, Alt+F4, close()); false keeps it open.
  void setCloseHandler(std::function<bool()> handler) { closeHandler_ = std::move(handler); }

  // The message bar's parts, for its refresh and for tests.
  QLabel* messageText() const { return message_; }
  QLabel* clockText() const { return clockLabel_; }
  QLabel* dateText() const { return dateLabel_; }
  QLabel* capsText() const { return caps_; }
  QLabel* numText() const { return num_; }
  QLabel* insertText() const { return insert_; }
  void refreshMessageBar();

  // While an outside program starts (the word processor takes a while to show its window): a
  // busy cursor and `note` in the message bar, until this program loses the user to another
  // window or `ms` milliseconds pass, whichever comes first.
  void showStarting(const QString& note, int ms);
  bool starting() const { return startingTimer_ != nullptr; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  const Edition edition_;
  platform::Clock* clock_;
  platform::gui::Ribbon* ribbon_ = nullptr;
  QWidget* titleBand_ = nullptr;
  QPixmap background_;
  QLabel* message_ = nullptr;
  QLabel* clockLabel_ = nullptr;
  QLabel* dateLabel_ = nullptr;
  QLabel* caps_ = nullptr;
  QLabel* num_ = nullptr;
  QLabel* insert_ = nullptr;
  QTimer* timer_ = nullptr;
  platform::gui::KeyboardState* keyboard_ = nullptr;
  std::function<bool()> closeHandler_;
  QTimer* startingTimer_ = nullptr;
  void endStarting();
};

}  // namespace shell
