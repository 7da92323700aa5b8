#pragma once
// CALENDARIO: a month calendar to look at dates over any window. Modeless, so the work under it
// goes on; each call opens a window of its own on today's date, and the date picked in it is
// used for nothing.
#include <QDate>
#include <QDialog>
#include <memory>

class QCalendarWidget;
namespace Ui {
class CALENDARIO;
}

namespace ui {

class CalendarioDialog : public QDialog {
  Q_OBJECT
 public:
  CalendarioDialog(const QDate& today, QWidget* parent = nullptr);
  ~CalendarioDialog() override;

  QCalendarWidget* calendar() const;  // control 200

 private:
  std::unique_ptr<Ui::CALENDARIO> ui_;
};

// Today by the clock seam (the system clock when none is wired).
QDate calendarToday();

// Opens a new calendar centred over `over` (the modal dialog running, else the active window,
// when null) and returns at once.
CalendarioDialog* CALENDARIO(QWidget* over = nullptr);

}  // namespace ui
