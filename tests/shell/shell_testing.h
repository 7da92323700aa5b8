#pragma once
// A program folder of the shell tests' own: the whole program started under a given name on
// scripted services, with a stand-in login that a test can script too.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "data/store.h"
#include "platform/db/dbf.h"
#include "platform/files.h"
#include "shell/principal.h"
#include "shell/session.h"
#include "support/fakes.h"
#include "support/tempdir.h"

namespace shelltest {

// Runs the event loop until `done` holds or `ms` have passed.
inline bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Live rows of a table file of the folder, read from disk.
inline uint32_t liveRows(const QString& folder, const char* table) {
  using platform::db::Dbf;
  auto dbf = Dbf::open(platform::findFile(folder.toStdString(), std::string(table) + ".DBF"),
                       platform::db::OpenMode::Shared);
  uint32_t n = 0;
  std::string rec;
  for (uint32_t r = 1; r <= dbf->recordCount(); ++r) {
    dbf->readRecord(r, rec);
    if (!Dbf::isDeleted(rec)) ++n;
  }
  dbf->close();
  return n;
}

// The folder of the built resource library, when the build has one (build/resources).
inline QString builtLibrary() {
  const QString path = QFileInfo(QStringLiteral(AGRO_TEST_HELPER)).dir().filePath(QStringLiteral("../resources/TARNELO.rcc"));
  return QFileInfo::exists(path) ? QFileInfo(path).canonicalFilePath() : QString();
}

struct ProgramRun {
  testsupport::TempDir dir;
  testsupport::FakeServices fakes;
  std::unique_ptr<shell::Program> program;
  int logins = 0;
  bool windowShownAtLogin = false;
  // What the stand-in login does; by default a user "ADMIN" logs in.
  std::function<bool(data::Store&, QWidget*)> login;

  QString folder() const { return QString::fromStdString(dir.path().string()); }

  shell::Program& make(const QString& name = QStringLiteral("TARNELO")) {
    shell::ProgramOptions o;
    o.argv0 = folder() + QLatin1Char('/') + name;
    o.workingFolder = QStringLiteral("/");
    o.services = fakes.services();
    o.splashMs = 0;
    o.login = [this](data::Store& s, QWidget* parent) {
      ++logins;
      windowShownAtLogin = parent && parent->isVisible();
      if (login) return login(s, parent);
      shell::Session& session = shell::currentSession();
      session.login = QStringLiteral("ADMIN");
      session.name = QStringLiteral("ADMINISTRADOR");
      session.loggedIn = true;
      return true;
    };
    program = std::make_unique<shell::Program>(o);
    return *program;
  }

  // Started, shown and logged in (or through the login, whatever it answered).
  shell::Program& startLoggedIn(const QString& name = QStringLiteral("TARNELO")) {
    make(name);
    if (!program->start()) return *program;
    program->show();
    waitUntil([this] { return logins > 0; });
    return *program;
  }

  void putFile(const QString& name, const QByteArray& bytes = "x") {
    QFile f(QDir(folder()).filePath(name));
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
  }

  size_t shownCount() const { return fakes.prompter.shown.size(); }
};

}  // namespace shelltest
