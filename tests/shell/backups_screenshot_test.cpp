// Pictures of the backup windows with a realistic folder, written to the folder named by
// AGRO_SCREENSHOTS (skipped without it): for looking at, not for asserting.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include "data/backup.h"
#include "data/locks.h"
#include "data/tables.h"
#include "platform/gui/resources.h"
#include "shell/backups.h"
#include "shell/indices_dialog.h"
#include "shell_testing.h"

namespace {

using namespace shelltest;
using platform::db::RowValues;

// Shows the dialog, waits 150 ms for it to lay out and paint, then grabs it into a PNG in the
// output folder; a failed save counts as a test failure.
void shoot(QDialog& d, const QString& folder, const QString& name) {
  d.show();
  QTest::qWait(150);
  EXPECT_TRUE(d.grab().save(QDir(folder).filePath(name)));
}

TEST(BackupScreenshots, TheThreeWindowsAndTheQuestion) {
  const QString out = qEnvironmentVariable("AGRO_SCREENSHOTS");
  // Skips instead of failing when no output folder is named.
  if (out.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS is not set";
  QDir().mkpath(out);
  ProgramRun run;
  shell::Program& p = run.startLoggedIn(QStringLiteral("TARNELO"));
  data::Store& s = *p.store();
  // Loads resources from the folder of the built library, when one was built.
  if (!builtLibrary().isEmpty()) platform::gui::loadResourceLibrary(QFileInfo(builtLibrary()).path());
  run.putFile(QStringLiteral("Contrato arrendamiento.rtf"), "{\\rtf1 contrato}");
  run.putFile(QStringLiteral("   2.DBI"), "notas");
  testsupport::TempDir copies;
  const QString folder = QString::fromStdString(copies.path().string());
  {
    shell::BackupDialog d(s);
    shoot(d, out, QStringLiteral("COPIASZIP.png"));
    // The fake file chooser answers the browse button c107 with this target, then c109 makes the
    // backup, so the second picture shows the window after a backup.
    run.fakes.prompter.files = {QDir(folder).filePath(QStringLiteral("TARNELO-20261214"))};
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("c107")), Qt::LeftButton);
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("c109")), Qt::LeftButton);
    shoot(d, out, QStringLiteral("COPIASZIP-hecha.png"));
    d.reject();
  }
  {
    shell::RestoreDialog d(s);
    shoot(d, out, QStringLiteral("COPIASUNZIP.png"));
    d.reject();
  }
  // Stores an automatic-backup folder with backup on exit and the question both on, so the
  // settings window opens filled in.
  auto& c = s.cursor(tables::alias::FRECU2);
  c.goTop();
  data::saveFields(s.services(), c,
                   RowValues()
                       .set(tables::FRECU2::RutazipA, folder)
                       .set(tables::FRECU2::AlSalir, true)
                       .set(tables::FRECU2::Preguntar, true));
  {
    shell::AutomaticSettingsDialog d(s);
    shoot(d, out, QStringLiteral("COPIASA.png"));
    d.reject();
  }
  {
    shell::AutomaticQuestionDialog d(s, folder, QStringLiteral("TARNELO20261214S.zip"));
    shoot(d, out, QStringLiteral("COPIAPREG.png"));
    d.reject();
  }
  {
    shell::IndicesDialog d(s, false);
    shoot(d, out, QStringLiteral("INDICES.png"));
    // Clicks button 150 and takes a second picture of the window after it.
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("150")), Qt::LeftButton);
    shoot(d, out, QStringLiteral("INDICES-comprobado.png"));
    d.close();
  }
}

}  // namespace
