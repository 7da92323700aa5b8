/*
 * Tests the login path from end to end: password hashing, the credential check CONTROLUSUARIOS
 * against the USUARIOS table, the start values and the remembered login kept in FRECU2, the row
 * appended to ACCESOS, and the LoginDialog with its ACCESO loop. LoginTest starts a fresh store
 * folder holding one seeded account without a password, sends the UI services to fakes, and resets
 * the shared currentSession both before and after each test. Messages are read back from the fake
 * prompter's shown list, and the files on disk are read byte by byte to check what was actually
 * stored. LoginDialogTest's open must run before any of its field pointers is used, because it is
 * what looks them up.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <iterator>

#include "data/store_testing.h"
#include "shell/login_dialog.h"
#include "shell/login_field.h"
#include "shell/login_logic.h"
#include "shell/session.h"
#include "ui/services.h"
#include "ui/tget.h"

namespace {

using platform::db::OpenMode;
using platform::db::Table;
using shell::currentSession;
using testsupport::Shown;

// Reads the whole file as raw bytes, so a test can search the stored table for text that must
// never reach the disk; if the file cannot be opened, the stream simply yields an empty string.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f.start();  // seeded account "QUINDAR", no password
    // Prompts, beeps and tones go to the fakes for the whole test, so they are recorded instead of
    // shown; TearDown puts an empty service set back.
    ui::setServices(f.fakes.services());
    // The session is shared global state, so clearing it here and again in TearDown keeps a login
    // made in one test from carrying into the next.
    currentSession() = {};
  }
  void TearDown() override {
    ui::setServices({});
    currentSession() = {};
  }

  // Returns the new row's record number; an empty password leaves Passw unset, which is how an
  // account without a password is made, and any other password is stored only as its hash.
  uint32_t addUser(const QString& login, const QString& name, const QString& password) {
    data::Row row;
    row.set("Clave", login).set("Nombre", name);
    if (!password.isEmpty()) row.set("Passw", shell::hashPassword(password));
    return f.add("USUARIOS", row);
  }
  // An empty result means the account has no password stored yet.
  QString storedHash(uint32_t recno) {
    auto& users = f.c("USUARIOS");
    users.go(recno);
    return users.trimmed("Passw");
  }
  std::vector<Shown>& shown() { return f.fakes.prompter.shown; }

  storetest::Folder f;
};

// ---------------------------------------------------------------------------------------------
// Hashes

TEST(PasswordHash, SaltedArgon2idAndUpperCaseTypedText) {
  // Hashing the same text twice must give different strings, so every check goes through
  // verifyPassword rather than comparing the strings.
  const QString a = shell::hashPassword(QStringLiteral("CLAVE"));
  const QString b = shell::hashPassword(QStringLiteral("CLAVE"));
  EXPECT_TRUE(a.startsWith(QStringLiteral("$argon2id$")));
  EXPECT_NE(a, b);  // a salt of its own each time
  EXPECT_LT(a.size(), 128);  // fits USUARIOS->Passw
  EXPECT_FALSE(a.contains(QStringLiteral("CLAVE")));

  EXPECT_TRUE(shell::verifyPassword(a, QStringLiteral("CLAVE")));
  EXPECT_TRUE(shell::verifyPassword(b, QStringLiteral("clave   ")));  // typed in upper case, blanks dropped
  EXPECT_FALSE(shell::verifyPassword(a, QStringLiteral("CLAVES")));
  EXPECT_FALSE(shell::verifyPassword(a, QString()));
  EXPECT_FALSE(shell::verifyPassword(QString(), QString()));  // no hash matches nothing
  EXPECT_FALSE(shell::verifyPassword(QStringLiteral("CLAVE"), QStringLiteral("CLAVE")));  // plain text is no hash
}

// ---------------------------------------------------------------------------------------------
// CONTROLUSUARIOS

TEST_F(LoginTest, CredentialCheckCases) {
  addUser("ANA", "ANA GARCIA", "SECRETO");
  addUser("ANA", "ANA SEGUNDA", "OTRA");  // same login: only the first in tag order counts
  // Unlike the seeded account, this account without a password is expected to refuse a blank try
  // rather than take it as a first password.
  addUser("LUIS", "LUIS PEREZ", "");

  struct Case {
    const char* name;
    const char* login;
    const char* password;
    const char* loggedName;  // nullptr: refused
    QString message;
  };
  // A nullptr loggedName means the login is refused: the test then expects exactly one Stop
  // message, with the given text and the fixed title.
  const std::vector<Case> cases = {
      {"unknown login", "PEPE", "SECRETO", nullptr, shell::kUserNotFound},
      {"blank login", "", "SECRETO", nullptr, shell::kUserNotFound},
      {"wrong password", "ANA", "MALA", nullptr, shell::kWrongPassword},
      {"second account of a shared login", "ANA", "OTRA", nullptr, shell::kWrongPassword},
      {"account without password, blank typed", "LUIS", "", nullptr, shell::kWrongPassword},
      {"right password", "ANA", "SECRETO", "ANA GARCIA", {}},
      {"typed in lower case with blanks", "ana       ", "secreto   ", "ANA GARCIA", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list is cleared on each pass, so the size checks below count only what this case showed.
    shown().clear();
    auto account = shell::CONTROLUSUARIOS(f.s(), QString::fromUtf8(c.login), QString::fromUtf8(c.password));
    if (c.loggedName) {
      ASSERT_TRUE(account);
      // Every accepted case logs into the first ANA row, and the login is returned as stored even
      // when it was typed in lower case with trailing blanks.
      EXPECT_EQ(account->login, "ANA");
      EXPECT_EQ(account->name, QString::fromUtf8(c.loggedName));
      EXPECT_TRUE(shown().empty());
    } else {
      EXPECT_FALSE(account);
      ASSERT_EQ(shown().size(), 1u);
      EXPECT_EQ(shown()[0].kind, Shown::Stop);
      EXPECT_EQ(shown()[0].text, c.message);
      EXPECT_EQ(shown()[0].title, "¡¡¡ Atención !!!");
    }
  }
  // Record 4 is LUIS: the seeded account is record 1 and the two ANA rows were added as records 2
  // and 3.
  EXPECT_EQ(storedHash(4), QString());  // a refused blank password gives LUIS nothing
  // Refusals make no beep; the beep comes only with the reminder to create users.
  EXPECT_EQ(f.fakes.sound.beeps, 0);
}

TEST_F(LoginTest, SeededAccountTakesItsFirstPasswordAndKeepsIt) {
  auto account = shell::CONTROLUSUARIOS(f.s(), "QUINDAR", "primera");
  ASSERT_TRUE(account);
  EXPECT_EQ(account->login, "QUINDAR");
  EXPECT_EQ(account->name, "ESTE NOMBRE DEBE MODIFICARSE");
  // the reminder to create the users, with the beep
  EXPECT_EQ(f.fakes.sound.beeps, 1);
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0].kind, Shown::Alert);
  EXPECT_EQ(shown()[0].text,
            "Debe entrar en la opción Usuarios del Menú Datos de.....\n"
            "y dar de alta a los usuarios que vayan a utilizar el programa.\n");

  // Stored as a hash only: neither the typed nor the upper-cased password is in the file.
  EXPECT_TRUE(shell::verifyPassword(storedHash(1), "PRIMERA"));
  // Searching the raw file rather than going through the cursor catches a plain copy of the
  // password anywhere in the file, in either case.
  const std::string bytes = fileBytes(f.file("USUARIOS.DBF"));
  EXPECT_EQ(bytes.find("PRIMERA"), std::string::npos);
  EXPECT_EQ(bytes.find("primera"), std::string::npos);
  EXPECT_NE(bytes.find("$argon2id$"), std::string::npos);

  // Once the first password is stored, any other password is refused, while the stored one is
  // accepted whatever case it is typed in.
  shown().clear();
  EXPECT_FALSE(shell::CONTROLUSUARIOS(f.s(), "QUINDAR", "OTRA"));
  EXPECT_EQ(shown().back().text, shell::kWrongPassword);
  EXPECT_TRUE(shell::CONTROLUSUARIOS(f.s(), "QUINDAR", "PRIMERA"));
}

TEST_F(LoginTest, EditionLoginsGetTheReminderWhateverEditionRuns) {
  // Each of these logins, once logged in with its own password, gets the reminder notice.
  for (const char* login : {"TARNELO", "PLEXIRAN", "QUINDAR2"}) {
    SCOPED_TRACE(login);
    addUser(login, "X", "A");
    shown().clear();
    ASSERT_TRUE(shell::CONTROLUSUARIOS(f.s(), login, "A"));
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].text, shell::kCreateUsersNotice);
  }
  // Only a whole, exact login counts: a prefix or a leading blank does not.
  EXPECT_FALSE(shell::isEditionLogin("PLEXIRA"));
  EXPECT_FALSE(shell::isEditionLogin(" TARNELO"));
}

TEST_F(LoginTest, FirstPasswordNotSavedUnderAnotherCopysLockRefusesTheLogin) {
  // A second handle opened Shared locks record 1, the seeded account, so the first password cannot
  // be saved and the whole login is refused.
  auto other = Table::open(f.file("USUARIOS.DBF"), OpenMode::Shared);
  ASSERT_TRUE(other->lock(1));
  EXPECT_FALSE(shell::CONTROLUSUARIOS(f.s(), "QUINDAR", "PRIMERA"));
  EXPECT_EQ(shown().back().text, data::kCannotChange);
  EXPECT_EQ(f.fakes.sound.tones, (std::vector<std::pair<int, int>>{{400, 2}, {200, 2}}));
  other->unlock(1);
  // After the lock is released, Passw is still empty, so a later attempt can still set the first
  // password.
  EXPECT_EQ(storedHash(1), QString());  // still open for its first password
}

// ---------------------------------------------------------------------------------------------
// Start values and the remembered login

TEST_F(LoginTest, StartValues) {
  // Overwrites the first FRECU2 row with the remember flag and the remembered login.
  auto remember = [&](bool on, const char* login) {
    auto& settings = f.c("FRECU2");
    settings.goTop();
    settings.replace(data::Row().set("LUsuario", on).set("Usuario", login).values());
  };
  // Fresh installation: the seeded account, whatever is remembered.
  remember(true, "ANA");
  // With only the seeded account present, it is offered even though another login is remembered,
  // and the remember flag is still reported as set.
  auto start = shell::loginStartValues(f.s());
  EXPECT_EQ(start.login, "QUINDAR");
  EXPECT_TRUE(start.remember);

  // Two more accounts make three: the seeded login is no longer offered.
  addUser("ANA", "ANA", "A");
  addUser("LUIS", "LUIS", "L");
  // With three accounts, the remembered login is offered; once remembering is switched off, both
  // the login and the flag come back empty.
  start = shell::loginStartValues(f.s());
  EXPECT_EQ(start.login, "ANA");
  remember(false, "ANA");
  start = shell::loginStartValues(f.s());
  EXPECT_EQ(start.login, "");
  EXPECT_FALSE(start.remember);
}

// A seeded account that already has a password is not offered, even when it is the only account.
TEST_F(LoginTest, SeededAccountWithAPasswordIsNotOffered) {
  auto& users = f.c("USUARIOS");
  users.go(1);
  users.put("Passw", shell::hashPassword("X"));
  EXPECT_EQ(shell::loginStartValues(f.s()).login, "");
}

TEST_F(LoginTest, RememberedLoginIsSavedOrBlanked) {
  auto& settings = f.c("FRECU2");
  // The login is stored upper-cased and padded to the field's 10 characters ("ana" becomes "ANA"
  // followed by 7 blanks); switching remembering off blanks the field to 10 blanks and clears the
  // flag.
  ASSERT_TRUE(shell::saveRememberedLogin(f.s(), "ana", true));
  settings.goTop();
  EXPECT_EQ(settings.text("Usuario"), "ANA       ");
  EXPECT_TRUE(settings.logical("LUsuario"));
  ASSERT_TRUE(shell::saveRememberedLogin(f.s(), "ANA", false));
  settings.goTop();
  EXPECT_EQ(settings.text("Usuario"), "          ");
  EXPECT_FALSE(settings.logical("LUsuario"));
}

// ---------------------------------------------------------------------------------------------
// Access log

TEST_F(LoginTest, AccessLogRowNamesTheUserByLogin) {
  shell::Session session;
  session.started = QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7));
  session.login = "ANA";
  session.name = "ANA GARCIA";
  session.loggedIn = true;
  shell::appendAccessLog(f.s(), session, QDateTime(QDate(2026, 12, 14), QTime(13, 45, 0)));

  shell::Session nobody;
  nobody.started = session.started;
  // The session is not logged in, so its login is ignored and the Clave and Nombre fields are left
  // blank.
  nobody.login = "IGNORED";  // not logged in: the row names nobody
  shell::appendAccessLog(f.s(), nobody, QDateTime(QDate(2026, 12, 15), QTime(0, 0, 1)));

  const auto rows = storetest::liveRecords(f.path(), "ACCESOS");
  ASSERT_EQ(rows.size(), 2u);
  //                 Fecha     Inicio      Fin         Clave       Nombre (35)
  EXPECT_EQ(rows[0], "2026121409:05:07  13:45:00  ANA       " + std::string("ANA GARCIA") + std::string(25, ' '));
  // Each time field takes 10 characters (8 for the time, 2 blanks), so Clave starts at offset 8 +
  // 10 + 10 = 28, the offset the next test cuts at with substr(28).
  EXPECT_EQ(rows[1], "2026121409:05:07  00:00:01  " + std::string(10 + 35, ' '));
  EXPECT_TRUE(shown().empty());
}

// The row carries the user as the users table holds it when the program ends, not as at login.
TEST_F(LoginTest, AccessLogNamesTheUserAsTheUserRowStandsAtExit) {
  const auto put = [this](uint32_t r, const char* field, const char* value) {
    auto& users = f.c("USUARIOS");
    users.go(r);
    users.put(field, value);
  };
  struct Case {
    const char* what;
    std::function<void(uint32_t ana)> meanwhile;
    std::string clave, nombre;
  };
  // In the moved-row case the expected values come from the newly added row with the same login;
  // in the deleted-row case they are the session's own values from login time.
  const Case cases[] = {
      {"nothing changed", [](uint32_t) {}, "ANA", "ANA GARCIA"},
      {"name changed", [&](uint32_t r) { put(r, "Nombre", "ANA GARCIA LOPEZ"); }, "ANA", "ANA GARCIA LOPEZ"},
      {"login and name changed", [&](uint32_t r) {
         put(r, "Clave", "ANAG");
         put(r, "Nombre", "ANA G.");
       }, "ANAG", "ANA G."},
      // a reorganisation closed the rows up: the number now names another user
      {"row moved", [&](uint32_t r) {
         put(r, "Clave", "LUIS");
         put(r, "Nombre", "LUIS PEREZ");
         addUser("ANA", "ANA RUIZ", "");
       }, "ANA", "ANA RUIZ"},
      {"row deleted", [this](uint32_t r) { f.erase("USUARIOS", r); }, "ANA", "ANA GARCIA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows are only marked deleted between cases, so each case's new row gets a higher record
    // number, which ana keeps track of.
    const uint32_t ana = addUser("ANA", "ANA GARCIA", "");
    shell::Session session;
    session.started = QDateTime(QDate(2026, 12, 14), QTime(9, 0, 0));
    session.login = "ANA";
    session.name = "ANA GARCIA";
    session.userRecord = ana;
    session.loggedIn = true;
    c.meanwhile(ana);
    shell::appendAccessLog(f.s(), session, QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0)));
    const auto rows = storetest::liveRecords(f.path(), "ACCESOS");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().substr(28), QString::fromStdString(c.clave).leftJustified(10).toStdString() +
                                          QString::fromStdString(c.nombre).leftJustified(35).toStdString());
    auto& users = f.c("USUARIOS");  // only the seeded account stays for the next case
    // Starts at 2 so the seeded account in record 1 survives for the next case.
    for (uint32_t r = 2; r <= users.table().recordCount(); ++r) {
      users.go(r);
      if (!users.deleted()) users.markDeleted();
    }
  }
}

TEST_F(LoginTest, AccessLogUnderAnotherCopysAppendLockWritesNothing) {
  // A second handle holds the header lock, so the append cannot be made: nothing is written, and
  // the cannot-change message is shown with its two tones.
  auto other = Table::open(f.file("ACCESOS.DBF"), OpenMode::Shared);
  ASSERT_TRUE(other->lockHeader());
  shell::Session session;
  session.started = QDateTime(QDate(2026, 1, 2), QTime(8, 0, 0));
  shell::appendAccessLog(f.s(), session, session.started);
  other->unlockHeader();
  EXPECT_EQ(storetest::fileRecords(f.path(), "ACCESOS"), 0u);
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0].text, data::kCannotChange);
  EXPECT_EQ(f.fakes.sound.tones.size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// The dialog

class LoginDialogTest : public LoginTest {
 protected:
  void open(shell::LoginDialog& d) {
    d.show();
    d.activateWindow();
    // The dialog must be the active window before any focus check means anything; the children are
    // then found by their object names.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    login = d.findChild<ui::TGet*>("login");
    password = d.findChild<ui::TGet*>("password");
    remember = d.findChild<QCheckBox*>("remember");
    accept = d.findChild<QPushButton*>("accept");
    cancel = d.findChild<QPushButton*>("cancel");
    ASSERT_TRUE(login && password && remember && accept && cancel);
  }
  // Replaces what the field holds, as a user who selects it all and types.
  void retype(ui::TGet* field, const QString& keys) {
    field->setFocus(Qt::MouseFocusReason);
    // Selecting everything first makes the typed keys replace what the field holds instead of
    // adding to it.
    field->selectAll();
    QTest::keyClicks(field, keys);
  }
  ui::TGet* login = nullptr;
  ui::TGet* password = nullptr;
  QCheckBox* remember = nullptr;
  QPushButton* accept = nullptr;
  QPushButton* cancel = nullptr;
};

TEST_F(LoginDialogTest, FirstStartOffersTheSeededLoginAndTakesItsPassword) {
  shell::LoginDialog d(f.s());
  open(d);
  EXPECT_EQ(login->text().trimmed(), "QUINDAR");
  EXPECT_TRUE(password->hasFocus());  // the login only waits for its password
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(password->palette().color(QPalette::Base), shell::kLoginFocusPane);
  EXPECT_EQ(password->text(), "");  // no password is ever pre-filled

  QTest::keyClicks(password, "nueva");
  // The clipboard is preset so that a copy or cut that got through would show up as changed text.
  QApplication::clipboard()->setText("antes");
  password->selectAll();
  QTest::keyClick(password, Qt::Key_C, Qt::ControlModifier);  // a password is never copied
  QTest::keyClick(password, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "antes");
  QTest::keyClick(password, Qt::Key_End);
  QTest::keyClick(password, Qt::Key_Return);  // moves to Aceptar, which Enter then presses
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_FALSE(d.isVisible());
  EXPECT_TRUE(currentSession().loggedIn);
  EXPECT_EQ(currentSession().login, "QUINDAR");
  EXPECT_EQ(currentSession().name, "ESTE NOMBRE DEBE MODIFICARSE");
  EXPECT_EQ(shown().back().text, shell::kCreateUsersNotice);
  // The stored hash checks out against the upper-cased text, and the file holds no plain copy of
  // it.
  EXPECT_TRUE(shell::verifyPassword(storedHash(1), "NUEVA"));
  EXPECT_EQ(fileBytes(f.file("USUARIOS.DBF")).find("NUEVA"), std::string::npos);
}

TEST_F(LoginDialogTest, RefusalsKeepTheDialogOpenWithWhatWasTyped) {
  addUser("ANA", "ANA GARCIA", "SECRETO");
  shell::LoginDialog d(f.s());
  open(d);
  retype(login, "pepe");
  retype(password, "secreto");
  QTest::mouseClick(accept, Qt::LeftButton);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(shown().back().text, shell::kUserNotFound);
  // After a refusal the dialog keeps what was typed, shown upper-cased.
  EXPECT_EQ(login->text().trimmed(), "PEPE");

  // Enter in the login field moves on to the password; it does not try to log in.
  retype(login, "ana");
  // The count taken before Enter shows that Enter in the login field displays nothing and makes no
  // login attempt.
  const size_t before = shown().size();
  QTest::keyClick(login, Qt::Key_Return);
  EXPECT_TRUE(password->hasFocus());
  EXPECT_EQ(shown().size(), before);

  retype(password, "mala");
  QTest::mouseClick(accept, Qt::LeftButton);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(shown().back().text, shell::kWrongPassword);
  EXPECT_FALSE(currentSession().loggedIn);

  // Esc and the close box do nothing.
  QTest::keyClick(password, Qt::Key_Escape);
  // The close box is ignored just as Esc is, so the dialog stays visible.
  d.close();
  EXPECT_TRUE(d.isVisible());

  retype(password, "secreto");
  QTest::mouseClick(accept, Qt::LeftButton);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(currentSession().login, "ANA");
  EXPECT_EQ(currentSession().name, "ANA GARCIA");
}

TEST_F(LoginDialogTest, TickedBoxRemembersTheLoginForTheNextStart) {
  addUser("ANA", "ANA", "A");
  addUser("LUIS", "LUIS", "L");  // three accounts: the seeded one is no longer offered
  {
    // Ticking the box while logging in saves the login; the second dialog offers it and is
    // unticked, so the third dialog starts blank.
    shell::LoginDialog d(f.s());
    open(d);
    EXPECT_EQ(login->text().trimmed(), "");
    EXPECT_FALSE(remember->isChecked());
    EXPECT_TRUE(login->hasFocus());
    QTest::keyClicks(login, "luis");
    QTest::keyClick(login, Qt::Key_Tab);
    QTest::keyClicks(password, "l");
    remember->setChecked(true);
    QTest::mouseClick(accept, Qt::LeftButton);
    ASSERT_EQ(d.result(), QDialog::Accepted);
  }
  {
    shell::LoginDialog d(f.s());
    open(d);
    EXPECT_EQ(login->text().trimmed(), "LUIS");
    EXPECT_TRUE(remember->isChecked());
    remember->setChecked(false);
    retype(password, "l");
    QTest::mouseClick(accept, Qt::LeftButton);
    ASSERT_EQ(d.result(), QDialog::Accepted);
  }
  shell::LoginDialog d(f.s());
  open(d);
  EXPECT_EQ(login->text().trimmed(), "");
  EXPECT_FALSE(remember->isChecked());
}

TEST_F(LoginDialogTest, CancelAsksTheExitQuestionAndNoReturnsToTheLogin) {
  shell::LoginDialog d(f.s());
  open(d);
  // The queued answers feed the exit question: "no" keeps the dialog open, and "yes" rejects it
  // with nobody logged in.
  f.fakes.prompter.answers = {false};
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_TRUE(d.isVisible());
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0].kind, Shown::Question);
  EXPECT_EQ(shown()[0].text, "¿ Desea salir del programa ?");
  EXPECT_EQ(shown()[0].title, "Salida del Sistema");

  f.fakes.prompter.answers = {true};
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_FALSE(d.isVisible());
  EXPECT_FALSE(currentSession().loggedIn);
}

TEST_F(LoginDialogTest, AccesoRunsUntilLoginOrConfirmedExit) {
  // Exit confirmed: false, nobody logged in.
  f.fakes.prompter.answers = {true};
  // ACCESO runs its own modal loop, so the test acts from a zero-delay timer that fires once the
  // loop is running and finds the dialog as the active modal widget.
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->objectName(), "ACCESO");
    d->findChild<QPushButton*>("cancel")->click();
  });
  EXPECT_FALSE(shell::ACCESO(f.s(), nullptr));
  EXPECT_FALSE(currentSession().loggedIn);

  // The first round stored nothing, so the seeded account still has no password, and typing "x"
  // sets its first password and logs it in.
  QTimer::singleShot(0, [] {
    auto* d = QApplication::activeModalWidget();
    ASSERT_TRUE(d);
    auto* password = d->findChild<ui::TGet*>("password");
    password->setFocus();
    QTest::keyClicks(password, "x");
    d->findChild<QPushButton*>("accept")->click();
  });
  EXPECT_TRUE(shell::ACCESO(f.s(), nullptr));
  EXPECT_EQ(currentSession().login, "QUINDAR");
}

}  // namespace
