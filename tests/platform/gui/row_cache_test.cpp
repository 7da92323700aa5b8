#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <random>

#include "platform/db/workspace.h"
#include "platform/gui/grid_testing.h"
#include "platform/gui/row_cache.h"

using namespace platform::db;
using namespace gridtesting;
using platform::gui::RowCache;

namespace {

std::vector<uint32_t> rowsOf(const RowCache& rows, Cursor& c) {
  std::vector<uint32_t> out;
  for (int r = 0; r < rows.count(); ++r) out.push_back(rows.recnoAt(c, r));
  return out;
}

std::string codeOf(const Table& t, const std::string& rec) {
  return t.dbf().getField(rec, t.dbf().fieldIndex("CODIGO")).str;
}

// 10,000 plots "000000".."009999" added in shuffled order.
void makeManyPlots(const testsupport::TempDir& dir, int n) {
  std::vector<int> codes(static_cast<size_t>(n));
  std::iota(codes.begin(), codes.end(), 0);
  std::shuffle(codes.begin(), codes.end(), std::mt19937(11));
  std::vector<Plot> rows;
  for (int code : codes) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06d", code);
    rows.push_back({buf, "Parcela", code % 2 ? "001" : "002", 1, Date{}, true});
  }
  makePlots(dir, rows);
}

}  // namespace

// Rows, record numbers and the cursor's row agree with what the cursor visits, in every mode;
// the cursor is where it was after each call.
TEST(RowCache, RowsAreWhatTheCursorVisitsInEveryMode) {
  testsupport::TempDir dir;
  makePlots(dir, smallSet());
  Workspace ws(dir.path().string());
  Cursor& c = ws.open("PARCELAS", "PARCELAS");
  struct Case {
    const char* name;
    std::function<void()> set;
    bool indexed;
  };
  const std::vector<Case> cases = {
      {"tag", [&] { c.setOrder("CODIGO"); }, true},
      {"scoped tag", [&] { c.setOrder("GRUPO"); c.setScope(Value::ofChar("001")); }, true},
      {"descending, scoped",
       [&] { c.setOrder("DESCOD"); c.setScope(Value::ofChar("000005"), Value::ofChar("000002")); }, true},
      {"record order", [&] { c.clearScope(); c.setOrder(0); }, false},
      {"filtered", [&] { c.setOrder("NOMBRE"); c.setFilter("ACTIVO"); }, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    k.set();
    const std::vector<uint32_t> expected = walk(c);
    ASSERT_FALSE(expected.empty());
    c.goTop();
    c.skip();
    const uint32_t here = c.recno();
    RowCache rows;
    rows.refresh(&c);
    EXPECT_EQ(rows.indexed(), k.indexed);
    EXPECT_EQ(c.recno(), here);
    EXPECT_EQ(rowsOf(rows, c), expected);
    EXPECT_EQ(rows.rowOf(c), 1);
    for (int r = static_cast<int>(expected.size()) - 1; r >= 0; --r) {  // read from the bottom up
      const RowCache::Row* row = rows.row(c, r);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->recno, expected[static_cast<size_t>(r)]);
      std::string rec;
      c.table().read(row->recno, rec);
      EXPECT_EQ(row->rec, rec);
    }
    EXPECT_EQ(c.recno(), here);
    EXPECT_EQ(rows.row(c, -1), nullptr);
    EXPECT_EQ(rows.row(c, rows.count()), nullptr);
    EXPECT_EQ(rows.recnoAt(c, rows.count()), 0u);
    c.clearFilter();
  }
}

// Scrolling through 10,000 rows both ways and jumping about: every row right, the records read
// about once each, the rows held and the anchors bounded.
TEST(RowCache, ReadsAWindowAndWalksFromAnchors) {
  constexpr int kRows = 10000;
  testsupport::TempDir dir;
  makeManyPlots(dir, kRows);
  Workspace ws(dir.path().string());
  Cursor& c = ws.open("PARCELAS", "PARCELAS");
  c.setOrder("CODIGO");
  RowCache rows;
  rows.refresh(&c);
  ASSERT_EQ(rows.count(), kRows);
  // The count comes from the index; only the first screenful of rows is read with it.
  EXPECT_EQ(rows.recordReads(), static_cast<uint64_t>(RowCache::kHead));

  auto expectRow = [&](int r) {
    const RowCache::Row* row = rows.row(c, r);
    ASSERT_NE(row, nullptr) << r;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06d", r);
    EXPECT_EQ(codeOf(c.table(), row->rec), buf);
  };
  for (int r = 0; r < kRows; ++r) expectRow(r);
  EXPECT_LT(rows.recordReads(), static_cast<uint64_t>(kRows) + RowCache::kChunk);
  EXPECT_LE(rows.rowsHeld(), RowCache::kCacheRows + RowCache::kChunk);
  for (int r = kRows - 1; r >= 0; --r) expectRow(r);
  EXPECT_LE(rows.rowsHeld(), RowCache::kCacheRows + RowCache::kChunk);

  // A row let go and read again is a new read: what was made from the old one is stale.
  const uint64_t first = rows.row(c, 0)->serial;
  for (int r = kRows - static_cast<int>(RowCache::kCacheRows) - RowCache::kChunk; r < kRows; ++r) expectRow(r);
  EXPECT_NE(rows.row(c, 0)->serial, first);

  // Far jumps walk from the nearest anchor; the anchors (about one per window read) stay a
  // small fraction of the rows.
  std::mt19937 rng(3);
  for (int i = 0; i < 200; ++i) expectRow(static_cast<int>(rng() % kRows));
  EXPECT_LT(rows.anchorsHeld(), static_cast<size_t>(kRows / 10));

  // The descending scope counts from its own first key.
  c.setOrder("DESCOD");
  c.setScope(Value::ofChar("0050"), Value::ofChar("0049"));
  rows.refresh(&c);
  ASSERT_EQ(rows.count(), 200);
  EXPECT_EQ(codeOf(c.table(), rows.row(c, 0)->rec), "005099");
  EXPECT_EQ(codeOf(c.table(), rows.row(c, 199)->rec), "004900");
  ASSERT_TRUE(c.seek(Value::ofChar("005000")));
  EXPECT_EQ(rows.rowOf(c), 99);
}

// A change by any cursor makes the rows stale until the next refresh; a read that fails goes to
// the error handler and leaves the row out.
TEST(RowCache, StaleAfterAChangeAndErrorsReported) {
  testsupport::TempDir dir;
  makePlots(dir, smallSet());
  Workspace ws(dir.path().string());
  Cursor& c = ws.open("PARCELAS", "PARCELAS");
  Cursor& other = ws.open("OTRA", "PARCELAS");
  c.setOrder("CODIGO");
  std::vector<std::string> errors;
  RowCache rows;
  rows.setErrorHandler([&](const std::exception& e) { errors.push_back(e.what()); });
  EXPECT_TRUE(rows.stale(&c));  // never refreshed
  rows.refresh(&c);
  EXPECT_FALSE(rows.stale(&c));
  other.append(valuesOf({"000007", "Nueva", "001", 1, Date{}, true}));
  EXPECT_TRUE(rows.stale(&c));
  rows.refresh(&c);
  EXPECT_FALSE(rows.stale(&c));
  EXPECT_EQ(rows.count(), 7);
  EXPECT_TRUE(rows.stale(nullptr));  // the table went away

  // The table file cut short behind the engine's back: the rows beyond it cannot be read (the
  // rows read before the cut are kept until the next refresh).
  std::filesystem::resize_file(dir.file("PARCELAS.DBF"), c.table().dbf().headerLength());
  rows.refresh(&c);
  EXPECT_EQ(rows.row(c, 6), nullptr);
  EXPECT_FALSE(errors.empty());
  EXPECT_TRUE(errors.empty() || !errors.front().empty());
}
