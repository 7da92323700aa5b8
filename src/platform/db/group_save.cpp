#include "platform/db/group_save.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <unistd.h>

#include "platform/db/error.h"
#include "platform/db/file.h"
#include "platform/db/journal.h"
#include "platform/db/table.h"
#include "platform/db/use_mark.h"
#include "platform/files.h"

namespace platform::db {

namespace fs = std::filesystem;

namespace {

// The record: magic, the group's id, the number of tables, then for each table its state (P:
// its journal may hold writes to undo; U: undone) and its file name in 32 bytes, then a check sum
// of everything but the states (the only bytes ever written again).
constexpr char kMagic[4] = {'A', 'G', 'G', '1'};
constexpr size_t kNameBytes = 32;
constexpr size_t kEntryBytes = 1 + kNameBytes;
constexpr size_t kHead = 12;
constexpr char kPending = 'P';
constexpr char kUndone = 'U';

// The lock bytes a save of one table takes (see XBASE-FORMATS.md and dbf.cpp): the table's
// append lock and its journal's lock, and the index's lock byte; and where the index marks an
// update being written.
constexpr uint64_t kAppendByte = 0x7FFFFFFE;
constexpr uint64_t kJournalByte = 0x80000000;
constexpr uint64_t kIndexLockByte = 0x7FFFFFFE;
constexpr uint64_t kIndexUpdatingAt = 490;
constexpr uint8_t kIndexUpdatingMark = 0xA5;

void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
uint32_t get32(const char* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(p[i]);
  return v;
}

uint32_t checksum(const std::string& bytes) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The states are left out: noting a table undone must not break the sum.
    if (i >= kHead && (i - kHead) % kEntryBytes == 0) continue;
    h ^= static_cast<uint8_t>(bytes[i]);
    h *= 16777619u;
  }
  return h;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string fileNameOf(const std::string& path) { return fs::path(path).filename().string(); }
std::string folderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

struct Record {
  uint32_t id = 0;
  std::vector<std::string> names;
  std::vector<char> states;
};

// The record as it stands; false when it is not there or not whole.
bool readRecord(const std::string& path, Record& out, std::string* bytes = nullptr) {
  std::string b;
  try {
    File f = File::open(path, File::Mode::ReadOnly);
    b.resize(static_cast<size_t>(std::min<uint64_t>(f.size(), 64 * 1024)));
    b.resize(f.readSome(0, b.data(), b.size()));
  } catch (const DbError&) {
    return false;
  }
  if (b.size() < kHead + 4 || std::memcmp(b.data(), kMagic, 4) != 0) return false;
  const uint32_t n = get32(b.data() + 8);
  if (n > 1024 || b.size() != kHead + n * kEntryBytes + 4) return false;
  if (get32(b.data() + b.size() - 4) != checksum(b.substr(0, b.size() - 4))) return false;
  out.id = get32(b.data() + 4);
  for (uint32_t i = 0; i < n; ++i) {
    const char* e = b.data() + kHead + i * kEntryBytes;
    out.states.push_back(e[0]);
    out.names.emplace_back(e + 1, strnlen(e + 1, kNameBytes));
  }
  if (bytes) *bytes = std::move(b);
  return true;
}

uint32_t freshId() {
  static std::mt19937 gen([] {
    std::random_device rd;
    const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return rd() ^ static_cast<uint32_t>(now) ^ static_cast<uint32_t>(now >> 32) ^ (static_cast<uint32_t>(::getpid()) << 16);
  }());
  uint32_t id = 0;
  while (id == 0) id = gen();
  return id;
}

// The journal beside a table, undone by a copy that holds none of the table's locks: only when
// it can take them all at once (a live copy holding one is in a save of that table, and undoes
// the journal itself first).
Journal::Rollback undoUnheld(const std::string& path) {
  std::error_code ec;
  File table = File::open(path);
  if (!table.tryLock(kAppendByte, 1, File::LockType::Exclusive)) return {};
  if (!table.tryLock(kJournalByte, 1, File::LockType::Exclusive)) return {};
  const fs::path p(path);
  const std::string indexPath = platform::findFile(p.parent_path().string(), p.stem().string() + ".CDX");
  File index;
  if (fs::exists(indexPath, ec)) {
    index = File::open(indexPath);
    if (!index.tryLock(kIndexLockByte, 1, File::LockType::Exclusive)) return {};
  }
  uint8_t lengths[4];
  table.readExact(8, lengths, 4);
  const uint32_t headerLength = uint32_t{lengths[0]} | (uint32_t{lengths[1]} << 8);
  const uint32_t recordLength = uint32_t{lengths[2]} | (uint32_t{lengths[3]} << 8);
  const Journal::Rollback back =
      Journal::rollBack(path, table, headerLength, recordLength, Journal::tieOf(path, table, headerLength));
  if (back.restored == 0 && back.dropped == 0) return back;
  UseMark::markInDoubt(path);
  if (index.isOpen()) {
    // Its keys may be the undone records': every copy's next lock of it finds the mark of an
    // update that never ended and makes it again from the records.
    index.writeExact(kIndexUpdatingAt, &kIndexUpdatingMark, 1);
    index.sync();
  }
  return back;
}

// A table of a standing group, undone by a copy that holds none of its locks.
void undoTableOfGroup(const std::string& folder, const std::string& name, uint32_t group) {
  const std::string path = platform::findFile(folder, name);
  std::error_code ec;
  if (!fs::exists(path, ec)) return;
  if (!fs::exists(Journal::pathFor(path), ec)) {
    // Every journal of the group was on disk before its record was: this one is lost, and what
    // the group wrote to this table can no longer be taken back.
    Journal::stop(path);
    UseMark::markInDoubt(path);
    return;
  }
  if (Journal::groupOf(path) != group) return;  // not whole, or another save's: its own writer decides
  undoUnheld(path);
}

}  // namespace

std::string GroupSave::recordPath(const std::string& tablePath, uint32_t group) {
  char name[16];
  std::snprintf(name, sizeof name, "%08X.GRP", group);
  return (fs::path(folderOf(tablePath)) / name).string();
}

bool groupPending(const std::string& tablePath, uint32_t group) {
  std::error_code ec;
  return fs::exists(GroupSave::recordPath(tablePath, group), ec);
}

void noteGroupTableUndone(const std::string& tablePath, uint32_t group) noexcept {
  try {
    const std::string path = GroupSave::recordPath(tablePath, group);
    Record r;
    if (!readRecord(path, r)) {
      // Not whole: its writer died before its sync ended, so before any table of the group was
      // written. The journals naming it undo nothing once it is gone.
      std::error_code ec;
      if (fs::exists(path, ec)) {
        File::remove(path);
        File::syncFolderOf(path);
      }
      return;
    }
    if (r.id != group) return;
    const std::string name = upper(fileNameOf(tablePath));
    bool all = true;
    {
      File f = File::open(path);
      for (size_t i = 0; i < r.names.size(); ++i) {
        if (upper(r.names[i]) == name && r.states[i] != kUndone) {
          f.writeExact(kHead + i * kEntryBytes, &kUndone, 1);
          f.sync();
          r.states[i] = kUndone;
        }
        all = all && r.states[i] == kUndone;
      }
    }
    if (all) {
      File::remove(path);
      File::syncFolderOf(path);
    }
  } catch (...) {
    // the record stays; the next journal of the group found is undone again, to no effect
  }
}

size_t removeSpentGroupRecords(const std::string& folder) noexcept {
  size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (upper(p.extension().string()) != ".GRP") continue;
    try {
      Record r;
      bool spent = true;
      // One never written whole was left before any table of its group was touched.
      if (readRecord(p.string(), r)) {
        std::error_code e;
        for (const std::string& name : r.names)
          spent = spent && !fs::exists(Journal::pathFor(platform::findFile(folder, name)), e);
      }
      if (!spent) continue;
      File::remove(p.string());
      ++removed;
    } catch (...) {
      // it stays, as harmless as it was
    }
  }
  if (removed > 0) {
    try {
      File::syncFolderOf((fs::path(folder) / "x").string());
    } catch (...) {
      // one brought back by a cut is removed by the next run the same way
    }
  }
  return removed;
}

bool undoLeftSave(const std::string& tablePath) noexcept {
  try {
    std::error_code ec;
    if (!fs::exists(Journal::pathFor(tablePath), ec)) return false;
    const Journal::Rollback back = undoUnheld(tablePath);
    if (back.group != 0) undoGroupElsewhere(tablePath, back.group);
    return back.found && back.refused.empty();
  } catch (...) {
    return false;
  }
}

void undoGroupElsewhere(const std::string& tablePath, uint32_t group) noexcept {
  Record r;
  if (!readRecord(GroupSave::recordPath(tablePath, group), r) || r.id != group) return;
  const std::string self = upper(fileNameOf(tablePath));
  for (size_t i = 0; i < r.names.size(); ++i) {
    if (r.states[i] == kUndone || upper(r.names[i]) == self) continue;
    try {
      undoTableOfGroup(folderOf(tablePath), r.names[i], group);
    } catch (...) {
      // left to that table's own next writer, who finds its journal as this copy did
    }
  }
}

GroupSave::GroupSave(std::vector<std::shared_ptr<Table>> tables) {
  for (auto& t : tables)
    if (t && t->mode() == OpenMode::Shared) tables_.push_back(std::move(t));
  // One order for every copy: by file name, then by folder.
  std::sort(tables_.begin(), tables_.end(), [](const auto& a, const auto& b) {
    const std::string an = upper(fileNameOf(a->path())), bn = upper(fileNameOf(b->path()));
    return an != bn ? an < bn : a->path() < b->path();
  });
  tables_.erase(std::unique(tables_.begin(), tables_.end()), tables_.end());
  for (size_t i = 1; i < tables_.size(); ++i)
    if (folderOf(tables_[i]->path()) != folderOf(tables_[0]->path()))
      throw DbError(DbError::Kind::Usage, "Un guardado de varias tablas exige que estén en la misma carpeta.");
}

GroupSave::~GroupSave() {
  if (committed_ || held_.empty()) return;
  if (!begun_) {
    letGo(false);
    return;
  }
  undo();
}

bool GroupSave::tryBegin() {
  if (begun_) return true;
  for (auto& t : tables_) {
    if (!t->tryHoldForGroup()) {
      for (auto h = held_.rbegin(); h != held_.rend(); ++h) (*h)->releaseGroupHold();
      held_.clear();
      return false;
    }
    held_.push_back(t.get());
  }
  if (held_.empty()) {
    begun_ = true;
    return true;
  }
  size_t entered = 0;
  try {
    id_ = held_.size() > 1 ? freshId() : 0;
    if (id_ != 0) {
      record_ = recordPath(held_.front()->path(), id_);
      std::error_code ec;
      while (fs::exists(record_, ec)) record_ = recordPath(held_.front()->path(), id_ = freshId());
    }
    for (Table* t : held_) {
      t->beginGroup(id_);
      ++entered;
    }
    for (Table* t : held_) t->syncGroupJournal();
    // Every journal's name on disk before the record that says they must be there.
    File::syncFolderOf(held_.front()->path());
    if (id_ != 0) {
      std::string bytes(kMagic, 4);
      put32(bytes, id_);
      put32(bytes, static_cast<uint32_t>(held_.size()));
      for (Table* t : held_) {
        std::string name = fileNameOf(t->path());
        name.resize(kNameBytes, '\0');
        bytes.push_back(kPending);
        bytes += name;
      }
      put32(bytes, checksum(bytes));
      recordBytes_ = bytes;
      File f = File::create(record_, false);
      f.writeExact(0, bytes.data(), bytes.size());
      f.sync();
      File::syncFolderOf(record_);
    }
  } catch (...) {
    // Nothing of any table is written yet: the journals go unused, the record with them.
    for (size_t i = 0; i < held_.size(); ++i) {
      if (i < entered)
        held_[i]->endGroup(true, true);
      else
        held_[i]->releaseGroupHold();
    }
    held_.clear();
    if (!record_.empty()) {
      try {
        File::remove(record_);
      } catch (...) {
        // a record whose journals are gone names nothing to undo
      }
    }
    throw;
  }
  begun_ = true;
  return true;
}

void GroupSave::commit() {
  if (!begun_ || committed_) return;
  // One after the other: on the disks measured, syncs of several files side by side took no
  // less than in turn.
  for (Table* t : held_) t->syncGroup();
  if (id_ != 0) {
    // The commit: from here the journals belong to a saved action.
    File::remove(record_);
    try {
      File::syncFolderOf(record_);
    } catch (...) {
      // Whether the record's removal is on disk nobody can say: the action is refused, so the
      // record comes back and the destructor undoes it all.
      try {
        File f = File::create(record_, false);
        f.writeExact(0, recordBytes_.data(), recordBytes_.size());
        f.sync();
        File::syncFolderOf(record_);
      } catch (...) {
        // the disk takes nothing more: what it kept decides
      }
      throw;
    }
  }
  committed_ = true;
  letGo(true);
}

void GroupSave::letGo(bool committed) noexcept {
  // A group of one table removes its journal for good, as a save of one table does.
  for (auto t = held_.rbegin(); t != held_.rend(); ++t) {
    if (begun_)
      (*t)->endGroup(committed, id_ == 0);
    else
      (*t)->releaseGroupHold();
  }
  if (!committed) return;
  held_.clear();
}

void GroupSave::undo() noexcept {
  letGo(false);
  // Each table put back from its journal by this copy, as the next writer would: the first
  // undoes the others it can take at once, and each of the rest finds its own journal.
  for (Table* t : held_) t->undoAfterGroup();
  held_.clear();
}

}  // namespace platform::db
