// RECLOCK's timing against a row another process holds, and the save pattern.
#include <gtest/gtest.h>

#include "data/tables.h"
#include "platform/db/table.h"
#include "store_testing.h"

namespace {

using namespace storetest;
using platform::db::RowValues;
using platform::db::Table;
using Tones = std::vector<std::pair<int, int>>;
// The tones a failed save plays, as the fake sound records them. Both save tests expect exactly
// this sequence.
const Tones kFailTones = {{400, 2}, {200, 2}};

}  // namespace

// args: folder, table, what ("record <n>", "append", "open"), ready file, release file.
AGRO_CHILD(store_hold) {
  // The holder process opens the table shared and takes the lock asked for; "open" takes none. It
  // creates the ready file and then waits for the release file. Exit codes: 0 released, 1
  // exception, 2 lock refused, 3 release never came.
  try {
    auto t = Table::open(platform::findFile(args.at(0), args.at(1) + ".DBF"), OpenMode::Shared);
    const std::string& what = args.at(2);
    bool ok = true;
    // "record 7" locks record 7: the number is read after the seven characters of "record ".
    if (what.rfind("record ", 0) == 0) ok = t->lock(static_cast<uint32_t>(std::stoul(what.substr(7))));
    // The header lock is the one an append needs, so holding it blocks other copies from adding
    // rows.
    if (what == "append") ok = t->lockHeader();
    if (!ok) return 2;
    touch(args.at(3));
    return waitForFile(args.at(4), 120) ? 0 : 3;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

namespace {

struct LockFolder : Folder {
  LockFolder() {
    start();
    // One GASTOS row, so record 1 exists for the other process to hold.
    add("GASTOS", data::Row().set("NExplota", "   1").set("Concepto", "GASOIL").set("Importe", 10.0));
  }
};

TEST(Reclock, TimingAgainstARowAnotherProcessHolds) {
  LockFolder f;
  Holder other(f.path(), "GASTOS", "record 1");
  ASSERT_TRUE(other.holding());
  Cursor& g = f.c("GASTOS");
  g.goTop();

  // seconds -> waits of half a second between tries (5 s: 11 tries, the first two at once)
  for (const auto& [seconds, waits] : std::vector<std::pair<int, size_t>>{{5, 10}, {2, 4}, {1, 2}}) {
    // Cleared so each case counts only its own waits.
    f.fakes.clock.sleeps.clear();
    // On the fake clock no real time passes. RECLOCK gives up with false once the seconds are
    // spent.
    EXPECT_FALSE(data::RECLOCK(g, f.fakes.clock, seconds)) << seconds;
    EXPECT_EQ(f.fakes.clock.sleeps, std::vector<int>(waits, 500)) << seconds;
  }

  // 0: until it succeeds; the other copy lets go after a few waits
  struct ReleasingClock : testsupport::FakeClock {
    Holder* holder = nullptr;
    // The other process lets go after the thirtieth wait. With 0 seconds RECLOCK keeps trying, and
    // the try after that wait succeeds.
    void sleepMs(int ms) override {
      FakeClock::sleepMs(ms);
      if (sleeps.size() == 30) holder->release();
    }
  } clock;
  clock.holder = &other;
  EXPECT_TRUE(data::RECLOCK(g, clock, 0));
  EXPECT_EQ(clock.sleeps.size(), 30u);
  g.unlock();
  // release returns the holder's exit code. 0 means it saw the release file.
  EXPECT_EQ(other.release(), 0);
}

TEST(Reclock, FreeRowLocksAtOnce) {
  LockFolder f;
  Cursor& g = f.c("GASTOS");
  g.goTop();
  EXPECT_TRUE(data::RECLOCK(g, f.fakes.clock, 5));
  EXPECT_TRUE(f.fakes.clock.sleeps.empty());
  g.unlock();
  g.goBottom();
  // Skipping past the last row leaves the cursor at end of file, where no record exists.
  g.skip();
  EXPECT_FALSE(data::RECLOCK(g, f.fakes.clock, 5)) << "no row to lock at the end of the table";
}

TEST(SavePattern, ChangeOfAHeldRowWritesNothingAndSaysSo) {
  LockFolder f;
  Holder other(f.path(), "GASTOS", "record 1");
  ASSERT_TRUE(other.holding());
  Cursor& g = f.c("GASTOS");
  g.goTop();
  // The row as it was shown is passed to saveChange with the new values.
  const data::ShownRow shown(g);
  EXPECT_FALSE(data::saveChange(f.s().services(), g, shown, RowValues().set(tables::GASTOS::Concepto, "OTRO")));
  EXPECT_EQ(f.fakes.sound.tones, kFailTones);
  ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
  EXPECT_EQ(f.fakes.prompter.shown[0].kind, testsupport::Shown::Info);
  EXPECT_EQ(f.fakes.prompter.shown[0].text, "No es posible la modificación;inténtelo más tarde, por favor.");
  other.release();
  g.goTop();
  // The held row refused the change, so the file still holds GASOIL.
  EXPECT_EQ(g.trimmed("Concepto"), "GASOIL");

  // free again: written, released, committed
  EXPECT_TRUE(data::saveChange(f.s().services(), g, shown, RowValues().set(tables::GASTOS::Concepto, "OTRO").set(tables::GASTOS::Importe, 12.5)));
  // After a successful save the row's lock is released again.
  EXPECT_FALSE(g.table().isLocked(g.recno()));
  // The rows are read straight from the file, so the change was written to disk.
  const auto rows = liveRecords(f.path(), "GASTOS");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].find("OTRO"), std::string::npos);
}

TEST(SavePattern, NewRowWhileTheTableIsHeldLeavesNoBlankRow) {
  LockFolder f;
  Holder other(f.path(), "GASTOS", "append");
  ASSERT_TRUE(other.holding());
  Cursor& g = f.c("GASTOS");
  EXPECT_FALSE(data::saveNew(f.s().services(), g, RowValues().set(tables::GASTOS::NExplota, "   1").set(tables::GASTOS::Concepto, "NUEVO")));
  EXPECT_EQ(f.fakes.sound.tones, kFailTones);
  ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
  EXPECT_EQ(f.fakes.prompter.shown[0].text, "No es posible añadir el registro;inténtelo más tarde, por favor.");
  // Still one record in the file: the refused append left no blank row.
  EXPECT_EQ(fileRecords(f.path(), "GASTOS"), 1u);
  other.release();

  EXPECT_TRUE(data::saveNew(f.s().services(), g, RowValues().set(tables::GASTOS::NExplota, "   1").set(tables::GASTOS::Concepto, "NUEVO")));
  EXPECT_EQ(g.trimmed("Concepto"), "NUEVO");
  EXPECT_EQ(fileRecords(f.path(), "GASTOS"), 2u);
}

}  // namespace
