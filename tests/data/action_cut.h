#pragma once
// A user action of several tables cut at every write in turn: a station (a child process of its
// own) runs the action and ends half-way through its n-th write, for n = 1, 2, ... until the
// action gets through whole, while a second station keeps saving in the same folder (a row of
// one of the action's tables changed, an expense added, over and over). Then the start with the
// folder to itself, and the caller's check of the action's tables; the second station's saves
// are all there. Include in one file of a test program only (it registers a child).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/store_testing.h"
#include "data/tables.h"
#include "platform/db/file.h"

namespace actioncut {

namespace fs = std::filesystem;

// Copies every file of `from` over `to`, and removes from `to` what `from` lacks.
inline void mirror(const fs::path& from, const fs::path& to) {
  for (const auto& e : fs::directory_iterator(to))
    if (e.is_regular_file() && !fs::exists(from / e.path().filename())) fs::remove(e.path());
  for (const auto& e : fs::directory_iterator(from))
    if (e.is_regular_file()) fs::copy_file(e.path(), to / e.path().filename(), fs::copy_options::overwrite_existing);
}

// The second station's row: `alias` row `recno`, its text field `field` written with "R<round>".
struct Busy {
  std::string alias;
  uint32_t recno;
  std::string field;
};

// Runs the child `action` (args: folder, n, then `actionArgs`) cut at every write, the second station working on
// `busy`; after each start `check` gets the started folder and whether the action got through
// whole in the station that ran it (it ended 0); it must find the action whole or absent. The
// folder as `f` holds it (closed) is the state before every run.
inline void cutAtEveryWrite(storetest::Folder& f, const std::string& action, const std::vector<std::string>& actionArgs,
                           const Busy& busy, const std::function<void(storetest::Folder&, bool through)>& check) {
  testsupport::TempDir pristine;
  mirror(f.dir.path(), pristine.path());
  const std::string folder = f.path();
  for (int n = 1;; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    if (n >= 150) {
      ADD_FAILURE() << "the action never got through";
      break;
    }
    mirror(pristine.path(), f.dir.path());
    const std::string ready = folder + "/.ready", stop = folder + "/.stop", rounds = folder + "/.rounds";
    const int station = testsupport::startChild(
        "busy_station", {folder, busy.alias, std::to_string(busy.recno), busy.field, ready, stop, rounds});
    EXPECT_TRUE(storetest::waitForFile(ready));
    std::vector<std::string> args{folder, std::to_string(n)};
    args.insert(args.end(), actionArgs.begin(), actionArgs.end());
    const std::vector<int> rc = testsupport::runChildren(action, {args});
    storetest::touch(stop);
    EXPECT_EQ(testsupport::waitChild(station), 0);
    // 137: ended in the write, as a kill leaves it.
    EXPECT_TRUE(rc == std::vector<int>{0} || rc == std::vector<int>{137}) << "the station ended " << rc.at(0);
    const int done = std::stoi(indextest::readFile(rounds));
    fs::remove(ready);
    fs::remove(stop);
    fs::remove(rounds);
    f.fakes.prompter.shown.clear();
    f.s().startUp();
    // The second station's saves, every one acknowledged.
    EXPECT_EQ(storetest::liveRecords(folder, "GASTOS").size() - storetest::liveRecords(pristine.path().string(), "GASTOS").size(),
              static_cast<size_t>(done));
    if (done > 0) {
      platform::db::Cursor& b = f.c(busy.alias.c_str());
      b.go(busy.recno);
      EXPECT_EQ(b.trimmed(busy.field).toStdString(), "R" + std::to_string(done));
    }
    const bool through = rc == std::vector<int>{0};
    check(f, through);
    for (const char* t : {busy.alias.c_str(), "GASTOS"}) EXPECT_TRUE(indextest::tagsMatchTable(f.c(t).table())) << t;
    f.s().closeAll();
    if (through) break;
  }
}

// The station of the child `action` above: on the folder args[0], made ready by `prepare` (its
// rows gone to, its form filled), which returns the action; the station does not outlive the
// action's args[1]-th write. Ends 0 when the action says it went through, 2 when it did not, 1
// on an error (said on the error output).
inline int station(const std::vector<std::string>& args,
                   const std::function<std::function<bool()>(storetest::ChildStation&)>& prepare) {
  try {
    storetest::ChildStation st(args.at(0));
    const std::function<bool()> action = prepare(st);
    platform::db::File::endProcessAtWrite(std::stoull(args.at(1)));
    const bool through = action();
    platform::db::File::endProcessAtWrite(0);
    return through ? 0 : 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

}  // namespace actioncut

// The second station: saves until the stop file appears, then says how many rounds it saved.
// args: folder, alias, recno, field, ready file, stop file, rounds file.
AGRO_CHILD(busy_station) {
  try {
    int done = 0;
    {
      storetest::ChildStation st(args.at(0));
      platform::db::Cursor& c = st.store.cursor(args.at(1));
      platform::db::Cursor& g = st.store.cursor(tables::alias::GASTOS.name);
      const uint32_t recno = static_cast<uint32_t>(std::stoul(args.at(2)));
      storetest::touch(args.at(4));
      while (!std::filesystem::exists(args.at(5)) || done == 0) {
        c.go(recno);
        const std::string value = "R" + std::to_string(done + 1);
        if (!data::saveChange(st.store.services(), c, [&](platform::db::Cursor& row) {
              row.replace(data::Row().set(args.at(3), value.c_str()).values());
            }))
          return 2;
        {
          data::SaveLock lock(g, data::SaveLock::Append, st.clock);
          if (!lock) return 2;
          g.append(data::Row().set("NExplota", "   1").set("Concepto", value.c_str()).values());
          g.commit();
        }
        ++done;
      }
    }
    std::ofstream(args.at(6)) << done;
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
