// Several processes on one table: open modes, the record/header/file locks, appends
// that race, and writes that fail half way.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <map>
#include <set>

#include "platform/db/dbf.h"
#include "platform/db/dbf_testing.h"
#include "platform/db/error.h"
#include "support/child.h"
#include "support/tempdir.h"

using platform::db::Dbf;
using platform::db::DbError;
using platform::db::OpenMode;
using platform::expr::Value;
using namespace dbftest;

namespace {

// Any string other than "exclusive" means Shared, "shared" included.
OpenMode modeOf(const std::string& s) { return s == "exclusive" ? OpenMode::Exclusive : OpenMode::Shared; }

// "record N", "header" or "file" on `t`.
bool takeLock(Dbf& t, const std::string& what, const std::string& arg) {
  // Record numbers are parsed with stoul, which throws on non-numeric text. An unknown `what`
  // (Holder passes "none") returns true, so the caller only keeps the table open.
  if (what == "record") return t.lockRecord(static_cast<uint32_t>(std::stoul(arg)));
  if (what == "header") return t.lockHeader();
  if (what == "file") return t.lockFile();
  return true;
}

// Each record holds QUIEN "padre" and NUM 1..records. The table is closed before returning, so
// later opens see a finished file.
std::string makeTable(const testsupport::TempDir& dir, int records = 10) {
  const std::string path = dir.file("COMPARTIDA.DBF");
  auto t = Dbf::create(path, {{"QUIEN", 'C', 10, 0}, {"NUM", 'N', 8, 0}});
  for (int i = 1; i <= records; ++i) {
    std::string rec = t->blankRecord();
    t->putField(rec, 0, Value::ofChar("padre"));
    t->putField(rec, 1, Value::ofNum(i));
    t->appendRecord(rec);
  }
  t->close();
  return path;
}

}  // namespace

// Exit code 0 opened, 3 refused as locked, 4 any other error.
AGRO_CHILD(dbf_try_open) {
  try {
    Dbf::open(args.at(0), modeOf(args.at(1)));
    return 0;
  } catch (const DbError& e) {
    // Exit 3 needs both the Locked kind and the file's name in the message; a Locked error that
    // does not name the file counts as 4.
    return e.kind() == DbError::Kind::Locked && std::string(e.what()).find("COMPARTIDA.DBF") != std::string::npos ? 3 : 4;
  }
}

// Opens, takes a lock, says so through a file and keeps everything until told to go.
AGRO_CHILD(dbf_hold) {
  auto t = Dbf::open(args.at(0), modeOf(args.at(1)));
  // Exit 2 when the lock was refused, so the ready file is never written and the parent's Holder
  // reports not ready.
  if (!takeLock(*t, args.at(2), args.at(3))) return 2;
  // Signals readiness only after the lock is held; the parent's checks rely on this order.
  touch(args.at(4));
  // `t` lives until return, so the open and the lock last until the go file appears. Exit 5 if it
  // does not appear within waitForFile's default 10 seconds.
  return waitForFile(args.at(5)) ? 0 : 5;
}

// Exit code 0 when the lock was granted, 1 when refused.
AGRO_CHILD(dbf_try_lock) {
  auto t = Dbf::open(args.at(0), OpenMode::Shared);
  return takeLock(*t, args.at(1), args.size() > 2 ? args.at(2) : "") ? 0 : 1;
}

AGRO_CHILD(dbf_append_many) {
  auto t = Dbf::open(args.at(0), OpenMode::Shared);
  // args[1] goes into QUIEN to tell the children apart. NUM counts 0..n-1, so the parent can check
  // each child's order.
  const int n = std::stoi(args.at(2));
  for (int i = 0; i < n; ++i) {
    std::string rec = t->blankRecord();
    t->putField(rec, 0, Value::ofChar(args.at(1)));
    t->putField(rec, 1, Value::ofNum(i));
    t->appendRecord(rec);
  }
  t->close();
  return 0;
}

// Appends with the file size limited, until a write fails; exit 0 when that failure was an Io
// error naming the file.
AGRO_CHILD(dbf_write_until_full) {
  // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of killing the
  // process, so the DbError path is reached.
  std::signal(SIGXFSZ, SIG_IGN);
  const OpenMode mode = modeOf(args.at(1));
  rlimit lim{};
  // The soft and hard limits are both set to the byte count given by the parent.
  lim.rlim_cur = lim.rlim_max = std::stoul(args.at(2));
  auto t = Dbf::open(args.at(0), mode);
  // The limit is applied only after the open succeeded.
  setrlimit(RLIMIT_FSIZE, &lim);
  try {
    for (int i = 0; i < 1000; ++i) {
      std::string rec = t->blankRecord();
      t->putField(rec, 0, Value::ofChar("hijo"));
      t->putField(rec, 1, Value::ofNum(i));
      t->appendRecord(rec);
    }
    t->close();
  } catch (const DbError& e) {
    const std::string msg = e.what();
    // Exit 0 needs an Io error whose message names the file and contains "tamaño máximo"; any
    // other DbError gives 1.
    return e.kind() == DbError::Kind::Io && msg.find("COMPARTIDA.DBF") != std::string::npos &&
                   msg.find("tamaño máximo") != std::string::npos
               ? 0
               : 1;
  }
  // Exit 2: all 1000 appends fit under the limit.
  return 2;
}

namespace {

// A child holding a lock for the length of a scope.
class Holder {
 public:
  // The marker names are fixed within `dir`, so only one Holder per directory can be active at a
  // time.
  Holder(const testsupport::TempDir& dir, const std::string& path, const std::string& mode, const std::string& what,
         const std::string& arg)
      : ready_(dir.file("listo")), go_(dir.file("sigue")) {
    // Stale markers from an earlier Holder would make the wait return at once or let the new child
    // leave straight away.
    std::filesystem::remove(ready_);
    std::filesystem::remove(go_);
    pid_ = testsupport::startChild("dbf_hold", {path, mode, what, arg, ready_, go_});
    // Stays false if the child never signalled, for example because its lock was refused.
    ok_ = waitForFile(ready_);
  }
  // Releasing in the destructor keeps a child from being left waiting when an ASSERT ends the test
  // early.
  ~Holder() { release(); }
  bool ready() const { return ok_; }
  int release() {
    // Repeated calls return the exit code already collected.
    if (pid_ < 0) return code_;
    // The go file is touched before waiting; otherwise waitChild would block until the child's own
    // 10-second timeout.
    touch(go_);
    code_ = testsupport::waitChild(pid_);
    pid_ = -1;
    return code_;
  }

 private:
  std::string ready_, go_;
  int pid_ = -1, code_ = -1;
  bool ok_ = false;
};

// One child with one argument list; [0] is its exit code.
int tryOpen(const std::string& path, const char* mode) { return testsupport::runChildren("dbf_try_open", {{path, mode}})[0]; }
int tryLock(const std::string& path, const std::string& what, const std::string& arg = "") {
  return testsupport::runChildren("dbf_try_lock", {{path, what, arg}})[0];
}

}  // namespace

TEST(DbfSharing, OpenModesExcludeEachOtherAcrossProcesses) {
  testsupport::TempDir dir;
  const std::string path = makeTable(dir);
  // `shared` and `exclusive` are the exit codes expected from a child opening in that mode while
  // this process holds `held`: 0 opened, 3 refused as locked.
  struct Case { OpenMode held; int shared, exclusive; };  // expected child exit codes
  // A shared open admits another shared one but refuses exclusive; an exclusive open refuses both.
  for (Case c : {Case{OpenMode::Shared, 0, 3}, Case{OpenMode::Exclusive, 3, 3}}) {
    auto t = Dbf::open(path, c.held);
    EXPECT_EQ(tryOpen(path, "shared"), c.shared);
    EXPECT_EQ(tryOpen(path, "exclusive"), c.exclusive);
    t->close();
    EXPECT_EQ(tryOpen(path, "exclusive"), 0) << "closing must release the open";
  }
  // And the other way round: a child holds it.
  for (const char* held : {"shared", "exclusive"}) {
    // "none" falls through takeLock as granted, so the child only holds the open.
    Holder h(dir, path, held, "none", "");
    ASSERT_TRUE(h.ready());
    std::string msg;
    EXPECT_EQ(errorKind([&] { Dbf::open(path, OpenMode::Exclusive); }, &msg), kindOf(DbError::Kind::Locked)) << held;
    EXPECT_NE(msg.find("COMPARTIDA.DBF"), std::string::npos);
    if (std::string(held) == "exclusive")
      EXPECT_EQ(errorKind([&] { Dbf::open(path, OpenMode::Shared); }), kindOf(DbError::Kind::Locked));
    else
      EXPECT_NO_THROW(Dbf::open(path, OpenMode::Shared));
    // Exit 0 means the child held on until the go file appeared.
    EXPECT_EQ(h.release(), 0);
  }
  EXPECT_NO_THROW(Dbf::open(path, OpenMode::Exclusive));
}

TEST(DbfSharing, ALockHeldByAnotherProcessIsRefused) {
  testsupport::TempDir dir;
  const std::string path = makeTable(dir);
  auto t = Dbf::open(path, OpenMode::Shared);
  {
    Holder h(dir, path, "shared", "record", "3");
    ASSERT_TRUE(h.ready());
    // The child holds record 3, so only that record is refused; record 4 and the header are
    // granted.
    EXPECT_FALSE(t->lockRecord(3));
    EXPECT_TRUE(t->lockRecord(4));
    // A file lock is refused while another process holds any record lock.
    EXPECT_FALSE(t->lockFile());
    EXPECT_TRUE(t->lockHeader());
    t->unlockHeader();
    t->unlockRecord(4);
    EXPECT_EQ(h.release(), 0);
  }
  EXPECT_TRUE(t->lockRecord(3));
  t->unlockRecord(3);
  {
    Holder h(dir, path, "shared", "file", "");
    ASSERT_TRUE(h.ready());
    EXPECT_FALSE(t->lockRecord(1));
    // Under another process's file lock, even a record number far beyond the table's ten records
    // is refused.
    EXPECT_FALSE(t->lockRecord(0x07FFFFFF));
    EXPECT_FALSE(t->lockHeader()) << "a file lock keeps others from appending";
    EXPECT_EQ(h.release(), 0);
  }
  EXPECT_TRUE(t->lockFile());
}

TEST(DbfSharing, LocksTakenUnderAFileLockOutliveItsRelease) {
  testsupport::TempDir dir;
  const std::string path = makeTable(dir);
  auto t = Dbf::open(path, OpenMode::Shared);
  ASSERT_TRUE(t->lockFile());
  ASSERT_TRUE(t->lockRecord(2));  // one object never conflicts with itself
  t->unlockRecord(2);
  EXPECT_EQ(tryLock(path, "record", "2"), 1) << "unlocking a record must not open a hole in the file lock";
  ASSERT_TRUE(t->lockRecord(5));
  ASSERT_TRUE(t->lockHeader());
  // Record 5 and the header were taken under the file lock, so they stay held after it goes.
  // Record 2 was released earlier and record 6 was never taken, so both are free. The file lock
  // stays refused while anything is held.
  t->unlockFile();
  EXPECT_EQ(tryLock(path, "record", "5"), 1);
  EXPECT_EQ(tryLock(path, "header"), 1);
  EXPECT_EQ(tryLock(path, "record", "2"), 0);
  EXPECT_EQ(tryLock(path, "record", "6"), 0);
  EXPECT_EQ(tryLock(path, "file"), 1);
  t->unlockRecord(5);
  t->unlockHeader();
  EXPECT_EQ(tryLock(path, "file"), 0);
}

// Several records released together: the released ones are free for another process at once,
// while the locks this object keeps between and beside them stay, the header's included.
TEST(DbfSharing, ReleasingSeveralRecordsKeepsTheLocksLeftBetweenThem) {
  testsupport::TempDir dir;
  const std::string path = makeTable(dir);
  auto t = Dbf::open(path, OpenMode::Shared);
  for (uint32_t r : {1u, 2u, 4u, 6u, 8u, 10u}) ASSERT_TRUE(t->lockRecord(r));
  ASSERT_TRUE(t->lockHeader());
  // Releases are given unordered and include a record never held; only the held ones among them
  // are freed.
  t->unlockRecords({10, 2, 6, 1, 7});  // 7 was never held
  for (const char* r : {"1", "2", "6", "10", "7", "3"}) EXPECT_EQ(tryLock(path, "record", r), 0) << "record " << r;
  for (const char* r : {"4", "8"}) EXPECT_EQ(tryLock(path, "record", r), 1) << "record " << r << " is still held";
  EXPECT_EQ(tryLock(path, "header"), 1);
  t->unlockRecords({4, 8});
  t->unlockHeader();
  EXPECT_EQ(tryLock(path, "file"), 0) << "nothing is left locked";
  // A run of records is locked in one go, all or none.
  {
    Holder h(dir, path, "shared", "record", "5");
    ASSERT_TRUE(h.ready());
    // The arguments are the first record and the count: 3 and 4 mean records 3..6, which include
    // the child's record 5, so the whole run is refused.
    EXPECT_FALSE(t->lockRecords(3, 4));
    EXPECT_EQ(h.release(), 0);
  }
  EXPECT_EQ(tryLock(path, "record", "3"), 0) << "a refused run leaves nothing locked";
  ASSERT_TRUE(t->lockRecord(6));
  // Record 6 is already held by this object, and a run that overlaps it is still granted.
  ASSERT_TRUE(t->lockRecords(3, 4));
  for (const char* r : {"3", "4", "5", "6"}) EXPECT_EQ(tryLock(path, "record", r), 1) << "record " << r;
  EXPECT_EQ(tryLock(path, "record", "7"), 0);
  t->unlockRecords({3, 4, 5});
  EXPECT_EQ(tryLock(path, "record", "5"), 0);
  EXPECT_EQ(tryLock(path, "record", "6"), 1) << "held before the run, and not released with it";
  t->unlockRecord(6);
  // Under a file lock nothing is unlocked in the file until the file lock goes.
  ASSERT_TRUE(t->lockFile());
  ASSERT_TRUE(t->lockRecord(3));
  t->unlockRecords({3});
  EXPECT_EQ(tryLock(path, "record", "3"), 1);
  t->unlockFile();
  EXPECT_EQ(tryLock(path, "record", "3"), 0);
}

// With an exclusive open, no other process can hold anything, so every lock is granted.
TEST(DbfSharing, ExclusiveLocksAlwaysSucceed) {
  testsupport::TempDir dir;
  auto t = Dbf::open(makeTable(dir), OpenMode::Exclusive);
  EXPECT_TRUE(t->lockRecord(1));
  EXPECT_TRUE(t->lockHeader());
  EXPECT_TRUE(t->lockFile());
  t->unlockFile();
  t->unlockHeader();
  t->unlockRecord(1);
}

TEST(DbfSharing, SharedWritesAreSeenByOtherOpensAtOnce) {
  testsupport::TempDir dir;
  const std::string path = makeTable(dir, 2);
  auto a = Dbf::open(path, OpenMode::Shared);
  auto b = Dbf::open(path, OpenMode::Shared);  // a second open file description, as another process has
  std::string rec, seen;
  // `b` reads before `a` appends, so its count of 3 right after the append shows the new record
  // count is seen at once.
  b->readRecord(1, seen);
  EXPECT_EQ(b->recordCount(), 2u);

  rec = a->blankRecord();
  a->putField(rec, 0, Value::ofChar("nuevo"));
  EXPECT_EQ(a->appendRecord(rec), 3u);
  EXPECT_EQ(b->recordCount(), 3u);
  b->readRecord(3, seen);
  EXPECT_EQ(seen, rec);

  a->putField(rec, 1, Value::ofNum(99));
  // A record is rewritten only while it is locked.
  ASSERT_TRUE(a->lockRecord(3));
  a->writeRecord(3, rec);
  a->unlockRecord(3);
  b->readRecord(3, seen);
  EXPECT_EQ(b->getField(seen, 1).num, 99);

  // A record appended by the other open is readable without asking for the count first.
  EXPECT_EQ(b->appendRecord(rec), 4u);
  a->readRecord(4, seen);
  EXPECT_EQ(seen, rec);
  // This process's two shared opens are enough to refuse an exclusive open.
  EXPECT_EQ(errorKind([&] { Dbf::open(path, OpenMode::Exclusive); }), kindOf(DbError::Kind::Locked));
}

TEST(DbfSharing, ConcurrentAppendsNeitherLoseNorOverlapRecords) {
  testsupport::TempDir dir;
  // Starts empty, so all 1000 records come from the four children appending at the same time.
  const std::string path = makeTable(dir, 0);
  const int perChild = 250;
  std::vector<std::vector<std::string>> argLists;
  for (const char* id : {"h1", "h2", "h3", "h4"}) argLists.push_back({path, id, std::to_string(perChild)});
  for (int code : testsupport::runChildren("dbf_append_many", argLists)) EXPECT_EQ(code, 0);

  auto t = Dbf::open(path, OpenMode::Exclusive);
  ASSERT_EQ(t->recordCount(), 4u * perChild);
  // Exactly the header, 1000 records and one trailing byte: a lost or overlapping append would
  // change the size.
  EXPECT_EQ(std::filesystem::file_size(path), t->headerLength() + 4 * perChild * t->recordLength() + 1);
  std::set<std::string> seen;
  std::map<std::string, int> next;
  std::string rec;
  for (uint32_t r = 1; r <= t->recordCount(); ++r) {
    t->readRecord(r, rec);
    // The first two characters of QUIEN are "h1".."h4", telling which child wrote the record.
    std::string who = t->getField(rec, 0).str.substr(0, 2);
    int seq = static_cast<int>(t->getField(rec, 1).num);
    // The map starts each child at 0, as the children do, so a gap or a reordering fails here.
    EXPECT_EQ(seq, next[who]++) << "records of one process keep their order";
    seen.insert(who + "-" + std::to_string(seq));
  }
  // 1000 distinct child-and-sequence pairs means no record was written twice.
  EXPECT_EQ(seen.size(), 4u * perChild);
}

TEST(DbfSharing, AFailedWriteLeavesACountThatMatchesTheData) {
  for (const char* mode : {"shared", "exclusive"}) {
    testsupport::TempDir dir;
    const std::string path = makeTable(dir, 5);
    size_t hdr, rec;
    {
      auto t = Dbf::open(path, OpenMode::Shared);
      hdr = t->headerLength();
      rec = t->recordLength();
    }
    // Room for 7.5 more records.
    const size_t limit = hdr + 12 * rec + rec / 2;
    // The child must end on the expected Io error; exit 0 says it did.
    EXPECT_EQ(testsupport::runChildren("dbf_write_until_full", {{path, mode, std::to_string(limit)}})[0], 0) << mode;

    auto t = Dbf::open(path, OpenMode::Shared);
    const uint32_t n = t->recordCount();
    // The count in the header never claims records past the end of the file, even though the last
    // write stopped half way.
    EXPECT_LE(hdr + n * rec, std::filesystem::file_size(path)) << mode;
    EXPECT_GE(n, 5u) << mode;
    std::string r;
    for (uint32_t i = 1; i <= n; ++i) {
      t->readRecord(i, r);
      // Records 1..5 are the parent's with NUM 1..5; from record 6 on they are the child's,
      // numbered from 0, so record 6 holds 0 and record 7 holds 1.
      EXPECT_EQ(t->getField(r, 1).num, i <= 5 ? i : i - 6) << mode << " record " << i;
    }
  }
}
