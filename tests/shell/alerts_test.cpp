/*
 * Tests the alert screens against a real store folder with fake services. ALERTAME in mode 1 shows
 * each due alert of the logged-in user in its own info box, and in mode 2 opens a dialog that
 * lists today's alerts. AlertDialog creates or edits a row, and a child process that holds a row
 * lock shows how a refused change behaves. The fixture starts the folder, installs the fakes, sets
 * the clock to 17 March 2022 at 9:00 and logs ANA in. TearDown clears the services and the session
 * so that the next test starts from nothing.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QListWidget>
#include <QTimer>

#include "data/store_testing.h"
#include "data/tables.h"
#include "platform/db/table.h"
#include "support/child.h"
#include "shell/alerts.h"
#include "shell/session.h"
#include "ui/services.h"
#include "ui/tget.h"

// args: folder, table, "record <n>", ready file, release file: another copy holding a row's lock.
AGRO_CHILD(alerts_hold) {
  // Runs in its own process: it opens the table shared, locks the record, signals readiness with
  // the ready file and holds the lock until the release file appears or the wait limit of 120 runs
  // out. The exit codes 1, 2 and 3 tell the parent which step failed.
  try {
    auto t = platform::db::Table::open(platform::findFile(args.at(0), args.at(1) + ".DBF"), platform::db::OpenMode::Shared);
    // substr(7) drops the leading "record " (seven characters) and leaves the record number.
    if (!t->lock(static_cast<uint32_t>(std::stoul(args.at(2).substr(7))))) return 2;
    storetest::touch(args.at(3));
    return storetest::waitForFile(args.at(4), 120) ? 0 : 3;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

namespace {

using platform::db::RowValues;
using platform::text::Date;
using A = tables::ALERTAS;
using testsupport::Shown;

class AlertsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f.start();
    ui::setServices(f.fakes.services());
    f.fakes.clock.current = QDateTime(QDate(2022, 3, 17), QTime(9, 0));
    login("ANA", "ANA GARCÍA");
  }
  void TearDown() override {
    ui::setServices({});
    shell::currentSession() = {};
  }
  // Logs in by filling the session fields directly, without any login code or table write.
  static void login(const QString& l, const QString& name) {
    shell::Session& s = shell::currentSession();
    s.login = l;
    s.name = name;
    s.loggedIn = true;
  }
  // Appends an alert row through the ALERTAS cursor and returns its record number; with the flag
  // defaults the row is a plain one-off alert.
  uint32_t alert(const char* user, Date d, const char* text, int days = 0, bool ahead = false, bool monthly = false,
                 bool yearly = false) {
    platform::db::Cursor& c = alerts();
    c.append(RowValues()
                 .set(A::Usuario, user)
                 .set(A::Fecha, d)
                 .set(A::Texto, text)
                 .set(A::Dias, days)
                 .set(A::AvisarD, ahead)
                 .set(A::AvisarM, monthly)
                 .set(A::AvisarA, yearly));
    return c.recno();
  }
  platform::db::Cursor& alerts() { return f.s().cursor(tables::alias::ALERTAS); }
  // Mode 1 gives one box per due alert and mode 2 gives today's list, as the tests below show; the
  // last argument is passed as null.
  void alertame(int mode) { shell::ALERTAME(alerts(), f.s().services(), mode, nullptr); }
  // Answers the next modal dialog with `check` and closes it.
  void onNextDialog(std::function<void(QDialog&)> check) {
    // Polls every 10 ms because the dialog only appears after the modal call under test has
    // started. The timer deletes itself at the first dialog it finds, so each call answers exactly
    // one dialog.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, check] {
      QDialog* d = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) d = dialog;
      if (!d) return;
      timer->stop();
      timer->deleteLater();
      check(*d);
      // Accepting ends the modal loop, so the call under test returns.
      d->accept();
    });
    timer->start();
  }

  storetest::Folder f;
};

TEST_F(AlertsTest, AfterLoginEachDueAlertOfTheUserInItsOwnBox) {
  alert("ANA", Date::fromYmd(2022, 3, 20), "Tratar olivar", 5, true);
  alert("ANA", Date::fromYmd(2022, 3, 17), "Llamar al técnico");
  alert("ANA", Date::fromYmd(2022, 3, 18), "Mañana no");
  alert("LUIS", Date::fromYmd(2022, 3, 17), "Alerta de otro usuario");
  alert("ANA", Date(), "Sin fecha");

  alertame(1);
  const auto& shown = f.fakes.prompter.shown;
  // Only two of the five rows are due for ANA on 17 March: the ahead alert (the 20th with 5 days,
  // so due from the 15th) and today's. The 18th is not due yet, the LUIS row belongs to another
  // user and the row without a date does not fire.
  ASSERT_EQ(shown.size(), 2u);
  // In the order of tag 1: the newest due date first.
  EXPECT_EQ((QStringList{shown[0].text, shown[1].text}),
            (QStringList{"20-03-2022 - Tratar olivar", "17-03-2022 - Llamar al técnico"}));
  for (const Shown& s : shown) {
    EXPECT_EQ(s.kind, Shown::Info);
    EXPECT_EQ(s.title, "Aviso");
  }
  // The scope on the user stays, the cursor on its first row.
  auto& c = alerts();
  // A keyCount of 4 means ANA's four rows, including the one without a date.
  EXPECT_EQ(c.keyCount(), 4u);
  EXPECT_EQ(c.keyNo(), 1u);

  f.fakes.prompter.shown.clear();
  // Switching the user reruns the scan over the LUIS rows only.
  login("LUIS", "LUIS");
  alertame(1);
  ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
  EXPECT_EQ(f.fakes.prompter.shown[0].text, "17-03-2022 - Alerta de otro usuario");
}

TEST_F(AlertsTest, TodaysListOpensEvenWhenEmpty) {
  QString title;
  int lines = -1;
  onNextDialog([&](QDialog& d) {
    title = d.windowTitle();
    lines = d.findChild<QListWidget*>()->count();
  });
  // Mode 2 opens the list even when no row is due, and its title carries the count 0.
  alertame(2);
  EXPECT_EQ(title, "0 Avisos para hoy 17-03-2022");
  EXPECT_EQ(lines, 0);

  alert("ANA", Date::fromYmd(2022, 3, 17), "Uno");
  // A yearly alert from 2021 comes due again on 17 March 2022.
  alert("ANA", Date::fromYmd(2021, 3, 17), "Dos", 0, false, false, true);
  QStringList items;
  onNextDialog([&](QDialog& d) {
    title = d.windowTitle();
    auto* list = d.findChild<QListWidget*>();
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
  });
  alertame(2);
  EXPECT_EQ(title, "2 Avisos para hoy 17-03-2022");
  EXPECT_EQ(items, (QStringList{"17-03-2022 - Uno", "17-03-2022 - Dos"}));  // stored 2022 before 2021
  // Mode 2 shows no info boxes; every due line goes into the list.
  EXPECT_TRUE(f.fakes.prompter.shown.empty());
}

TEST_F(AlertsTest, WithinOneLoginTheNewestAlertComesFirstInBoxesAndTodaysList) {
  // Stored out of order, over year and month turns, with logins that share a beginning.
  alert("ANA", Date::fromYmd(2021, 3, 17), "Anual", 0, false, false, true);
  // ANAB begins with ANA, so this row checks that the user scope matches the whole login and not a
  // prefix: seven rows come back, none of them ANAB's.
  alert("ANAB", Date::fromYmd(2022, 3, 17), "De otra usuaria");
  alert("ANA", Date::fromYmd(2022, 3, 20), "Adelantado", 5, true);
  alert("ANA", Date::fromYmd(2021, 12, 31), "Pasado");
  alert("ANA", Date::fromYmd(2022, 2, 17), "Mensual", 0, false, true);
  alert("ANA", Date::fromYmd(2022, 3, 17), "Hoy");
  alert("ANA", Date::fromYmd(2019, 3, 17), "Antiguo, anual", 0, false, false, true);
  alert("ANA", Date::fromYmd(2022, 3, 2), "Pasado este mes");

  // Tag 1 itself: the user's rows by due date, newest first, against an independent sort.
  std::vector<Date> dates;
  for (const shell::AlertRow& r : shell::scopedUserAlerts(alerts(), "ANA")) dates.push_back(r.fecha);
  ASSERT_EQ(dates.size(), 7u);
  std::vector<Date> sorted = dates;
  // A separate descending sort by date, compared with the order that scopedUserAlerts returns.
  std::sort(sorted.begin(), sorted.end(), [](const Date& a, const Date& b) { return b < a; });
  EXPECT_EQ(dates, sorted);
  EXPECT_EQ(dates.front(), Date::fromYmd(2022, 3, 20));
  EXPECT_EQ(dates.back(), Date::fromYmd(2019, 3, 17));

  // Five of the seven rows are due. Pasado and Pasado este mes are past dates that do not repeat,
  // while the monthly 17 February row and the yearly 2021 and 2019 rows land on today, in the
  // order of their stored dates.
  const QStringList expected{"20-03-2022 - Adelantado", "17-03-2022 - Hoy", "17-03-2022 - Mensual", "17-03-2022 - Anual",
                             "17-03-2022 - Antiguo, anual"};
  alertame(1);
  QStringList boxes;
  for (const Shown& s : f.fakes.prompter.shown) boxes << s.text;
  EXPECT_EQ(boxes, expected);

  QStringList items;
  onNextDialog([&](QDialog& d) {
    auto* list = d.findChild<QListWidget*>();
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
  });
  alertame(2);
  EXPECT_EQ(items, expected);
}

TEST_F(AlertsTest, DialogSavesNewAlertForTheUserEvenWithoutDateAndEditsAnother) {
  {
    shell::AlertDialog d(alerts(), f.s().services(), shell::kNewAlertTitle, true);
    EXPECT_EQ(d.windowTitle(), "Alta de nueva alerta - aviso");
    // The days field starts disabled and is enabled by ticking the ahead box.
    EXPECT_FALSE(d.daysEdit()->isEnabled());
    d.aheadBox()->setChecked(true);
    EXPECT_TRUE(d.daysEdit()->isEnabled());
    d.textEdit()->setCText("Revisar riego");
    d.daysEdit()->setCText("7");
    d.monthlyBox()->setChecked(true);
    // No date was entered, yet the save succeeds: the row has an empty date and the logged-in user
    // as its owner.
    ASSERT_TRUE(d.save());
  }
  auto& c = alerts();
  EXPECT_EQ(c.trimmed(A::Usuario), "ANA");
  EXPECT_TRUE(c.get(A::Fecha).isEmpty());
  EXPECT_EQ(c.trimmed(A::Texto), "Revisar riego");
  EXPECT_EQ(c.get(A::Dias), 7);
  EXPECT_TRUE(c.get(A::AvisarD));
  EXPECT_TRUE(c.get(A::AvisarM));
  EXPECT_FALSE(c.get(A::AvisarA));

  // A change keeps the owner, whoever is logged in.
  const uint32_t other = alert("LUIS", Date::fromYmd(2022, 5, 1), "De Luis");
  // Drops any user scope before going to the LUIS record.
  c.clearScope();
  c.go(other);
  {
    shell::AlertDialog d(alerts(), f.s().services(), shell::kChangeAlertTitle, false);
    // The dialog loads the current row; only the first seven characters are compared because the
    // stored text is padded.
    EXPECT_EQ(d.textEdit()->value().str.substr(0, 7), "De Luis");
    d.dateEdit()->setCText("02-05-2022");
    ASSERT_TRUE(d.save());
  }
  c.go(other);
  EXPECT_EQ(c.trimmed(A::Usuario), "LUIS");
  EXPECT_EQ(c.get(A::Fecha), Date::fromYmd(2022, 5, 2));
  EXPECT_TRUE(f.fakes.prompter.shown.empty());
}

TEST_F(AlertsTest, LockedAlertIsNotChanged) {
  const uint32_t r = alert("ANA", Date::fromYmd(2022, 5, 1), "Original");
  const std::string ready = f.path() + "/.ready", release = f.path() + "/.release";
  // The child process opens ALERTAS on its own and locks the new record, so the dialog's save
  // meets a lock held by another process.
  const int pid = testsupport::startChild("alerts_hold", {f.path(), std::string(A::kName), "record " + std::to_string(r), ready, release});
  // Waits until the child holds the lock before trying to save.
  ASSERT_TRUE(storetest::waitForFile(ready));
  auto& c = alerts();
  c.go(r);
  shell::AlertDialog d(alerts(), f.s().services(), shell::kChangeAlertTitle, false);
  d.textEdit()->setCText("Cambiado");
  // The save fails, the user is told to try later, and the stored text stays as it was.
  EXPECT_FALSE(d.save());
  EXPECT_EQ(f.fakes.prompter.lastText(), "No es posible la modificación;inténtelo más tarde, por favor.");
  // Lets the child release the lock and exit; exit code 0 means it held the lock for the whole
  // test.
  storetest::touch(release);
  EXPECT_EQ(testsupport::waitChild(pid), 0);
  c.go(r);
  EXPECT_EQ(c.trimmed(A::Texto), "Original");
}

}  // namespace
