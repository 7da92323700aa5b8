// The files of a started folder open in other xBase readers: its tables in Debian's
// python3-dbfread, its index files (as the program itself builds and keeps them) in Perl XBase.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "data/tables.h"
#include "platform/db/index_testing.h"
#include "platform/db/keys.h"
#include "platform/db/table.h"
#include "store_testing.h"

namespace {

using namespace storetest;
using platform::db::RowValues;

// Python script run with -c. argv[1] is the folder and each later argument names a table, opened
// as NAME.DBF. Strict decoding makes any text the reader cannot decode raise, so the process exits
// nonzero. recfactory turns each record into a plain list in field order. Values JSON cannot hold,
// such as dates, are turned into text, so a date arrives as its ISO form. The output is one JSON
// object keyed by table name, each with its field names and rows.
const char* const kReader = R"(
import json, sys, dbfread
out = {}
for name in sys.argv[2:]:
    table = dbfread.DBF(sys.argv[1] + '/' + name + '.DBF', char_decode_errors='strict',
                        recfactory=lambda items: [v for _, v in items])
    out[name] = {'fields': [f.name for f in table.fields],
                 'rows': [[v if isinstance(v, (str, bool, int, float)) or v is None else str(v) for v in r]
                          for r in table]}
print(json.dumps(out))
)";

TEST(Interop, TablesOpenInAnotherReader) {
  // Without the interpreter the other reader cannot run, so the test is skipped rather than
  // failed.
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  Folder f;
  f.start();
  f.add("EXPLOTA", data::Row()
                       .set("NExplota", "   2")
                       .set("Nombre", "CORTIJO DE LA PEÑA")
                       .set("Superficie", 12.3456)
                       .set("FactuL", true)
                       .set("FechaCon", platform::text::Date::fromYmd(2026, 3, 9)));
  // Record 1 is marked deleted. The reader must still show exactly one live row, and the checks
  // below expect it to be the row added just above.
  f.erase("EXPLOTA", 1);
  f.add("FITOSA", data::Row().set("Registro", "ES-00001").set("Nombre", "ÑANDÚ 80 WG"));
  // Every table is closed before another process opens the files.
  f.s().closeAll();

  QProcess py;
  // AGENDA and FRECU2 get no rows here, so what the reader finds in them is what starting the
  // folder left: three rows and one row.
  py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kReader), QString::fromStdString(f.path()),
                                                QStringLiteral("EXPLOTA"), QStringLiteral("AGENDA"), QStringLiteral("FITOSA"),
                                                QStringLiteral("FRECU2")});
  // False after 60 s means the script hung or never started; stderr is shown only once it has
  // exited.
  ASSERT_TRUE(py.waitForFinished(60000));
  ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
  const QJsonObject all = QJsonDocument::fromJson(py.readAllStandardOutput()).object();

  const QJsonObject explota = all[QStringLiteral("EXPLOTA")].toObject();
  const QJsonArray fields = explota[QStringLiteral("fields")].toArray();
  // The other reader must see as many fields as the program's own definition of the table has.
  EXPECT_EQ(static_cast<size_t>(fields.size()), data::findTable("EXPLOTA")->fields.size());
  // The name was set as "NExplota" and comes back as "NEXPLOTA", so the field name is stored in
  // capitals.
  EXPECT_EQ(fields[0].toString(), "NEXPLOTA");
  // dbfread skips deleted rows
  const QJsonArray rows = explota[QStringLiteral("rows")].toArray();
  ASSERT_EQ(rows.size(), 1);
  const QJsonArray row = rows[0].toArray();
  // Rows are positional lists, so a column is found by its index in the field list. An absent name
  // yields an undefined value, which fails the expectation instead of indexing past the row.
  auto value = [&](const char* name) {
    for (qsizetype i = 0; i < fields.size(); ++i)
      if (fields[i].toString() == QLatin1String(name)) return row[i];
    return QJsonValue();
  };
  // The leading blanks of the right-aligned number survive the trip.
  EXPECT_EQ(value("NEXPLOTA").toString(), "   2");
  EXPECT_EQ(value("NOMBRE").toString(), "CORTIJO DE LA PEÑA");
  // Passes only if the field keeps all four decimals of 12.3456.
  EXPECT_DOUBLE_EQ(value("SUPERFICIE").toDouble(), 12.3456);
  EXPECT_TRUE(value("FACTUL").toBool());
  // The date arrives as text because the script turns date objects into strings.
  EXPECT_EQ(value("FECHACON").toString(), "2026-03-09");

  const QJsonArray agenda = all[QStringLiteral("AGENDA")].toObject()[QStringLiteral("rows")].toArray();
  ASSERT_EQ(agenda.size(), 3);
  EXPECT_EQ(agenda[2].toArray()[0].toString(), "DURVELA correo electrónico");
  const QJsonArray fitosa = all[QStringLiteral("FITOSA")].toObject()[QStringLiteral("rows")].toArray();
  ASSERT_EQ(fitosa.size(), 1);
  EXPECT_EQ(fitosa[0].toArray()[2].toString(), "ÑANDÚ 80 WG");  // stored in the DOS code page
  const QJsonObject frecu2 = all[QStringLiteral("FRECU2")].toObject();
  // FRECU2's layout must match its definition even for a table this test never writes.
  EXPECT_EQ(static_cast<size_t>(frecu2[QStringLiteral("fields")].toArray().size()), data::findTable("FRECU2")->fields.size());
  EXPECT_EQ(frecu2[QStringLiteral("rows")].toArray().size(), 1);
}

// The official register is a DOS 850 table: the program writes its text in that code page,
// another reader decodes it from the file's mark, the typed layer reads it back as written,
// its tags sort the text in Spanish order, and characters another program left that Windows
// lacks read as themselves.
TEST(Interop, RegisterTextIsStoredInDosAndReadsBackAsWritten) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  using Reg = tables::FITOSA;
  Folder f;
  f.start();
  // The names mix accented and plain capitals so the tag order below can show Spanish sorting.
  // Each Registro is its position plus one, so ÑAME is "2".
  const QStringList names = {"OCA", "ÑAME", "ZETA", "ÍNDIGO", "NUEZ", "ÁCIDO", "IRIS", "ABONO", "NÚCLEO"};
  Cursor& reg = f.s().cursor(tables::alias::FITOSA);
  for (qsizetype i = 0; i < names.size(); ++i)
    reg.append(RowValues()
                   .set(Reg::Registro, QStringLiteral("%1").arg(i + 1))
                   .set(Reg::Nombre, names[i])
                   .set(Reg::Titular, QStringLiteral("QUÍMICA DEL SUR, S.L.")));
  // Text the DOS code page lacks is refused whole, naming it, and nothing is written.
  reg.goTop();
  // The current name is kept to prove the refused write below leaves it unchanged.
  const QString before = reg.get(Reg::Nombre);
  try {
    // € is outside DOS 850, so the put must throw TooWide with a message naming the character.
    reg.put(Reg::Nombre, QStringLiteral("10 € ÑAME"));
    ADD_FAILURE() << "stored a character DOS 850 lacks";
  } catch (const platform::db::DbError& e) {
    EXPECT_EQ(e.kind(), platform::db::DbError::Kind::TooWide);
    EXPECT_NE(QString::fromStdString(e.what()).indexOf(QStringLiteral("€")), -1) << e.what();
  }
  // Curly quotes in Titular are refused on append as well. The unchanged record count shows no
  // partial row was left.
  EXPECT_THROW(reg.append(RowValues().set(Reg::Registro, "99").set(Reg::Titular, "“CITADO”")), platform::db::DbError);
  EXPECT_EQ(reg.table().recordCount(), static_cast<uint32_t>(names.size()));
  EXPECT_EQ(reg.get(Reg::Nombre), before);

  QStringList byName;
  // On the NOMBRE tag, accented capitals sort as their base letters and Ñ sorts after N. That
  // gives ABONO before ÁCIDO (B before C), ÍNDIGO before IRIS, NÚCLEO before NUEZ, and ÑAME
  // between NUEZ and OCA.
  reg.setOrder(Reg::Tag::NOMBRE);
  for (reg.goTop(); !reg.eof(); reg.skip()) {
    byName << reg.trimmed(Reg::Nombre);
    EXPECT_EQ(reg.trimmed(Reg::Titular), QStringLiteral("QUÍMICA DEL SUR, S.L."));
  }
  EXPECT_EQ(byName, (QStringList{"ABONO", "ÁCIDO", "ÍNDIGO", "IRIS", "NÚCLEO", "NUEZ", "ÑAME", "OCA", "ZETA"}));
  // The seek goes through the NOMBRE tag with the accented key. The row it lands on must be the
  // second one appended.
  ASSERT_TRUE(reg.seek(QStringLiteral("ÑAME")));
  EXPECT_EQ(reg.trimmed(Reg::Registro), QStringLiteral("2"));
  // The files are closed so the bytes read next are the ones on disk.
  f.s().closeAll();

  // The bytes on disk are DOS 850: Ñ is 0xA5 and Í 0xD6 there (0xD1 and 0xCD in Windows-1252).
  std::string file;
  {
    std::ifstream in(f.file("FITOSA.DBF"), std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(file.size(), 32u);
  // Byte 29 of a dBASE header is the language driver mark the other reader chooses its code page
  // from. 0x02 is the mark for code page 850.
  EXPECT_EQ(static_cast<uint8_t>(file[29]), 0x02);
  EXPECT_NE(file.find("\xA5" "AME"), std::string::npos);
  EXPECT_NE(file.find("QU\xD6MICA"), std::string::npos);
  // The Windows-1252 byte must be absent, so the name was not written in that code page.
  EXPECT_EQ(file.find("\xD1" "AME"), std::string::npos);

  QProcess py;
  py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kReader), QString::fromStdString(f.path()),
                                                QStringLiteral("FITOSA")});
  ASSERT_TRUE(py.waitForFinished(60000));
  ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
  const QJsonArray rows = QJsonDocument::fromJson(py.readAllStandardOutput())
                              .object()[QStringLiteral("FITOSA")]
                              .toObject()[QStringLiteral("rows")]
                              .toArray();
  // Every row must decode strictly. Column 2 is Nombre, padded to the field width, hence the trim.
  ASSERT_EQ(rows.size(), names.size());
  for (qsizetype i = 0; i < names.size(); ++i) EXPECT_EQ(rows[i].toArray()[2].toString().trimmed(), names[i]);

  // Another program's DOS text with characters Windows-1252 lacks (░ is 0xB0, ı 0xD5 in 850),
  // in a field no tag keys.
  const std::string other = "\xB0\xB0 \xD5 \xA5";
  {
    // The stream writes into the file in place. Dbf is opened only to find where Texto of the
    // first record lies: the header length plus the field's offset within a record.
    std::fstream io(f.file("FITOSA.DBF"), std::ios::binary | std::ios::in | std::ios::out);
    auto dbf = Dbf::open(f.file("FITOSA.DBF"), OpenMode::Shared);
    const auto& fields = dbf->fields();
    const size_t at = dbf->headerLength() + fields[static_cast<size_t>(Reg::Texto.index)].offset;
    // The Dbf handle is closed before the raw stream writes.
    dbf->close();
    io.seekp(static_cast<std::streamoff>(at));
    io.write(other.data(), static_cast<std::streamsize>(other.size()));
  }
  // Texto is in no tag's key, so the raw write leaves every index as it was, and the store can
  // open the folder again over it.
  f.s().startUp();
  Cursor& again = f.s().cursor(tables::alias::FITOSA);
  // Order 0 is record order, so goTop lands on the record just rewritten. The Nombre check
  // confirms it.
  again.setOrder(0);
  again.goTop();
  // These characters exist in 850 but not in Windows-1252, so reading them back shows the text is
  // decoded as DOS 850 all the way.
  EXPECT_EQ(again.trimmed(Reg::Texto), QStringLiteral("░░ ı Ñ"));
  EXPECT_EQ(again.trimmed(Reg::Nombre), names[0]);
}

// Runs a shell command and returns everything it printed on stdout, or an empty string if popen
// fails. The exit status is not checked: callers compare the output, with stderr redirected into
// it.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Lowercase hex, two digits per byte with the high nibble first, so 0xA5 becomes "a5". This
// matches Perl's unpack('H*').
std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    out.push_back(digits[static_cast<uint8_t>(c) >> 4]);
    out.push_back(digits[static_cast<uint8_t>(c) & 15]);
  }
  return out;
}

// The index files the program builds at start and keeps up to date through its saves, read by
// Perl XBase: the tag directory, each tag's expressions and order, and every entry (key bytes
// and record number) in the order the program walks them.
TEST(Interop, IndexFilesTheProgramWritesReadInPerlXBase) {
  // Skips unless the Perl module loads.
  if (std::system("perl -MXBase::Index -e 1 >/dev/null 2>&1") != 0) GTEST_SKIP() << "Perl XBase not installed";
  Folder f;
  f.start();
  // ÁLAMO, ALAMO and álamo differ only in accent or case, so the dump shows how close variants are
  // keyed.
  const char* names[] = {"ÑANDÚ", "ÁLAMO", "ALAMO", "ZAPATA", "NÚÑEZ", "OLIVAR DE LA PEÑA", "álamo"};
  for (int i = 0; i < 7; ++i)
    f.add("EXPLOTA", data::Row()
                         .set("NExplota", QStringLiteral("%1").arg(i + 2, 4))
                         .set("Nombre", QString::fromUtf8(names[i]))
                         .set("Nif", QStringLiteral("B%1").arg(7 - i))
                         .set("Superficie", (i - 3) * 12.25));
  // A deleted row. The expected FOR expression is !DELETED(), and Perl's entries must match the
  // program's own entries after the delete.
  f.erase("EXPLOTA", 3);
  using platform::text::Date;
  // The two users alternate across 2026 and 2025, so date order differs from record order.
  for (int d = 1; d <= 4; ++d) {
    f.add("ALERTAS", data::Row().set("Usuario", "ANA").set("Fecha", Date::fromYmd(2026, d, 10)).set("Texto", "a"));
    f.add("ALERTAS", data::Row().set("Usuario", "ÑOÑO").set("Fecha", Date::fromYmd(2025, d, 10)).set("Texto", "b"));
  }
  f.s().closeAll();

  // The script prints the tag list, then key|for|sort order, then one key|record line per entry.
  // Character keys are printed as hex.
  const std::string script = f.path() + "/dump.pl";
  std::ofstream(script) << "use XBase::Index; my ($f, $tag, $type) = @ARGV;\n"
                           "my $t = XBase::cdx->new($f, 'tag' => $tag, 'type' => $type) or die XBase::Index->errstr;\n"
                           "print join(',', @{$t->{tags}}), \"\\n\";\n"
                           "print \"$t->{key_string}|$t->{for_string}|$t->{sort_order}\\n\";\n"
                           "$t->prepare_select;\n"
                           "while (my ($k, $v) = $t->fetch) { print(($type eq 'C' ? unpack('H*', $k) : $k), \"|$v\\n\"); }\n";
  for (const char* name : {"EXPLOTA", "ALERTAS"}) {
    const data::TableDef& def = *data::findTable(name);
    auto t = platform::db::Table::open(f.file(std::string(name) + ".DBF"), OpenMode::Exclusive);
    // The program's own check must find the CDX consistent with the table before Perl's view is
    // compared with it.
    ASSERT_TRUE(indextest::tagsMatchTable(*t)) << name;
    std::vector<std::string> sorted;
    // Perl lists the tags comma-joined in sorted order, for example "A,B,C", so the expected first
    // line is built the same way.
    for (int i = 0; i < t->tagCount(); ++i) sorted.push_back(t->tag(i).name);
    std::sort(sorted.begin(), sorted.end());
    std::string directory;
    for (size_t i = 0; i < sorted.size(); ++i) directory += (i ? "," : "") + sorted[i];
    for (int i = 0; i < t->tagCount(); ++i) {
      const platform::db::TagInfo& tag = t->tag(i);
      // Perl is told 'C' for character keys and 'N' for every other key type.
      const std::string type(1, tag.keyType == 'C' ? 'C' : 'N');
      // Tag i of the file is matched to tag i of the definition, so the expected key expression
      // depends on both listing tags in the same order.
      std::string want = directory + "\n" + def.tags[static_cast<size_t>(i)].key + "|!DELETED()|" +
                         (tag.descending ? "1" : "0") + "\n";
      // Entries come in the order the program walks the tag, which is the order Perl must fetch
      // them.
      for (const auto& [key, recno] : indextest::storedEntries(*t, i)) {
        if (tag.keyType == 'C') {
          std::string_view k = key;
          while (!k.empty() && k.back() == ' ') k.remove_suffix(1);  // the reader drops trailing blanks
          want += hex(k);
        } else {
          char num[64];
          // Numeric keys are decoded from their stored bytes and printed with %.15g, so 36.75 is
          // expected as "36.75".
          std::snprintf(num, sizeof num, "%.15g", platform::db::keys::decodeNumber(key));
          want += num;
        }
        want += "|" + std::to_string(recno) + "\n";
      }
      // stderr is merged into the output so a Perl error shows up in the mismatch.
      EXPECT_EQ(run("perl " + script + " " + f.file(std::string(name) + ".CDX") + " " + tag.name + " " + type + " 2>&1"), want)
          << name << " " << tag.name;
    }
    t->close();
  }
}

}  // namespace
