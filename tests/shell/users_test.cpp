/*
 * Tests user accounts end to end: `checkPasswords` decides on Aceptar whether the passwords of a
 * new or changed account are missing, differ or agree; `saveUser` writes a USUARIOS row that keeps
 * only a hash of the password; and `UsersDialog` drives both from keys and clicks. The fixtures
 * open a store folder through `storetest::Folder` and route prompts to fake services, so every
 * message box is recorded in `shown()`. Results are checked both through the cursor and in the raw
 * bytes of USUARIOS.DBF. The folder starts with one user row, so the first account added becomes
 * record 2.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <iterator>

#include "data/store_testing.h"
#include "shell/login_logic.h"
#include "shell/session.h"
#include "shell/users_dialog.h"
#include "shell/users_logic.h"
#include "ui/services.h"
#include "ui/tget.h"

namespace {

using platform::db::OpenMode;
using platform::db::Table;
using shell::PasswordCheck;
using testsupport::Shown;

// The cases show how the check compares: "UNO" against "uno  " is Ok, so case and trailing blanks
// do not count here. Blanks alone are Missing for a new account. For a change, two empty fields
// keep the password, while one field filled without the other is Differ.
TEST(UserPasswords, CheckOnAceptar) {
  struct Case {
    const char* name;
    bool isNew;
    const char* password;
    const char* confirmation;
    PasswordCheck expected;
  };
  const std::vector<Case> cases = {
      {"new account without password", true, "", "", PasswordCheck::Missing},
      {"new account, blanks only", true, "   ", "", PasswordCheck::Missing},
      {"new account, typed once", true, "UNO", "", PasswordCheck::Differ},
      {"new account, two different", true, "UNO", "DOS", PasswordCheck::Differ},
      {"new account, the same twice", true, "UNO", "uno  ", PasswordCheck::Ok},
      {"change keeping the password", false, "", "", PasswordCheck::Ok},
      {"change, confirmation missing", false, "UNO", "", PasswordCheck::Differ},
      {"change, confirmation only", false, "", "UNO", PasswordCheck::Differ},
      {"change, the same twice", false, "UNO", "UNO", PasswordCheck::Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shell::checkPasswords(c.isNew, c.password, c.confirmation), c.expected);
  }
  EXPECT_EQ(shell::changeUserTitle("ANA GARCIA"), "Ver/Modificar Usuario ANA GARCIA");
}

// SetUp starts the folder before installing its fake services. TearDown installs empty services
// again, so prompts from later tests do not go to this fixture's fakes.
class UsersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f.start();
    ui::setServices(f.fakes.services());
  }
  void TearDown() override { ui::setServices({}); }

  struct User {
    QString login, name, hash;
  };
  // Moves the USUARIOS cursor to `recno` and wraps that row; `saveUser` treats such a row as the
  // account being changed, while an empty `{}` means a new account.
  data::ShownRow shownAt(uint32_t recno) {
    auto& users = f.c("USUARIOS");
    users.go(recno);
    return data::ShownRow(users);
  }
  // Reads through the shared cursor and leaves it standing on `recno`.
  User user(uint32_t recno) {
    auto& users = f.c("USUARIOS");
    users.go(recno);
    return {users.trimmed("Clave"), users.trimmed("Nombre"), users.trimmed("Passw")};
  }
  // The whole file as raw bytes, so a test can check that a typed password never appears in plain
  // text.
  std::string usersFile() {
    std::ifstream in(f.file("USUARIOS.DBF"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::vector<Shown>& shown() { return f.fakes.prompter.shown; }

  storetest::Folder f;
};

// Login and name are stored in upper case ("ana garcia" becomes "ANA GARCIA"), and the hash is
// checked against the upper-case password.
TEST_F(UsersTest, SavedUserKeepsOnlyTheHashAndAChangeWithoutPasswordKeepsIt) {
  ASSERT_TRUE(shell::saveUser(f.s(), {}, {"ana garcia", "ana", "secreto"}));
  const uint32_t ana = f.c("USUARIOS").recno();
  EXPECT_EQ(ana, 2u);
  User saved = user(ana);
  EXPECT_EQ(saved.login, "ANA");
  EXPECT_EQ(saved.name, "ANA GARCIA");
  EXPECT_TRUE(shell::verifyPassword(saved.hash, "SECRETO"));
  EXPECT_EQ(usersFile().find("SECRETO"), std::string::npos);

  // A change of name only keeps the password.
  ASSERT_TRUE(shell::saveUser(f.s(), shownAt(ana), {"ANA LOPEZ", "ANA", ""}));
  EXPECT_EQ(user(ana).name, "ANA LOPEZ");
  EXPECT_EQ(user(ana).hash, saved.hash);
  // After a change of name only, the login check still accepts the old password.
  ASSERT_TRUE(shell::CONTROLUSUARIOS(f.s(), "ANA", "SECRETO"));

  // A new password replaces it.
  ASSERT_TRUE(shell::saveUser(f.s(), shownAt(ana), {"ANA LOPEZ", "ANA", "NUEVA"}));
  EXPECT_FALSE(shell::verifyPassword(user(ana).hash, "SECRETO"));
  EXPECT_TRUE(shell::verifyPassword(user(ana).hash, "NUEVA"));
  // Both changes rewrote record 2 in place, so the file still holds two rows.
  EXPECT_EQ(storetest::fileRecords(f.path(), "USUARIOS"), 2u);
}

// A second handle on the same file holds the header lock, so adding a row fails with kCannotAdd
// and nothing is appended.
TEST_F(UsersTest, FailedLocksWriteNothing) {
  auto other = Table::open(f.file("USUARIOS.DBF"), OpenMode::Shared);
  ASSERT_TRUE(other->lockHeader());
  EXPECT_FALSE(shell::saveUser(f.s(), {}, {"ANA", "ANA", "UNO"}));
  other->unlockHeader();
  EXPECT_EQ(shown().back().text, data::kCannotAdd);
  EXPECT_EQ(storetest::fileRecords(f.path(), "USUARIOS"), 1u);

  // A record lock on row 1 blocks the change: the row keeps its first name and its empty hash.
  ASSERT_TRUE(other->lock(1));
  EXPECT_FALSE(shell::saveUser(f.s(), shownAt(1), {"OTRO NOMBRE", "QUINDAR", "UNO"}));
  other->unlock(1);
  EXPECT_EQ(shown().back().text, data::kCannotChange);
  EXPECT_EQ(user(1).name, "ESTE NOMBRE DEBE MODIFICARSE");
  EXPECT_EQ(user(1).hash, "");
}

// ---------------------------------------------------------------------------------------------
// The dialog

class UsersDialogTest : public UsersTest {
 protected:
  // Waits until the dialog is the active window before finding the fields by object name, so that
  // later keys reach a field that really has the focus.
  void open(shell::UsersDialog& d) {
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    name = d.findChild<ui::TGet*>("name");
    login = d.findChild<ui::TGet*>("login");
    password = d.findChild<ui::TGet*>("password");
    confirmation = d.findChild<ui::TGet*>("confirmation");
    accept = d.findChild<QPushButton*>("accept");
    cancel = d.findChild<QPushButton*>("cancel");
    ASSERT_TRUE(name && login && password && confirmation && accept && cancel);
  }
  // Types into the focused field and leaves it with Tab.
  void fill(const QString& keys) {
    QWidget* w = QApplication::focusWidget();
    QTest::keyClicks(w, keys);
    QTest::keyClick(w, Qt::Key_Tab);
  }
  // Counts the boxes shown with exactly this text.
  int count(const QString& text) {
    return static_cast<int>(std::count_if(shown().begin(), shown().end(), [&](const Shown& s) { return s.text == text; }));
  }
  ui::TGet *name = nullptr, *login = nullptr, *password = nullptr, *confirmation = nullptr;
  QPushButton *accept = nullptr, *cancel = nullptr;
};

TEST_F(UsersDialogTest, NewAccountNeedsTheSamePasswordTwice) {
  shell::UsersDialog d(f.s(), shell::kNewUserTitle, true);
  open(d);
  EXPECT_EQ(d.windowTitle(), "Alta de nuevo Usuario");
  EXPECT_EQ(confirmation->toolTip(), "Introduzca la contraseña nuevamente.");
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(confirmation->echoMode(), QLineEdit::Password);
  ASSERT_TRUE(name->hasFocus());
  fill("ana garcia");
  fill("ana");

  // No password at all: refused on Aceptar, the focus goes to the password.
  QTest::mouseClick(accept, Qt::LeftButton);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(count(shell::kPasswordNeeded), 1);
  EXPECT_TRUE(password->hasFocus());

  // Two different passwords: leaving the confirmation is refused with a stop box.
  fill("uno");
  fill("dos");
  EXPECT_TRUE(confirmation->hasFocus());
  EXPECT_EQ(count(shell::kPasswordsDiffer), 1);
  EXPECT_EQ(shown().back().title, "¡¡¡ Atención !!!");

  // Clicking Aceptar with them still different: one box, nothing saved, back to the confirmation.
  QTest::mouseClick(accept, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(count(shell::kPasswordsDiffer), 2);
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(confirmation->hasFocus());
  EXPECT_EQ(storetest::fileRecords(f.path(), "USUARIOS"), 1u);

  // Selecting first makes the typed "uno" replace "dos" instead of being appended to it.
  confirmation->selectAll();
  QTest::keyClicks(confirmation, "uno");
  QTest::keyClick(confirmation, Qt::Key_Return);  // on to Aceptar, which Enter presses
  EXPECT_EQ(d.result(), QDialog::Accepted);
  ASSERT_EQ(storetest::fileRecords(f.path(), "USUARIOS"), 2u);
  EXPECT_EQ(user(2).login, "ANA");
  EXPECT_EQ(user(2).name, "ANA GARCIA");
  EXPECT_TRUE(shell::verifyPassword(user(2).hash, "UNO"));
  EXPECT_EQ(usersFile().find("UNO"), std::string::npos);
}

// The confirmation gets its keys without a Tab, so its leave check never runs; Cancel closes the
// dialog without checking and shows no box.
TEST_F(UsersDialogTest, CancelLeavesWithoutSavingEvenWithDifferentPasswords) {
  shell::UsersDialog d(f.s(), shell::kNewUserTitle, true);
  open(d);
  fill("luis");
  fill("luis");
  fill("uno");
  QTest::keyClicks(confirmation, "dos");
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(count(shell::kPasswordsDiffer), 0);
  EXPECT_EQ(storetest::fileRecords(f.path(), "USUARIOS"), 1u);
}

// A change dialog opens on the row where the cursor stands. Its password field starts empty, so
// leaving it empty keeps the stored hash and no box is shown.
TEST_F(UsersDialogTest, ChangingOnlyTheNameKeepsThePassword) {
  ASSERT_TRUE(shell::saveUser(f.s(), {}, {"ANA", "ANA", "SECRETO"}));
  const QString hash = user(2).hash;
  f.c("USUARIOS").go(2);  // the row the users list stands on
  shell::UsersDialog d(f.s(), shell::changeUserTitle("ANA"), false);
  open(d);
  EXPECT_EQ(d.windowTitle(), "Ver/Modificar Usuario ANA");
  EXPECT_EQ(name->text().trimmed(), "ANA");
  EXPECT_EQ(login->text().trimmed(), "ANA");
  EXPECT_EQ(password->text(), "");  // never shown, not even as marks
  name->selectAll();
  QTest::keyClicks(name, "ana maria");
  QTest::mouseClick(accept, Qt::LeftButton);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(user(2).name, "ANA MARIA");
  EXPECT_EQ(user(2).hash, hash);
  EXPECT_TRUE(shown().empty());
}

// `openUsers` blocks in the dialog's modal loop, so the zero-delay timer runs only once that
// dialog is up. Escape then closes it, and nothing is saved.
TEST_F(UsersDialogTest, RibbonButtonOpensTheNewAccountDialog) {
  QTimer::singleShot(0, [] {
    auto* d = QApplication::activeModalWidget();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->objectName(), "USUARIOS");
    EXPECT_EQ(d->windowTitle(), "Alta de nuevo Usuario");
    QTest::keyClick(d, Qt::Key_Escape);
  });
  shell::openUsers(f.s(), nullptr);
  EXPECT_EQ(storetest::fileRecords(f.path(), "USUARIOS"), 1u);
}

}  // namespace
