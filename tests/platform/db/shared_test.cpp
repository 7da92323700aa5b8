// Several programs writing one shared table at once: afterwards every record is there once
// and every tag holds exactly the live records, in order.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "platform/db/cursor.h"
#include "platform/db/error.h"
#include "platform/db/workspace.h"
#include "support/child.h"
#include "support/tempdir.h"

using namespace platform::db;
using platform::expr::Value;
using platform::text::Date;

namespace {

constexpr int kWriters = 4;
constexpr int kRowsEach = 150;

std::string codeOf(int writer, int i) { return "W" + std::to_string(writer) + "-" + std::to_string(i); }
bool deletedRow(int i) { return i % 5 == 4; }
bool changedRow(int i) { return i % 3 == 0; }

}  // namespace

AGRO_CHILD(shared_writer) {
  const std::string folder = args.at(0);
  const int writer = std::stoi(args.at(1));
  try {
    Workspace ws(folder);
    Cursor& c = ws.open("CLIENTES", "CLIENTES");
    c.setOrder("CODIGO");
    for (int i = 0; i < kRowsEach; ++i) {
      c.append({{"CODIGO", Value::ofChar(codeOf(writer, i))},
                {"NOMBRE", Value::ofChar("Nombre " + std::to_string((i * 7919) % 1000))},
                {"FECHA", Value::ofDate(Date::fromYmd(2020 + i % 5, 1 + i % 12, 1 + i % 28))},
                {"IMPORTE", Value::ofNum(i)}});
      if (changedRow(i) || deletedRow(i)) {
        // Find the row again through the index, as another window would.
        if (!c.seek(QString::fromStdString(codeOf(writer, i)))) return 2;
        while (!c.lock()) std::this_thread::yield();
        if (changedRow(i)) c.put("IMPORTE", 1000.0 + i);
        if (deletedRow(i)) c.markDeleted();
        c.unlock();
      }
    }
    ws.closeAll();
  } catch (const DbError& e) {
    std::fprintf(stderr, "writer %d: %s\n", writer, e.what());
    return 3;
  }
  return 0;
}

TEST(SharedTable, ConcurrentWritersLeaveEveryRecordAndTagComplete) {
  testsupport::TempDir dir;
  {
    auto t = Table::create(dir.file("CLIENTES.DBF"), {{"CODIGO", 'C', 10, 0}, {"NOMBRE", 'C', 40, 0},
                                                      {"FECHA", 'D', 8, 0}, {"IMPORTE", 'N', 12, 2},
                                                      {"ACTIVO", 'L', 1, 0}});
    t->createIndex({{"NOMBRE", "UPPER(NOMBRE)"},
                    {"FECHA", "DTOS(FECHA)+CODIGO"},
                    {"CODIGO", "CODIGO", "!DELETED()", true, true}});
    t->close();
  }
  std::vector<std::vector<std::string>> argLists;
  for (int w = 0; w < kWriters; ++w) argLists.push_back({dir.path().string(), std::to_string(w)});
  for (int rc : testsupport::runChildren("shared_writer", argLists)) ASSERT_EQ(rc, 0);

  std::map<std::string, double> expected;
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kRowsEach; ++i)
      if (!deletedRow(i)) expected[codeOf(w, i)] = changedRow(i) ? 1000.0 + i : i;

  auto t = Table::open(dir.file("CLIENTES.DBF"), OpenMode::Exclusive);
  EXPECT_EQ(t->recordCount(), static_cast<uint32_t>(kWriters * kRowsEach));
  Cursor c(t, "CLIENTES");
  for (int order = 0; order <= 3; ++order) {
    SCOPED_TRACE(order);
    c.setOrder(order);
    std::map<std::string, double> seen;
    std::string previousKey;
    for (c.goTop(); !c.eof(); c.skip()) {
      const std::string code = c.trimmed("CODIGO").toStdString();
      EXPECT_TRUE(seen.emplace(code, c.num("IMPORTE")).second) << "twice: " << code;
      if (order > 0) {
        std::string key;
        ASSERT_TRUE(t->keyOf(order - 1, c.record(), c.recno(), key));
        if (!previousKey.empty()) {
          if (c.descending())
            EXPECT_LE(key, previousKey);
          else
            EXPECT_LE(previousKey, key);
        }
        previousKey = key;
      }
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(c.keyCount(), expected.size());
  }
}
