#pragma once
// Alerts: the due-alert scan ALERTAME (one information box per due alert after the login, or
// the list of today's alerts from the ribbon), the list VERALERTASHOY and the alert record
// dialog ALERTAS that the alerts list opens.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "data/locks.h"
#include "platform/core/date.h"
#include "shell/alerts_logic.h"

class QCheckBox;
class QListWidget;

namespace platform {
struct Services;
namespace db {
class Cursor;
}
}  // namespace platform
namespace ui {
class TGet;
}
namespace Ui {
class ALERTAS;
class SELEALER;
}  // namespace Ui

namespace shell {

// The logged user's alerts as the scan reads them: the ALERTAS cursor scoped on tag 1 to the
// login (newest due date first), the scope left in place and the cursor back on its first row.
std::vector<AlertRow> scopedUserAlerts(platform::db::Cursor& alerts, const QString& login);

// ALERTAME over the ALERTAS cursor: mode 1 shows each alert due today in an information box
// titled "Aviso"; mode 2 lists them with VERALERTASHOY, also when none is due. Today is the
// services' clock.
void ALERTAME(platform::db::Cursor& alerts, const platform::Services& services, int mode, QWidget* parent);

// The list of today's alerts (template "SELEALER").
class TodayAlertsDialog : public QDialog {
  Q_OBJECT
 public:
  TodayAlertsDialog(const QStringList& lines, platform::text::Date today, QWidget* parent = nullptr);
  ~TodayAlertsDialog() override;
  QListWidget* list() const { return list_; }

 private:
  std::unique_ptr<Ui::SELEALER> ui_;
  QListWidget* list_ = nullptr;
};

// VERALERTASHOY: shows the list modally.
void VERALERTASHOY(const QStringList& lines, platform::text::Date today, QWidget* parent);

// The alert record dialog (template "ALERTAS"): a new alert of the logged user, or the current
// row of the ALERTAS cursor. Nothing is validated: an empty date or text is saved as it stands.
class AlertDialog : public QDialog {
  Q_OBJECT
 public:
  AlertDialog(platform::db::Cursor& alerts, const platform::Services& services, const QString& title, bool isNew,
              QWidget* parent = nullptr);
  ~AlertDialog() override;

  ui::TGet* dateEdit() const { return date_; }
  ui::TGet* textEdit() const { return text_; }
  ui::TGet* daysEdit() const { return days_; }
  QCheckBox* aheadBox() const { return ahead_; }
  QCheckBox* monthlyBox() const { return monthly_; }
  QCheckBox* yearlyBox() const { return yearly_; }
  // Aceptar: writes the row with the save pattern; closes when it was written.
  bool save();

 private:
  std::unique_ptr<Ui::ALERTAS> ui_;
  platform::db::Cursor& alerts_;
  const platform::Services& services_;
  bool isNew_;
  data::ShownRow shown_;  // the alert as the dialog read it
  QString owner_;
  platform::text::Date fecha_;
  QString texto_;
  double dias_ = 0;
  ui::TGet* date_ = nullptr;
  ui::TGet* text_ = nullptr;
  ui::TGet* days_ = nullptr;
  QCheckBox* ahead_ = nullptr;
  QCheckBox* monthly_ = nullptr;
  QCheckBox* yearly_ = nullptr;
};

// ALERTAS: opens the dialog modally; true when the row was written.
bool ALERTAS(platform::db::Cursor& alerts, const platform::Services& services, const QString& title, bool isNew,
             QWidget* parent = nullptr);

}  // namespace shell
