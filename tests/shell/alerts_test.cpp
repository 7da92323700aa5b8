#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QTimer>

#include "data/store_testing.h"
#include "platform/db/table.h"
#include "support/child.h"
#include "shell/alerts.h"
#include "shell/session.h"
#include "ui/services.h"
#include "ui/tget.h"

// args: folder, table, "record <n>", ready file, release file: another copy holding a row's lock.
AGRO_CHILD(alerts_hold) {
  try {
    auto t = platform::db::Table::open(platform::findFile(args.at(0), args.at(1) + ".DBF"), platform::db::OpenMode::Shared);
    if (!t->lock(static_cast<uint32_t>(std::stoul(args.at(2).substr(7))))) return 2;
    storetest::touch(args.at(3));
    return storetest::waitForFile(args.at(4), 120) ? 0 : 3;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

namespace {

using data::Row;
using platform::text::Date;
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
  static void login(const QString& l, const QString& name) {
    shell::Session& s = shell::currentSession();
    s.login = l;
    s.name = name;
    s.loggedIn = true;
  }
  uint32_t alert(const char* user, Date d, const char* text, int days = 0, bool ahead = false, bool monthly = false,
                 bool yearly = false) {
    return f.add("ALERTAS", Row()
                                .set("Usuario", user)
                                .set("Fecha", d)
                                .set("Texto", text)
                                .set("Dias", days)
                                .set("AvisarD", ahead)
                                .set("AvisarM", monthly)
                                .set("AvisarA", yearly));
  }
  // Answers the next modal dialog with `check` and closes it.
  void onNextDialog(std::function<void(QDialog&)> check) {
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

  shell::ALERTAME(f.s(), 1, nullptr);
  const auto& shown = f.fakes.prompter.shown;
  ASSERT_EQ(shown.size(), 2u);
  // In the order of tag 1 (the key's own order is the table layer's concern).
  QStringList texts{shown[0].text, shown[1].text};
  texts.sort();
  EXPECT_EQ(texts, (QStringList{"17-03-2022 - Llamar al técnico", "20-03-2022 - Tratar olivar"}));
  for (const Shown& s : shown) {
    EXPECT_EQ(s.kind, Shown::Info);
    EXPECT_EQ(s.title, "Aviso");
  }
  // The scope on the user stays, the cursor on its first row.
  auto& c = f.c("ALERTAS");
  EXPECT_EQ(c.keyCount(), 4u);
  EXPECT_EQ(c.keyNo(), 1u);

  f.fakes.prompter.shown.clear();
  login("LUIS", "LUIS");
  shell::ALERTAME(f.s(), 1, nullptr);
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
  shell::ALERTAME(f.s(), 2, nullptr);
  EXPECT_EQ(title, "0 Aviso para hoy 17-03-2022");
  EXPECT_EQ(lines, 0);

  alert("ANA", Date::fromYmd(2022, 3, 17), "Uno");
  alert("ANA", Date::fromYmd(2021, 3, 17), "Dos", 0, false, false, true);
  QStringList items;
  onNextDialog([&](QDialog& d) {
    title = d.windowTitle();
    auto* list = d.findChild<QListWidget*>();
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
  });
  shell::ALERTAME(f.s(), 2, nullptr);
  EXPECT_EQ(title, "2 Avisos para hoy 17-03-2022");
  items.sort();
  EXPECT_EQ(items, (QStringList{"17-03-2022 - Dos", "17-03-2022 - Uno"}));
  EXPECT_TRUE(f.fakes.prompter.shown.empty());
}

TEST_F(AlertsTest, DialogSavesNewAlertForTheUserEvenWithoutDateAndEditsAnother) {
  {
    shell::AlertDialog d(f.s(), shell::kNewAlertTitle, true);
    EXPECT_EQ(d.windowTitle(), "Alta de nueva alerta - aviso");
    EXPECT_FALSE(d.daysEdit()->isEnabled());
    d.aheadBox()->setChecked(true);
    EXPECT_TRUE(d.daysEdit()->isEnabled());
    d.textEdit()->setCText("Revisar riego");
    d.daysEdit()->setCText("7");
    d.monthlyBox()->setChecked(true);
    ASSERT_TRUE(d.save());
  }
  auto& c = f.c("ALERTAS");
  EXPECT_EQ(c.trimmed("Usuario"), "ANA");
  EXPECT_TRUE(c.date("Fecha").isEmpty());
  EXPECT_EQ(c.trimmed("Texto"), "Revisar riego");
  EXPECT_EQ(c.num("Dias"), 7);
  EXPECT_TRUE(c.logical("AvisarD"));
  EXPECT_TRUE(c.logical("AvisarM"));
  EXPECT_FALSE(c.logical("AvisarA"));

  // A change keeps the owner, whoever is logged in.
  const uint32_t other = alert("LUIS", Date::fromYmd(2022, 5, 1), "De Luis");
  c.clearScope();
  c.go(other);
  {
    shell::AlertDialog d(f.s(), shell::kChangeAlertTitle, false);
    EXPECT_EQ(d.textEdit()->value().str.substr(0, 7), "De Luis");
    d.dateEdit()->setCText("02-05-2022");
    ASSERT_TRUE(d.save());
  }
  c.go(other);
  EXPECT_EQ(c.trimmed("Usuario"), "LUIS");
  EXPECT_EQ(c.date("Fecha"), Date::fromYmd(2022, 5, 2));
  EXPECT_TRUE(f.fakes.prompter.shown.empty());
}

TEST_F(AlertsTest, LockedAlertIsNotChanged) {
  const uint32_t r = alert("ANA", Date::fromYmd(2022, 5, 1), "Original");
  const std::string ready = f.path() + "/.ready", release = f.path() + "/.release";
  const int pid = testsupport::startChild("alerts_hold", {f.path(), "ALERTAS", "record " + std::to_string(r), ready, release});
  ASSERT_TRUE(storetest::waitForFile(ready));
  auto& c = f.c("ALERTAS");
  c.go(r);
  shell::AlertDialog d(f.s(), shell::kChangeAlertTitle, false);
  d.textEdit()->setCText("Cambiado");
  EXPECT_FALSE(d.save());
  EXPECT_EQ(f.fakes.prompter.lastText(), "No es posible la modificación;inténtelo más tarde, por favor.");
  storetest::touch(release);
  EXPECT_EQ(testsupport::waitChild(pid), 0);
  c.go(r);
  EXPECT_EQ(c.trimmed("Texto"), "Original");
}

}  // namespace
