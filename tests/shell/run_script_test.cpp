// A newcomer's first run: scripts/run refuses a misspelt edition and a machine without a
// desktop before it builds anything, and the program itself says in one Spanish line that it
// needs a graphical session instead of ending in Qt's abort.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include "support/tempdir.h"

namespace {

QString sourceFile(const QString& relative) {
  return QDir(QStringLiteral(AGRO_TEST_DATA)).absoluteFilePath(QStringLiteral("../../") + relative);
}

struct Outcome {
  int code = -1;
  QString err;
  qint64 ms = 0;
};

Outcome run(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  QElapsedTimer t;
  t.start();
  p.start(program, args);
  p.waitForFinished(60000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError()),
          t.elapsed()};
}

QProcessEnvironment withoutDesktop() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(v));
  return env;
}

TEST(RunScript, RefusesAMisspeltEditionAndAMachineWithoutDesktopBeforeBuilding) {
  testsupport::TempDir dir;
  const QString build = QString::fromStdString((dir.path() / "build").string());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("BUILD_DIR"), build);
  env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99"));

  Outcome misspelt = run(sourceFile(QStringLiteral("scripts/run")), {QStringLiteral("TARNEL0")}, env);
  EXPECT_EQ(misspelt.code, 2);
  EXPECT_TRUE(misspelt.err.contains(QStringLiteral("Edición desconocida «TARNEL0»"))) << misspelt.err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(build));  // nothing was configured or built

  QProcessEnvironment bare = withoutDesktop();
  bare.insert(QStringLiteral("BUILD_DIR"), build);
  Outcome headless = run(sourceFile(QStringLiteral("scripts/run")), {QStringLiteral("QUINDAR"), QStringLiteral("granja")}, bare);
  EXPECT_EQ(headless.code, 2);
  EXPECT_TRUE(headless.err.contains(QStringLiteral("sesión gráfica"))) << headless.err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(build));
}

TEST(RunScript, TheProgramWithoutDesktopSaysSoInOneLine) {
  const QString agro = QFileInfo(QStringLiteral(AGRO_TEST_HELPER)).dir().filePath(QStringLiteral("../agro"));
  if (!QFileInfo::exists(agro)) {
    if (!qEnvironmentVariableIsEmpty("CI")) FAIL() << "the build has no program at " << agro.toStdString();
    GTEST_SKIP() << "the program is not built";
  }
  testsupport::TempDir dir;
  const QString link = QString::fromStdString((dir.path() / "TARNELO").string());
  ASSERT_TRUE(QFile::link(QFileInfo(agro).canonicalFilePath(), link));
  Outcome r = run(link, {}, withoutDesktop());
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err.trimmed().count(QLatin1Char('\n')), 0) << r.err.toStdString();  // one line
  EXPECT_TRUE(r.err.startsWith(QStringLiteral("El programa necesita una sesión gráfica"))) << r.err.toStdString();
  // A display named but not there: the same line, not Qt's abort.
  QProcessEnvironment gone = withoutDesktop();
  gone.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
  Outcome missing = run(link, {}, gone);
  EXPECT_EQ(missing.code, 2);
  EXPECT_TRUE(missing.err.contains(QStringLiteral("El programa necesita una sesión gráfica"))) << missing.err.toStdString();
  // Nothing was created in the folder.
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString((dir.path() / "USUARIOS.DBF").string())));
}

}  // namespace
