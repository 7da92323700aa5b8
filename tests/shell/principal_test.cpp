// The whole program started under its names on scripted prompts, with a stand-in login or,
// where the keys around the login matter, its own login dialog: the first and the second start
// of a folder, the refused names, the hot keys before and after the login and under a modal
// dialog, and the exit with its question and access-log row.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "data/backup.h"
#include "data/store.h"
#include "platform/gui/hotkeys.h"
#include "platform/gui/ribbon.h"
#include "shell/about_dialog.h"
#include "shell/brwdato.h"
#include "shell/login_logic.h"
#include "shell/main_window.h"
#include "shell/pending.h"
#include "shell/puerta_trasera.h"
#include "shell_testing.h"
#include "support/dialogs.h"
#include "ui/agenda.h"
#include "ui/calcu.h"
#include "ui/calendario.h"
#include "ui/tcalc.h"
#include "ui/services.h"
#include "ui/tget.h"
#include "ui/tssay.h"

namespace {

using shelltest::liveRows;
using shelltest::ProgramRun;
using shelltest::waitUntil;
using testsupport::Shown;

int count(const ProgramRun& r, Shown::Kind kind, const QString& text) {
  int n = 0;
  for (const Shown& s : r.fakes.prompter.shown) n += (s.kind == kind && s.text == text);
  return n;
}

// Checks a first start and then a second start of the same folder. The first start must create the
// store and show the fresh-installation notice. The second start must show no prompt at all, and
// each start must ask for the login exactly once.
TEST(Principal, FirstAndSecondStartOfAFolder) {
  ProgramRun run;
  run.putFile(QStringLiteral("salida7.pdf"));
  shell::Program& p = run.startLoggedIn();
  ASSERT_TRUE(p.window());
  // The store was created, reorganised and its notice shown once.
  EXPECT_TRUE(QFileInfo::exists(run.folder() + QStringLiteral("/USUARIOS.DBF")));
  EXPECT_TRUE(QFileInfo::exists(run.folder() + QStringLiteral("/ACCESOS.CDX")));
  ASSERT_FALSE(run.fakes.prompter.shown.empty());
  // The fresh-installation notice must be the very first prompt, before the login. Its text must
  // end in the version followed by two spaces.
  EXPECT_EQ(run.fakes.prompter.shown.front().title, data::kFreshInstallationTitle);
  EXPECT_TRUE(run.fakes.prompter.shown.front().text.endsWith(QStringLiteral("6.2  ")));
  EXPECT_FALSE(QFileInfo::exists(run.folder() + QStringLiteral("/salida7.pdf")));
  // The window was up when the login was asked, and the login is asked once.
  EXPECT_EQ(run.logins, 1);
  EXPECT_TRUE(run.windowShownAtLogin);
  EXPECT_TRUE(p.loggedIn());
  EXPECT_EQ(p.window()->windowTitle(), shell::edition(shell::EditionId::Tarnelo).title());
  EXPECT_EQ(shell::currentSession().login, QStringLiteral("ADMIN"));

  // The one queued Yes is taken by the exit question that close() raises. With it, close() returns
  // true, the program ends and the access table holds one live row.
  run.fakes.prompter.answers = {true};
  EXPECT_TRUE(p.window()->close());
  EXPECT_TRUE(p.ended());
  EXPECT_EQ(liveRows(run.folder(), "ACCESOS"), 1u);
  // Dropping the first program lets the second start open the same folder anew, now holding the
  // tables the first start created.
  run.program.reset();

  // Second start: no notice, the ordinary path, a login again.
  run.fakes.prompter.shown.clear();
  run.logins = 0;
  shell::Program& again = run.startLoggedIn();
  ASSERT_TRUE(again.window());
  EXPECT_EQ(count(run, Shown::Info, data::freshInstallationNotice(data::kVersionText)), 0);
  EXPECT_TRUE(run.fakes.prompter.shown.empty());
  EXPECT_EQ(run.logins, 1);
  // A record number above zero shows the user table was opened on an existing record rather than
  // left empty.
  EXPECT_TRUE(again.store()->cursor("USUARIOS").recno() > 0);
}

TEST(Principal, RefusedNamesStopBeforeAnyFileIsTouched) {
  // Each of these names must be refused with a single Stop message, whether it is in upper or
  // lower case and with or without an extension.
  for (const char* name : {"PLEXIRAN", "agro", "PLEXIRAN.EXE"}) {
    ProgramRun run;
    shell::Program& p = run.make(QString::fromLatin1(name));
    EXPECT_FALSE(p.start()) << name;
    ASSERT_EQ(run.fakes.prompter.shown.size(), 1u) << name;
    EXPECT_EQ(run.fakes.prompter.shown[0].kind, Shown::Stop);
    EXPECT_EQ(run.fakes.prompter.shown[0].text, shell::kWrongNameMessage);
    EXPECT_EQ(run.fakes.prompter.shown[0].title, shell::kAttention);
    // The folder must stay empty, hidden entries included, so the refusal comes before the store
    // is created. For the same reason no window is built and no login is asked.
    EXPECT_TRUE(QDir(run.folder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) << name;
    EXPECT_EQ(p.window(), nullptr);
    EXPECT_EQ(run.logins, 0);
  }
}

TEST(Principal, AFolderItCannotUseIsReportedNotACrash) {
  ProgramRun run;
  // A control table whose bytes are not a table must make start() fail. It must show a Stop
  // message naming CONTROL instead of crashing.
  run.putFile(QStringLiteral("CONTROL.DBF"), QByteArray("this is no table"));
  shell::Program& p = run.make();
  EXPECT_FALSE(p.start());
  ASSERT_FALSE(run.fakes.prompter.shown.empty());
  EXPECT_EQ(run.fakes.prompter.shown.back().kind, Shown::Stop);
  EXPECT_TRUE(run.fakes.prompter.shown.back().text.contains(QStringLiteral("CONTROL"))) << run.fakes.prompter.shown.back().text.toStdString();
  EXPECT_EQ(p.window(), nullptr);
}

TEST(Principal, EachEditionBuildsItsOwnRibbonAndSeedsItsOwnFirstAccount) {
  // Each case holds the name the program is started under and the login seeded first in USUARIOS.
  // It also holds the captions of the data group, the least width of those buttons and whether a
  // title band is built.
  struct Case {
    const char* name;
    const char* firstLogin;
    QStringList dataButtons;
    int dataWidth;
    bool titleBand;
  };
  // The names differ in case and one carries ".exe"; each still selects its edition, as the seeded
  // login and the captions show.
  const Case cases[] = {
      {"tarnelo", "TARNELO", {QStringLiteral(" Explotaciones "), QStringLiteral(" Códigos y Proveedores ")}, 70, false},
      {"QUINDAR.exe", "QUINDAR", {QStringLiteral(" Operadores y productos fitosanitarios")}, 140, false},
      {"plexira", "PLEXIRAN", {QStringLiteral(" Explotaciones  y cuaderno de explotación")}, 140, true},
  };
  for (const Case& c : cases) {
    ProgramRun run;
    shell::Program& p = run.make(QString::fromLatin1(c.name));
    ASSERT_TRUE(p.start()) << c.name;
    platform::gui::Ribbon* ribbon = p.window()->ribbon();
    ASSERT_EQ(ribbon->tabCount(), 3);
    EXPECT_EQ(ribbon->tabText(0), QStringLiteral("Favoritos"));
    EXPECT_EQ(ribbon->tabText(1), QStringLiteral("Datos de..."));
    EXPECT_EQ(ribbon->tabText(2), QStringLiteral("Utilidades"));
    const auto groups = ribbon->groups(0);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0]->title(), QStringLiteral("Datos de..."));
    ASSERT_EQ(groups[0]->buttons().size(), static_cast<size_t>(c.dataButtons.size())) << c.name;
    for (int i = 0; i < c.dataButtons.size(); ++i) {
      EXPECT_EQ(groups[0]->buttons()[static_cast<size_t>(i)]->text(), c.dataButtons[i]);
      EXPECT_GE(groups[0]->buttons()[static_cast<size_t>(i)]->width(), c.dataWidth);  // wider when the caption needs it
    }
    // The favourites tab holds the data buttons plus seven more; the other two tabs hold five and
    // eleven buttons for every edition.
    EXPECT_EQ(ribbon->buttons(0).size(), c.dataButtons.size() + 7u);
    EXPECT_EQ(ribbon->buttons(1).size(), 5u);
    EXPECT_EQ(ribbon->buttons(2).size(), 11u);
    EXPECT_EQ(p.window()->titleBand() != nullptr, c.titleBand) << c.name;
    p.store()->cursor("USUARIOS").goTop();
    // The login is read from the first record after goTop() and trimmed, so any padding in the
    // stored field does not break the comparison.
    EXPECT_EQ(QString::fromStdString(p.store()->cursor("USUARIOS").get("Clave").str).trimmed(), QString::fromLatin1(c.firstLogin));
  }
}

TEST(Principal, HotKeysBeforeAndAfterTheLoginAndUnderAModalDialog) {
  ProgramRun run;
  run.realLogin = true;  // the program's own login dialog, as a user meets it
  int duringLogin = -1;
  bool helpDuringLogin = false;
  bool loginShown = false;
  QTimer poll;
  poll.setInterval(10);
  // The login dialog runs its own modal loop inside start() and show(). A 10 ms poll is therefore
  // the only way to reach it; the handler acts once, on the first active modal dialog named
  // ACCESO.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* login = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!login || login->objectName() != QStringLiteral("ACCESO") || loginShown) return;
    loginShown = true;
    auto* password = login->findChild<ui::TGet*>(QStringLiteral("password"));
    ASSERT_TRUE(password);
    password->setFocus();
    const size_t before = run.shownCount();
    // Before a login the data keys are dead, in the login dialog too; the others work.
    QTest::keyClick(password, Qt::Key_F4);
    QTest::keyClick(password, Qt::Key_F8);
    QTest::keyClick(password, Qt::Key_F12, Qt::ControlModifier);
    duringLogin = static_cast<int>(run.shownCount() - before);
    // F1 must work before the login: it opens the help page, which appears in the list of
    // addresses the shell was asked to open.
    QTest::keyClick(password, Qt::Key_F1);
    helpDuringLogin = !run.fakes.shell.opened.empty();
    // The seeded login waits for its first password, which becomes the password.
    QTest::keyClicks(password, QStringLiteral("primera"));
    QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("accept")), Qt::LeftButton);
  });
  poll.start();
  run.putFile(QStringLiteral("TARNELO.html"), "<html></html>");
  shell::Program& p = run.make();
  ASSERT_TRUE(p.start());
  p.show();
  // Waits until the login is accepted, then stops the poll so it cannot act on any later modal
  // dialog.
  ASSERT_TRUE(waitUntil([&] { return p.loggedIn(); }));
  poll.stop();
  EXPECT_TRUE(loginShown);
  EXPECT_EQ(shell::currentSession().login, QStringLiteral("TARNELO"));
  EXPECT_EQ(duringLogin, 0);
  EXPECT_TRUE(helpDuringLogin);
  ASSERT_FALSE(run.fakes.shell.opened.empty());
  EXPECT_TRUE(run.fakes.shell.opened.back().endsWith(QStringLiteral("/TARNELO.html")));

  QWidget* window = p.window();
  // Baseline count of not-available notices; once logged in, F4 must add none.
  const int before = count(run, Shown::Info, shell::kNotAvailable);
  // F4: the maintenance dialog, closed without a code.
  bool maintenanceShown = false;
  testsupport::dialogs::onNextDialog([&](QDialog* d) {
    maintenanceShown = d->windowTitle() == shell::kMaintenanceTitle;
    d->reject();
  });
  QTest::keyClick(window, Qt::Key_F4);
  EXPECT_TRUE(maintenanceShown);
  EXPECT_EQ(count(run, Shown::Stop, shell::kWrongCode), 1);
  EXPECT_EQ(count(run, Shown::Info, shell::kNotAvailable) - before, 0);
  // Ctrl+F12: the wipe's first question; No changes nothing.
  run.fakes.prompter.answers = {false};
  QTest::keyClick(window, Qt::Key_F12, Qt::ControlModifier);
  EXPECT_EQ(run.fakes.prompter.shown.back().title, data::kWipeTitle);
  // F8: the agenda, modeless beside the main window.
  QTest::keyClick(window, Qt::Key_F8);
  ASSERT_TRUE(ui::openAgenda());
  EXPECT_TRUE(ui::openAgenda()->isVisible() && !ui::openAgenda()->isModal());
  ui::openAgenda()->close();

  // Under a modal dialog, and with a data window switching the wipe off.
  QDialog dialog(window);
  int underModal = 0;
  ui::CalendarioDialog* calendar = nullptr;
  QTimer::singleShot(0, &dialog, [&] {
    const int n = count(run, Shown::Info, shell::kNotAvailable);
    // F12 opens the calculator and F11 opens the calendar. Ctrl+F12 is sent between suspendWipe()
    // and resumeWipe(), as if a data window were open. None of the three may show the
    // not-available notice.
    QTest::keyClick(&dialog, Qt::Key_F12);
    platform::gui::suspendWipe();
    QTest::keyClick(&dialog, Qt::Key_F12, Qt::ControlModifier);
    platform::gui::resumeWipe();
    QTest::keyClick(&dialog, Qt::Key_F11);
    underModal = count(run, Shown::Info, shell::kNotAvailable) - n;
    // The calendar opens over the modal dialog, where the user can reach it.
    calendar = dialog.findChild<ui::CalendarioDialog*>();
    EXPECT_TRUE(calendar && calendar->isVisible() && !calendar->isModal());
    // F12 opened the desk calculator over the dialog too.
    const auto* calculator = dialog.findChild<ui::CalcuDialog*>();
    EXPECT_TRUE(calculator && calculator->isVisible() && !calculator->isModal());
    dialog.accept();
  });
  dialog.exec();
  EXPECT_EQ(underModal, 0);
  EXPECT_TRUE(calendar);

  // F1 without the help page says so.
  QFile::remove(run.folder() + QStringLiteral("/TARNELO.html"));
  QTest::keyClick(window, Qt::Key_F1);
  EXPECT_EQ(run.fakes.prompter.shown.back().kind, Shown::Stop);
  EXPECT_TRUE(run.fakes.prompter.shown.back().text.contains(QStringLiteral("TARNELO.html")));
}

TEST(Principal, ExitQuestionNoKeepsEverythingYesWritesOneAccessRow) {
  ProgramRun run;
  shell::Program& p = run.startLoggedIn(QStringLiteral("QUINDAR"));
  // Baseline of live access rows, so each exit path can be checked against it.
  const uint32_t rows = liveRows(run.folder(), "ACCESOS");

  run.fakes.prompter.answers = {false};
  // With No answered, the close box is refused: the window stays visible, the program has not
  // ended and no access row is written.
  EXPECT_FALSE(p.window()->close());  // the close box
  EXPECT_TRUE(p.window()->isVisible());
  EXPECT_FALSE(p.ended());
  EXPECT_EQ(liveRows(run.folder(), "ACCESOS"), rows);
  const Shown& asked = run.fakes.prompter.shown.back();
  EXPECT_EQ(asked.kind, Shown::Question);
  EXPECT_EQ(asked.text, shell::kExitQuestion);
  EXPECT_EQ(asked.title, shell::kExitTitle);

  // " Salir " asks the same; Yes ends the program.
  bool finished = false;
  QObject::connect(&p, &shell::Program::finished, [&] { finished = true; });
  run.fakes.prompter.answers = {true};
  // The ribbon's exit button must ask the same question. Yes ends the program, emits finished,
  // hides the window and writes one more access row.
  p.window()->ribbon()->button(0, QStringLiteral(" Salir "))->click();
  EXPECT_TRUE(finished);
  EXPECT_TRUE(p.ended());
  EXPECT_FALSE(p.window()->isVisible());
  EXPECT_EQ(liveRows(run.folder(), "ACCESOS"), rows + 1);
  // The queue being empty shows that the single Yes was consumed, so the exit button asked the
  // question before ending.
  EXPECT_TRUE(run.fakes.prompter.answers.empty());
}

TEST(Principal, CancelledLoginEndsTheProgramAndStillLogsTheRun) {
  ProgramRun run;
  // A login function that returns false acts as a cancelled login.
  run.login = [](data::Store&, QWidget*) { return false; };
  shell::Program& p = run.startLoggedIn(QStringLiteral("PLEXIRA"));
  // The program must end on its own after the refused login, so the test waits for that rather
  // than closing the window.
  EXPECT_TRUE(waitUntil([&] { return p.ended(); }));
  EXPECT_FALSE(p.window()->isVisible());
  EXPECT_FALSE(p.loggedIn());
  // Even without a login, the run leaves one access row.
  EXPECT_EQ(liveRows(run.folder(), "ACCESOS"), 1u);
  // The program ended through the login: no second exit question.
  for (const Shown& s : run.fakes.prompter.shown) EXPECT_NE(s.kind, Shown::Question);
}

TEST(Principal, TheWordProcessorStartsFromItsButton) {
  ProgramRun run;
  shell::Program& p = run.startLoggedIn();
  platform::gui::Ribbon* ribbon = p.window()->ribbon();
  ribbon->button(2, QStringLiteral(" Editor WordPad "))->click();
  ASSERT_EQ(run.fakes.shell.started.size(), 1u);
  // The program started and its arguments come from the installation settings, not from fixed
  // values.
  EXPECT_EQ(run.fakes.shell.started[0].first, p.settings().wordProcessorProgram());
  EXPECT_EQ(run.fakes.shell.started[0].second, p.settings().wordProcessorArguments());
  // While its window is on its way: a note in the message bar and a busy cursor, both gone
  // when the wait ends.
  EXPECT_TRUE(p.window()->starting());
  EXPECT_EQ(p.window()->statusBar()->currentMessage(), shell::kWordProcessorStarting);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
  // Re-arming the note with a 20 ms timeout lets the 100 ms wait pass its end. After that, the
  // starting flag, the message and the override cursor must all be cleared.
  p.window()->showStarting(shell::kWordProcessorStarting, 20);  // a short wait, as the timeout ends it
  QTest::qWait(100);
  EXPECT_FALSE(p.window()->starting());
  EXPECT_TRUE(p.window()->statusBar()->currentMessage().isEmpty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(Principal, CalendarAndTapeCalculatorOpenFromTheirButtonsAndKeys) {
  ProgramRun run;
  shell::Program& p = run.startLoggedIn();
  platform::gui::Ribbon* ribbon = p.window()->ribbon();
  const int notices = count(run, Shown::Info, shell::kNotAvailable);

  // The button, F11 and Shift+F12 each open their own calendar as a child of the main window, so
  // three must be found.
  ribbon->button(2, QStringLiteral("  Calendario     ( F11 )"))->click();
  QTest::keyClick(p.window(), Qt::Key_F11);
  QTest::keyClick(p.window(), Qt::Key_F12, Qt::ShiftModifier);
  const auto calendars = p.window()->findChildren<ui::CalendarioDialog*>();
  EXPECT_EQ(calendars.size(), 3);
  for (ui::CalendarioDialog* c : calendars) c->close();

  // The tape calculator: modal, and the same tape whether opened by the button or by F9.
  QStringList entries;
  QTimer poll;
  poll.setInterval(10);
  // Each button click and each F9 blocks in the calculator's modal loop, so this poll does the
  // typing. It records the result line, types "2+" the first time and "3=" the second, then
  // presses the exit button.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* w = qobject_cast<ui::CalculadoraDialog*>(QApplication::activeModalWidget());
    if (!w) return;
    entries << w->resultLine();
    QTest::keyClicks(w->focusWidget(), entries.size() == 1 ? "2+" : "3=");
    w->button(ui::calc::kExit)->click();
  });
  poll.start();
  ribbon->button(2, QStringLiteral(" Calculadora     ( F9 ) "))->click();
  QTest::keyClick(p.window(), Qt::Key_F9);
  poll.stop();
  // The second opening starts from 2,00, the total left by the first. The button and F9 therefore
  // share one tape, and neither shows the not-available notice.
  EXPECT_EQ(entries, (QStringList{QStringLiteral("0,00"), QStringLiteral("2,00")}));
  EXPECT_EQ(count(run, Shown::Info, shell::kNotAvailable), notices);
}

TEST(Principal, TheHoldingsWindowSwitchesTheWipeKeyOffWhileItIsOpen) {
  ProgramRun run;
  shell::Program& p = run.startLoggedIn(QStringLiteral("TARNELO"));
  int wipeInside = -1;
  bool opened = false;
  QTimer poll;
  poll.setInterval(20);
  // The first modal widget other than the main window is the holdings window. Ctrl+F12 inside it
  // must show nothing; closing it lets the button click return.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == p.window() || opened) return;
    opened = true;
    const size_t before = run.shownCount();
    QTest::keyClick(modal, Qt::Key_F12, Qt::ControlModifier);
    wipeInside = static_cast<int>(run.shownCount() - before);
    modal->close();
  });
  poll.start();
  p.window()->ribbon()->button(0, QStringLiteral(" Explotaciones "))->click();
  poll.stop();
  ASSERT_TRUE(opened);
  EXPECT_EQ(wipeInside, 0);
  // Once the holdings window is closed the wipe key works again: its first question appears and is
  // answered No.
  run.fakes.prompter.answers = {false};
  QTest::keyClick(p.window(), Qt::Key_F12, Qt::ControlModifier);
  EXPECT_EQ(run.fakes.prompter.shown.back().title, data::kWipeTitle);
}

TEST(Principal, MaintenanceKeyWithTheRegisterCodeReloadsTheOfficialRegister) {
  ProgramRun run;
  shell::Program& p = run.startLoggedIn(QStringLiteral("TARNELO"));
  ASSERT_TRUE(p.loggedIn());
  QByteArray line(144, ' ');
  line.replace(1, 5, "25001");
  line.replace(11, 4, "ALFA");
  run.putFile(QStringLiteral("FITOSA.PRN"), QByteArray("CAB 1\r\nCAB 2\r\nCAB 3\r\nCAB 4\r\n") + line + "\r\n" + line + "\r\n");
  // Arms a handler for the next dialog that replaces the text of its "code" field and accepts it,
  // requiring it to close. Then it presses F4 to open that dialog.
  auto typeCode = [&p](const char* code) {
    testsupport::dialogs::onNextDialog([code](QDialog* d) {
      testsupport::dialogs::type(d, "code", QString::fromLatin1(code), testsupport::dialogs::Typing::Replace);
      testsupport::dialogs::accept(d, testsupport::dialogs::AfterAccept::MustClose);
    });
    QTest::keyClick(p.window(), Qt::Key_F4);
  };

  // A data window open beneath: the operation does not start.
  platform::gui::suspendWipe();
  typeCode("9874");
  platform::gui::resumeWipe();
  EXPECT_EQ(count(run, Shown::Stop, shell::kCloseDataWindows), 1);
  EXPECT_EQ(liveRows(run.folder(), "FITOSA"), 0u);

  // Any other code gives the wrong-code Stop and loads nothing.
  typeCode("1234");
  EXPECT_EQ(count(run, Shown::Stop, shell::kWrongCode), 1);

  // A successful reload shows no message at all, so the prompt count stays the same.
  const size_t shown = run.shownCount();
  typeCode("9874");
  EXPECT_EQ(liveRows(run.folder(), "FITOSA"), 2u);
  EXPECT_EQ(run.shownCount(), shown);  // no message on success
}

// The register's browser and the agenda show data the import replaces: open beneath, the
// operation is refused; under any dialog F4 does nothing at all.
TEST(Principal, MaintenanceWaitsForEveryDataWindowAndNeverRunsUnderADialog) {
  ProgramRun run;
  shell::Program& p = run.startLoggedIn(QStringLiteral("TARNELO"));
  QByteArray line(144, ' ');
  line.replace(1, 5, "25001");
  // This time the file holds a single data line after the headers, so a successful load gives one
  // row.
  run.putFile(QStringLiteral("FITOSA.PRN"), QByteArray("CAB 1\r\nCAB 2\r\nCAB 3\r\nCAB 4\r\n") + line + "\r\n");
  int asked = 0;
  auto typeCode = [&] {
    testsupport::dialogs::onNextDialog([&asked](QDialog* d) {
      ++asked;
      testsupport::dialogs::type(d, "code", QStringLiteral("9874"), testsupport::dialogs::Typing::Replace);
      testsupport::dialogs::accept(d, testsupport::dialogs::AfterAccept::MustClose);
    });
    QTest::keyClick(p.window(), Qt::Key_F4);
  };
  using platform::gui::HotKeys;
  // Other windows may already hold suspensions, so the counter is compared against this baseline
  // rather than zero.
  const int before = HotKeys::wipeSuspensions();
  {
    // The register's browser counts as a window of data, and under it (a dialog) F4 is off.
    shell::MaintenanceBrowser browser(*p.store(), QStringLiteral("FITOSA"), p.window());
    browser.setModal(true);
    browser.show();
    EXPECT_EQ(HotKeys::wipeSuspensions(), before + 1);
    EXPECT_FALSE(HotKeys::instance()->enabled(HotKeys::Action::Maintenance));
  }
  EXPECT_EQ(HotKeys::wipeSuspensions(), before);
  EXPECT_TRUE(HotKeys::instance()->enabled(HotKeys::Action::Maintenance));

  // The agenda stays open beside the main window: F4 asks, and the operation is refused.
  ui::AgendaDialog* agenda = ui::AGENDA(*p.store(), p.window());
  typeCode();
  EXPECT_EQ(count(run, Shown::Stop, shell::kCloseDataWindows), 1);
  delete agenda;
  EXPECT_EQ(liveRows(run.folder(), "FITOSA"), 0u);
  EXPECT_EQ(asked, 1);

  typeCode();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(liveRows(run.folder(), "FITOSA"), 1u);
}

TEST(AboutBox, LinksOpenTheMakersAddressesAndThePictureFollowsTheEdition) {
  // The picture follows the edition's title: ARBOL for Tarnelo and CASA for the other two.
  EXPECT_EQ(shell::AboutDialog::pictureName(shell::edition(shell::EditionId::Tarnelo).title()), QStringLiteral("ARBOL"));
  EXPECT_EQ(shell::AboutDialog::pictureName(shell::edition(shell::EditionId::Quindar).title()), QStringLiteral("CASA"));
  EXPECT_EQ(shell::AboutDialog::pictureName(shell::edition(shell::EditionId::Plexira).title()), QStringLiteral("CASA"));

  testsupport::FakeServices fakes;
  // Routing the services to the fakes means opened addresses are recorded instead of reaching the
  // system.
  ui::setServices(fakes.services());
  const shell::Edition& e = shell::edition(shell::EditionId::Tarnelo);
  const auto settings = shell::InstallationSettings::defaults();
  int maintenance = 0;
  // The callback counts maintenance requests made from the dialog's button.
  shell::AboutDialog about(e.title(), e, settings, QStringLiteral("/prog"), [&] { ++maintenance; });
  about.show();
  auto* name = about.findChild<ui::TSSay*>(QStringLiteral("201"));
  auto* web = about.findChild<ui::TSSay*>(QStringLiteral("205"));
  auto* mail = about.findChild<ui::TSSay*>(QStringLiteral("206"));
  ASSERT_TRUE(name && web && mail);
  // The first 38 characters end in the title's " - " separator: it is not left hanging.
  EXPECT_EQ(name->text(), QStringLiteral("TARNELO - 6.2  (03-01-2022) Año 2022"));
  // For the Quindar title, shownTitle() must give this exact text.
  EXPECT_EQ(shell::AboutDialog::shownTitle(shell::edition(shell::EditionId::Quindar).title()),
            QStringLiteral("QUINDAR® - 6.2  (03-01-2022) Año 2022"));
  EXPECT_EQ(about.windowTitle(), e.title());
  // The web label opens the configured web address, and the mail label opens that address prefixed
  // with "MailTo:".
  QTest::mouseClick(web, Qt::LeftButton);
  QTest::mouseClick(mail, Qt::LeftButton);
  ASSERT_EQ(fakes.shell.opened.size(), 2u);
  EXPECT_EQ(fakes.shell.opened[0], settings.webAddress);
  EXPECT_EQ(fakes.shell.opened[1], QStringLiteral("MailTo:") + settings.mailAddress);
  // Button 333 calls the maintenance callback once and leaves the dialog open.
  about.findChild<QPushButton*>(QStringLiteral("333"))->click();
  EXPECT_EQ(maintenance, 1);
  EXPECT_TRUE(about.isVisible());
  // Clicking the name label closes the dialog, and its result is Accepted.
  QTest::mouseClick(name, Qt::LeftButton);
  EXPECT_FALSE(about.isVisible());
  EXPECT_EQ(about.result(), QDialog::Accepted);
}

}  // namespace
