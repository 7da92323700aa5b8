// The engine's quick paths against its general ones: values read into kept buffers, numbers
// written and read in their common forms, a cursor left on what it appended, and the record
// numbers a scan asks for ahead. Each case compares the quick result with what the general
// path (or a fresh object) gives for the same input.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/db/cdx.h"
#include "platform/db/cursor.h"
#include "platform/db/dbf.h"
#include "platform/db/keys.h"
#include "platform/text/codepage.h"
#include "platform/text/rounding.h"
#include "support/tempdir.h"

using namespace platform::db;
using platform::expr::Type;
using platform::expr::Value;
using platform::text::CodePage;
using platform::text::Date;

namespace {

// Two values match only if every part agrees. The sign bit is compared separately because -0 == 0
// would otherwise pass. Two NaNs count as equal because NaN never equals itself.
bool sameValue(const Value& a, const Value& b) {
  return a.type == b.type && a.str == b.str && std::signbit(a.num) == std::signbit(b.num) &&
         (a.num == b.num || (std::isnan(a.num) && std::isnan(b.num))) && a.date == b.date && a.log == b.log;
}

// What a number field holds as the general rounding writes it: rounded half away from zero,
// fixed decimals, never "-0".
std::string generalText(double value, int decimals) {
  double v = platform::text::roundHalfAway(value, decimals);
  // Rounding a small negative value can give -0, for example -0.001 at 2 decimals. Since -0 == 0,
  // assigning a literal 0 turns it into +0, so the text is "0.00" rather than "-0.00".
  if (v == 0) v = 0;
  // 400 bytes holds the fixed form of any double, whose integer part has at most 309 digits, plus
  // up to 15 decimals.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

}  // namespace

// One Value is reused across every field of every record. Any part a quick read forgets to reset
// from the previous field shows up as a mismatch with a freshly built value.
TEST(QuickPaths, ReadingIntoAKeptValueMatchesReadingAFreshOne) {
  for (CodePage cp : {CodePage::Win1252, CodePage::Dos850}) {
    testsupport::TempDir dir;
    auto t = Dbf::create(dir.file("v.dbf"), {{"LARGO", 'C', 30, 0}, {"N", 'N', 12, 3}, {"D", 'D', 8, 0},
                                            {"L", 'L', 1, 0}, {"CORTO", 'C', 2, 0}},
                         cp);
    std::vector<std::string> recs;
    for (int i = 0; i < 6; ++i) {
      std::string rec = t->blankRecord();
      // The text lengths are 1, 6, ... 26, so they vary within the 30-wide field, and all but the
      // first contain bytes above 127, whose reading depends on the code page.
      t->putField(rec, 0, Value::ofChar(std::string(static_cast<size_t>(5 * i), '\xD1') + "x"));
      t->putField(rec, 1, Value::ofNum(i * -1234.567));
      t->putField(rec, 2, Value::ofDate(i % 3 ? Date::fromYmd(2000 + i, 2, 28 + i % 2) : Date()));
      t->putField(rec, 3, Value::ofLogical(i % 2));
      recs.push_back(rec);
    }
    std::string odd = recs[1];
    // Offset 1 skips the delete flag and 30 + 12 skips LARGO and N, so this overwrites D. The line
    // below writes the 12 characters of N at offset 31.
    std::memcpy(odd.data() + 1 + 30 + 12, "20230231", 8);  // not a calendar date
    std::memcpy(odd.data() + 1 + 30, "   -00000.50", 12);
    recs.push_back(odd);
    Value out;  // one value for every field of every record, whatever it held before
    for (const std::string& rec : recs)
      for (int f = 0; f < 5; ++f) {
        t->getField(rec, f, out);
        EXPECT_TRUE(sameValue(out, t->getField(rec, f))) << "field " << f << " code page " << static_cast<int>(cp);
      }
  }
}

TEST(QuickPaths, NumbersAreWrittenAsTheGeneralRoundingWritesThem) {
  testsupport::TempDir dir;
  std::mt19937_64 rng(11);
  const double tricky[] = {0.0, -0.0, 0.5, -0.5, 1.005, 2.675, 0.125, -0.125, 1e-7, -1e-7, 0.1, 0.7, 1234.5678,
                           99999999.995, 123456789012.345, 0.049999999999999996, 4503599627370495.5, 1e15};
  for (int decimals = 0; decimals <= 15; ++decimals) {
    auto t = Dbf::create(dir.file("n" + std::to_string(decimals) + ".dbf"), {{"N", 'N', 20, decimals}});
    // Each field is 20 characters wide. A sign, the point and the decimals leave 18 - decimals
    // integer digits. For example, 2 decimals allow values up to 1e16.
    const double limit = std::pow(10.0, 18 - decimals);  // what 20 characters hold with this many decimals
    std::vector<double> values(std::begin(tricky), std::end(tricky));
    for (int i = 0; i < 2000; ++i) {
      // These are whole cents between -1e9 and 1e9, divided by 100, so amounts up to ±1e7 with two
      // decimals.
      const double cents = static_cast<double>(static_cast<int64_t>(rng() % 2000000001) - 1000000000) / 100.0;
      // A 53-bit integer is scaled down by 2^0 to 2^-63. The result is exact in binary but has
      // long fractions that test rounding at every decimal count.
      const double scaled = std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 64));
      values.push_back(cents);
      values.push_back(i % 2 ? scaled : -scaled);
    }
    for (double v : values) {
      if (!(std::fabs(v) < limit)) continue;
      std::string rec = t->blankRecord();
      t->putField(rec, 0, Value::ofNum(v));
      std::string stored(t->rawField(rec, 0));
      // The stored field is right-aligned, so its leading spaces are dropped before comparing.
      stored.erase(0, stored.find_first_not_of(' '));
      std::string want = generalText(v, decimals);
      if (want.size() > 20) continue;  // the general path would drop a leading zero or refuse
      EXPECT_EQ(stored, want) << v << " with " << decimals << " decimals";
    }
  }
}

// Each text is put right-aligned into the raw field. The expected number is what std::from_chars
// parses from the same text, and the sign bit is checked too, so "-0" must read as -0.
TEST(QuickPaths, StoredNumbersReadAsTheGeneralReaderReadsThem) {
  testsupport::TempDir dir;
  auto t = Dbf::create(dir.file("r.dbf"), {{"N", 'N', 20, 4}});
  const char* texts[] = {"12.50", "-12.5000", "1.", ".5", "-.5", "+3", "000012.5000", "123456789012345",
                         "1234567890123456", "-999999999999999", "0.000000000000001", "-0", "-0.0000", "1e3",
                         "7", "0.1", "2.675", "4503599627370497", "98765.4321"};
  for (const char* text : texts) {
    std::string rec = t->blankRecord();
    std::string field(20, ' ');
    std::memcpy(field.data() + 20 - std::strlen(text), text, std::strlen(text));
    rec.replace(1, 20, field);
    std::string_view digits(text);
    // std::from_chars does not accept a leading '+', so it is stripped for the expected value
    // only.
    if (digits.front() == '+') digits.remove_prefix(1);
    double want = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), want);
    Value got;
    t->getField(rec, 0, got);
    EXPECT_EQ(got.num, want) << text;
    EXPECT_EQ(std::signbit(got.num), std::signbit(want)) << text;
  }
}

// After every append, the appending cursor must stand where a second cursor sent there with go()
// stands. The check is the current record plus the next three reached by skip, under a random
// order from 0 to 3.
TEST(QuickPaths, AnAppendLeavesTheCursorWhereGoingToTheRecordWould) {
  testsupport::TempDir dir;
  const std::string path = dir.file("ALTAS.DBF");
  auto t = Table::create(path, {{"CODIGO", 'C', 6, 0}, {"NOMBRE", 'C', 30, 0}, {"IMPORTE", 'N', 10, 2}});
  // A unique tag with repeated codes leaves some records out of it; small keys split often.
  t->createIndex({{"NOMBRE", "UPPER(NOMBRE)"}, {"CODIGO", "CODIGO", "!DELETED()", true, true}, {"IMPORTE", "IMPORTE"}});
  Cursor c(t, "ALTAS");
  Cursor ref(t, "REF");
  std::mt19937 rng(3);
  auto walk3 = [](Cursor& k) {
    // The list holds the current record and up to three more, stopping early at end of file.
    std::vector<uint32_t> seen{k.recno()};
    for (int i = 0; i < 3 && !k.eof(); ++i) {
      k.skip();
      seen.push_back(k.recno());
    }
    return seen;
  };
  for (int i = 0; i < 700; ++i) {
    const int order = static_cast<int>(rng() % 4);
    c.setOrder(order);
    c.append({{"CODIGO", Value::ofChar(std::to_string(rng() % 300))},
              {"NOMBRE", Value::ofChar(std::string(1, static_cast<char>('a' + rng() % 3)) + std::to_string(rng() % 50))},
              {"IMPORTE", Value::ofNum(static_cast<double>(rng() % 100))}});
    // An append always adds the last record, so the cursor's record number equals the count.
    ASSERT_EQ(c.recno(), t->recordCount());
    ref.setOrder(order);
    ref.go(c.recno());
    ASSERT_EQ(walk3(c), walk3(ref)) << "append " << i << " in order " << order;
  }
}

// One cursor is reused for every probe. Each probe is compared with a new cursor for the result,
// the end-of-file state, the record number and the record number after one skip. The probes
// include the empty string, absent prefixes and names past the last key.
TEST(QuickPaths, SeeksThroughKeptBuffersFindWhatAFreshCursorFinds) {
  testsupport::TempDir dir;
  auto t = Table::create(dir.file("BUSCA.DBF"), {{"NOMBRE", 'C', 20, 0}});
  t->createIndex({{"NOMBRE", "NOMBRE"}, {"DESC", "NOMBRE", "!DELETED()", true}});
  Cursor w(t, "W");
  for (const char* n : {"ANA", "ANABEL", "BEA", "BEATRIZ", "CARMEN", "ÑANDÚ"})
    w.append({{"NOMBRE", Value::ofChar(platform::text::encode(QString::fromUtf8(n)))}});
  Cursor c(t, "C");
  const char* probes[] = {"BEATRIZ", "A", "ANABELA", "", "Z", "BEA", "C", "ANA"};
  for (int order = 1; order <= 2; ++order) {
    c.setOrder(order);
    for (bool soft : {false, true})
      for (const char* p : probes) {
        Cursor fresh(t, "F");
        fresh.setOrder(order);
        const bool want = fresh.seek(Value::ofChar(p), soft);
        EXPECT_EQ(c.seek(Value::ofChar(p), soft), want) << p;
        EXPECT_EQ(c.eof(), fresh.eof()) << p;
        EXPECT_EQ(c.recno(), fresh.recno()) << p;
        c.skip();
        fresh.skip();
        EXPECT_EQ(c.recno(), fresh.recno()) << "after " << p;
      }
  }
}

TEST(QuickPaths, PeekNamesTheNeighboursOfAPositionInItsPage) {
  testsupport::TempDir dir;
  TagInfo info;
  info.name = "N";
  info.keyExpr = "IMPORTE";
  info.forExpr = "!DELETED()";
  info.keyType = 'N';
  info.keyLength = 8;
  std::vector<std::pair<std::string, uint32_t>> entries;
  // Keys are r % 700, so each key repeats four or five times. Sorting pairs orders equal keys by
  // record number, which is the order next() walks them.
  for (uint32_t r = 1; r <= 3000; ++r) {
    std::string k;
    keys::appendNumber(static_cast<double>(r % 700), k);
    entries.emplace_back(k, r);
  }
  std::sort(entries.begin(), entries.end());
  auto cdx = Cdx::create(dir.file("P.CDX"), OpenMode::Exclusive);
  cdx->addTag(info, entries);
  IndexPos pos, before;
  size_t i = 0, samePage = 0;
  for (bool ok = cdx->first(0, pos); ok; ok = cdx->next(pos), ++i) {
    if (i > 0) {
      // the entry before is named only while both stand in one page
      EXPECT_EQ(cdx->peek(pos, -1), before.page == pos.page ? entries[i - 1].second : 0u) << i;
      EXPECT_EQ(cdx->peek(before, 1), before.page == pos.page ? pos.recno : 0u) << i;
      samePage += before.page == pos.page;
    }
    before = pos;
  }
  EXPECT_EQ(i, entries.size());
  // Most neighbours share a page, so the check above tests non-zero peeks and not only boundaries.
  EXPECT_GT(samePage, entries.size() / 2);
  // A position that was never set names no neighbour.
  EXPECT_EQ(cdx->peek(IndexPos{}, 1), 0u);
}
