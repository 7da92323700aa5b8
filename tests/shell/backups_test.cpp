// The backup windows and the automatic backup as the user meets them: the ribbon's buttons, the
// names offered and remembered, the two questions of the restore, the settings, the moments of
// the automatic backup, and the wipe on Ctrl+F12.
#include "shell/backups.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include "data/backup.h"
#include "data/locks.h"
#include "data/tables.h"
#include "holdings/browfincasges.h"
#include "platform/gui/hotkeys.h"
#include "platform/gui/ribbon.h"
#include "platform/zip/archive.h"
#include "register/browcuaderno.h"
#include "shell/main_window.h"
#include "shell/pending.h"
#include "shell_testing.h"
#include "support/dialogs.h"
#include "ui/agenda.h"

namespace {

using namespace shelltest;
using platform::db::RowValues;
using testsupport::Shown;
using F = tables::FRECU2;
namespace dialogs = testsupport::dialogs;

// Finds a named child widget and records a test failure naming it when it is missing; the caller
// still gets the null pointer.
template <class W>
W* child(QWidget* w, const char* name) {
  W* c = w->findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

// Reads one text setting from the first FRECU2 row, trimmed of its padding.
QString settingText(data::Store& s, const platform::db::Field<QString>& field) {
  auto& c = s.cursor(tables::alias::FRECU2);
  c.goTop();
  return c.trimmed(field);
}

// Writes the automatic-backup folder and the on-entry, on-exit and ask flags into the first FRECU2
// row, and fails the test if the save fails.
void setAutomatic(data::Store& s, const QString& folder, bool onEntry, bool onExit, bool ask) {
  auto& c = s.cursor(tables::alias::FRECU2);
  c.goTop();
  ASSERT_TRUE(data::saveFields(
      s.services(), c,
      RowValues().set(F::RutazipA, folder).set(F::AlEntrar, onEntry).set(F::AlSalir, onExit).set(F::Preguntar, ask)));
}

// Lists the entry names of a zip archive and records a failure if it cannot be read.
QStringList entryNames(const QString& archive) {
  std::vector<platform::zip::Entry> entries;
  EXPECT_TRUE(platform::zip::list(archive, entries)) << archive.toStdString();
  QStringList names;
  for (const auto& e : entries) names << e.name;
  return names;
}

// Counts the shown messages of one kind whose text starts with the given prefix.
int count(ProgramRun& run, Shown::Kind kind, const QString& text) {
  int n = 0;
  for (const Shown& s : run.fakes.prompter.shown) n += s.kind == kind && s.text.startsWith(text);
  return n;
}

// A folder the program cannot write into while the object lives (where the file system allows).
class Immutable {
 public:
  // Sets the immutable flag when constructed, and clears it when destroyed only if setting it
  // worked; ok() tells the test whether the file system and its rights allowed it.
  explicit Immutable(const QString& folder) : path_(QFile::encodeName(folder).toStdString()) { ok_ = set(true); }
  ~Immutable() {
    if (ok_) set(false);
  }
  bool ok() const { return ok_; }

 private:
  // Reads the folder's inode flags, adds or removes FS_IMMUTABLE_FL and writes them back. It
  // returns false if the open or either ioctl fails, and the descriptor is closed once it has been
  // opened.
  bool set(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }
  std::string path_;
  bool ok_ = false;
};

TEST(BackupWindows, TheRibbonOpensTheThreeWindows) {
  ProgramRun run;
  shell::Program& p = run.startLoggedIn();
  platform::gui::Ribbon* ribbon = p.window()->ribbon();
  struct Case {
    int tab;
    const char* caption;
    const char* window;
  };
  // Tab 0 and tab 2 both reach the manual backup window; each click is answered by a handler that
  // records the opened dialog's object name and rejects the dialog.
  for (const Case& c :
       {Case{0, " Hacer copias ", "COPIASZIP"}, Case{2, " Realizar Copias ", "COPIASZIP"},
        Case{2, " Restaurar Copias ", "COPIASUNZIP"}, Case{2, " Configurar C. Automáticas ", "COPIASA"}}) {
    QString opened;
    dialogs::onNextDialog([&](QDialog* d) {
      opened = d->objectName();
      d->reject();
    });
    ribbon->button(c.tab, QString::fromUtf8(c.caption))->click();
    EXPECT_EQ(opened, c.window) << c.caption;
  }
  // No button falls back to the not-available message, and the tables are open again once the
  // windows have closed.
  EXPECT_EQ(count(run, Shown::Info, shell::kNotAvailable), 0);
  EXPECT_TRUE(p.store()->workspace().isOpen("EXPLOTA"));
}

TEST(BackupWindows, ManualBackupOffersTodaysNameAndRemembersItsTarget) {
  ProgramRun run;
  shell::Program& p = run.startLoggedIn();
  data::Store& s = *p.store();
  run.putFile(QStringLiteral("Contrato.rtf"), "{\\rtf1 x}");
  ui::AgendaDialog* agenda = ui::AGENDA(s);
  {
    shell::BackupDialog d(s);
    EXPECT_FALSE(s.workspace().isOpen("EXPLOTA"));  // every table closed while it is open
    // The agenda beside it still paints without its table.
    agenda->update();
    agenda->repaint();
    QTest::qWait(50);
    // The offered name is the login TARNELO, a dash and the fake clock's date as YYYYMMDD, with
    // .ZIP.
    EXPECT_EQ(child<QLineEdit>(&d, "c106")->text(), "TARNELO-20261214.ZIP");
    EXPECT_TRUE(child<QLineEdit>(&d, "c101")->text().endsWith("*.DB*"));
    auto* grid = child<QTableWidget>(&d, "c104");
    // The last grid row is the document placed in the folder, so documents are listed beside the
    // tables.
    EXPECT_EQ(grid->item(grid->rowCount() - 1, 0)->text(), "Contrato.rtf");
    dialogs::click(d, "c109");
    // c109 makes the backup, and the confirmation that follows has an empty title.
    EXPECT_EQ(run.fakes.prompter.shown.back().text, shell::kBackupDone);
    EXPECT_EQ(run.fakes.prompter.shown.back().title, "");
    d.reject();
  }
  EXPECT_TRUE(s.workspace().isOpen("EXPLOTA"));
  agenda->close();
  // A bare name goes into the program folder, with every table and document and their folders.
  const QString first = QDir(run.folder()).filePath("TARNELO-20261214.ZIP");
  const QStringList names = entryNames(first);
  // Entries keep their folders, named as data::storedWithFolders builds them from the full path.
  EXPECT_TRUE(names.contains(data::storedWithFolders(QDir(run.folder()).filePath("EXPLOTA.DBF"))));
  EXPECT_TRUE(names.contains(data::storedWithFolders(QDir(run.folder()).filePath("Contrato.rtf"))));
  // The target is saved to the Rutazip setting as a bare name.
  EXPECT_EQ(settingText(s, F::Rutazip), "TARNELO-20261214.ZIP");
  {
    shell::BackupDialog d(s);  // the bare name again, not "./TARNELO-20261214.ZIP"
    EXPECT_EQ(child<QLineEdit>(&d, "c106")->text(), "TARNELO-20261214.ZIP");
    d.reject();
  }

  testsupport::TempDir other;
  const QString chosen = QString::fromStdString((other.path() / "mia").string());
  {
    shell::BackupDialog d(s);
    run.fakes.prompter.files = {chosen};
    dialogs::click(d, "c107");
    // A path chosen without an extension gets .zip appended.
    EXPECT_EQ(child<QLineEdit>(&d, "c106")->text(), chosen + ".zip");
    dialogs::click(d, "c109");
    d.reject();
  }
  EXPECT_TRUE(QFileInfo::exists(chosen + ".zip"));
  EXPECT_EQ(settingText(s, F::Rutazip), chosen + ".zip");
  // Moves the fake clock forward one day, so the next offered name carries 20261215 and sits in
  // the folder chosen last.
  run.fakes.clock.current = run.fakes.clock.current.addDays(1);
  {
    shell::BackupDialog d(s);
    EXPECT_EQ(child<QLineEdit>(&d, "c106")->text(),
              QString::fromStdString((other.path() / "TARNELO-20261215.ZIP").string()));
    // A path the settings cannot hold is refused and the target stays; cancelling empties it.
    run.fakes.prompter.files = {QString(120, 'a'), QString()};
    dialogs::click(d, "c107");
    EXPECT_TRUE(run.fakes.prompter.shown.back().text.contains("124 caracteres"));
    EXPECT_FALSE(child<QLineEdit>(&d, "c106")->text().isEmpty());
    dialogs::click(d, "c107");
    EXPECT_TRUE(child<QLineEdit>(&d, "c106")->text().isEmpty());
    // With the target empty, making the backup only says that the target is missing.
    dialogs::click(d, "c109");
    EXPECT_EQ(run.fakes.prompter.shown.back().text, shell::kBackupTargetMissing);
    d.reject();
  }
}

TEST(BackupWindows, RestoreAsksTwiceThenRestoresReorganisesAndRefreshesTheAgenda) {
  ProgramRun run;
  shell::Program& p = run.startLoggedIn();
  data::Store& s = *p.store();
  {
    shell::BackupDialog d(s);
    dialogs::click(d, "c109");
    d.reject();
  }
  // Counts the live rows that match the backup just made, before the changes that the restore
  // should undo.
  const uint32_t holdings = liveRows(run.folder(), "EXPLOTA");
  const uint32_t notes = liveRows(run.folder(), "AGENDA");
  s.cursor(tables::alias::EXPLOTA).append(RowValues().set(tables::EXPLOTA::NExplota, QStringLiteral("   7")));
  s.cursor(tables::alias::AGENDA).append(RowValues().set(tables::AGENDA::Texto, QStringLiteral("NOTA NUEVA")));
  ui::AgendaDialog* agenda = ui::AGENDA(s);
  // The agenda counter shows one note more than the backup holds.
  EXPECT_EQ(agenda->counterText(), ui::counterDigits(static_cast<int>(notes + 1)));

  shell::RestoreDialog d(s);
  EXPECT_TRUE(child<QLineEdit>(&d, "c101")->text().endsWith("TARNELO-20261214.ZIP"));
  EXPECT_GT(d.entryCount(), 30);
  // Yes to the first question and no to the second restores nothing, so EXPLOTA keeps the added
  // row.
  run.fakes.prompter.answers = {true, false};
  dialogs::click(d, "c108");
  // The last message shown is the second question, restoreQuestion(2), under the restore title.
  EXPECT_EQ(run.fakes.prompter.shown.back().text, shell::restoreQuestion(2));
  EXPECT_EQ(run.fakes.prompter.shown.back().title, shell::kRestoreTitle);
  EXPECT_EQ(liveRows(run.folder(), "EXPLOTA"), holdings + 1);

  // Two yes answers restore the backup: EXPLOTA goes back to its count, the tables reopen, the
  // dialog is accepted and the open agenda counts the restored notes.
  run.fakes.prompter.answers = {true, true};
  d.show();
  dialogs::click(d, "c108");
  EXPECT_TRUE(count(run, Shown::Info, shell::kRestoreDone) == 1);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(liveRows(run.folder(), "EXPLOTA"), holdings);
  EXPECT_TRUE(s.workspace().isOpen("EXPLOTA"));
  EXPECT_EQ(agenda->counterText(), ui::counterDigits(static_cast<int>(notes)));
  agenda->close();
}

TEST(BackupWindows, ARestoreThatCannotBeReadSaysSoAndChangesNothing) {
  ProgramRun run;
  shell::Program& p = run.startLoggedIn();
  data::Store& s = *p.store();
  // A file named .zip whose contents are not a readable archive.
  run.putFile(QStringLiteral("roto.zip"), "PK\x03\x04 esto no es una copia");
  shell::RestoreDialog d(s);
  // No backup has been made yet, so the window starts with no entries.
  EXPECT_EQ(d.entryCount(), 0);
  run.fakes.prompter.files = {QDir(run.folder()).filePath("roto.zip")};
  dialogs::click(d, "c102");
  // Choosing the broken file gives a stop message and no entries, and the restore then only
  // reports the missing source, with the tables still open.
  EXPECT_EQ(run.fakes.prompter.shown.back().kind, Shown::Stop);
  EXPECT_TRUE(run.fakes.prompter.shown.back().text.contains("no es un archivo ZIP"));
  dialogs::click(d, "c108");
  EXPECT_EQ(run.fakes.prompter.shown.back().text, shell::kRestoreSourceMissing);
  EXPECT_TRUE(s.workspace().isOpen("EXPLOTA"));
}

// A copy the restore refuses (here it holds no table at all, beside an entry it would leave
// out) shows the refusal alone: no list of left-out entries, as if the rest had been restored.
TEST(BackupWindows, ARefusedRestoreShowsTheRefusalAlone) {
  ProgramRun run;
  shell::Program& p = run.startLoggedIn();
  data::Store& s = *p.store();
  run.putFile(QStringLiteral("notas.txt"), "apuntes");
  const QString archive = QDir(run.folder()).filePath(QStringLiteral("ajena.zip"));
  const QString notes = QDir(run.folder()).filePath(QStringLiteral("notas.txt"));
  // Compresses the same text file under two names, EXPLOTA.CDX and notas.txt.
  ASSERT_TRUE(platform::zip::compress(archive, {{notes, QStringLiteral("EXPLOTA.CDX")}, {notes, QStringLiteral("notas.txt")}}, 1));
  shell::RestoreDialog d(s);
  run.fakes.prompter.files = {archive};
  dialogs::click(d, "c102");
  ASSERT_GT(d.entryCount(), 0);
  const size_t before = run.fakes.prompter.shown.size();
  run.fakes.prompter.answers = {true, true};
  dialogs::click(d, "c108");
  ASSERT_EQ(run.fakes.prompter.shown.size(), before + 3);  // the two questions and the refusal
  const auto& refusal = run.fakes.prompter.shown.back();
  EXPECT_EQ(refusal.kind, Shown::Stop);
  EXPECT_TRUE(refusal.text.startsWith(shell::kRestoreFailed)) << refusal.text.toStdString();
  // The phrase that introduces the list of left-out entries is absent.
  EXPECT_FALSE(refusal.text.contains(QStringLiteral("no se han restaurado")));
  EXPECT_TRUE(s.workspace().isOpen("EXPLOTA"));
}

TEST(BackupWindows, AutomaticSettingsNeedAFolderAndAskOnlyWithABackupToAskAbout) {
  ProgramRun run;
  shell::Program& p = run.startLoggedIn(QStringLiteral("QUINDAR"));
  data::Store& s = *p.store();
  testsupport::TempDir target;
  const QString folder = QString::fromStdString(target.path().string());
  {
    shell::AutomaticSettingsDialog d(s);
    d.show();
    // The two labels show the entry and exit archive names: the login, the date, and E or S.
    EXPECT_EQ(child<QLabel>(&d, "c207")->text(), "QUINDAR20261214E");
    EXPECT_EQ(child<QLabel>(&d, "c208")->text(), "QUINDAR20261214S");
    // The ask box stays disabled until the on-exit box c205 is ticked.
    EXPECT_FALSE(child<QCheckBox>(&d, "c206")->isEnabled());
    // Accepting with no folder is refused with a message, and the window stays open.
    dialogs::click(d, "c101");
    EXPECT_EQ(run.fakes.prompter.shown.back().text, shell::kFolderMissing);
    EXPECT_EQ(run.fakes.prompter.shown.back().title, shell::kFolderMissingTitle);
    EXPECT_TRUE(d.isVisible());
    run.fakes.prompter.files = {folder};
    // c203 browses for the folder, and the fake chooser answers with the temporary folder.
    dialogs::click(d, "c203");
    child<QCheckBox>(&d, "c205")->setChecked(true);
    EXPECT_TRUE(child<QCheckBox>(&d, "c206")->isEnabled());
    child<QCheckBox>(&d, "c206")->setChecked(true);
    dialogs::click(d, "c101");
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }
  data::AutomaticBackup a = data::automaticBackupSettings(s);
  EXPECT_EQ(a.folder, folder);
  EXPECT_TRUE(!a.onEntry && a.onExit && a.ask);
  {
    shell::AutomaticSettingsDialog d(s);
    d.show();
    // Unticking on exit also clears ask once the settings are saved, as the reloaded settings
    // show.
    child<QCheckBox>(&d, "c205")->setChecked(false);
    dialogs::click(d, "c101");
  }
  a = data::automaticBackupSettings(s);
  EXPECT_TRUE(!a.onEntry && !a.onExit && !a.ask);
}

TEST(AutomaticBackup, RunsAtTheMomentsItIsSetForUnderTodaysName) {
  struct Case {
    bool onEntry, onExit;
    char when;
    bool made;
  };
  // Each case sets the two flags and runs the backup at entry E or at exit S; an archive is made
  // only when the flag for that moment is on.
  const std::vector<Case> cases = {{true, false, 'E', true},  {true, false, 'S', false}, {false, true, 'E', false},
                                   {false, true, 'S', true},  {true, true, 'E', true},   {true, true, 'S', true},
                                   {false, false, 'E', false}};
  ProgramRun run;
  shell::Program& p = run.startLoggedIn(QStringLiteral("QUINDAR"));
  data::Store& s = *p.store();
  run.putFile(QStringLiteral("Contrato.rtf"), "{\\rtf1 x}");
  // The ZIP.ZIP placed in the program folder is checked to be gone after every call, whether an
  // archive was made or not.
  run.putFile(QStringLiteral("ZIP.ZIP"), "resto");
  for (const Case& c : cases) {
    testsupport::TempDir target;
    const QString folder = QString::fromStdString(target.path().string());
    setAutomatic(s, folder, c.onEntry, c.onExit, false);
    const size_t before = run.shownCount();
    EXPECT_EQ(shell::COPIASAUTO(s, c.onEntry, c.onExit, false, c.when), c.made);
    const QString archive = QDir(folder).filePath(QStringLiteral("QUINDAR20261214") + QLatin1Char(c.when) + ".zip");
    EXPECT_EQ(QFileInfo::exists(archive), c.made) << c.onEntry << c.onExit << c.when;
    EXPECT_FALSE(QFileInfo::exists(QDir(run.folder()).filePath("ZIP.ZIP")));
    EXPECT_TRUE(s.workspace().isOpen("EXPLOTA"));
    if (!c.made) {
      // When nothing is made, no message is shown either.
      EXPECT_EQ(run.shownCount(), before);
      continue;
    }
    const Shown& said = run.fakes.prompter.shown.back();
    EXPECT_EQ(said.title, "Copia de seguridad de QUINDAR realizada");
    EXPECT_EQ(said.text,
              "Compresión completada con éxito\n\nFichero guardado en " + QDir::toNativeSeparators(archive) + "    ");
    // Tables and notes by name only; no documents.
    const QStringList names = entryNames(archive);
    EXPECT_TRUE(names.contains("EXPLOTA.DBF"));
    EXPECT_FALSE(names.contains("Contrato.rtf"));
    // Names carry no folder part.
    for (const QString& n : names) EXPECT_FALSE(n.contains('/')) << n.toStdString();
  }
}

TEST(AutomaticBackup, ASecondEntryReplacesTheFirstAndAFailedCopyKeepsIt) {
  ProgramRun run;
  shell::Program& p = run.startLoggedIn(QStringLiteral("QUINDAR"));
  data::Store& s = *p.store();
  testsupport::TempDir target;
  const QString folder = QString::fromStdString(target.path().string());
  const QString archive = QDir(folder).filePath("QUINDAR20261214E.zip");
  setAutomatic(s, folder, true, false, false);
  ASSERT_TRUE(shell::COPIASAUTO(s, true, false, false, 'E'));
  const qint64 first = QFileInfo(archive).size();
  for (int i = 0; i < 200; ++i)
    s.cursor(tables::alias::AGENDA).append(RowValues().set(tables::AGENDA::Texto, QStringLiteral("NOTA %1").arg(i)));
  ASSERT_TRUE(shell::COPIASAUTO(s, true, false, false, 'E'));
  const qint64 second = QFileInfo(archive).size();
  // The 200 extra agenda rows change the size, which shows that the second run replaced the first
  // archive under the same name.
  EXPECT_NE(second, first);

  Immutable locked(folder);
  // Skips the failure part when the flag cannot be set.
  if (!locked.ok()) GTEST_SKIP() << "the file system cannot lock a folder";
  const size_t before = run.shownCount();
  EXPECT_FALSE(shell::COPIASAUTO(s, true, false, false, 'E'));
  ASSERT_EQ(run.shownCount(), before + 1);
  EXPECT_EQ(run.fakes.prompter.shown.back().kind, Shown::Stop);
  EXPECT_TRUE(run.fakes.prompter.shown.back().text.startsWith("La copia se ha comprimido pero no ha podido guardarse"));
  // The failed third run leaves the second archive at the same size.
  EXPECT_EQ(QFileInfo(archive).size(), second);
  EXPECT_TRUE(s.workspace().isOpen("EXPLOTA"));
}

TEST(AutomaticBackup, TheQuestionLetsTheFolderAndNameChangeOrCancel) {
  ProgramRun run;
  shell::Program& p = run.startLoggedIn(QStringLiteral("TARNELO"));
  data::Store& s = *p.store();
  testsupport::TempDir first, second;
  const QString folder = QString::fromStdString(first.path().string());
  const QString moved = QString::fromStdString(second.path().string());
  setAutomatic(s, folder, false, true, true);

  // c102 in the question cancels, so nothing is made and the folder stays empty.
  dialogs::onNextDialog([](QDialog* d) { dialogs::click(d, "c102"); });
  EXPECT_FALSE(shell::COPIASAUTO(s, false, true, true, 'S'));
  EXPECT_TRUE(QDir(folder).isEmpty());

  dialogs::onNextDialog([&](QDialog* d) {
    EXPECT_EQ(d->objectName(), "COPIAPREG");
    // The question offers the exit name for TARNELO; the handler moves the folder with c203,
    // renames the file and accepts with c101.
    EXPECT_EQ(child<QLineEdit>(d, "c207")->text(), "TARNELO20261214S.zip");
    run.fakes.prompter.files = {moved};
    dialogs::click(d, "c203");
    child<QLineEdit>(d, "c207")->setText("salida.zip");
    dialogs::click(d, "c101");
  });
  EXPECT_TRUE(shell::COPIASAUTO(s, false, true, true, 'S'));
  EXPECT_TRUE(QFileInfo::exists(QDir(moved).filePath("salida.zip")));
  // The folder chosen in the question becomes the saved automatic-backup folder.
  EXPECT_EQ(settingText(s, F::RutazipA), moved);
}

TEST(AutomaticBackup, TheExitOfTheProgramMakesTheExitArchive) {
  ProgramRun run;
  shell::Program& p = run.startLoggedIn(QStringLiteral("QUINDAR"));
  testsupport::TempDir target;
  const QString folder = QString::fromStdString(target.path().string());
  setAutomatic(*p.store(), folder, false, true, false);
  // A single yes answers the exit question, and only the exit archive is made.
  run.fakes.prompter.answers = {true};
  p.window()->close();
  EXPECT_TRUE(p.ended());
  EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath("QUINDAR20261214S.zip")));
  EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath("QUINDAR20261214E.zip")));
}

// The wait window goes when the compression is over: the message that follows is never shown
// under it, and no window that refuses to close is left behind.
TEST(AutomaticBackup, TheWaitWindowIsGoneWhenTheOutcomeIsSaid) {
  ProgramRun run;
  shell::Program& p = run.startLoggedIn(QStringLiteral("QUINDAR"));
  testsupport::TempDir target;
  setAutomatic(*p.store(), QString::fromStdString(target.path().string()), true, true, false);
  std::vector<QString> waitingWhenSaid;
  // Records the title of every message said while a visible window with the wait title is still on
  // screen.
  run.fakes.prompter.onShown = [&](const Shown& said) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == shell::kWaitTitle) waitingWhenSaid.push_back(said.title);
  };
  // Both an entry and an exit backup are run, with both moments turned on.
  for (char when : {'E', 'S'}) EXPECT_TRUE(shell::COPIASAUTO(*p.store(), true, true, false, when)) << when;
  run.fakes.prompter.onShown = nullptr;
  EXPECT_TRUE(waitingWhenSaid.empty()) << waitingWhenSaid.front().toStdString();
}

// "Sí" to the exit question ends the run whatever fails on the way out (here the tables are
// gone, so the access log and the exit backup cannot be read): the failures are said and the
// program is told to end, instead of its windows closing over a program that goes on.
TEST(AutomaticBackup, TheRunEndsAfterSiEvenWhenTheExitBackupFails) {
  ProgramRun run;
  shell::Program& p = run.startLoggedIn(QStringLiteral("QUINDAR"));
  testsupport::TempDir target;
  setAutomatic(*p.store(), QString::fromStdString(target.path().string()), false, true, false);
  bool finished = false;
  QObject::connect(&p, &shell::Program::finished, [&] { finished = true; });
  // Closing every table makes the access log and the exit backup fail on the way out.
  p.store()->closeAll();
  run.fakes.prompter.answers = {true};
  const size_t before = run.shownCount();
  p.window()->close();
  EXPECT_TRUE(p.ended());
  EXPECT_TRUE(finished);
  EXPECT_GT(run.shownCount(), before + 1);  // the question, then what failed
  EXPECT_EQ(run.fakes.prompter.shown.back().kind, Shown::Stop);
}

TEST(Wipe, CtrlF12WipesAndEndsTheRunAtOnce) {
  ProgramRun run;
  shell::Program& p = run.startLoggedIn();
  p.store()->cursor(tables::alias::EXPLOTA).append(RowValues().set(tables::EXPLOTA::NExplota, QStringLiteral("   7")));
  bool finished = false;
  QObject::connect(&p, &shell::Program::finished, [&] { finished = true; });
  // Two yes answers are queued, and the check below shows both were used by the wipe without any
  // exit question.
  run.fakes.prompter.answers = {true, true};
  QTest::keyClick(p.window(), Qt::Key_F12, Qt::ControlModifier);
  EXPECT_TRUE(finished);
  EXPECT_TRUE(p.ended());
  EXPECT_EQ(run.fakes.prompter.shown.back().text, data::kWipeDone);
  // No exit question, no access-log row.
  EXPECT_EQ(liveRows(run.folder(), "ACCESOS"), 0u);
  EXPECT_EQ(liveRows(run.folder(), "EXPLOTA"), 1u);
  EXPECT_TRUE(run.fakes.prompter.answers.empty());
}

TEST(Wipe, TheRegisterWindowsSwitchTheKeyOff) {
  ProgramRun run;
  shell::Program& p = run.startLoggedIn(QStringLiteral("PLEXIRA"));
  platform::gui::HotKeys* keys = p.hotKeys();
  // The wipe key is on after login, off while either register window exists, and on again once
  // both have been destroyed.
  ASSERT_TRUE(keys->enabled(platform::gui::HotKeys::Action::Wipe));
  {
    holdings::HoldingsRegisterWindow w(*p.store(), 2026, 2026, QString());
    EXPECT_FALSE(keys->enabled(platform::gui::HotKeys::Action::Wipe));
  }
  {
    farmregister::RegisterWindow w(*p.store(), 2026, 2026, QString());
    EXPECT_FALSE(keys->enabled(platform::gui::HotKeys::Action::Wipe));
  }
  EXPECT_TRUE(keys->enabled(platform::gui::HotKeys::Action::Wipe));
}

}  // namespace
