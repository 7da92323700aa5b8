// The DBF file layer on its own: the bytes it writes, what it reads back, the values it
// refuses, and the damaged or foreign files it must survive.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <random>

#include "platform/core/date.h"
#include "platform/db/dbf.h"
#include "platform/db/dbf_testing.h"
#include "platform/db/error.h"
#include "support/tempdir.h"

using platform::db::Dbf;
using platform::db::DbError;
using platform::db::FieldSpec;
using platform::db::OpenMode;
using platform::expr::Value;
using platform::text::CodePage;
using platform::text::Date;
using namespace dbftest;

namespace {

// Starts from blankRecord and fills fields 0 to values.size()-1 in order, so any later fields stay
// blank; a value putField refuses throws out of here before the record is returned.
std::string recordWith(Dbf& t, const std::vector<Value>& values) {
  std::string rec = t.blankRecord();
  for (size_t i = 0; i < values.size(); ++i) t.putField(rec, static_cast<int>(i), values[i]);
  return rec;
}

}  // namespace

TEST(DbfFormat, HeaderDescriptorsAndEndMarkAreTheXbaseLayout) {
  testsupport::TempDir dir;
  const std::string path = dir.file("PARCELAS.DBF");
  {
    // The lowercase name and the zero widths for D and L are deliberate: the descriptors checked
    // below show the name stored upper case and the widths set to 8 and 1. The trailing true is
    // what sets header byte 28 checked below.
    auto t = Dbf::create(path, {{"codigo", 'C', 10, 0}, {"SUPERF", 'N', 12, 4}, {"ALTA", 'D', 0, 0}, {"REGADIO", 'L', 0, 0}},
                         CodePage::Dos850, true);
    t->appendRecord(t->blankRecord());
    t->appendRecord(t->blankRecord());
    t->close();
  }
  const std::string b = readBytes(path);
  // The header is 32 fixed bytes, one 32-byte descriptor per field and one terminator byte: 32 +
  // 128 + 1 = 161. A record is one deletion-flag byte plus the field widths: 1 + 10 + 12 + 8 + 1 =
  // 32. The file is therefore 161 + 2 * 32 + 1 = 226 bytes, the last byte being the end mark.
  const size_t hdr = 32 + 4 * 32 + 1, rec = 1 + 10 + 12 + 8 + 1;
  ASSERT_EQ(b.size(), hdr + 2 * rec + 1);
  EXPECT_EQ(static_cast<uint8_t>(b[0]), 0x03);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // The header date holds the year as two digits, so 2024 is written as 24; the month and day
  // bytes are 1-based.
  EXPECT_EQ(static_cast<uint8_t>(b[1]), (tm.tm_year + 1900) % 100);
  EXPECT_EQ(static_cast<uint8_t>(b[2]), tm.tm_mon + 1);
  EXPECT_EQ(static_cast<uint8_t>(b[3]), tm.tm_mday);
  EXPECT_EQ(le32(b, 4), 2u);
  EXPECT_EQ(le16(b, 8), hdr);
  EXPECT_EQ(le16(b, 10), rec);
  // Byte 28 carries the structural-index flag asked for at create time, and byte 29 is the mark
  // that identifies code page 850.
  EXPECT_EQ(static_cast<uint8_t>(b[28]), 0x01);
  EXPECT_EQ(static_cast<uint8_t>(b[29]), 0x02);
  struct Desc { const char* name; char type; uint32_t disp; uint8_t len, dec; };
  // Displacements start at 1 because byte 0 of every record is the deletion flag. Each one is the
  // previous displacement plus its width: 1 + 10 = 11, 11 + 12 = 23, 23 + 8 = 31.
  const Desc want[] = {{"CODIGO", 'C', 1, 10, 0}, {"SUPERF", 'N', 11, 12, 4}, {"ALTA", 'D', 23, 8, 0}, {"REGADIO", 'L', 31, 1, 0}};
  for (size_t i = 0; i < 4; ++i) {
    const size_t at = 32 + 32 * i;
    // Names occupy 11 bytes, padded with NULs; "CODIGO" is 6 characters followed by 5 zero bytes.
    EXPECT_EQ(b.substr(at, 11), std::string(want[i].name) + std::string(11 - std::strlen(want[i].name), '\0'));
    EXPECT_EQ(b[at + 11], want[i].type);
    EXPECT_EQ(le32(b, at + 12), want[i].disp);
    EXPECT_EQ(static_cast<uint8_t>(b[at + 16]), want[i].len);
    EXPECT_EQ(static_cast<uint8_t>(b[at + 17]), want[i].dec);
  }
  // The terminator is the last header byte, offset 160. Offset 161 is the first record's deletion
  // flag, a space for a live record, and the last byte of the file is the 0x1A end mark.
  EXPECT_EQ(b[hdr - 1], '\x0D');
  EXPECT_EQ(b[hdr], ' ');
  EXPECT_EQ(b.back(), '\x1A');

  // Reopening must recover both the flag and the code page from the header bytes alone. Clearing
  // the flag and closing rewrites byte 28 to zero.
  auto t = Dbf::open(path, OpenMode::Exclusive);
  EXPECT_TRUE(t->structuralIndex());
  EXPECT_EQ(t->codePage(), CodePage::Dos850);
  t->setStructuralIndex(false);
  t->close();
  EXPECT_EQ(readBytes(path)[28], '\0');
}

// Every round-trip case runs once per supported code page, because C text is converted to the
// table's code page on write and back on read.
class DbfRoundTrip : public ::testing::TestWithParam<CodePage> {};

TEST_P(DbfRoundTrip, EveryFieldTypeSurvivesCloseAndReopen) {
  const CodePage cp = GetParam();
  testsupport::TempDir dir;
  const std::string path = dir.file("t.dbf");
  // Windows-1252 text with every Spanish letter the tables hold.
  const std::string accented = "Pe\xF1\xF3n \xC1vila \xD1\xE1\xE9\xED\xFA\xFC\xDC\xC7";
  // The second row holds empty or zero values, so blank storage is checked. The third row's 1.005
  // exercises rounding at the two decimals of IMPORTE.
  const std::vector<std::vector<Value>> rows = {
      {Value::ofChar(accented), Value::ofNum(-1234.5), Value::ofNum(42), Value::ofDate(Date::fromYmd(2024, 2, 29)),
       Value::ofLogical(true)},
      {Value::ofChar(""), Value::ofNum(0), Value::ofNum(0), Value::ofDate(Date()), Value::ofLogical(false)},
      {Value::ofChar("ZARZA"), Value::ofNum(1.005), Value::ofNum(-99999), Value::ofDate(Date::fromYmd(1999, 12, 31)),
       Value::ofLogical(false)},
  };
  {
    auto t = Dbf::create(path, {{"NOMBRE", 'C', 20, 0}, {"IMPORTE", 'N', 10, 2}, {"UNIDADES", 'N', 6, 0}, {"FECHA", 'D', 8, 0},
                                {"ACTIVO", 'L', 1, 0}},
                         cp);
    for (const auto& row : rows) t->appendRecord(recordWith(*t, row));
    t->close();
  }
  // The file is closed before this loop, so both open modes must decode the same bytes
  // identically.
  for (OpenMode mode : {OpenMode::Exclusive, OpenMode::Shared}) {
    auto t = Dbf::open(path, mode);
    ASSERT_EQ(t->recordCount(), 3u);
    std::string rec;
    t->readRecord(1, rec);
    // getField converts the text back from the table's code page and keeps the padding: C values
    // come back space-filled to the field width of 20.
    EXPECT_EQ(t->getField(rec, 0).str, accented + std::string(20 - accented.size(), ' '));
    EXPECT_EQ(t->getField(rec, 1).num, -1234.5);
    EXPECT_EQ(t->getField(rec, 2).num, 42);
    EXPECT_EQ(t->getField(rec, 3).date, Date::fromYmd(2024, 2, 29));
    EXPECT_TRUE(t->getField(rec, 4).log);
    // The text is stored in the table's own code page.
    const std::string stored = cp == CodePage::Win1252 ? accented : "Pe\xA4\xA2n \xB5vila \xA5\xA0\x82\xA1\xA3\x81\x9A\x80";
    EXPECT_EQ(t->rawField(rec, 0).substr(0, stored.size()), stored);
    // -1234.5 in N(10,2) is "-1234.50", 8 characters, so it is right-aligned behind two spaces.
    EXPECT_EQ(t->rawField(rec, 1), "  -1234.50");

    t->readRecord(2, rec);
    // An empty C value is stored as 20 spaces. An empty Date is stored as 8 spaces and reads back
    // as isEmpty, and false is stored as "F".
    EXPECT_EQ(t->getField(rec, 0).str, std::string(20, ' '));
    EXPECT_EQ(t->getField(rec, 1).num, 0);
    EXPECT_TRUE(t->getField(rec, 3).date.isEmpty());
    EXPECT_EQ(t->rawField(rec, 3), "        ");
    EXPECT_EQ(t->rawField(rec, 4), "F");

    t->readRecord(3, rec);
    // The double nearest 1.005 lies slightly below it, yet the stored text must be "1.01", so the
    // writer has to round half away from zero rather than truncate the binary value.
    EXPECT_EQ(t->rawField(rec, 1), "      1.01");
    EXPECT_EQ(t->getField(rec, 2).num, -99999);
    // Dates are stored as eight digits, year then month then day.
    EXPECT_EQ(t->rawField(rec, 3), "19991231");
    EXPECT_FALSE(Dbf::isDeleted(rec));
  }
}

// The name generator turns each code page into a readable test-name suffix.
INSTANTIATE_TEST_SUITE_P(CodePages, DbfRoundTrip, ::testing::Values(CodePage::Win1252, CodePage::Dos850),
                         [](const auto& info) { return info.param == CodePage::Win1252 ? "Win1252" : "Dos850"; });

// Covers the 255-field maximum (BadLayoutsAreRefused rejects 256) and a record about 7.5 KB long.
TEST(DbfFormat, WidestLayoutsRoundTrip) {
  testsupport::TempDir dir;
  // 255 fields of every type.
  {
    std::vector<FieldSpec> specs;
    const char types[] = {'C', 'N', 'D', 'L'};
    // Types cycle C, N, D, L by i % 4: C is 12 wide and N is N(9,2). D and L are given width 0 so
    // that create fills in their fixed widths.
    for (int i = 0; i < 255; ++i) specs.push_back({"F" + std::to_string(i), types[i % 4], types[i % 4] == 'C' ? 12 : types[i % 4] == 'N' ? 9 : 0, types[i % 4] == 'N' ? 2 : 0});
    auto t = Dbf::create(dir.file("ancha.dbf"), specs);
    std::string rec = t->blankRecord();
    for (int i = 0; i < 255; ++i) {
      switch (types[i % 4]) {
        case 'C': t->putField(rec, i, Value::ofChar("v" + std::to_string(i))); break;
        case 'N': t->putField(rec, i, Value::ofNum(i + 0.25)); break;
        case 'D': t->putField(rec, i, Value::ofDate(Date::fromYmd(2000, 1, 1).addDays(i))); break;
        // L fields sit at i = 3, 7, 11, …, and i % 8 == 3 holds for every second one (3, 11, 19,
        // …), so true and false alternate.
        case 'L': t->putField(rec, i, Value::ofLogical(i % 8 == 3)); break;
      }
    }
    t->appendRecord(rec);
    t->close();
    t = Dbf::open(dir.file("ancha.dbf"), OpenMode::Shared);
    ASSERT_EQ(t->fields().size(), 255u);
    // 32 + 32 * 255 + 1 = 8193 bytes; the header length no longer fits in one byte, so the
    // two-byte field has to be read correctly.
    EXPECT_EQ(t->headerLength(), 32u + 32 * 255 + 1);
    std::string back;
    t->readRecord(1, back);
    for (int i = 0; i < 255; ++i) {
      Value v = t->getField(back, i);
      switch (types[i % 4]) {
        // Field 8, for example, holds "v8", padded with 12 - 1 - 1 = 10 spaces.
        case 'C': EXPECT_EQ(v.str, "v" + std::to_string(i) + std::string(12 - 1 - std::to_string(i).size(), ' ')); break;
        case 'N': EXPECT_EQ(v.num, i + 0.25); break;
        case 'D': EXPECT_EQ(v.date, Date::fromYmd(2000, 1, 1).addDays(i)); break;
        case 'L': EXPECT_EQ(v.log, i % 8 == 3); break;
      }
    }
    EXPECT_EQ(t->fieldIndex("F254"), 254);
  }
  // A real layout of 125 fields and 7,546-byte records, long C fields included.
  {
    std::vector<FieldSpec> specs;
    // The widths sum to 28*254 + 20*8 + 20*1 + 20*10 + 36*1 + 17 = 7545 bytes, plus the deletion
    // flag, which gives the 7546 asserted below.
    for (int i = 0; i < 28; ++i) specs.push_back({"OBS" + std::to_string(i), 'C', 254, 0});
    for (int i = 0; i < 20; ++i) specs.push_back({"FEC" + std::to_string(i), 'D', 8, 0});
    for (int i = 0; i < 20; ++i) specs.push_back({"MARCA" + std::to_string(i), 'L', 1, 0});
    for (int i = 0; i < 20; ++i) specs.push_back({"IMP" + std::to_string(i), 'N', 10, 2});
    for (int i = 0; i < 36; ++i) specs.push_back({"C" + std::to_string(i), 'C', 1, 0});
    specs.push_back({"CODIGO", 'C', 17, 0});
    auto t = Dbf::create(dir.file("larga.dbf"), specs);
    ASSERT_EQ(t->fields().size(), 125u);
    ASSERT_EQ(t->recordLength(), 7546u);
    // 250 + 2 + 2 = 254 bytes fill OBS27 exactly, so the text reads back with no padding and its
    // two non-ASCII bytes sit at the very end of the field.
    const std::string longText = std::string(250, 'x') + "\xF1\xD1" "ab";
    for (int r = 0; r < 20; ++r) {
      std::string rec = t->blankRecord();
      t->putField(rec, 27, Value::ofChar(longText));
      t->putField(rec, 124, Value::ofChar("REG" + std::to_string(r)));
      // Index 87 is IMP19, since the IMP fields start at 28 + 20 + 20 = 68. The largest value, 19
      // * 1000.5 = 19009.50, fits in N(10,2).
      t->putField(rec, 87, Value::ofNum(r * 1000.5));
      t->appendRecord(rec);
    }
    t->close();
    t = Dbf::open(dir.file("larga.dbf"), OpenMode::Exclusive);
    std::string rec;
    for (uint32_t r = 1; r <= 20; ++r) {
      t->readRecord(r, rec);
      EXPECT_EQ(t->getField(rec, 27).str, longText);
      EXPECT_EQ(t->getField(rec, 124).str, "REG" + std::to_string(r - 1) + std::string(17 - 3 - std::to_string(r - 1).size(), ' '));
      EXPECT_EQ(t->getField(rec, 87).num, (r - 1) * 1000.5);
    }
  }
}

// Each case gets its own file because create is refused when the file already exists.
TEST(DbfFields, NumbersAreRoundedHalfAwayAndRightAligned) {
  testsupport::TempDir dir;
  struct Case { int len, dec; double value; const char* stored; };
  // These cases show the rules. Halves round away from zero (-2.5 gives -3). The leading zero is
  // dropped when the width is tight (".50", "-.50"). A negative value that rounds to zero is
  // written without a sign (" 0.00").
  const Case cases[] = {
      {8, 2, 1.005, "    1.01"},    {8, 2, -2.5, "   -2.50"},  {5, 0, -2.5, "   -3"},      {5, 0, 2.5, "    3"},
      {3, 2, 0.5, ".50"},            {4, 2, -0.5, "-.50"},      {5, 2, -0.001, " 0.00"},     {10, 0, 1234567890, "1234567890"},
      {5, 2, 99.99, "99.99"},        {5, 2, -9.99, "-9.99"},    {12, 4, 0.12345, "      0.1235"},
  };
  for (const Case& c : cases) {
    // &c - cases is the index of the case, which keeps the file names distinct.
    std::string path = dir.file("n" + std::to_string(&c - cases) + ".dbf");
    auto t = Dbf::create(path, {{"N", 'N', c.len, c.dec}});
    std::string rec = t->blankRecord();
    t->putField(rec, 0, Value::ofNum(c.value));
    EXPECT_EQ(t->rawField(rec, 0), c.stored) << c.value << " in N(" << c.len << "," << c.dec << ")";
  }
}

TEST(DbfFields, StoredBytesReadAsValues) {
  testsupport::TempDir dir;
  auto t = Dbf::create(dir.file("leer.dbf"), {{"N", 'N', 8, 2}, {"L", 'L', 1, 0}, {"D", 'D', 8, 0}});
  // The record is blank apart from bytes 1 to 8, which are field N right after the deletion flag.
  // This lets raw stored text be fed straight to the reader.
  auto readN = [&](const std::string& raw) {
    std::string rec = t->blankRecord();
    rec.replace(1, 8, raw);
    return t->getField(rec, 0).num;
  };
  EXPECT_EQ(readN("   12.50"), 12.5);
  EXPECT_EQ(readN("  -12.50"), -12.5);
  EXPECT_EQ(readN("        "), 0);
  EXPECT_EQ(readN("     .50"), 0.5);
  EXPECT_EQ(readN("    1234"), 1234);
  // Trailing NUL bytes after the digits are accepted and read as if absent.
  EXPECT_EQ(readN(std::string("  7\0\0\0\0\0", 8)), 7);
  std::string msg;
  // Text that is not a number is reported as Damaged, and the message names both the file and the
  // field.
  EXPECT_EQ(errorKind([&] { readN("********"); }, &msg), kindOf(DbError::Kind::Damaged));
  EXPECT_NE(msg.find("leer.dbf"), std::string::npos);
  EXPECT_NE(msg.find("campo N"), std::string::npos);

  for (char c : std::string("TtYy")) {
    std::string rec = t->blankRecord();
    // Offset 9 is field L: 1 flag byte + 8 bytes of N. Only T, t, Y and y read as true; every
    // other byte, blank included, reads as false.
    rec[9] = c;
    EXPECT_TRUE(t->getField(rec, 1).log) << c;
  }
  for (char c : std::string("FfNn? ")) {
    std::string rec = t->blankRecord();
    rec[9] = c;
    EXPECT_FALSE(t->getField(rec, 1).log) << c;
  }
  std::string rec = t->blankRecord();
  // Offset 10 is field D, right after L.
  rec.replace(10, 8, "20240229");
  EXPECT_EQ(t->getField(rec, 2).date, Date::fromYmd(2024, 2, 29));
}

TEST(DbfFields, ValuesThatDoNotFitAreRefusedNeverCut) {
  testsupport::TempDir dir;
  // The OTRO field sits in front, so VALOR is field 1 at a nonzero offset. Any error message must
  // then name VALOR rather than just the first field.
  struct Case { char type; int len, dec; Value value; const char* stored; };  // stored == nullptr: TooWide
  // Cases with nullptr must be refused. For example, -10 in N(5,2) needs "-10.00", 6 characters,
  // and 1 in N(3,2) needs "1.00", 4 characters. In C fields only trailing spaces may be dropped to
  // fit: "AB  " becomes "AB " and "ABC   " becomes "ABC".
  const Case cases[] = {
      {'N', 5, 2, Value::ofNum(1000), nullptr},
      {'N', 5, 2, Value::ofNum(999.995), nullptr},  // rounds to 1000.00
      {'N', 5, 2, Value::ofNum(-10), nullptr},
      {'N', 3, 0, Value::ofNum(1000), nullptr},
      {'N', 3, 2, Value::ofNum(1), nullptr},
      {'N', 20, 0, Value::ofNum(1e300), nullptr},
      {'C', 3, 0, Value::ofChar("ABCD"), nullptr},
      {'C', 3, 0, Value::ofChar("AB  "), "AB "},
      {'C', 3, 0, Value::ofChar("ABC   "), "ABC"},
      {'N', 5, 2, Value::ofNum(99.994), "99.99"},
      {'N', 3, 0, Value::ofNum(-99), "-99"},
  };
  for (const Case& c : cases) {
    const std::string file = "ancho" + std::to_string(&c - cases) + ".dbf";
    auto t = Dbf::create(dir.file(file), {{"OTRO", 'C', 2, 0}, {"VALOR", c.type, c.len, c.dec}});
    std::string rec = t->blankRecord();
    std::string msg;
    // errorKind returns -1 when nothing was thrown, which is what the fitting cases expect.
    int kind = errorKind([&] { t->putField(rec, 1, c.value); }, &msg);
    if (c.stored) {
      EXPECT_EQ(kind, -1) << msg;
      EXPECT_EQ(t->rawField(rec, 1), c.stored);
    } else {
      EXPECT_EQ(kind, kindOf(DbError::Kind::TooWide)) << file;
      EXPECT_NE(msg.find(file), std::string::npos) << msg;
      EXPECT_NE(msg.find("VALOR"), std::string::npos) << msg;
      // A refusal must leave the caller's buffer byte for byte as it was, not half written.
      EXPECT_EQ(rec, t->blankRecord()) << "a refused value must leave the record alone";
    }
  }
}

TEST(DbfFields, WrongValueTypesAndUnencodableTextAreUsageErrors) {
  testsupport::TempDir dir;
  auto t = Dbf::create(dir.file("tipos.dbf"), {{"NOMBRE", 'C', 5, 0}, {"IMPORTE", 'N', 5, 0}, {"FECHA", 'D', 8, 0}, {"SI", 'L', 1, 0}});
  struct Case { int field; Value value; const char* fieldName; };
  // Each case puts a value of the wrong kind into a field (number into C, text into N, empty Value
  // into D, date into L), plus a NaN into N. All are Usage errors that name the field.
  const Case cases[] = {{0, Value::ofNum(1), "NOMBRE"}, {1, Value::ofChar("1"), "IMPORTE"}, {2, Value(), "FECHA"},
                        {3, Value::ofDate(Date::fromYmd(2020, 1, 1)), "SI"}, {1, Value::ofNum(std::nan("")), "IMPORTE"}};
  for (const Case& c : cases) {
    std::string rec = t->blankRecord(), msg;
    EXPECT_EQ(errorKind([&] { t->putField(rec, c.field, c.value); }, &msg), kindOf(DbError::Kind::Usage)) << c.fieldName;
    EXPECT_NE(msg.find(c.fieldName), std::string::npos) << msg;
  }
  std::string rec = t->blankRecord(), msg;
  // Field index 9 does not exist, and "corto" is shorter than a record; both are caller mistakes,
  // not damage.
  EXPECT_EQ(errorKind([&] { t->putField(rec, 9, Value::ofNum(1)); }), kindOf(DbError::Kind::Usage));
  EXPECT_EQ(errorKind([&] { t->getField("corto", 0); }), kindOf(DbError::Kind::Usage));

  // The euro sign has no place in code page 850.
  auto dos = Dbf::create(dir.file("dos.dbf"), {{"NOMBRE", 'C', 5, 0}}, CodePage::Dos850);
  rec = dos->blankRecord();
  EXPECT_EQ(errorKind([&] { dos->putField(rec, 0, Value::ofChar("5 \x80")); }, &msg), kindOf(DbError::Kind::Usage));
  EXPECT_NE(msg.find("NOMBRE"), std::string::npos);
  dos->putField(rec, 0, Value::ofChar("\xBF?"));  // an honest question mark is fine
  // The converted character takes its code page 850 byte, and the two-character value is padded
  // with spaces to width 5.
  EXPECT_EQ(dos->rawField(rec, 0), "\xA8?   ");
}

TEST(DbfFields, RepeatedNamesAreReachedByOccurrence) {
  testsupport::TempDir dir;
  const std::string path = dir.file("rep.dbf");
  // Names are stored upper case, so the table holds two NOMBRE and two IMPORTE columns.
  Dbf::create(path, {{"nombre", 'C', 5, 0}, {"IMPORTE", 'N', 5, 0}, {"NOMBRE", 'C', 5, 0}, {"Importe", 'N', 5, 0}})->close();
  auto t = Dbf::open(path, OpenMode::Shared);
  EXPECT_EQ(t->fields()[0].name, "NOMBRE");
  EXPECT_EQ(t->fields()[3].name, "IMPORTE");
  // Lookup ignores case and matches whole names only. The second argument is a 0-based occurrence:
  // NOMBRE occurrence 1 is field 2, and occurrence 2 does not exist, which gives -1.
  EXPECT_EQ(t->fieldIndex("Nombre"), 0);
  EXPECT_EQ(t->fieldIndex("NOMBRE", 1), 2);
  EXPECT_EQ(t->fieldIndex("NOMBRE", 2), -1);
  EXPECT_EQ(t->fieldIndex("importe", 1), 3);
  EXPECT_EQ(t->fieldIndex("NOMBR"), -1);
  EXPECT_EQ(t->fieldIndex("NOMBREX"), -1);
  // The first name is stored upper case and NUL-terminated at offset 32, the start of the first
  // descriptor.
  EXPECT_EQ(readBytes(path).substr(32, 7), std::string("NOMBRE\0", 7));
}

TEST(DbfCreate, BadLayoutsAreRefused) {
  testsupport::TempDir dir;
  // Each layout breaks one rule. It is empty, or a name is empty, over 10 characters, starts with
  // a digit, or holds a space or a non-ASCII byte. Or the type is unsupported (M), a C width is 0
  // or 255, an N width is 21, an N has decimals equal to its width, a D is not 8, an L is not 1,
  // or there are 256 fields.
  const std::vector<std::vector<FieldSpec>> bad = {
      {},
      {{"", 'C', 5, 0}},
      {{"DEMASIADOLARGO", 'C', 5, 0}},
      {{"1CAMPO", 'C', 5, 0}},
      {{"CON ESPACIO", 'C', 5, 0}},
      {{"A\xD1O", 'C', 5, 0}},
      {{"MEMO", 'M', 10, 0}},
      {{"TEXTO", 'C', 0, 0}},
      {{"TEXTO", 'C', 255, 0}},
      {{"NUM", 'N', 21, 0}},
      {{"NUM", 'N', 5, 5}},
      {{"FECHA", 'D', 6, 0}},
      {{"SI", 'L', 2, 0}},
      std::vector<FieldSpec>(256, FieldSpec{"X", 'C', 1, 0}),
  };
  for (size_t i = 0; i < bad.size(); ++i) {
    const std::string path = dir.file("mal" + std::to_string(i) + ".dbf");
    std::string msg;
    EXPECT_EQ(errorKind([&] { Dbf::create(path, bad[i]); }, &msg), kindOf(DbError::Kind::Usage)) << i;
    EXPECT_NE(msg.find("mal" + std::to_string(i) + ".dbf"), std::string::npos) << msg;
    // A refused layout must not leave a partly written file behind.
    EXPECT_FALSE(std::filesystem::exists(path)) << i;
  }
  const std::string path = dir.file("existe.dbf");
  Dbf::create(path, {{"A", 'C', 1, 0}})->close();
  // An existing file is never overwritten; the failure is reported as Io, not Usage.
  EXPECT_EQ(errorKind([&] { Dbf::create(path, {{"A", 'C', 1, 0}}); }), kindOf(DbError::Kind::Io));
}

namespace {

// A small healthy table: A C(5), B N(5,2), C D, D L, three records; header 161, records 20.
std::string healthyTable(const testsupport::TempDir& dir) {
  // The header is 32 + 4*32 + 1 = 161 bytes and a record is 1 + 5 + 5 + 8 + 1 = 20 bytes. B holds
  // 1.5, 3.0 and 4.5, and only the second record has D true.
  const std::string path = dir.file("sano.dbf");
  auto t = Dbf::create(path, {{"A", 'C', 5, 0}, {"B", 'N', 5, 2}, {"C", 'D', 8, 0}, {"D", 'L', 1, 0}});
  for (int i = 1; i <= 3; ++i)
    t->appendRecord(recordWith(*t, {Value::ofChar("R" + std::to_string(i)), Value::ofNum(i * 1.5),
                                    Value::ofDate(Date::fromYmd(2020, 1, i)), Value::ofLogical(i == 2)}));
  t->close();
  std::string b = readBytes(path);
  // The bytes are kept and the file deleted, so each test writes its own altered copy under
  // another name.
  std::filesystem::remove(path);
  return b;
}

// Opens the file and touches every field of every record, the way a scan would.
void readEverything(const std::string& path) {
  // Every record and field is decoded, so damage that only shows up inside record data is also
  // reached.
  auto t = Dbf::open(path, OpenMode::Shared);
  std::string rec;
  for (uint32_t r = 1; r <= t->recordCount(); ++r) {
    t->readRecord(r, rec);
    for (size_t f = 0; f < t->fields().size(); ++f) t->getField(rec, static_cast<int>(f));
  }
}

}  // namespace

TEST(DbfDamage, DamagedFilesAreReportedNeverCrash) {
  testsupport::TempDir dir;
  const std::string good = healthyTable(dir);
  ASSERT_EQ(good.size(), 161u + 3 * 20 + 1);
  // Copies the healthy bytes and overwrites them starting at offset at, so each case differs from
  // the good file in one place.
  auto with = [&](size_t at, std::string bytes) { std::string b = good; b.replace(at, bytes.size(), bytes); return b; };
  // A fixed seed makes the random garbage and the mutations below the same on every run.
  std::mt19937 rng(7);
  std::string garbage(4096, '\0');
  for (char& c : garbage) c = static_cast<char>(rng());
  // The garbage begins with a valid version byte, so it gets past the version check and reaches
  // the deeper checks.
  garbage[0] = 0x03;
  struct Case { const char* what; std::string bytes; };
  // The cases break the file in several ways. "registros cortados" leaves 197 - 161 = 36 record
  // bytes, less than the 60 that three records need. "cuenta excesiva" claims 5 records. The later
  // cases corrupt single descriptor bytes: the second field's type, the first field's length, and
  // the third field's length set to 6.
  const Case cases[] = {
      {"vacio", ""},
      {"cabecera corta", good.substr(0, 20)},
      {"descriptores cortados", good.substr(0, 100)},
      {"sin terminador", with(160, " ")},
      {"registros cortados", good.substr(0, good.size() - 25)},
      {"cuenta excesiva", with(4, std::string("\x05\0\0\0", 4))},
      {"cabecera de 40", with(8, std::string("\x28\0", 2))},
      {"registro menor que los campos", with(10, std::string("\x0A\0", 2))},
      {"sin campos", with(32, "\x0D")},
      {"tipo desconocido", with(32 + 32 + 11, "X")},
      {"longitud cero", with(32 + 16, std::string("\0", 1))},
      {"fecha de 6", with(32 + 64 + 16, "\x06")},
      {"version desconocida", with(0, "\x07")},
      {"basura", garbage},
      {"texto", "Esto no es una tabla, es una carta a los Reyes Magos.\n"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file("roto.dbf");
    writeBytes(path, c.bytes);
    std::string msg;
    EXPECT_EQ(errorKind([&] { readEverything(path); }, &msg), kindOf(DbError::Kind::Damaged)) << c.what << ": " << msg;
    // Every report names the file, whichever check caught the damage.
    EXPECT_NE(msg.find("roto.dbf"), std::string::npos) << c.what << ": " << msg;
  }

  // Any single byte changed anywhere: either readable or a DbError, never anything else.
  for (int i = 0; i < 400; ++i) {
    std::string b = good;
    // Overwrites one random byte with a random value. Only DbError may escape readEverything; any
    // other exception, or a crash, fails the test.
    b[rng() % b.size()] = static_cast<char>(rng());
    const std::string path = dir.file("mutado.dbf");
    writeBytes(path, b);
    try {
      readEverything(path);
    } catch (const DbError&) {
    }
  }
}

TEST(DbfDamage, OtherWritersHabitsAreTolerated) {
  testsupport::TempDir dir;
  const std::string good = healthyTable(dir);
  auto with = [&](size_t at, std::string bytes) { std::string b = good; b.replace(at, bytes.size(), bytes); return b; };
  std::string padded = good;  // header length counts one 0x00 after the terminator
  padded.insert(161, 1, '\0');
  // The header length is bumped from 161 to 162 to cover the inserted byte, so records must be
  // located through this field.
  padded[8] = static_cast<char>(162);
  std::string junkDisplacements = good;
  // Every stored displacement is overwritten, yet the fields still read correctly below, so field
  // offsets must come from the summed widths rather than from these bytes.
  for (int f = 0; f < 4; ++f) junkDisplacements.replace(32 + 32 * f + 12, 4, "\xEF\xBE\xAD\xDE");
  struct Case { const char* what; std::string bytes; };
  // Each case is a habit the reader has to accept. The end mark is missing, or a partial record
  // follows the counted ones. The year byte is altered, a name is lower case, the second field is
  // typed F, or the code page mark is zero.
  const Case cases[] = {
      {"sin marca de fin", good.substr(0, good.size() - 1)},
      {"registro a medias al final", good.substr(0, good.size() - 1) + "R4   "},
      {"cabecera con relleno", padded},
      {"desplazamientos basura", junkDisplacements},
      {"anyo en dos cifras", with(1, "\x7C")},
      {"nombre en minusculas", with(32, "a")},
      {"tipo F", with(32 + 32 + 11, "F")},
      {"sin marca de pagina de codigos", with(29, std::string("\0", 1))},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file("ajeno.dbf");
    writeBytes(path, c.bytes);
    auto t = Dbf::open(path, OpenMode::Shared);
    // The count comes from the header, so a trailing partial record is not counted.
    ASSERT_EQ(t->recordCount(), 3u) << c.what;
    std::string rec;
    for (uint32_t r = 1; r <= 3; ++r) {
      t->readRecord(r, rec);
      EXPECT_EQ(t->getField(rec, t->fieldIndex("A")).str, "R" + std::to_string(r) + "   ") << c.what;
      EXPECT_EQ(t->getField(rec, t->fieldIndex("B")).num, r * 1.5) << c.what;
      EXPECT_EQ(t->getField(rec, t->fieldIndex("C")).date, Date::fromYmd(2020, 1, r)) << c.what;
    }
    // Reading past the counted records is a caller mistake (Usage), even when stray bytes follow
    // them.
    EXPECT_EQ(errorKind([&] { t->readRecord(4, rec); }), kindOf(DbError::Kind::Usage)) << c.what;
    // Appending to such a file lands after the counted records and keeps it readable.
    t->appendRecord(rec);
    t->close();
    t = Dbf::open(path, OpenMode::Exclusive);
    EXPECT_EQ(t->recordCount(), 4u) << c.what;
    t->readRecord(4, rec);
    EXPECT_EQ(t->getField(rec, t->fieldIndex("A")).str, "R3   ") << c.what;
  }
}

TEST(DbfRecords, ZapAndCompactRewriteTheFile) {
  testsupport::TempDir dir;
  const std::string path = dir.file("pack.dbf");
  auto t = Dbf::create(path, {{"N", 'N', 4, 0}});
  for (int i = 1; i <= 10; ++i) t->appendRecord(recordWith(*t, {Value::ofNum(i)}));
  // compact keeps only the listed 1-based record numbers, in ascending order, and renumbers them 1
  // to 4.
  t->compact({2, 5, 9, 10});
  EXPECT_EQ(t->recordCount(), 4u);
  auto values = [&](Dbf& d) {
    std::vector<double> v;
    std::string rec;
    for (uint32_t r = 1; r <= d.recordCount(); ++r) {
      d.readRecord(r, rec);
      v.push_back(d.getField(rec, 0).num);
    }
    return v;
  };
  EXPECT_EQ(values(*t), (std::vector<double>{2, 5, 9, 10}));
  const size_t hdr = t->headerLength();
  // Each record is 1 flag byte + 4 bytes, so the file is the header plus 4 * 5 bytes plus the end
  // mark.
  EXPECT_EQ(std::filesystem::file_size(path), hdr + 4 * 5 + 1);
  // An unordered list is refused, and so is a number past the current count: only 4 records
  // remain, so 5 is out of range.
  EXPECT_EQ(errorKind([&] { t->compact({3, 2}); }), kindOf(DbError::Kind::Usage));
  EXPECT_EQ(errorKind([&] { t->compact({5}); }), kindOf(DbError::Kind::Usage));
  t->close();
  t = Dbf::open(path, OpenMode::Exclusive);
  EXPECT_EQ(values(*t), (std::vector<double>{2, 5, 9, 10}));
  EXPECT_EQ(readBytes(path).back(), '\x1A');

  t->zap();
  EXPECT_EQ(t->recordCount(), 0u);
  // zap leaves only the header and the end mark.
  EXPECT_EQ(std::filesystem::file_size(path), hdr + 1);
  t->appendRecord(recordWith(*t, {Value::ofNum(77)}));
  t->close();
  t = Dbf::open(path, OpenMode::Shared);
  EXPECT_EQ(values(*t), (std::vector<double>{77}));
  // Opened Shared, the table refuses zap and compact as Usage errors, since both rewrite the whole
  // file.
  EXPECT_EQ(errorKind([&] { t->zap(); }), kindOf(DbError::Kind::Usage));
  EXPECT_EQ(errorKind([&] { t->compact({1}); }), kindOf(DbError::Kind::Usage));
}

TEST(DbfRecords, ExclusiveWritesAreSeenAtOnceAndReachTheDiskOnFlush) {
  testsupport::TempDir dir;
  const std::string path = dir.file("cache.dbf");
  // 1,000-byte records: 20 MB, more than the cache holds, with records straddling its blocks.
  auto t = Dbf::create(path, {{"ID", 'N', 8, 0}, {"RELLENO", 'C', 254, 0}, {"MAS", 'C', 254, 0}, {"AUN", 'C', 254, 0}, {"FIN", 'C', 229, 0}});
  ASSERT_EQ(t->recordLength(), 1000u);
  const uint32_t n = 20000;
  for (uint32_t i = 1; i <= n; ++i) {
    std::string rec = recordWith(*t, {Value::ofNum(i)});
    // The last three bytes of FIN are set to "fin", so a later overwrite of FIN shows up at the
    // record's tail.
    rec.replace(rec.size() - 3, 3, "fin");
    // appendRecord returns the new 1-based record number.
    ASSERT_EQ(t->appendRecord(rec), i);
  }
  std::string rec;
  // Touches records 1, 998, 1995 and so on. Their FIN becomes "cambiado i" padded with spaces to
  // 229 characters, so their last three bytes turn into spaces.
  for (uint32_t i = 1; i <= n; i += 997) {
    t->readRecord(i, rec);
    t->putField(rec, 4, Value::ofChar("cambiado " + std::to_string(i)));
    t->writeRecord(i, rec);
  }
  for (uint32_t i = n; i >= 1; --i) {  // backwards, so every block is reloaded after eviction
    t->readRecord(i, rec);
    ASSERT_EQ(t->getField(rec, 0).num, i);
    // (i - 1) % 997 == 0 picks out exactly the records rewritten above.
    ASSERT_EQ(rec.substr(rec.size() - 3), (i - 1) % 997 == 0 ? "   " : "fin") << i;
  }
  t->flush();
  const std::string b = readBytes(path);
  // After flush the header's record count and every record are on disk before close.
  EXPECT_EQ(le32(b, 4), n);
  EXPECT_EQ(b.size(), t->headerLength() + size_t{n} * 1000 + 1);
  EXPECT_EQ(b.back(), '\x1A');
  // Record 998 starts at header + 997 * 1000. Skipping 1 flag byte, 8 bytes of ID and three
  // 254-byte fields lands on FIN. There the 12-character text is followed by its first padding
  // space.
  EXPECT_EQ(b.substr(t->headerLength() + 997 * 1000 + 1 + 8 + 254 * 3, 13), "cambiado 998 ");
  t->close();

  t = Dbf::open(path, OpenMode::Shared);
  EXPECT_EQ(t->recordCount(), n);
  t->readRecord(n, rec);
  EXPECT_EQ(t->getField(rec, 0).num, n);
  // Record numbers start at 1 and writeRecord cannot extend the table. An append buffer must be
  // exactly one record long.
  EXPECT_EQ(errorKind([&] { t->readRecord(0, rec); }), kindOf(DbError::Kind::Usage));
  EXPECT_EQ(errorKind([&] { t->writeRecord(n + 1, rec); }), kindOf(DbError::Kind::Usage));
  EXPECT_EQ(errorKind([&] { t->appendRecord("corto"); }), kindOf(DbError::Kind::Usage));
  t->close();
  // After close, even recordCount is a Usage error.
  EXPECT_EQ(errorKind([&] { t->recordCount(); }), kindOf(DbError::Kind::Usage));
}
