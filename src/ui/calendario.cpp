#include "ui/calendario.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QScreen>

#include "ui/services.h"
#include "ui_CALENDARIO.h"

namespace ui {

CalendarioDialog::CalendarioDialog(const QDate& today, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CALENDARIO>()) {
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setAttribute(Qt::WA_DeleteOnClose);
  // Month and day names in Spanish whatever the machine's language, weeks from Monday.
  ui_->c200->setLocale(QLocale(QLocale::Spanish, QLocale::Spain));
  ui_->c200->setFirstDayOfWeek(Qt::Monday);
  if (today.isValid()) ui_->c200->setSelectedDate(today);
  ui_->c200->setFocus();
}

CalendarioDialog::~CalendarioDialog() = default;

QCalendarWidget* CalendarioDialog::calendar() const { return ui_->c200; }

QDate calendarToday() { return services().now().date(); }

CalendarioDialog* CALENDARIO(QWidget* over) {
  // Under a modal dialog the calendar must belong to it, or the dialog would block it.
  if (!over) over = QApplication::activeModalWidget();
  if (!over) over = QApplication::activeWindow();
  auto* dialog = new CalendarioDialog(calendarToday(), over);
  dialog->adjustSize();
  QRect area;
  if (over) area = over->frameGeometry();
  else if (const QScreen* s = QGuiApplication::primaryScreen()) area = s->availableGeometry();
  if (area.isValid()) dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
  dialog->show();
  return dialog;
}

}  // namespace ui
