// Files we write open in independent DBF readers (Debian's python3-dbfread and python3-dbf),
// and a file python3-dbf writes opens in ours.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/core/date.h"
#include "platform/db/dbf.h"
#include "platform/db/dbf_testing.h"
#include "support/tempdir.h"

using platform::db::Dbf;
using platform::db::OpenMode;
using platform::expr::Value;
using platform::text::CodePage;
using platform::text::Date;
using namespace dbftest;

namespace {

// Interpreter both tests drive; readersAvailable checks that it exists before running anything, so
// a machine without it skips these tests instead of failing them.
const char* kPython = "/usr/bin/python3";

// Runs a Python script and returns what it printed (stdout and stderr).
std::string runPython(const testsupport::TempDir& dir, const std::string& script) {
  // Every call writes its script to this same name in `dir`, overwriting the previous one, so
  // calls on one directory must not overlap.
  const std::string file = dir.file("guion.py");
  writeBytes(file, script);
  std::string out;
  // "2>&1" sends Python's stderr into the pipe, so an import error or traceback ends up in the
  // returned text and is shown when the comparison with "OK\n" fails.
  FILE* p = popen((std::string(kPython) + " " + file + " 2>&1").c_str(), "r");
  // This text can never equal "OK\n", so a failed popen shows up as a failed comparison or a skip.
  if (!p) return "popen failed";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // The child's exit status is dropped; only the printed text decides the outcome.
  pclose(p);
  return out;
}

bool readersAvailable(const testsupport::TempDir& dir) {
  // The && stops the script from running when the interpreter is missing; any import failure
  // prints a traceback instead of exactly "OK\n".
  return std::filesystem::exists(kPython) && runPython(dir, "import dbf, dbfread\nprint('OK')\n") == "OK\n";
}

}  // namespace

// The code page is the parameter, so each test runs once for Win1252 and once for Dos850.
class DbfInterop : public ::testing::TestWithParam<CodePage> {};

TEST_P(DbfInterop, OurFilesReadInPythonReaders) {
  testsupport::TempDir dir;
  if (!readersAvailable(dir)) GTEST_SKIP() << "python3-dbf / python3-dbfread not installed under /usr/bin/python3";
  const CodePage cp = GetParam();
  const std::string path = dir.file("NUESTRA.DBF");
  {
    auto t = Dbf::create(path, {{"NOMBRE", 'C', 20, 0}, {"IMPORTE", 'N', 10, 2}, {"UNIDADES", 'N', 5, 0}, {"FECHA", 'D', 8, 0},
                                {"ACTIVO", 'L', 1, 0}},
                         cp, true);
    // The name is written as single-byte escapes, and the scripts expect the same accented text
    // back as Unicode under both code pages. The second row tests empty values: an empty name, a
    // default Date() that Python must read as None, and 0.125 in a field with two decimals, which
    // the readers must see as 0.13.
    const std::vector<std::vector<Value>> rows = {
        {Value::ofChar("Pe\xF1\xF3n \xC1vila \xD1\xFC"), Value::ofNum(-1234.5), Value::ofNum(42),
         Value::ofDate(Date::fromYmd(2024, 2, 29)), Value::ofLogical(true)},
        {Value::ofChar(""), Value::ofNum(0.125), Value::ofNum(-7), Value::ofDate(Date()), Value::ofLogical(false)},
    };
    for (const auto& row : rows) {
      // Each record starts from blankRecord, and putField fills fields by their position in the
      // field list.
      std::string rec = t->blankRecord();
      for (size_t i = 0; i < row.size(); ++i) t->putField(rec, static_cast<int>(i), row[i]);
      t->appendRecord(rec);
    }
    // The table is closed before the readers run, so they see a finished file.
    t->close();
  }
  // Both libraries read the file. dbf pads character fields, so its names get rstrip. The script
  // prints the rows of each reader that disagrees with `expected`, or OK.
  const std::string script = R"(
import datetime, dbf, dbfread
path = )" + std::string("'") + path + R"('
expected = [
    ('Peñón Ávila Ñü', -1234.5, 42, datetime.date(2024, 2, 29), True),
    ('', 0.13, -7, None, False),
]
problems = []
rows = [tuple(r.values()) for r in dbfread.DBF(path)]
if [tuple(r) for r in rows] != expected:
    problems.append('dbfread: %r' % rows)
t = dbf.Table(path)
t.open(dbf.READ_ONLY)
got = [(r[0].rstrip(), r[1], r[2], r[3], r[4]) for r in t]
t.close()
if got != expected:
    problems.append('dbf: %r' % got)
print('\n'.join(problems) or 'OK')
)";
  EXPECT_EQ(runPython(dir, script), "OK\n");
}

TEST_P(DbfInterop, APythonWrittenFileReadsInOurs) {
  testsupport::TempDir dir;
  if (!readersAvailable(dir)) GTEST_SKIP() << "python3-dbf / python3-dbfread not installed under /usr/bin/python3";
  const CodePage cp = GetParam();
  const std::string path = dir.file("python.dbf");
  // The table's codepage follows the parameter. The second row appends empty or None values, to
  // check how our reader sees blanks written by python3-dbf.
  const std::string script = R"(
import datetime, dbf
t = dbf.Table(')" + path + R"(', 'NOMBRE C(20); IMPORTE N(10,2); FECHA D; ACTIVO L; NOMBRE2 C(5)', codepage=')" +
                             (cp == CodePage::Win1252 ? "cp1252" : "cp850") + R"(', dbf_type='db3')
t.open(dbf.READ_WRITE)
t.append(('Peñón Ávila Ñü', -12.5, datetime.date(2024, 2, 29), True, 'ñ'))
t.append(('', 0, None, None, ''))
t.close()
print('OK')
)";
  // ASSERT, so the table is not opened if the script failed.
  ASSERT_EQ(runPython(dir, script), "OK\n");

  // The file must read the same whether it is opened shared or exclusive.
  for (OpenMode mode : {OpenMode::Shared, OpenMode::Exclusive}) {
    auto t = Dbf::open(path, mode);
    // The code page stored in the file's header must map back to the parameter.
    EXPECT_EQ(t->codePage(), cp);
    ASSERT_EQ(t->recordCount(), 2u);
    std::string rec;
    t->readRecord(1, rec);
    const std::string name = "Pe\xF1\xF3n \xC1vila \xD1\xFC";
    // The lookup is given in lower case ("nombre") and must still find the field. Character fields
    // come back padded: the name is 14 bytes, so 6 spaces follow it to fill the width of 20.
    EXPECT_EQ(t->getField(rec, t->fieldIndex("nombre")).str, name + std::string(20 - name.size(), ' '));
    EXPECT_EQ(t->getField(rec, t->fieldIndex("IMPORTE")).num, -12.5);
    EXPECT_EQ(t->getField(rec, t->fieldIndex("FECHA")).date, Date::fromYmd(2024, 2, 29));
    EXPECT_TRUE(t->getField(rec, t->fieldIndex("ACTIVO")).log);
    // The one-byte 'ñ' in the C(5) field comes back followed by 4 spaces.
    EXPECT_EQ(t->getField(rec, t->fieldIndex("NOMBRE2")).str, "\xF1    ");
    t->readRecord(2, rec);
    // Fields are addressed by position here: 0 name, 1 amount, 2 date, 3 logical.
    EXPECT_EQ(t->getField(rec, 0).str, std::string(20, ' '));
    EXPECT_EQ(t->getField(rec, 1).num, 0);
    EXPECT_TRUE(t->getField(rec, 2).date.isEmpty());
    EXPECT_FALSE(t->getField(rec, 3).log);  // python3-dbf writes '?' for an unknown logical
  }
}

// The generator gives each code page a readable test name instead of an index.
INSTANTIATE_TEST_SUITE_P(CodePages, DbfInterop, ::testing::Values(CodePage::Win1252, CodePage::Dos850),
                         [](const auto& info) { return info.param == CodePage::Win1252 ? "Win1252" : "Dos850"; });
