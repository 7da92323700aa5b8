// DESCEND() inside a key inverts the order of what it wraps whatever the collation of the rest
// of the key, and tags with the descending flag walk in the exact reverse of their ascending
// order: both checked against an independent sort of the records' values.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "index_testing.h"
#include "platform/db/cursor.h"
#include "platform/db/error.h"
#include "platform/expr/expr.h"
#include "platform/text/codepage.h"
#include "platform/text/collation.h"
#include "support/tempdir.h"

using namespace platform::db;
using platform::expr::Value;
using platform::text::Date;

namespace {

struct Row {
  uint32_t recno;
  std::string login;  // Windows-1252, blank padded to 10
  std::string dtos;   // "yyyymmdd" or 8 blanks
  double amount;
};

// One part of a key as the independent sort sees it: its text and whether it sorts downwards.
struct Part {
  std::string text;
  bool down;
};

// Spanish order of a whole key: every part's primary weights first (in the part's direction),
// then its bytes (accents break ties), then the record number.
int compareParts(const std::vector<Part>& a, const std::vector<Part>& b) {
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t p = 0; p < a.size(); ++p) {
      for (size_t i = 0; i < a[p].text.size(); ++i) {
        const auto ca = static_cast<uint8_t>(a[p].text[i]), cb = static_cast<uint8_t>(b[p].text[i]);
        const int wa = pass == 0 ? platform::text::spanishWeight(ca) : ca;
        const int wb = pass == 0 ? platform::text::spanishWeight(cb) : cb;
        if (wa != wb) return (wa < wb) != a[p].down ? -1 : 1;
      }
    }
  }
  return 0;
}

std::vector<uint32_t> sortedBy(std::vector<Row> rows, const std::function<std::vector<Part>(const Row&)>& parts,
                               bool reverse) {
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& x, const Row& y) {
    const int c = compareParts(parts(x), parts(y));
    return c != 0 ? c < 0 : x.recno < y.recno;
  });
  if (reverse) std::reverse(rows.begin(), rows.end());
  std::vector<uint32_t> out;
  for (const Row& r : rows) out.push_back(r.recno);
  return out;
}

std::vector<uint32_t> walk(Cursor& c) {
  std::vector<uint32_t> out;
  for (c.goTop(); !c.eof(); c.skip()) out.push_back(c.recno());
  return out;
}

std::vector<uint32_t> walkBack(Cursor& c) {
  std::vector<uint32_t> out;
  for (c.goBottom(); !c.eof() && !c.bof(); c.skip(-1)) out.push_back(c.recno());
  std::reverse(out.begin(), out.end());
  return out;
}

class KeyOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = Table::create(dir_.file("ALERTAS.DBF"), {{"Usuario", 'C', 10, 0}, {"Fecha", 'D', 8, 0}, {"Importe", 'N', 10, 2}});
    // Logins that differ only by an accent or by case, Ñ between N and O, and empty dates.
    const char* logins[] = {"ANA", "ÁLVARO", "ALVARO", "ÑANDU", "NADIA", "OSCAR", "ana", "ÓSCAR"};
    std::mt19937 rng(17);
    Cursor c(table_, "ALERTAS");
    for (uint32_t r = 1; r <= 600; ++r) {
      std::string login = platform::text::encode(QString::fromUtf8(logins[rng() % 8]));
      Date d = rng() % 10 == 0 ? Date() : Date::fromYmd(2019 + static_cast<int>(rng() % 8), 1 + static_cast<int>(rng() % 12),
                                                          1 + static_cast<int>(rng() % 28));
      const double amount = static_cast<double>(static_cast<int>(rng() % 2000) - 1000) / 4;
      c.append({{"Usuario", Value::ofChar(login)}, {"Fecha", Value::ofDate(d)}, {"Importe", Value::ofNum(amount)}});
      if (r % 23 == 0) {
        c.markDeleted();
        continue;
      }
      login.resize(10, ' ');
      rows_.push_back({r, login, d.isEmpty() ? std::string(8, ' ') : d.dtos(), amount});
    }
    table_->createIndex({{"FECHA", "Usuario+DESCEND(DTOS(Fecha))"},
                         {"INVERSO", "Usuario+DESCEND(DTOS(Fecha))", "!DELETED()", true},
                         {"NIFOPER", "Usuario+DTOS(Fecha)", "!DELETED()", true},
                         {"SOLO", "DESCEND(Usuario)"},
                         {"IMPORTE", "DESCEND(Importe)"}});
  }
  void TearDown() override { table_->close(); }

  testsupport::TempDir dir_;
  std::shared_ptr<Table> table_;
  std::vector<Row> rows_;
};

TEST_F(KeyOrder, DescendInsideAKeyAndTheDescendingFlagFollowAnIndependentSort) {
  auto loginThenNewest = [](const Row& r) { return std::vector<Part>{{r.login, false}, {r.dtos, true}}; };
  auto loginThenOldest = [](const Row& r) { return std::vector<Part>{{r.login, false}, {r.dtos, false}}; };
  struct Want {
    int order;
    std::vector<uint32_t> recnos;
  };
  std::vector<Want> wants = {
      {1, sortedBy(rows_, loginThenNewest, false)},   // within one login the newest date first
      {2, sortedBy(rows_, loginThenNewest, true)},    // the same walked backwards
      {3, sortedBy(rows_, loginThenOldest, true)},    // descending flag over an ascending key
      {4, sortedBy(rows_, [](const Row& r) { return std::vector<Part>{{r.login, true}}; }, false)},
  };
  std::vector<Row> byAmount = rows_;
  std::stable_sort(byAmount.begin(), byAmount.end(), [](const Row& a, const Row& b) { return a.amount > b.amount; });
  Want amounts{5, {}};
  for (const Row& r : byAmount) amounts.recnos.push_back(r.recno);
  wants.push_back(amounts);

  for (int pass = 0; pass < 2; ++pass) {
    Cursor c(table_, "ALERTAS");
    for (const Want& w : wants) {
      c.setOrder(w.order);
      EXPECT_EQ(walk(c), w.recnos) << "order " << w.order;
      EXPECT_EQ(walkBack(c), w.recnos) << "order " << w.order << " backwards";
    }
    EXPECT_TRUE(indextest::tagsMatchTable(*table_));
    // Kept in order by single changes as well: every date moves, then the checks run again.
    if (pass == 0) {
      c.setOrder(0);
      std::mt19937 rng(3);
      for (Row& r : rows_) {
        c.go(r.recno);
        const Date d = Date::fromYmd(2020 + static_cast<int>(rng() % 3), 1 + static_cast<int>(rng() % 12), 1);
        c.put("Fecha", d);
        r.dtos = d.dtos();
      }
      wants[0].recnos = sortedBy(rows_, loginThenNewest, false);
      wants[1].recnos = sortedBy(rows_, loginThenNewest, true);
      wants[2].recnos = sortedBy(rows_, loginThenOldest, true);
    }
  }
}

TEST_F(KeyOrder, SeeksAndScopesFindTheNewestOfALoginFirst) {
  Cursor c(table_, "ALERTAS");
  c.setOrder(1);
  const std::string ana = platform::text::encode(QStringLiteral("ANA"));
  // A login alone: the scope holds its rows, newest first.
  c.setScope(Value::ofChar(ana));
  std::vector<std::string> dates;
  for (c.goTop(); !c.eof(); c.skip()) {
    EXPECT_EQ(c.trimmed("Usuario"), QStringLiteral("ANA"));
    dates.push_back(c.date("Fecha").dtos());
  }
  ASSERT_GT(dates.size(), 10u);
  EXPECT_TRUE(std::is_sorted(dates.begin(), dates.end(), std::greater<>()));
  c.clearScope();
  // A whole value as the program builds it, DESCEND() evaluated: found.
  const Row& probe = *std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) {
    return r.login.rfind(ana, 0) == 0 && r.login[3] == ' ' && r.dtos != std::string(8, ' ');
  });
  auto e = table_->compile("Usuario+DESCEND(DTOS(Fecha))");
  std::string rec;
  table_->read(probe.recno, rec);
  ASSERT_TRUE(c.seek(table_->eval(e, rec, probe.recno)));
  EXPECT_EQ(c.date("Fecha").dtos(), probe.dtos);
  EXPECT_EQ(c.trimmed("Usuario"), QStringLiteral("ANA"));
}

// An index built before DESCEND() parts were stored inverted holds them in the wrong order: its
// tag is told apart by its header and the table refuses it as not matching (so it is rebuilt).
TEST_F(KeyOrder, AnIndexFromBeforeIsRecognised) {
  const std::string cdx = dir_.file("ALERTAS.CDX");
  table_->close();
  {
    std::string bytes = indextest::readFile(cdx);
    size_t cleared = 0;
    for (size_t off = 1024; off + 1024 <= bytes.size(); off += 512)
      if (bytes.compare(off + 480, 7, "SPANISH") == 0 && bytes[off + 488] == 'C' && bytes[off + 489] == 'D') {
        bytes[off + 489] = 0;
        ++cleared;
      }
    ASSERT_EQ(cleared, 3u);  // the three tags with DESCEND() of a text
    indextest::writeFile(cdx, bytes);
  }
  try {
    Table::open(dir_.file("ALERTAS.DBF"), OpenMode::Exclusive);
    ADD_FAILURE() << "opened";
  } catch (const DbError& e) {
    EXPECT_EQ(e.kind(), DbError::Kind::Damaged);
    EXPECT_NE(std::string(e.what()).find("no corresponde"), std::string::npos) << e.what();
  }
  table_ = Table::open(dir_.file("ALERTAS.DBF"), OpenMode::Exclusive, false);
}

}  // namespace
