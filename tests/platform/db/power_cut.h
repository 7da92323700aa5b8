#pragma once
// Every state of the disk a power cut could leave behind some programs' work. The programs
// (test children, usually several at once) record what they do to files through the engine's
// file layer (File::recordTo, one record file for all of them); from that record and the folder
// as it lay when the record began, this rebuilds the folder as a cut after any operation could
// leave it. A write or size change is on disk for good once a sync of its file follows it (by
// any program: the system keeps one copy of a file's pages); a file made, renamed or removed is
// so once a sync of the folder follows it. At each cut the operations not yet on disk may each
// have reached it or not: the states tried are none of them, all of them, each one alone, all
// but each one, and some random choices. What the programs were told was saved reaches the
// test as the notes they recorded (File::noteInRecord) before the cut.
//
// Used by the engine's tests and by those of actions over several tables: a test runs its
// programs with the record on, then walks the states with forEachState and, in each, starts
// as the program would with the folder to itself and checks what it finds.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/db/file.h"

namespace powercut {

namespace fs = std::filesystem;
using Event = platform::db::File::Event;
using Files = std::map<std::string, std::string>;  // file name -> bytes

inline std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The regular files of a folder (not its sub-folders), by name.
inline Files filesOf(const fs::path& folder) {
  Files out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file()) out[e.path().filename().string()] = readBytes(e.path());
  return out;
}

// The folder holds exactly `files` afterwards.
inline void putFiles(const fs::path& folder, const Files& files) {
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file() && !files.count(e.path().filename().string())) fs::remove(e.path());
  for (const auto& [name, bytes] : files) {
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

class Disk {
 public:
  struct Op {
    Event kind{};
    std::string name;  // file name, without its folder
    std::string to;    // a rename's new name; a note's text
    uint64_t offset = 0;
    std::string data;
    int file = -1;        // the file (not the name) it acts on, numbered as they appear
    size_t durableAt = SIZE_MAX;  // the first cut at which it is on disk for good
  };

  struct State {
    size_t cut = 0;                  // operations that happened before the cut
    std::vector<std::string> notes;  // recorded before the cut, in order
    std::string chosen;              // which operations not yet synced reached the disk
    Files files;
  };

  // `base`: the folder's files when the record began, all of them on disk for good. With
  // `only`, the operations on other files are left out (they stay as in `base` in every state):
  // fewer states, where a test looks at some tables of a folder that holds many.
  explicit Disk(Files base, const std::string& recordPath, std::function<bool(const std::string&)> only = nullptr)
      : base_(std::move(base)), only_(std::move(only)) {
    for (const auto& [name, bytes] : base_) {
      bound_[name] = static_cast<int>(contents_.size());
      contents_.push_back(bytes);
    }
    read(recordPath);
  }

  const std::vector<Op>& ops() const { return ops_; }
  size_t count(Event kind) const {
    size_t n = 0;
    for (const Op& op : ops_) n += op.kind == kind;
    return n;
  }

  // Calls `check` once for each distinct state of the disk, cut after every operation in turn.
  // With `torn`, also the states where one write not yet synced reached the disk only in part
  // (its first half), those before it whole. Returns how many states it gave.
  size_t forEachState(const std::function<void(const State&)>& check, int randoms = 6, unsigned seed = 1,
                      bool torn = false) const {
    std::unordered_set<size_t> seen;
    size_t given = 0;
    std::mt19937 rng(seed);
    std::vector<std::string> notes;
    for (size_t cut = 0; cut <= ops_.size(); ++cut) {
      if (cut > 0 && ops_[cut - 1].kind == Event::Note) notes.push_back(ops_[cut - 1].to);
      std::vector<size_t> open;  // done before the cut, not yet on disk for good
      for (size_t i = 0; i < cut; ++i)
        if (choosable(ops_[i]) && ops_[i].durableAt > cut) open.push_back(i);
      // For each operation not yet on disk: 0 it did not reach it, 1 it did, 2 in part.
      std::vector<std::vector<uint8_t>> choices;
      choices.emplace_back(open.size(), 0);
      choices.emplace_back(open.size(), 1);
      for (size_t k = 0; k < open.size(); ++k) {
        std::vector<uint8_t> one(open.size(), 0), allBut(open.size(), 1);
        one[k] = 1;
        allBut[k] = 0;
        choices.push_back(one);
        choices.push_back(allBut);
        if (torn && ops_[open[k]].kind == Event::Write && ops_[open[k]].data.size() > 1) {
          std::vector<uint8_t> part(open.size(), 0);
          for (size_t j = 0; j < k; ++j) part[j] = 1;
          part[k] = 2;
          choices.push_back(part);
        }
      }
      for (int r = 0; r < randoms && open.size() > 2; ++r) {
        std::vector<uint8_t> any(open.size());
        for (size_t k = 0; k < open.size(); ++k) any[k] = (rng() & 1) != 0;
        choices.push_back(any);
      }
      for (const std::vector<uint8_t>& choice : choices) {
        std::map<size_t, bool> taken;  // operation -> whole
        std::string chosen;
        for (size_t k = 0; k < open.size(); ++k)
          if (choice[k]) {
            taken[open[k]] = choice[k] == 1;
            chosen += (chosen.empty() ? "" : ",") + std::to_string(open[k]) + (choice[k] == 2 ? "/2" : "");
          }
        State state;
        state.cut = cut;
        state.notes = notes;
        state.chosen = "{" + chosen + "} of " + std::to_string(open.size()) + " not synced";
        state.files = build(cut, taken);
        size_t h = 0;
        for (const auto& [name, bytes] : state.files)
          h = h * 1000003u ^ std::hash<std::string>()(name) ^ (std::hash<std::string>()(bytes) << 1);
        if (!seen.insert(h).second) continue;
        ++given;
        check(state);
        if (::testing::Test::HasFatalFailure()) return given;
      }
    }
    return given;
  }

 private:
  static bool choosable(const Op& op) {
    return op.kind != Event::Note && op.kind != Event::Sync && op.kind != Event::FolderSync;
  }
  static bool namesOnly(Event kind) { return kind == Event::Create || kind == Event::Remove || kind == Event::Rename; }

  void read(const std::string& recordPath) {
    const std::string log = readBytes(recordPath);
    auto get = [&](size_t at, int bytes) {
      uint64_t v = 0;
      for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(log[at + static_cast<size_t>(i)]);
      return v;
    };
    // The files each name stands for as the operations happen, to tell which file each acts on.
    std::map<std::string, int> now = bound_;
    auto fileOf = [&](const std::string& name) {
      auto it = now.find(name);
      if (it != now.end()) return it->second;
      // opened before the record began without being in the folder's copy: taken as empty
      const int f = static_cast<int>(contents_.size());
      contents_.emplace_back();
      now[name] = f;
      bound_[name] = f;
      return f;
    };
    for (size_t at = 0; at + 21 <= log.size();) {
      Op op;
      op.kind = static_cast<Event>(static_cast<uint8_t>(log[at]));
      const size_t pathLength = get(at + 1, 4);
      const std::string path = log.substr(at + 5, pathLength);
      op.offset = get(at + 5 + pathLength, 8);
      const size_t length = get(at + 13 + pathLength, 8);
      const std::string data = log.substr(at + 21 + pathLength, length);
      at += 21 + pathLength + length;
      op.name = fs::path(path).filename().string();
      if (only_ && op.kind != Event::Note && op.kind != Event::FolderSync && !only_(op.name)) continue;
      switch (op.kind) {
        case Event::Note: op.to = data; break;
        case Event::Create:
          op.file = static_cast<int>(contents_.size());
          contents_.emplace_back();
          now[op.name] = op.file;
          break;
        case Event::Remove:
          op.file = fileOf(op.name);
          now.erase(op.name);
          break;
        case Event::Rename:
          op.to = fs::path(data).filename().string();
          op.file = fileOf(op.name);
          now.erase(op.name);
          now[op.to] = op.file;
          break;
        case Event::Write: op.data = data; [[fallthrough]];
        case Event::Truncate:
        case Event::Reserve:
        case Event::Sync: op.file = fileOf(op.name); break;
        case Event::FolderSync: break;
      }
      ops_.push_back(std::move(op));
    }
    // What a later sync puts on disk for good.
    for (size_t i = 0; i < ops_.size(); ++i) {
      Op& op = ops_[i];
      if (!choosable(op)) continue;
      for (size_t j = i + 1; j < ops_.size(); ++j) {
        const Op& s = ops_[j];
        if ((namesOnly(op.kind) && s.kind == Event::FolderSync) ||
            (!namesOnly(op.kind) && s.kind == Event::Sync && s.file == op.file)) {
          op.durableAt = j + 1;
          break;
        }
      }
    }
  }

  Files build(size_t cut, const std::map<size_t, bool>& taken) const {
    std::vector<std::string> contents = contents_;
    std::map<std::string, int> names = bound_;
    for (size_t i = 0; i < cut; ++i) {
      const Op& op = ops_[i];
      const auto chosen = taken.find(i);
      if (!choosable(op) || (op.durableAt > cut && chosen == taken.end())) continue;
      const bool whole = op.durableAt <= cut || chosen->second;
      std::string& bytes = contents[static_cast<size_t>(op.file)];
      switch (op.kind) {
        case Event::Write: {
          // In part: its first half, the file as long as the whole write would make it.
          const size_t length = whole ? op.data.size() : op.data.size() / 2;
          if (bytes.size() < op.offset + op.data.size()) bytes.resize(op.offset + op.data.size(), '\0');
          bytes.replace(op.offset, length, op.data, 0, length);
          break;
        }
        case Event::Truncate: bytes.resize(op.offset, '\0'); break;
        case Event::Reserve:
          if (bytes.size() < op.offset) bytes.resize(op.offset, '\0');
          break;
        case Event::Create: names[op.name] = op.file; break;
        case Event::Remove:
          if (auto it = names.find(op.name); it != names.end() && it->second == op.file) names.erase(it);
          break;
        case Event::Rename:
          if (auto it = names.find(op.name); it != names.end() && it->second == op.file) {
            names.erase(it);
            names[op.to] = op.file;
          }
          break;
        default: break;
      }
    }
    Files out;
    for (const auto& [name, file] : names) out[name] = contents[static_cast<size_t>(file)];
    return out;
  }

  Files base_;
  std::function<bool(const std::string&)> only_;
  std::map<std::string, int> bound_;  // the name of each file of the base, and of files found later
  std::vector<std::string> contents_;
  std::vector<Op> ops_;
};

}  // namespace powercut
