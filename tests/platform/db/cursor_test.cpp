/*
 * Tests a cursor over DBF tables with index tags. The helper makeClients builds a client table and
 * its four tags, fills it and closes it, and each test then reopens it with Table::open or through
 * a Workspace. The tests check tag order, seek, scopes, filters, hidden deleted rows, copying
 * between layouts, delimited text, refused values, pack and long keys. walk and walkBack collect
 * one field's trimmed text in the cursor's current order, forward from the top or backward from
 * the bottom. Each test works in its own TempDir.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "platform/db/cursor.h"
#include "platform/db/error.h"
#include "platform/db/workspace.h"
#include "platform/text/codepage.h"
#include "support/tempdir.h"

using namespace platform::db;
using platform::expr::Value;
using platform::text::Date;

namespace {

// Each entry gives a name, a type letter, a width and a decimal count, so IMPORTE holds numbers of
// width 12 with 2 decimals. ACTIVO is never filled by makeClients.
std::vector<FieldSpec> clientLayout() {
  return {{"CODIGO", 'C', 10, 0}, {"NOMBRE", 'C', 40, 0}, {"FECHA", 'D', 8, 0},
          {"IMPORTE", 'N', 12, 2}, {"ACTIVO", 'L', 1, 0}};
}

// Tags are numbered from 1 in this order, so setOrder(2) selects the date tag and setOrder(4)
// selects IMPORTE. In the CODIGO tag, the for-expression leaves deleted rows out, and the two true
// flags make it descending and unique, as the first test shows.
std::vector<TagSpec> clientTags() {
  return {{"NOMBRE", "UPPER(NOMBRE)"},
          {"FECHA", "DTOS(FECHA)+CODIGO"},
          {"CODIGO", "CODIGO", "!DELETED()", true, true},
          {"IMPORTE", "IMPORTE"}};
}

// A client table with its index, opened exclusive while filling it and closed at the end.
void makeClients(const std::string& path, const std::vector<std::tuple<std::string, std::string, Date, double>>& rows) {
  // The index is created before any row is appended, so every append below adds keys to all four
  // tags.
  auto t = Table::create(path, clientLayout());
  t->createIndex(clientTags());
  Cursor c(t, "CLIENTES");
  // Only NOMBRE goes through encode from its UTF-8 literal. The codes are plain ASCII and are
  // stored as given.
  for (const auto& [code, name, date, amount] : rows)
    c.append({{"CODIGO", Value::ofChar(code)},
              {"NOMBRE", Value::ofChar(platform::text::encode(QString::fromUtf8(name.c_str())))},
              {"FECHA", Value::ofDate(date)},
              {"IMPORTE", Value::ofNum(amount)}});
  // Closing lets each test reopen the file in the mode it needs.
  t->close();
}

std::vector<std::string> walk(Cursor& c, const char* field = "CODIGO") {
  std::vector<std::string> out;
  // Follows the active order, filter and scope, so hidden rows never appear in the result.
  for (c.goTop(); !c.eof(); c.skip()) out.push_back(c.trimmed(field).toStdString());
  return out;
}

std::vector<std::string> walkBack(Cursor& c, const char* field = "CODIGO") {
  std::vector<std::string> out;
  // Stepping back past the first row sets bof, which ends the loop. eof covers an empty view,
  // where goBottom finds nothing.
  for (c.goBottom(); !c.eof() && !c.bof(); c.skip(-1)) out.push_back(c.trimmed(field).toStdString());
  return out;
}

}  // namespace

// Records 1 to 5 are C3, C1, C2, C1 and C4, so code C1 appears twice, in records 2 and 4.
TEST(Cursor, TagOrdersDescendingUniqueAndEqualKeys) {
  testsupport::TempDir dir;
  const std::string path = dir.file("CLIENTES.DBF");
  makeClients(path, {{"C3", "Nuñez", Date::fromYmd(2024, 5, 1), 10},
                     {"C1", "nuñez", Date::fromYmd(2024, 5, 1), 30},
                     {"C2", "Nunez", Date::fromYmd(2023, 1, 9), 20},
                     {"C1", "Ávila", Date::fromYmd(2022, 3, 3), 5},
                     {"C4", "Oca", Date::fromYmd(2024, 5, 1), -4}});
  auto t = Table::open(path, OpenMode::Shared);
  Cursor c(t, "CLIENTES");
  // A freshly opened table starts on the first tag, not in record order.
  EXPECT_EQ(c.order(), 1);
  // UPPER(NOMBRE): Á with A, Ñ after N, equal keys (NUÑEZ twice) in record order.
  EXPECT_EQ(walk(c), (std::vector<std::string>{"C1", "C2", "C3", "C1", "C4"}));
  // The date tag puts 2022 C1 first, then 2023 C2, then the three rows dated 2024-05-01, tied on
  // date and ordered by code: C1, C3, C4.
  c.setOrder(2);
  EXPECT_EQ(walk(c), (std::vector<std::string>{"C1", "C2", "C1", "C3", "C4"}));
  // Descending and unique: one row per code, the first record holding it.
  c.setOrder("CODIGO");
  EXPECT_EQ(walk(c), (std::vector<std::string>{"C4", "C3", "C2", "C1"}));
  EXPECT_EQ(walkBack(c), (std::vector<std::string>{"C1", "C2", "C3", "C4"}));
  // Of the two C1 records, the unique tag keeps record 2, the first one holding the key.
  ASSERT_TRUE(c.seek(QStringLiteral("C1")));
  EXPECT_EQ(c.recno(), 2u);
  // IMPORTE ascending gives -4 (C4), 5 (C1), 10 (C3), 20 (C2) and 30 (C1).
  c.setOrder(4);
  EXPECT_EQ(walk(c), (std::vector<std::string>{"C4", "C1", "C3", "C2", "C1"}));
  EXPECT_TRUE(c.seek(Value::ofNum(20)));
  EXPECT_EQ(c.trimmed("CODIGO"), "C2");
  // A hard seek for a missing key fails and leaves the cursor at eof.
  EXPECT_FALSE(c.seek(Value::ofNum(21)));
  EXPECT_TRUE(c.eof());
  EXPECT_FALSE(c.seek(Value::ofNum(21), true));
  EXPECT_EQ(c.trimmed("CODIGO"), "C1");  // soft: the next key (30)
}

TEST(Cursor, UniqueTagHandsKeyToNextHolderWhenFirstLeaves) {
  testsupport::TempDir dir;
  const std::string path = dir.file("CLIENTES.DBF");
  // Key A is held by records 1 and 3, and key B by record 2.
  makeClients(path, {{"A", "x", {}, 0}, {"B", "y", {}, 0}, {"A", "z", {}, 0}});
  auto t = Table::open(path, OpenMode::Exclusive);
  Cursor c(t, "CLIENTES");
  c.setOrder("CODIGO");
  ASSERT_TRUE(c.seek(QStringLiteral("A")));
  EXPECT_EQ(c.recno(), 1u);
  // The !DELETED() condition drops record 1 from the tag, so its key passes to record 3, the next
  // record holding A. B stays, giving 2 keys.
  c.markDeleted();
  ASSERT_TRUE(c.seek(QStringLiteral("A")));
  EXPECT_EQ(c.recno(), 3u);
  EXPECT_EQ(c.trimmed("NOMBRE"), "z");
  EXPECT_EQ(c.keyCount(), 2u);
}

TEST(Cursor, TwoCursorsKeepOwnPositionScopeAndSeeEachOthersWrites) {
  testsupport::TempDir dir;
  const std::string path = dir.file("CLIENTES.DBF");
  std::vector<std::tuple<std::string, std::string, Date, double>> rows;
  for (int i = 0; i < 300; ++i) {
    char code[11];
    // Codes repeat every 30 rows. The year is 2020 + i % 5, and IMPORTE equals i.
    std::snprintf(code, sizeof code, "%03d", i % 30);
    rows.emplace_back(code, "N" + std::to_string(i), Date::fromYmd(2020 + i % 5, 1 + i % 12, 1 + i % 28), i);
  }
  makeClients(path, rows);
  Workspace ws(dir.path().string());
  Cursor& a = ws.open("CLIENTES", "CLIENTES");
  Cursor& b = ws.open("CLIENTES2", "CLIENTES");
  a.setOrder(2);
  // A single scope value acts as a key prefix on DTOS(FECHA)+CODIGO. Only rows with i % 5 == 1
  // fall in 2021, which is 60 of the 300.
  a.setScope(Value::ofChar("2021"));
  b.setOrder(4);
  // Both scope ends are inclusive, so 100 to 149 holds 50 rows.
  b.setScope(Value::ofNum(100), Value::ofNum(149));
  EXPECT_EQ(a.keyCount(), 60u);
  EXPECT_EQ(b.keyCount(), 50u);
  a.goTop();
  b.goBottom();
  EXPECT_EQ(a.keyNo(), 1u);
  EXPECT_EQ(b.keyNo(), 50u);
  EXPECT_EQ(b.num("IMPORTE"), 149);
  a.skip(10);
  EXPECT_EQ(a.keyNo(), 11u);
  const uint32_t aRec = a.recno();
  // A write through b moves a row into a's scope; a keeps its own place.
  b.put("FECHA", Date::fromYmd(2021, 1, 1));
  EXPECT_EQ(a.keyCount(), 61u);
  EXPECT_EQ(a.recno(), aRec);
  EXPECT_EQ(b.keyNo(), 50u);
  const uint32_t aNo = a.keyNo();
  // Deleting a's current row through b: a moves on from where it stood.
  b.go(aRec);
  b.markDeleted();
  EXPECT_TRUE(a.deleted());
  a.skip();
  EXPECT_FALSE(a.eof());
  EXPECT_EQ(a.keyNo(), aNo);
  EXPECT_EQ(a.keyCount(), 60u);
  // Scope ends and EOF/BOF.
  a.goBottom();
  a.skip();
  EXPECT_TRUE(a.eof());
  a.goTop();
  // Skipping back before the first row sets bof but leaves the cursor on key 1.
  a.skip(-1);
  EXPECT_TRUE(a.bof());
  EXPECT_EQ(a.keyNo(), 1u);
}

TEST(Cursor, RecordOrderFilterAndDeletedRowsHidden) {
  testsupport::TempDir dir;
  const std::string path = dir.file("CLIENTES.DBF");
  makeClients(path, {{"1", "a", {}, 1}, {"2", "b", {}, 2}, {"3", "c", {}, 3}, {"4", "d", {}, 4}});
  Workspace ws(dir.path().string());
  Cursor& c = ws.open("CLIENTES", "CLIENTES");
  c.setOrder(0);
  c.go(2);
  c.markDeleted();
  EXPECT_EQ(walk(c), (std::vector<std::string>{"1", "3", "4"}));
  // Record 2 is already hidden as deleted, and the filter also drops record 1, leaving only 3 and
  // 4.
  c.setFilter("IMPORTE > 1");
  EXPECT_EQ(walk(c), (std::vector<std::string>{"3", "4"}));
  c.setOrder(4);
  EXPECT_EQ(walkBack(c), (std::vector<std::string>{"4", "3"}));
  // keyCount honours both the filter and the hidden deleted row.
  EXPECT_EQ(c.keyCount(), 2u);
  c.clearFilter();
  // With the filter cleared, go still reaches the deleted record by its number, and recall brings
  // it back into the walk.
  c.go(2);
  c.recall();
  EXPECT_EQ(walk(c), (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST(Cursor, AliasSurvivesReopeningAllTables) {
  testsupport::TempDir dir;
  makeClients(dir.file("CLIENTES.DBF"), {{"1", "a", {}, 1}});
  Workspace ws(dir.path().string());
  ws.open("CLIENTES", "CLIENTES");
  // clients is looked up through ws on each use. After closeAll, using it throws DbError, and
  // after the reopen it works again without being rebuilt.
  Alias clients(ws, "CLIENTES");
  EXPECT_EQ(clients->trimmed("NOMBRE"), "a");
  ws.closeAll();
  EXPECT_THROW(clients->goTop(), DbError);
  ws.open("CLIENTES", "CLIENTES");
  clients->goTop();
  EXPECT_EQ(clients->trimmed("NOMBRE"), "a");
}

TEST(Cursor, CopyByNameKeepsFirstOfRepeatedNames) {
  testsupport::TempDir dir;
  // The old layout repeats CANTIDAD; the second occurrence is blank and must not overwrite the first.
  auto src = Table::create(dir.file("OLD.DBF"), {{"LOTE", 'C', 5, 0}, {"CANTIDAD", 'N', 8, 2}, {"CANTIDAD", 'N', 8, 2}});
  {
    // The inner block ends this cursor before s and d open the same table.
    Cursor c(src, "OLD");
    c.append({{"LOTE", Value::ofChar("L1")}, {"CANTIDAD", Value::ofNum(12.5)}});
  }
  auto dst = Table::create(dir.file("NEW.DBF"), {{"CANTIDAD", 'N', 10, 2}, {"LOTE", 'C', 8, 0}, {"EXTRA", 'C', 3, 0}});
  Cursor s(src, "OLD");
  Cursor d(dst, "NEW");
  // Fields are matched by name whatever their position, and both values fit the wider target
  // fields. EXTRA has no source field and is left blank. The count returned is the number of rows
  // copied.
  EXPECT_EQ(d.appendFrom(s), 1u);
  d.goTop();
  EXPECT_EQ(d.num("CANTIDAD"), 12.5);
  EXPECT_EQ(d.trimmed("LOTE"), "L1");
}

TEST(Cursor, DelimitedTextRoundTrip) {
  testsupport::TempDir dir;
  makeClients(dir.file("CLIENTES.DBF"), {{"A1", "Peña, \"la\"", Date::fromYmd(2024, 2, 29), -12.5},
                                         {"B2", "Ávila", {}, 0}});
  Workspace ws(dir.path().string());
  Cursor& c = ws.open("CLIENTES", "CLIENTES", OpenMode::Exclusive);
  // Record order keeps the exported rows in the order the copy is expected to read them.
  c.setOrder(0);
  EXPECT_EQ(c.exportDelimited(dir.file("out.txt")), 2u);
  auto t = Table::create(dir.file("COPIA.DBF"), clientLayout());
  Cursor copy(t, "COPIA");
  EXPECT_EQ(copy.appendFromDelimited(dir.file("out.txt")), 2u);
  copy.goTop();
  // The comma and the quotes survive the export and import, and so do the leap day and the
  // negative amount.
  EXPECT_EQ(copy.trimmed("NOMBRE"), QString::fromUtf8("Peña, \"la\""));
  EXPECT_EQ(copy.date("FECHA"), Date::fromYmd(2024, 2, 29));
  EXPECT_EQ(copy.num("IMPORTE"), -12.5);
  copy.skip();
  EXPECT_EQ(copy.trimmed("NOMBRE"), QString::fromUtf8("Ávila"));
  // A blank date is written out and read back as empty, not as a default date.
  EXPECT_TRUE(copy.date("FECHA").isEmpty());
}

TEST(Cursor, ValueTooWideIsRefusedAndNothingChanges) {
  testsupport::TempDir dir;
  makeClients(dir.file("CLIENTES.DBF"), {{"A1", "x", {}, 1}});
  Workspace ws(dir.path().string());
  Cursor& c = ws.open("CLIENTES", "CLIENTES");
  try {
    // 1e12 has 13 integer digits and cannot fit a width of 12 with 2 decimals. The error names
    // both the field and the table.
    c.put("IMPORTE", 1e12);
    FAIL() << "expected an error";
  } catch (const DbError& e) {
    EXPECT_EQ(e.kind(), DbError::Kind::TooWide);
    EXPECT_NE(std::string(e.what()).find("IMPORTE"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("CLIENTES"), std::string::npos);
  }
  // 41 characters exceed NOMBRE's width of 40, and a field that does not exist is refused as well.
  EXPECT_THROW(c.put("NOMBRE", QString(41, QChar('x'))), DbError);
  EXPECT_THROW(c.put("NOEXISTE", 1.0), DbError);
  // None of the refused puts changed the record.
  c.goTop();
  EXPECT_EQ(c.num("IMPORTE"), 1);
  EXPECT_EQ(c.trimmed("NOMBRE"), "x");
}

// Text the table cannot store is refused whole, naming the characters, never saved with '?' in
// their place: Windows-1252 for ordinary tables, and DOS 850 as well for a table of that code
// page (text travels as Windows-1252 inside the program).
TEST(Cursor, TextTheTableCannotStoreIsRefusedNamingTheCharacters) {
  testsupport::TempDir dir;
  // The table is created in DOS 850 and closed so that the workspace opens it by name below.
  auto dos = Table::create(dir.file("FITOSA.DBF"), {{"NOMBRE", 'C', 20, 0}}, platform::text::CodePage::Dos850);
  dos->close();
  makeClients(dir.file("CLIENTES.DBF"), {{"A1", "PEÑA", {}, 1}});
  Workspace ws(dir.path().string());
  Cursor& win = ws.open("CLIENTES", "CLIENTES");
  Cursor& oem = ws.open("FITOSA", "FITOSA");
  oem.append({{"NOMBRE", Value::ofChar("ANTES")}});
  struct Case {
    Cursor* cursor;
    QString text;
    QString refused;  // empty: stored as typed
  };
  const std::vector<Case> cases = {
      {&win, QString::fromUtf8("łka.pdf"), QString::fromUtf8("ł")},
      {&win, QString::fromUtf8("Łódź ł €"), QString::fromUtf8("Ł, ź, ł")},
      {&win, QString::fromUtf8("ok 😀 😀"), QString::fromUtf8("😀")},
      {&win, QString::fromUtf8("José €"), {}},  // a decomposed accent composes; € is in 1252
      {&oem, QString::fromUtf8("10 € ÑÚ"), QString::fromUtf8("€")},
      {&oem, QString::fromUtf8("ÑANDÚ"), {}},
  };
  for (const Case& k : cases) {
    Cursor& c = *k.cursor;
    const platform::text::CodePage cp = c.table().dbf().codePage();
    // unstorable must agree with the expected refusal: empty exactly when the text is stored.
    EXPECT_EQ(platform::text::unstorable(k.text, cp).isEmpty(), k.refused.isEmpty()) << k.text.toStdString();
    c.goTop();
    const QString before = c.trimmed("NOMBRE");
    if (k.refused.isEmpty()) {
      c.put("NOMBRE", k.text);
      // What is stored is the NFC form of the input, so a decomposed accent comes back composed.
      EXPECT_EQ(c.trimmed("NOMBRE").toStdString(), k.text.normalized(QString::NormalizationForm_C).toStdString());
      continue;
    }
    try {
      c.put("NOMBRE", k.text);
      ADD_FAILURE() << "stored " << k.text.toStdString();
    } catch (const DbError& e) {
      EXPECT_EQ(e.kind(), DbError::Kind::TooWide);
      // Only the text before " (" is compared. The refused characters follow the fixed text once
      // each, in first-seen order and joined by ", ": "Łódź ł €" lists Ł, ź and ł, while ó and €
      // are stored in 1252.
      EXPECT_EQ(QString::fromUtf8(e.what()).section(QStringLiteral(" ("), 0, 0).toStdString(),
                ("El texto contiene caracteres que no se pueden guardar: " + k.refused).toStdString());
      EXPECT_NE(std::string(e.what()).find("NOMBRE"), std::string::npos) << e.what();
    }
    c.goTop();
    // A refused put leaves the field exactly as it was before the attempt.
    EXPECT_EQ(c.trimmed("NOMBRE").toStdString(), before.toStdString());
  }
  // Bytes that reach a DOS 850 table through a value made elsewhere are checked the same way.
  oem.goTop();
  try {
    // This raw byte goes straight to Value::ofChar without encode, and is still checked against
    // the DOS 850 table and refused with the same message.
    oem.replace({{"NOMBRE", Value::ofChar("\x80 10")}});
    ADD_FAILURE() << "stored";
  } catch (const DbError& e) {
    EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QString::fromUtf8("guardar: €")), -1) << e.what();
  }
}

TEST(Cursor, PackDropsDeletedRowsAndKeepsOrder) {
  testsupport::TempDir dir;
  std::vector<std::tuple<std::string, std::string, Date, double>> rows;
  for (int i = 0; i < 50; ++i) rows.emplace_back(std::to_string(i), "n", Date{}, i);
  makeClients(dir.file("CLIENTES.DBF"), rows);
  auto t = Table::open(dir.file("CLIENTES.DBF"), OpenMode::Exclusive);
  {
    Cursor c(t, "CLIENTES");
    c.setOrder(0);
    for (c.goTop(); !c.eof(); c.skip())
      if (static_cast<int>(c.num("IMPORTE")) % 3 == 0) c.markDeleted();
  }
  // The cursor that marked the rows was ended by its block before pack runs.
  t->pack();
  EXPECT_EQ(t->recordCount(), 33u);
  Cursor c(t, "CLIENTES");
  c.setOrder(0);
  double last = -1;
  for (c.goTop(); !c.eof(); c.skip()) {
    // Record order after pack must still follow the original rising IMPORTE values.
    EXPECT_GT(c.num("IMPORTE"), last);
    last = c.num("IMPORTE");
  }
  c.setOrder(4);
  // The IMPORTE tag holds exactly the 33 rows that remain after pack.
  EXPECT_EQ(c.keyCount(), 33u);
}

TEST(Cursor, LongTextKeysKeepSpanishOrderWithinTheKeyLimit) {
  testsupport::TempDir dir;
  auto t = Table::create(dir.file("AGENDA.DBF"), {{"UBICADO", 'C', 150, 0}});
  t->createIndex({{"UBICADO", "UPPER(UBICADO)"}});
  // A 150-character field must still yield a tag key no longer than 240.
  EXPECT_LE(t->tag(0).keyLength, 240);
  Cursor c(t, "AGENDA");
  const std::vector<std::string> rows = {"https://ñu.es/b", "https://nu.es/a", "https://o.es", std::string(149, 'z') + "A"};
  for (const std::string& s : rows)
    c.append({{"UBICADO", Value::ofChar(platform::text::encode(QString::fromUtf8(s.c_str())))}});
  c.setOrder(1);
  std::vector<std::string> got = walk(c, "UBICADO");
  ASSERT_EQ(got.size(), 4u);
  // Ñ sorts after N and before O, so ñu.es comes second. The row of 149 z's comes after the o.es
  // row.
  EXPECT_EQ(got[0], "https://nu.es/a");
  EXPECT_EQ(got[2], "https://o.es");
  // The tag is on UPPER(UBICADO), so the seek value is given in upper case.
  EXPECT_TRUE(c.seek(QStringLiteral("HTTPS://O.ES")));
  t->close();
  auto again = Table::open(dir.file("AGENDA.DBF"), OpenMode::Shared);
  Cursor d(again, "AGENDA");
  // Reopened from disk, the index still reports all 4 keys.
  EXPECT_EQ(d.keyCount(), 4u);
}
