/*
 * Checks the calendar window that ui::CALENDARIO opens over an owner widget. It must be modeless,
 * centred on the owner, and start on the faked clock's date in a Spanish month whose weeks begin
 * on Monday. Each call must give a separate window, and each window is released once it is closed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QPointer>
#include <QTest>

#include "support/fakes.h"
#include "ui/calendario.h"
#include "ui/services.h"

namespace {

TEST(Calendar, OpensModelessOnTodayAndEachCallIsANewWindow) {
  testsupport::FakeServices fakes;
  // The faked clock fixes today on a leap day, so the selected date and the month shown are known.
  // Services are set before CALENDARIO is called and cleared at the end.
  fakes.clock.current = QDateTime(QDate(2024, 2, 29), QTime(18, 0));
  ui::setServices(fakes.services());
  QWidget owner;
  owner.resize(800, 600);
  owner.show();

  QPointer<ui::CalendarioDialog> first = ui::CALENDARIO(&owner);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_FALSE(first->isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // the work underneath goes on
  EXPECT_FALSE(first->windowFlags() & Qt::WindowContextHelpButtonHint);
  EXPECT_EQ(first->objectName(), QStringLiteral("CALENDARIO"));
  QCalendarWidget* month = first->calendar();
  ASSERT_TRUE(month);
  EXPECT_EQ(month->objectName(), QStringLiteral("c200"));
  EXPECT_EQ(month->selectedDate(), QDate(2024, 2, 29));
  EXPECT_EQ(month->monthShown(), 2);
  EXPECT_EQ(month->firstDayOfWeek(), Qt::Monday);
  EXPECT_EQ(month->locale().language(), QLocale::Spanish);
  // Centred over the window it was called over.
  EXPECT_LE((first->frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);

  // Browsing and picking change nothing outside the window; the next call starts on today again.
  QTest::keyClick(month->findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview")), Qt::Key_PageDown);
  // Paging the first window forward and picking another date must not carry over: the second call
  // below is expected to start on the faked today again.
  month->setSelectedDate(QDate(2024, 5, 1));
  QPointer<ui::CalendarioDialog> second = ui::CALENDARIO(&owner);
  ASSERT_TRUE(second);
  EXPECT_NE(first, second);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(second->calendar()->selectedDate(), QDate(2024, 2, 29));

  // Closing releases the window.
  first->close();
  // Closing is expected to delete the window later, not at once. So the QPointer is polled through
  // the event loop until it turns null.
  EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
  EXPECT_TRUE(second);
  second->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return second.isNull(); }));
  ui::setServices({});
}

}  // namespace
