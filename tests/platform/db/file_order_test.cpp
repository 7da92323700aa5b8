/*
 * Tests visitInFileOrder, which takes record numbers in a tag's key order (found with seekKey and
 * keyRecnos), moves the cursor to each record in ascending record order, and gives the callback
 * that record's place in the tag order. The checks confirm the visit order is ascending and that
 * every place maps back to its record number. A child process deletes a record after its number
 * was taken, to show that such a record is passed over.
 */
#include "platform/db/file_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "support/child.h"
#include "support/tempdir.h"

using namespace platform::db;
using platform::expr::Value;

namespace {

// Records 1..n with these names, in this order in the file; tag 1 orders them by name.
std::string makeNames(const testsupport::TempDir& dir, const std::vector<const char*>& names) {
  // One C(12) field with a single tag on NOMBRE; it is tag 0 in the seekKey calls below.
  const std::string path = dir.file("NOMBRES.DBF");
  auto t = Table::create(path, {{"NOMBRE", 'C', 12, 0}});
  t->createIndex({{"NOMBRE", "NOMBRE"}});
  Cursor c(t, "NOMBRES");
  // Appending through the cursor adds each name to the tag as well.
  for (const char* n : names) c.append({{"NOMBRE", Value::ofChar(n)}});
  t->close();
  return path;
}

}  // namespace

// args: table, record number. Another station deleting a record.
AGRO_CHILD(file_order_deleter) {
  try {
    auto t = Table::open(args.at(0), OpenMode::Shared);
    Cursor c(t, "NOMBRES");
    // Errors print to stderr and exit 3, so the parent's comparison with {0} fails and shows why.
    c.go(static_cast<uint32_t>(std::stoul(args.at(1))));
    c.markDeleted();
    t->close();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 3;
  }
}

TEST(FileOrder, ReadsAScopesRecordsForwardAndGivesEachItsPlaceInTheTag) {
  testsupport::TempDir dir;
  // "BEA" appears twice, at records 3 and 7, so the tag holds duplicate keys.
  const std::string path = makeNames(dir, {"BORJA", "ANA", "BEA", "CARLOS", "BRUNO", "ALVARO", "BEA"});
  auto t = Table::open(path, OpenMode::Shared);
  Cursor c(t, "NOMBRES");
  const struct {
    const char* prefix;
    std::vector<uint32_t> recnos;  // in the tag's order
  } cases[] = {{"B", {3, 7, 1, 5}}, {"A", {6, 2}}, {"", {6, 2, 3, 7, 1, 5, 4}}, {"Z", {}}, {"BEA", {3, 7}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.prefix);
    const ReadSession reading(t);
    const std::vector<uint32_t> recnos = keyRecnos(*t, 0, t->seekKey(0, Value::ofChar(k.prefix)));
    ASSERT_EQ(recnos, k.recnos);
    std::vector<uint32_t> visited, places;
    std::vector<std::string> names(recnos.size());
    // `names` is indexed by place, so the check on first letters below also verifies that places
    // follow the tag order.
    visitInFileOrder(c, recnos, [&](size_t place) {
      visited.push_back(c.recno());
      places.push_back(static_cast<uint32_t>(place));
      names[place] = c.trimmed("NOMBRE").toStdString();
    });
    EXPECT_TRUE(std::is_sorted(visited.begin(), visited.end()));
    EXPECT_EQ(visited.size(), recnos.size());
    // Each visited record is the one at the place the callback was given.
    for (size_t i = 0; i < visited.size(); ++i) EXPECT_EQ(recnos[places[i]], visited[i]);
    for (size_t i = 1; i < names.size(); ++i) EXPECT_LE(names[i - 1].substr(0, 1), names[i].substr(0, 1));
    // A finished visit leaves the cursor at end of file.
    EXPECT_TRUE(c.eof());
  }

  // A record another station deleted after its number was taken is passed over.
  const std::vector<uint32_t> recnos = keyRecnos(*t, 0, t->seekKey(0, Value::ofChar("B")));
  ASSERT_EQ(testsupport::runChildren("file_order_deleter", {{path, "7"}}), std::vector<int>{0});
  std::vector<uint32_t> visited;
  visitInFileOrder(c, recnos, [&](size_t place) { visited.push_back(recnos[place]); });
  // Record 7 was deleted by the child and is skipped; the others come in file order.
  EXPECT_EQ(visited, (std::vector<uint32_t>{1, 3, 5}));
  t->close();
}
