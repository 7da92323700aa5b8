// Backup and restore of a data folder whose register section CUADER1 holds 100,000 rows,
// beside the system's zip -9 and unzip of the same files in the same run. Prints one line per
// figure: "<what>  <seconds>  | peer: <job>  <seconds>  (ratio)".
#include <QProcess>
#include <QStringList>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "bench_support.h"
#include "register_rows.h"
#include "data/backup.h"
#include "data/catalogue.h"
#include "data/reorganise.h"
#include "data/store.h"
#include "platform/db/table.h"
#include "platform/files.h"
#include "quiet_services.h"

namespace {

namespace fs = std::filesystem;
using platform::db::Dbf;
using platform::db::OpenMode;
using platform::db::Table;
using platform::expr::Value;
using platform::text::Date;

constexpr int kRegisterRows = 100000;

void line(const char* what, double s, const char* peer, double p) {
  std::printf("%-44s %8.3f   | %-34s %8.3f   (x%.2f)\n", what, s, peer, p, p > 0 ? s / p : 0.0);
  std::fflush(stdout);
}

// Runs a program of the system with its arguments (no command shell); a failure stops the run.
void peer(const QString& program, const QStringList& args) {
  const int rc = QProcess::execute(program, args);
  if (rc != 0) bench::fail(program.toStdString() + " terminó con el código " + std::to_string(rc));
}

void runAll() {
  bench::TempFolder ours("copias"), theirs("copias-peer"), out("copias-out");
  data::Store store(ours.path().string(), bench::quietServices());
  store.startUp();
  store.closeAll();
  bench::fillRegister(ours.path(), kRegisterRows, true);
  // The peer works on a copy of the same files.
  for (const auto& e : fs::directory_iterator(ours.path()))
    fs::copy_file(e.path(), theirs / e.path().filename().string());

  std::vector<platform::zip::File> files;
  QStringList names;
  for (const data::FileRow& f : data::GETFILESTOZIP(QString::fromStdString(ours.path().string()), false)) {
    files.push_back({f.path, f.name});
    names << f.name;
  }
  const QString archive = QString::fromStdString((out / "nuestra.zip").string());
  const QString peerArchive = QString::fromStdString((out / "peer.zip").string());
  const double backup = bench::seconds([&] {
    if (auto r = data::backUp(files, archive); !r) bench::fail(r.error.toStdString());
  });
  QStringList zipArgs{QStringLiteral("-9"), QStringLiteral("-q"), QStringLiteral("-j"), peerArchive};
  for (const QString& n : names) zipArgs << QString::fromStdString((theirs / n.toStdString()).string());
  const double zip = bench::seconds([&] { peer(QStringLiteral("zip"), zipArgs); });
  line("copia (compresión nivel 9, colocada entera)", backup, "zip -9", zip);

  const double restore = bench::seconds([&] {
    const data::RestoreOutcome r = data::restoreArchive(store, archive);
    if (!r.done) bench::fail(r.error.toStdString());
  });
  const double unzip = bench::seconds([&] {
    peer(QStringLiteral("unzip"), {QStringLiteral("-o"), QStringLiteral("-q"), peerArchive, QStringLiteral("-d"),
                                   QString::fromStdString(theirs.path().string())});
  });
  std::printf("-- no son comparaciones (abajo): unzip solo descomprime; la restauración además comprueba y coloca\n");
  line("restauración (preparada, comprobada, movida)", restore, "unzip -o", unzip);
  const double reorganise = bench::seconds([&] {
    if (!data::INDEXAYA(store)) bench::fail("la reorganización tras la restauración no terminó");
  });
  line("  + reorganización automática", restore + reorganise, "unzip -o", unzip);
  store.closeAll();
}

}  // namespace

int main() { return bench::run(runAll); }
