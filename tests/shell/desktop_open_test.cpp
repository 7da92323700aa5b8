// The desktop seam's opener: the file or address goes to the desktop's open command as one
// argument, the call does not wait for it, and what the opener answers afterwards (no program
// for the type, a failed program) is told, naming the file. A stand-in for xdg-open records its
// argument and answers with a chosen exit code.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include "platform/shell/desktop_shell.h"
#include "support/fakes.h"
#include "support/tempdir.h"
#include "ui/desktop_open.h"

namespace {

struct Opener {
  testsupport::TempDir bin;
  QString program = QString::fromStdString(bin.file("abrir"));
  QString record = QString::fromStdString(bin.file("args"));
  explicit Opener(int exitCode) {
    QFile f(program);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // Written aside and moved into place: a record that exists is whole.
    f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + record.toUtf8() + ".part'\nmv '" +
            record.toUtf8() + ".part' '" + record.toUtf8() + "'\nexit " + QByteArray::number(exitCode) + "\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  bool ran() const { return QFile::exists(record); }
  QStringList args() const {
    QFile f(record);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    for (const QByteArray& a : f.readAll().split('\0')) out << QString::fromUtf8(a);
    out.removeLast();
    return out;
  }
};

TEST(DesktopOpen, TellsWhatTheOpenerAnswersNamingTheFile) {
  testsupport::TempDir dir;
  const QString file = QString::fromStdString(dir.file("-hoja de campo.rtf"));
  QFile(file).open(QIODevice::WriteOnly);
  const struct {
    int code;
    QString said;  // empty: nothing
  } cases[] = {
      {0, QString()},
      {3, QStringLiteral("No hay ningún programa en el escritorio para abrir el archivo %1.").arg(file)},
      {4, QStringLiteral("El programa del escritorio para el archivo %1 ha fallado al abrirlo.").arg(file)},
      {1, QStringLiteral("El escritorio no ha podido abrir el archivo %1.").arg(file)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    testsupport::ScriptedPrompter prompter;
    Opener opener(c.code);
    platform::shell::DesktopShell shell(&prompter, opener.program);
    ASSERT_TRUE(shell.open(file));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opener.ran(); }, 10000));
    EXPECT_EQ(opener.args(), QStringList{file});  // one argument, an absolute path: never an option
    if (c.said.isEmpty()) {
      QTest::qWait(100);
      EXPECT_TRUE(prompter.shown.empty());
      continue;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter.shown.empty(); }, 10000));
    EXPECT_EQ(prompter.shown[0].text, c.said);
    EXPECT_EQ(prompter.shown[0].kind, testsupport::Shown::Stop);
  }
}

TEST(DesktopOpen, AddressesGoWholeAndWhatCannotBeAskedIsSaidAtOnce) {
  testsupport::ScriptedPrompter prompter;
  {
    Opener opener(3);
    platform::shell::DesktopShell shell(&prompter, opener.program);
    ASSERT_TRUE(shell.open(QStringLiteral("www.durvela.example/a b?x=1")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter.shown.empty(); }, 10000));
    EXPECT_EQ(opener.args(), QStringList{QStringLiteral("http://www.durvela.example/a%20b?x=1")});
    EXPECT_TRUE(prompter.lastText().contains(QStringLiteral("para abrir la dirección www.durvela.example/a b?x=1")));
  }
  // No such file, no opener: open() answers false without starting anything, and the windows'
  // helper says so naming the file.
  prompter.shown.clear();
  Opener opener(0);
  platform::shell::DesktopShell shell(&prompter, opener.program);
  testsupport::TempDir dir;
  const QString missing = QString::fromStdString(dir.file("EXENTOS.PDF"));
  const platform::Services services{&prompter, nullptr, nullptr, nullptr, &shell, nullptr};
  EXPECT_FALSE(ui::openOnDesktop(services, missing));
  EXPECT_EQ(prompter.lastText(), QStringLiteral("No se encuentra el archivo %1.").arg(missing));
  QFile(missing).open(QIODevice::WriteOnly);
  platform::shell::DesktopShell noOpener(&prompter, QStringLiteral("xdg-open-que-no-existe"));
  const platform::Services without{&prompter, nullptr, nullptr, nullptr, &noOpener, nullptr};
  EXPECT_FALSE(ui::openOnDesktop(without, missing));
  EXPECT_EQ(prompter.lastText(), QStringLiteral("No se ha podido pedir al escritorio que abra el archivo %1.").arg(missing));
  QTest::qWait(50);
  EXPECT_FALSE(opener.ran());
}

}  // namespace
