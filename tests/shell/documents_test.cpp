// The documents the installation delivers beside the program: the help pages hold the section
// the first-start notice sends users to, and the exemption list "EXENTOS.PDF" is drawn by the
// build as a readable one-page document.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>


namespace {

QString sourceFile(const QString& relative) {
  return QDir(QStringLiteral(AGRO_TEST_DATA)).absoluteFilePath(QStringLiteral("../../") + relative);
}

TEST(Documents, EveryHelpPageHasTheSectionTheFirstStartNoticeNames) {
  const QString section = QStringLiteral("Novedades de las nuevas versiones y actualizaciones");
  for (const char* page : {"TARNELO.html", "QUINDAR.html", "PLEXIRA.html"}) {
    QFile f(sourceFile(QStringLiteral("resources/help/") + QString::fromLatin1(page)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << page;
    const QString html = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral("<h2 id=\"novedades\">") + section + QStringLiteral("</h2>"))) << page;
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"#novedades\""))) << page;  // reached from the top
    EXPECT_TRUE(html.contains(QStringLiteral("Versión 6.2"))) << page;
  }
}

TEST(Documents, TheExemptionListIsAReadableOnePagePdf) {
  const QString pdf = QFileInfo(QStringLiteral(AGRO_TEST_HELPER)).dir().filePath(QStringLiteral("../forms/EXENTOS.PDF"));
  if (!QFileInfo::exists(pdf)) {
    if (!qEnvironmentVariableIsEmpty("CI")) FAIL() << "the build has no " << pdf.toStdString();
    GTEST_SKIP() << "EXENTOS.PDF is not built";
  }
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(30000));
  ASSERT_EQ(text.exitCode(), 0);
  const QString body = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(body.contains(QStringLiteral("Cultivos exentos y no exentos de asesoramiento")));
  EXPECT_TRUE(body.contains(QStringLiteral("Exentas de asesoramiento")));
  EXPECT_TRUE(body.contains(QStringLiteral("No exentas: requieren asesor GIP")));
  EXPECT_TRUE(body.contains(QStringLiteral("Olivar")));
  EXPECT_EQ(body.count(QChar(u'\f')), 1);  // one page
}

}  // namespace
