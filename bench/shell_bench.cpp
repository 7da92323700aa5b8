// The program's start as the user waits for it: from the start of PRINCIPAL to the login
// dialog, on the offscreen platform with the splash's fixed three seconds left out. Prints one
// line per figure: "<what>  <seconds>".
//  - an empty folder: the tables created, reorganised and opened, the main window built;
//  - the second start of that folder (the ordinary path);
//  - a folder whose register section CUADER1 holds 100,000 rows, first as the rows were written
//    into it (the start checks that table through), then closed cleanly by the program, as the
//    ordinary start finds it: best of five, against the best of five of the empty folder.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "bench_support.h"
#include "register_rows.h"
#include "data/catalogue.h"
#include "data/store.h"
#include "platform/db/table.h"
#include "platform/files.h"
#include "platform/text/codepage.h"
#include "quiet_services.h"
#include "shell/principal.h"
#include "shell/session.h"

namespace {

namespace fs = std::filesystem;
using platform::db::Dbf;
using platform::db::OpenMode;
using platform::db::Table;
using platform::expr::Value;
using platform::text::Date;

constexpr int kRegisterRows = 100000;

class NoShell : public platform::Shell {
 public:
  bool open(const QString&) override { return true; }
  bool print(const QString&) override { return true; }
  bool start(const QString&, const QStringList&) override { return true; }
};
class Screen : public platform::Screen {
 public:
  QSize size() const override { return {1600, 1000}; }
};

Screen screen;
NoShell desktop;

// Seconds from the start to the login dialog, then the program is left through its exit.
double startToLogin(const fs::path& folder) {
  shell::ProgramOptions o;
  o.argv0 = QString::fromStdString((folder / "TARNELO").string());
  o.workingFolder = QStringLiteral("/");
  o.services = bench::quietServices();
  o.services.screen = &screen;
  o.services.shell = &desktop;
  o.splashMs = 0;
  const auto t0 = std::chrono::steady_clock::now();
  double seconds = -1;
  o.login = [&](data::Store&, QWidget*) {
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return false;  // leave at once
  };
  shell::Program program(o);
  if (!program.start()) bench::fail("el programa no ha arrancado en " + folder.string());
  program.show();
  while (seconds < 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return seconds;
}

// CUADER1 rows of a few holdings over a few campaigns, indexed as the store indexes them.
void line(const char* what, double s) {
  std::printf("%-62s %8.3f\n", what, s);
  std::fflush(stdout);
}

}  // namespace

void runAll(const fs::path& here);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Normalised: "./shell_bench" would otherwise leave a "." for parent_path() to climb out of.
  const fs::path here = fs::weakly_canonical(fs::absolute(fs::path(argv[0]))).parent_path();
  return bench::run([&] { runAll(here); });
}

void runAll(const fs::path& here) {
  const bench::TempFolder folder("shell-bench");
  const fs::path root = folder.path();
  fs::create_directories(root / "empty");
  fs::create_directories(root / "register");
  // The resource library of this build, so that the pictures are loaded as in a real start.
  fs::path library = here.parent_path() / "resources" / "TARNELO.rcc";
  if (!fs::exists(library)) library = here / "resources" / "TARNELO.rcc";
  if (fs::exists(library)) {
    fs::copy_file(library, root / "empty" / "TARNELO.rcc");
    fs::copy_file(library, root / "register" / "TARNELO.rcc");
  } else {
    std::printf("(no resource library beside the build: pictures left out)\n");
  }
  std::printf("start to the login dialog (seconds, splash left out)\n");
  line("empty folder (create, reorganise, open, main window)", startToLogin(root / "empty"));
  line("second start of that folder", startToLogin(root / "empty"));

  startToLogin(root / "register");
  bench::fillRegister(root / "register", kRegisterRows, false);
  line("folder with 100,000 register rows (CUADER1)", startToLogin(root / "register"));

  auto bestStart = [](const fs::path& f) {
    double b = 1e300;
    for (int r = 0; r < 5; ++r) b = std::min(b, startToLogin(f));
    return b;
  };
  const double empty = bestStart(root / "empty");
  const double full = bestStart(root / "register");
  line("empty folder, closed cleanly (best of 5)", empty);
  line("100,000-row folder, closed cleanly (best of 5)", full);
  std::printf("%-62s %8.2f\n", "  ratio 100,000-row / empty", full / empty);
}
