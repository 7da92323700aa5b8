#pragma once
// A program folder of the tests' own: a started store with scripted services, and helpers to
// put rows in, read a table file as it lies on disk, and hold locks from a second process.
#include <QThread>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "data/locks.h"
#include "data/store.h"
#include "platform/db/dbf.h"
#include "platform/db/error.h"
#include "platform/db/index_testing.h"
#include "platform/db/use_mark.h"
#include "platform/files.h"
#include "support/child.h"
#include "support/named_row.h"
#include "support/fakes.h"
#include "support/tempdir.h"

namespace storetest {

namespace fs = std::filesystem;
using platform::db::Cursor;
using platform::db::Dbf;
using platform::db::OpenMode;
using Value = platform::expr::Value;

inline data::Installation installation() {
  data::Installation i;
  i.edition = QStringLiteral("QUINDAR");
  i.supportLine = QStringLiteral("DURVELA  Tel. 900 000 000  de 9 a 14 h.");
  i.webAddress = QStringLiteral("www.durvela.example");
  i.mailAddress = QStringLiteral("soporte@durvela.example");
  return i;
}

// A clock that really waits, for code that waits on another process.
class RealClock : public platform::Clock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTime(); }
  void sleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// A folder started once per test program (created, reorganised as a fresh installation); the
// folders of the tests start as copies of it.
inline const fs::path& startedFolder() {
  static testsupport::TempDir dir;
  static const bool started = [] {
    testsupport::FakeServices fakes;
    data::Store store(dir.path().string(), fakes.services(), installation());
    store.startUp();
    store.closeAll();
    return true;
  }();
  (void)started;
  return dir.path();
}

struct Folder {
  testsupport::TempDir dir;
  testsupport::FakeServices fakes;
  std::unique_ptr<data::Store> store;

  Folder() { store = std::make_unique<data::Store>(dir.path().string(), fakes.services(), installation()); }
  std::string path() const { return dir.path().string(); }
  std::string file(const std::string& name) const { return platform::findFile(path(), name); }
  data::Store& s() { return *store; }
  Cursor& c(const char* alias) { return store->cursor(alias); }

  // A started folder, every table open.
  void start() {
    for (const auto& e : fs::directory_iterator(startedFolder()))
      fs::copy_file(e.path(), dir.path() / e.path().filename(), fs::copy_options::overwrite_existing);
    store->ABREFI();
  }

  // Appends a row through the cursor `alias` (written at once, not forced to the disk);
  // returns its record number.
  uint32_t add(const char* alias, const data::Row& row) {
    Cursor& cur = c(alias);
    cur.append(row.values());
    return cur.recno();
  }
  void erase(const char* alias, uint32_t recno) {
    Cursor& cur = c(alias);
    cur.go(recno);
    cur.markDeleted();
  }
};

// 300 expenses whose index then has 8 bytes changed while the table lay closed, its size and
// counters as the last clean close noted them: damage a clean start has no reason to look for.
inline void damageIndexAfterCleanClose(Folder& f) {
  for (int i = 1; i <= 300; ++i)
    f.add("GASTOS", data::Row().set("NExplota", "   1").set("Concepto", QStringLiteral("GASTO %1").arg(i * 37 % 301)));
  f.s().closeAll();
  const std::string dbf = f.file("GASTOS.DBF"), cdx = f.file("GASTOS.CDX");
  std::string bytes = indextest::readFile(cdx);
  std::mt19937 rng(3);
  for (int k = 0; k < 8; ++k) bytes[1024 + rng() % (bytes.size() - 1024)] ^= 0x21;
  indextest::writeFile(cdx, bytes);
  platform::db::UseMark::markClean(dbf, platform::db::UseMark::standOf(dbf, cdx));
}

// The live records of a table file in record order (delete flag left out), read from disk.
inline std::vector<std::string> liveRecords(const std::string& folder, const std::string& table) {
  auto dbf = Dbf::open(platform::findFile(folder, table + ".DBF"), OpenMode::Shared);
  std::vector<std::string> out;
  std::string rec;
  for (uint32_t r = 1; r <= dbf->recordCount(); ++r) {
    dbf->readRecord(r, rec);
    if (!Dbf::isDeleted(rec)) out.push_back(rec.substr(1));
  }
  dbf->close();
  return out;
}

inline uint32_t fileRecords(const std::string& folder, const std::string& table) {
  auto dbf = Dbf::open(platform::findFile(folder, table + ".DBF"), OpenMode::Shared);
  const uint32_t n = dbf->recordCount();
  dbf->close();
  return n;
}

inline void touch(const std::string& path) { std::ofstream(path) << "x"; }

inline bool waitForFile(const std::string& path, int seconds = 20) {
  for (int i = 0; i < seconds * 100; ++i) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The program as a second station runs it in a child process: the folder's store, open, with a
// clock that really waits and scripted answers.
struct ChildStation {
  RealClock clock;
  testsupport::ScriptedPrompter prompter;
  testsupport::RecordingSound sound;
  data::Store store;
  explicit ChildStation(const std::string& folder) : store(folder, {&prompter, &sound, &clock, nullptr}) { store.ABREFI(); }
  ~ChildStation() { store.closeAll(); }
};

// A second copy of the program holding a lock: started in a child process, it says when the
// lock is held and keeps it until the release file appears.
class Holder {
 public:
  // what: "record <n>", "append" or "open" (the table open shared, nothing locked).
  Holder(const std::string& folder, const std::string& table, const std::string& what)
      : ready_(folder + "/.ready-" + std::to_string(++serial())), release_(folder + "/.release-" + std::to_string(serial())) {
    pid_ = testsupport::startChild("store_hold", {folder, table, what, ready_, release_});
    ok_ = waitForFile(ready_);
  }
  ~Holder() { release(); }
  bool holding() const { return ok_; }
  int release() {
    if (pid_ < 0) return code_;
    touch(release_);
    code_ = testsupport::waitChild(pid_);
    pid_ = -1;
    std::error_code ec;
    fs::remove(ready_, ec);
    fs::remove(release_, ec);
    return code_;
  }

 private:
  static int& serial() {
    static int n = 0;
    return n;
  }
  std::string ready_, release_;
  int pid_ = -1;
  int code_ = -1;
  bool ok_ = false;
};

}  // namespace storetest
