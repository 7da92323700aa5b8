// Books as a user's office meets them: saved showing another sheet than the first, damaged on
// the way, forged to flood the reader, and .xls files whose records the older reader could not
// follow. The workbooks of tests/data/workbooks are Calc's (see make_sheet_cases.py there);
// hostile ones are made here from them.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <cstring>
#include <string>
#include <vector>
#include <xlsxwriter.h>
#include <zip.h>

#include "platform/sheet/workbook.h"
#include "support/tempdir.h"

namespace {

using platform::sheet::Cell;
using platform::sheet::SheetError;
using platform::sheet::Workbook;

QString fixture(const char* name) { return QStringLiteral(AGRO_TEST_DATA "/workbooks/") + QLatin1String(name); }

// Runs a Python script of the system's Python (its packages, not a user's environment), with
// `args` as sys.argv[1:].
void python(const QString& script, const QStringList& args = {}) {
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
  ASSERT_TRUE(p.waitForFinished(120000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// The package `src` written again as `dst`, part by part, each part's bytes passed through the
// Python expression `change` (of `name` and `data`); `stored` parts are left uncompressed.
void rezip(const QString& src, const QString& dst, const QString& change, const QString& stored = {}) {
  python(QStringLiteral("import sys,zipfile,warnings\n"
                        "warnings.simplefilter('ignore')\n"
                        "with zipfile.ZipFile(sys.argv[1]) as z, zipfile.ZipFile(sys.argv[2],'w') as o:\n"
                        "  for i in z.infolist():\n"
                        "    name=i.filename; data=z.read(name)\n"
                        "    for name,data in %1:\n"
                        "      if data is not None: o.writestr(name,data,zipfile.ZIP_STORED if name=='%2' else zipfile.ZIP_DEFLATED)\n")
             .arg(change.isEmpty() ? QStringLiteral("[(name,data)]") : change, stored),
         {src, dst});
}

// Why the book is refused; "" when it is read.
std::string refusal(const QString& path) {
  try {
    Workbook::open(path);
  } catch (const SheetError& e) {
    return e.what();
  }
  return {};
}

// Calc saved the book showing "2023", its third sheet, after a hidden one and "2022" (and
// gnumeric saved it again in the .xls form before 1997). Each sheet's A1 names it; B1 is 1/0,
// C1 a date.
TEST(WorkbookBounds, TheSheetShownIsRead) {
  for (const char* name : {"activa.xlsx", "activa.xls", "activa.ods", "activa95.xls"}) {
    SCOPED_TRACE(name);
    const Workbook b = Workbook::open(fixture(name));
    EXPECT_EQ(b.cell(1, 1).kind, Cell::Kind::Number);
    EXPECT_EQ(b.cell(1, 1).number, 2023);
    // An error reads as the cell shows it, whatever the format.
    EXPECT_EQ(b.cell(1, 2).kind, Cell::Kind::Text);
    EXPECT_EQ(b.cell(1, 2).text, QStringLiteral("#DIV/0!"));
    EXPECT_EQ(b.cell(1, 3).dateTime, QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
  }

  // A book that does not say which sheet it shows, or names the hidden one: the first sheet
  // shown ("2022"), never the hidden first one.
  testsupport::TempDir dir;
  const QString folder = QString::fromStdString(dir.path().string());
  rezip(fixture("activa.xlsx"), folder + "/sin-vista.xlsx",
        QStringLiteral("[(name,data.replace(b' activeTab=\"2\"',b'') if name=='xl/workbook.xml' else data)]"));
  rezip(fixture("activa.xlsx"), folder + "/oculta.xlsx",
        QStringLiteral("[(name,data.replace(b'activeTab=\"2\"',b'activeTab=\"0\"') if name=='xl/workbook.xml' else data)]"));
  rezip(fixture("activa.ods"), folder + "/sin-vista.ods", QStringLiteral("[(name,None if name=='settings.xml' else data)]"));
  rezip(fixture("activa.ods"), folder + "/oculta.ods",
        QStringLiteral("[(name,data.replace(b'>2023</config:config-item>',b'>Oculta</config:config-item>') if name=='settings.xml' else data)]"));
  // The .xls book's first window record names the tab shown: made to name the hidden sheet.
  python(QStringLiteral("import sys,struct\n"
                        "b=bytearray(open(sys.argv[1],'rb').read())\n"
                        "i=b.find(b'\\x3d\\x00\\x12\\x00')\n"
                        "assert i>0 and struct.unpack_from('<H',b,i+14)[0]==2\n"
                        "struct.pack_into('<H',b,i+14,0)\n"
                        "open(sys.argv[2],'wb').write(b)\n"),
         {fixture("activa.xls"), folder + "/oculta.xls"});
  for (const char* name : {"sin-vista.xlsx", "oculta.xlsx", "sin-vista.ods", "oculta.ods", "oculta.xls"}) {
    SCOPED_TRACE(name);
    const Workbook b = Workbook::open(folder + "/" + name);
    EXPECT_EQ(b.cell(1, 1).number, 2022);
    EXPECT_EQ(b.lastRow(), 1);
  }
}

// A book changed on its way (a byte of a part, its checksum left as it was) or cut short (a
// part that ends before its elements do, written whole into a sound package) is refused naming
// the part, never read as far as it goes.
TEST(WorkbookBounds, ADamagedPartIsRefusedNamingIt) {
  testsupport::TempDir dir;
  const QString folder = QString::fromStdString(dir.path().string());
  // The part stored as it is, then one of its bytes changed in the package.
  auto changeByte = [&](const char* from, const QString& to, const QString& part, const QByteArray& was, const QByteArray& now) {
    rezip(fixture(from), to, {}, part);
    QFile f(to);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const qsizetype at = bytes.indexOf(was);
    ASSERT_GT(at, 0);
    bytes.replace(at, was.size(), now);
    f.seek(0);
    f.write(bytes);
  };
  changeByte("activa.xlsx", folder + "/byte.xlsx", QStringLiteral("xl/worksheets/sheet3.xml"), "<v>2023</v>", "<v>2024</v>");
  changeByte("activa.ods", folder + "/byte.ods", QStringLiteral("content.xml"), "office:value=\"2023\"", "office:value=\"2024\"");
  // content.xml cut in the middle of a tag, and after a whole row of the sheet shown.
  rezip(fixture("activa.ods"), folder + "/mitad.ods", QStringLiteral("[(name,data[:len(data)//2] if name=='content.xml' else data)]"));
  rezip(fixture("activa.ods"), folder + "/fila.ods",
        QStringLiteral("[(name,data[:data.rfind(b'</table:table-row>')+18] if name=='content.xml' else data)]"));
  rezip(fixture("activa.xlsx"), folder + "/fila.xlsx",
        QStringLiteral("[(name,data[:data.rfind(b'</row>')+6] if name=='xl/worksheets/sheet3.xml' else data)]"));
  // Not well-formed: said in the reader's words, not in the words of an XML library.
  rezip(fixture("activa.ods"), folder + "/etiqueta.ods",
        QStringLiteral("[(name,data.replace(b'<table:table-cell ',b'<table:table-cell <',1) if name=='content.xml' else data)]"));
  const std::string damaged = "el libro está dañado o no es del tipo que dice su nombre (su parte ";
  struct Case {
    const char* file;
    std::string reason;
  } cases[] = {
      {"byte.xlsx", damaged + "xl/worksheets/sheet3.xml no coincide con su suma de comprobación)"},
      {"byte.ods", damaged + "content.xml no coincide con su suma de comprobación)"},
      {"mitad.ods", damaged + "content.xml termina antes de tiempo)"},
      {"fila.ods", damaged + "content.xml termina antes de tiempo)"},
      {"fila.xlsx", damaged + "xl/worksheets/sheet3.xml termina antes de tiempo)"},
      {"etiqueta.ods", "el libro está dañado o no es del tipo que dice su nombre (una etiqueta sin cerrar)"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(folder + "/" + c.file), c.reason) << c.file;
}

// Two parts of one name (in either case): the copy a program reads is its own choice.
TEST(WorkbookBounds, APackageWithTwoPartsOfOneNameIsRefused) {
  testsupport::TempDir dir;
  const QString folder = QString::fromStdString(dir.path().string());
  struct Case {
    const char* from;
    const char* part;
    const char* copy;
  } cases[] = {{"activa.xlsx", "xl/worksheets/sheet3.xml", "xl/worksheets/sheet3.xml"},
               {"activa.xlsx", "xl/worksheets/sheet3.xml", "XL/Worksheets/Sheet3.xml"},
               {"activa.ods", "content.xml", "content.xml"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copy);
    const QString to = folder + "/doble." + QString::fromLatin1(c.from).section(QLatin1Char('.'), -1);
    QFile::remove(to);
    rezip(fixture(c.from), to,
          QStringLiteral("[(name,data)]+([('%1',data.replace(b'2023',b'2024'))] if name=='%2' else [])").arg(QLatin1String(c.copy), QLatin1String(c.part)));
    // The second name as the package holds it, intact.
    EXPECT_EQ(refusal(to), std::string("el libro está dañado o no es del tipo que dice su nombre (tiene dos partes de nombre ") +
                               c.copy + ")");
  }
}

// A part kept under a password (the package's own encryption, the part's name in the clear)
// is refused as encrypted, never taken for a part the book lacks: the styles (dates would read
// as serial days), the sheet, the .ods content and view settings. So is a book encrypted whole
// (the compound file the programs save it in) and an .xls whose records are.
TEST(WorkbookBounds, AnEncryptedPartIsRefusedAsEncrypted) {
  testsupport::TempDir dir;
  const QString folder = QString::fromStdString(dir.path().string());
  ASSERT_TRUE(zip_encryption_method_supported(ZIP_EM_AES_256, 1));
  struct Case {
    const char* from;
    const char* part;
  } cases[] = {{"activa.xlsx", "xl/styles.xml"},
               {"activa.xlsx", "xl/worksheets/sheet3.xml"},
               {"activa.xlsx", "xl/sharedStrings.xml"},
               {"activa.ods", "content.xml"},
               {"activa.ods", "settings.xml"}};
  const std::string advice = "; ábralo con su programa, quítele la contraseña, guárdelo y vuelva a leerlo";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    const QString to = folder + "/cifrado." + QString::fromLatin1(c.from).section(QLatin1Char('.'), -1);
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(fixture(c.from), to));
    QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    int error = 0;
    zip_t* z = zip_open(to.toStdString().c_str(), 0, &error);
    ASSERT_NE(z, nullptr);
    const zip_int64_t i = zip_name_locate(z, c.part, 0);
    ASSERT_GE(i, 0);
    ASSERT_EQ(zip_file_set_encryption(z, static_cast<zip_uint64_t>(i), ZIP_EM_AES_256, "clave"), 0);
    ASSERT_EQ(zip_close(z), 0);
    EXPECT_EQ(refusal(to), std::string("el libro está protegido con contraseña (su parte ") + c.part + " está cifrada)" + advice);
  }

  // Encrypted whole: a compound file whose directory names the encryption's stream.
  QByteArray compound(1536, '\0');
  compound.replace(0, 8, QByteArray::fromRawData("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  const char16_t name[] = u"EncryptionInfo";
  compound.replace(1024, sizeof name, QByteArray(reinterpret_cast<const char*>(name), sizeof name));
  {
    QFile out(folder + "/entero.xlsx");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(compound);
  }
  EXPECT_EQ(refusal(folder + "/entero.xlsx"), "el libro está protegido con contraseña (está cifrado entero)" + advice);

  // The .xls globals' window record made the record that says the rest is encrypted.
  python(QStringLiteral("import sys\n"
                        "b=bytearray(open(sys.argv[1],'rb').read())\n"
                        "i=b.find(b'\\x3d\\x00\\x12\\x00')\n"
                        "assert i>0\n"
                        "b[i]=0x2f\n"
                        "open(sys.argv[2],'wb').write(b)\n"),
         {fixture("activa.xls"), folder + "/cifrado.xls"});
  EXPECT_EQ(refusal(folder + "/cifrado.xls"), "el libro está protegido con contraseña (sus registros están cifrados)" + advice);
}

// Books of a few hundred kilobytes to a few megabytes that would make the reader inflate,
// keep or count without end are refused as too large, each for its limit.
TEST(WorkbookBounds, BooksMadeToFloodTheReaderAreRefused) {
  testsupport::TempDir dir;
  const QString folder = QString::fromStdString(dir.path().string());
  // One .xlsx of the parts `sys.argv[2:]` give, as (name, Python expression of its bytes).
  const QString xlsx = QStringLiteral(
      "import sys,zipfile\n"
      "W=b'<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>'\n"
      "E=b'</sheetData></worksheet>'\n"
      "parts={'_rels/.rels':b'<Relationships><Relationship Id=\"r\" Type=\"x/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>',\n"
      " 'xl/workbook.xml':b'<workbook><sheets><sheet name=\"H\" r:id=\"r1\"/></sheets></workbook>',\n"
      " 'xl/_rels/workbook.xml.rels':b'<Relationships><Relationship Id=\"r1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>',\n"
      " 'xl/worksheets/sheet1.xml':W+b'<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>'+E}\n"
      "for a in sys.argv[2:]:\n"
      "  name,expr=a.split('=',1); parts[name]=eval(expr)\n"
      "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED,compresslevel=1) as z:\n"
      "  for n,d in parts.items():\n"
      "    if isinstance(d,bytes): z.writestr(n,d)\n"
      "    else:\n"
      "      with z.open(n,'w',force_zip64=True) as f:\n"
      "        for piece in d: f.write(piece)\n");
  const QString text30k = QStringLiteral("b'a'*30000");
  struct Case {
    const char* file;
    QStringList parts;
    const char* limit;
  } cases[] = {
      // Shared texts: more characters than a book may keep, and more texts than cells.
      {"textos.xlsx", {QStringLiteral("xl/sharedStrings.xml=b'<sst>'+(b'<si><t>'+%1+b'</t></si>')*2500+b'</sst>'").arg(text30k)}, "sus textos pasan de"},
      {"cuenta.xlsx",
       {QStringLiteral("xl/_rels/workbook.xml.rels=b'<Relationships><Relationship Id=\"r1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                       "<Relationship Id=\"r2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>'"),
        QStringLiteral("xl/sharedStrings.xml=(p for p in [b'<sst>']+[b'<si/>'*(1<<20)]*17+[b'</sst>'])")},
       "comparte más de"},
      // Texts written in their cells.
      {"celdas.xlsx",
       {QStringLiteral("xl/worksheets/sheet1.xml=W+b''.join(b'<row r=\"%d\"><c r=\"A%d\" t=\"inlineStr\"><is><t>%d'%(r,r,r)+%1+b'</t></is></c></row>' for r in range(1,2500))+E").arg(text30k)},
       "sus textos pasan de"},
      // Number formats by the hundred thousand.
      {"formatos.xlsx",
       {QStringLiteral("xl/styles.xml=b'<styleSheet><numFmts>'+b''.join(b'<numFmt numFmtId=\"%d\" formatCode=\"[$-409]d-mmm-yy;@\"/>'%i for i in range(100000))+b'</numFmts></styleSheet>'")},
       "más de 65536 formatos"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QString path = folder + "/" + c.file;
    python(xlsx, QStringList{path} + c.parts);
    const std::string why = refusal(path);
    EXPECT_EQ(why.rfind("el libro es demasiado grande para leerlo: ", 0), 0u) << why;
    EXPECT_NE(why.find(c.limit), std::string::npos) << why;
  }

  // A sheet that says it inflates beyond what any sheet of cells needs (said in the package's
  // headers, as a book that does would say it) is refused before it is inflated.
  const QString swollen = folder + "/hinchada.xlsx";
  python(xlsx, {swollen});
  python(QStringLiteral("import sys,struct\n"
                        "b=bytearray(open(sys.argv[1],'rb').read()); name=b'xl/worksheets/sheet1.xml'\n"
                        "for sig,size,head in ((b'PK\\x03\\x04',22,30),(b'PK\\x01\\x02',24,46)):\n"
                        "  i=b.find(sig)\n"
                        "  while b[i+head:i+head+len(name)]!=name: i=b.find(sig,i+4)\n"
                        "  struct.pack_into('<I',b,i+size,600<<20)\n"
                        "open(sys.argv[1],'wb').write(b)\n"),
         {swollen});
  EXPECT_EQ(refusal(swollen), "el libro es demasiado grande para leerlo: su parte xl/worksheets/sheet1.xml pasa de 512 MB "
                              "descomprimida; guarde en un libro aparte solo la hoja que se importa");

  // An .ods of a few hundred bytes whose one cell repeats over the whole sheet.
  const QString ods = folder + "/repetida.ods";
  python(QStringLiteral(
             "import sys,zipfile\n"
             "c=('<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" '\n"
             " 'xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\"><office:body><office:spreadsheet>'\n"
             " '<table:table table:name=\"H\"><table:table-row table:number-rows-repeated=\"1048576\">'\n"
             " '<table:table-cell office:value-type=\"float\" office:value=\"1\" table:number-columns-repeated=\"16384\"/>'\n"
             " '</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>')\n"
             "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
             "  z.writestr('mimetype','application/vnd.oasis.opendocument.spreadsheet'); z.writestr('content.xml',c)\n"),
         {ods});
  EXPECT_EQ(refusal(ods), "el libro es demasiado grande para leerlo: su hoja tiene más de 16777216 celdas; guarde en un "
                          "libro aparte solo la hoja que se importa");
}

// A text longer than the pieces a part is read in comes whole, however the pieces cut it: a
// character of several bytes, an entity or a CDATA section's end across two pieces. The same
// text as a shared text, in its cell, in a CDATA section and in an .ods cell.
TEST(WorkbookBounds, ALongTextComesWholeAcrossThePieces) {
  testsupport::TempDir dir;
  const QString folder = QString::fromStdString(dir.path().string());
  python(QStringLiteral(
             "import sys,zipfile,os\n"
             "out=sys.argv[1]\n"
             "unit='añ€&amp;&#233;\\U0001D11E<>x'.replace('<','&lt;').replace('>','&gt;')\n"
             "text=(unit*40000+'fin').encode()\n"
             "cdata=('<![CDATA['+('añ€]]'*60000)+']]>').encode()\n"
             "X=b'<worksheet><sheetData>'; E=b'</sheetData></worksheet>'\n"
             "REL=b'<Relationships><Relationship Id=\"r\" Type=\"x/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>'\n"
             "BOOK=b'<workbook><sheets><sheet name=\"H\" r:id=\"r1\"/></sheets></workbook>'\n"
             "BREL=b'<Relationships><Relationship Id=\"r1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"r2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>'\n"
             "def xlsx(name,sheet,shared):\n"
             "  with zipfile.ZipFile(os.path.join(out,name),'w',zipfile.ZIP_DEFLATED) as z:\n"
             "    z.writestr('_rels/.rels',REL); z.writestr('xl/workbook.xml',BOOK); z.writestr('xl/_rels/workbook.xml.rels',BREL)\n"
             "    z.writestr('xl/worksheets/sheet1.xml',sheet); z.writestr('xl/sharedStrings.xml',shared)\n"
             "one=X+b'<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>'+E\n"
             "xlsx('compartido.xlsx',one,b'<sst><si><t>'+text+b'</t></si><si><t>'+cdata+b'</t></si></sst>')\n"
             "xlsx('celda.xlsx',X+b'<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>'+text+b'</t></is></c><c r=\"B1\" t=\"str\"><f>1</f><v>'+cdata+b'</v></c></row>'+E,b'<sst/>')\n"
             "ods=(b'<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" '\n"
             " b'xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">'\n"
             " b'<office:body><office:spreadsheet><table:table table:name=\"H\"><table:table-row>'\n"
             " b'<table:table-cell office:value-type=\"string\"><text:p>'+text+b'</text:p></table:table-cell>'\n"
             " b'<table:table-cell office:value-type=\"string\"><text:p>'+cdata+b'</text:p></table:table-cell>'\n"
             " b'</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>')\n"
             "with zipfile.ZipFile(os.path.join(out,'celda.ods'),'w',zipfile.ZIP_DEFLATED) as z:\n"
             "  z.writestr('mimetype','application/vnd.oasis.opendocument.spreadsheet'); z.writestr('content.xml',ods)\n"),
         {folder});
  const QString unit = QStringLiteral("añ€&é") + QString::fromUcs4(U"\U0001D11E") + QStringLiteral("<>x");
  const QString text = unit.repeated(40000) + QStringLiteral("fin");
  const QString cdata = QStringLiteral("añ€]]").repeated(60000);
  for (const char* name : {"compartido.xlsx", "celda.xlsx", "celda.ods"}) {
    SCOPED_TRACE(name);
    const Workbook b = Workbook::open(folder + "/" + name);
    EXPECT_TRUE(b.cell(1, 1).text == text) << b.cell(1, 1).text.size() << " of " << text.size();
    EXPECT_TRUE(b.cell(1, 2).text == cdata) << b.cell(1, 2).text.size() << " of " << cdata.size();
  }
}

// The reader asks whoever opened the book, as it goes, whether it is still wanted, and stops
// when it is not, in every format: a window's Cancel never waits for a long book.
TEST(WorkbookBounds, AReadingStopsWhenItIsNoLongerWanted) {
  for (const char* name : {"largo.xlsx", "largo.ods", "largo.xls"}) {
    SCOPED_TRACE(name);
    int asked = 0;
    const Workbook whole = Workbook::open(fixture(name), [&] { return ++asked < 0; });
    EXPECT_GT(asked, 0);
    EXPECT_GT(whole.lastRow(), 0);
    int until = 0;
    EXPECT_THROW(Workbook::open(fixture(name), [&] { return ++until >= asked; }), platform::sheet::SheetCancelled);
    EXPECT_EQ(until, asked);
  }
}

// Markup as other writers may give it: the sheet's own namespace under a prefix ("x:c") read
// as cells, an element of another namespace never taken for one, entities and character
// references written out in attributes as in texts (and nothing fetched for any other), a
// repeat count past what the format holds refused, a refusal that quotes a value never cutting
// a character in half.
TEST(WorkbookBounds, MarkupAsOtherWritersGiveIt) {
  testsupport::TempDir dir;
  const QString folder = QString::fromStdString(dir.path().string());
  python(QStringLiteral(
             "import sys,zipfile,os\n"
             "out=sys.argv[1]\n"
             "M=b'http://schemas.openxmlformats.org/spreadsheetml/2006/main'\n"
             "REL=b'<Relationships><Relationship Id=\"r\" Type=\"x/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>'\n"
             "BREL=b'<Relationships><Relationship Id=\"r1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"r2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>'\n"
             "def xlsx(name,sheet,shared=b'<sst/>',book=b'<workbook><sheets><sheet name=\"H\" r:id=\"r1\"/></sheets></workbook>'):\n"
             "  with zipfile.ZipFile(os.path.join(out,name),'w') as z:\n"
             "    z.writestr('_rels/.rels',REL); z.writestr('xl/workbook.xml',book); z.writestr('xl/_rels/workbook.xml.rels',BREL)\n"
             "    z.writestr('xl/worksheets/sheet1.xml',sheet); z.writestr('xl/sharedStrings.xml',shared)\n"
             "xlsx('prefijo.xlsx',b'<x:worksheet xmlns:x=\"'+M+b'\" xmlns:o=\"urn:otro\"><x:sheetData><x:row r=\"1\">'\n"
             "  b'<x:c r=\"A1\"><x:v>5</x:v></x:c><o:c r=\"B1\"><x:v>7</x:v></o:c><x:c r=\"&#67;1\" t=\"s\"><x:v>0</x:v></x:c>'\n"
             "  b'<c xmlns=\"urn:otro\" r=\"D1\"><v>8</v></c></x:row></x:sheetData></x:worksheet>',\n"
             "  b'<sst xmlns=\"'+M+b'\"><si><t>a&amp;b &#xF1;&#241; &nbsp;</t><o:t xmlns:o=\"urn:otro\">no</o:t></si></sst>',\n"
             "  b'<x:workbook xmlns:x=\"'+M+b'\" xmlns:r=\"r\"><x:sheets><x:sheet name=\"H\" r:id=\"r1\"/></x:sheets></x:workbook>')\n"
             "xlsx('valor.xlsx',b'<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>'+'ñ'.encode()*30+b'</v></c></row></sheetData></worksheet>')\n"
             "NS=(b'xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" '\n"
             "    b'xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" xmlns:o=\"urn:otro\"')\n"
             "def ods(name,row):\n"
             "  with zipfile.ZipFile(os.path.join(out,name),'w') as z:\n"
             "    z.writestr('mimetype','application/vnd.oasis.opendocument.spreadsheet')\n"
             "    z.writestr('content.xml',b'<office:document-content '+NS+b'><office:body><office:spreadsheet><table:table table:name=\"H\">'\n"
             "      b'<table:table-row>'+row+b'</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>')\n"
             "ods('otro.ods',b'<table:table-cell office:value-type=\"float\" office:value=\"1\"/><o:table-cell office:value-type=\"float\" office:value=\"9\"/>'\n"
             "  b'<table:table-cell office:value-type=\"float\" office:value=\"&#50;.5\"/><table:table-cell office:value-type=\"string\" office:string-value=\"x&amp;&lt;y\"/>'\n"
             "  b'<table:table-cell office:value-type=\"string\"><text:p>p<o:p>no</o:p>&#x20AC;</text:p></table:table-cell>')\n"
             "ods('repite.ods',b'<table:table-cell table:number-columns-repeated=\"4294967297\" office:value-type=\"float\" office:value=\"1\"/>')\n"),
         {folder});
  const Workbook x = Workbook::open(folder + "/prefijo.xlsx");
  EXPECT_EQ(x.cell(1, 1).number, 5);
  EXPECT_EQ(x.cell(1, 2).kind, Cell::Kind::Empty);
  EXPECT_EQ(x.cell(1, 3).text, QStringLiteral("a&b ññ &nbsp;"));
  EXPECT_EQ(x.cell(1, 4).kind, Cell::Kind::Empty);

  const Workbook o = Workbook::open(folder + "/otro.ods");
  EXPECT_EQ(o.cell(1, 1).number, 1);
  EXPECT_EQ(o.cell(1, 2).number, 2.5);
  EXPECT_EQ(o.cell(1, 3).text, QStringLiteral("x&<y"));
  // Inside a paragraph, an element of another namespace is passed over as a tag, its text
  // kept, as the format asks of its readers.
  EXPECT_EQ(o.cell(1, 4).text, QStringLiteral("pno€"));
  EXPECT_EQ(o.lastColumn(), 4);

  EXPECT_EQ(refusal(folder + "/repite.ods"),
            "el libro está dañado o no es del tipo que dice su nombre (repite una fila o una celda \"4294967297\" veces)");
  EXPECT_EQ(refusal(folder + "/valor.xlsx"),
            "la celda A1 tiene un valor que no se puede leer (\"" + QStringLiteral("ñ").repeated(20).toStdString() + "\")");
}

// The compound file that holds an .xls: a table of sectors larger than the file, or a chain of
// sectors that comes back to one it has been through, is damage, refused at once.
TEST(WorkbookBounds, AnXlsWhoseSectorsLoopIsRefusedAtOnce) {
  testsupport::TempDir dir;
  const QString folder = QString::fromStdString(dir.path().string());
  struct Case {
    const char* file;
    const char* patch;  // Python over b (the file's bytes) and h (its header's fields)
    const char* reason;
  } cases[] = {
      {"fat.xls", "struct.pack_into('<I',b,0x2C,0x7FFFFFFF)", "una tabla de sectores mayor que el fichero"},
      // 300 sectors more; the extension of the table's list starts at one that names itself next.
      {"difat.xls",
       "n=len(b)//512-1; b+=bytes(512*300); s=n+10\n"
       "struct.pack_into('<I',b,0x2C,250); struct.pack_into('<I',b,0x44,s); struct.pack_into('<I',b,512*(s+1)+508,s)",
       "una cadena de sectores en bucle"},
      // The directory's sector followed by itself.
      {"directorio.xls",
       "d=struct.unpack_from('<I',b,0x30)[0]; f=struct.unpack_from('<I',b,0x4C)[0]\n"
       "struct.pack_into('<I',b,512*(f+1)+4*d,d)",
       "una cadena de sectores en bucle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QString path = folder + "/" + c.file;
    python(QStringLiteral("import sys,struct\n"
                          "b=bytearray(open(sys.argv[1],'rb').read())\n"
                          "%1\n"
                          "open(sys.argv[2],'wb').write(b)\n")
               .arg(QLatin1String(c.patch)),
           {fixture("activa.xls"), path});
    EXPECT_EQ(refusal(path), std::string("el libro .xls está dañado: ") + c.reason);
  }
}

// What the older reader of .xls refused or lost, read alike in the three formats Calc saves: a
// text formula filled down (its shared expression between the formula and its text), an empty
// text among texts, a text of 30,000 characters (its shared texts going on over several
// records).
TEST(WorkbookBounds, XlsCellsTheOlderReaderCouldNotReadAreRead) {
  for (const char* ext : {"xls", "xlsx", "ods"}) {
    SCOPED_TRACE(ext);
    const Workbook filled = Workbook::open(fixture("relleno.") + QLatin1String(ext));
    EXPECT_EQ(filled.lastRow(), 6);
    for (int row = 1; row <= 6; ++row) {
      EXPECT_EQ(filled.cell(row, 2).kind, Cell::Kind::Text) << row;
      EXPECT_EQ(filled.cell(row, 2).text, QStringLiteral("P%1").arg(row)) << row;
    }
    const Workbook empty = Workbook::open(fixture("vacio.") + QLatin1String(ext));
    EXPECT_EQ(empty.cell(1, 2).text, QStringLiteral("dos"));
    EXPECT_EQ(empty.cell(2, 1).text, QStringLiteral("tres"));
    EXPECT_EQ(empty.cell(2, 2).kind, Cell::Kind::Empty);
    EXPECT_EQ(empty.cell(2, 3).text, QStringLiteral("cuatro"));
    const Workbook long_ = Workbook::open(fixture("largo.") + QLatin1String(ext));
    QString expected(30000, QLatin1Char(' '));
    for (int i = 0; i < 30000; ++i) expected[i] = QLatin1Char(static_cast<char>('a' + i % 26));
    EXPECT_EQ(long_.cell(1, 1).text, QStringLiteral("corto"));
    EXPECT_EQ(long_.cell(2, 1).text, expected);
    EXPECT_EQ(long_.cell(3, 1).number, 7);
  }
}

// The serial days of the 1900 system around the day it counts that never was (60, "29 Feb
// 1900") give the same dates in .xls as in .xlsx.
TEST(WorkbookBounds, SerialDaysGiveTheSameDatesInXlsAndXlsx) {
  testsupport::TempDir dir;
  const std::string xlsx = dir.file("dias.xlsx"), xls = dir.file("dias.xls");
  const double serials[] = {59, 60, 61, 45000.5};
  lxw_workbook* wb = workbook_new(xlsx.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  lxw_format* date = workbook_add_format(wb);
  format_set_num_format(date, "dd/mm/yyyy hh:mm");
  for (int i = 0; i < 4; ++i) worksheet_write_number(ws, static_cast<lxw_row_t>(i), 0, serials[i], date);
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  python(QStringLiteral("import sys,xlwt\n"
                        "b=xlwt.Workbook(); s=b.add_sheet('D'); d=xlwt.easyxf(num_format_str='DD/MM/YYYY HH:MM')\n"
                        "for i,n in enumerate([59,60,61,45000.5]): s.write(i,0,n,d)\n"
                        "b.save(sys.argv[1])\n"),
         {QString::fromStdString(xls)});
  const Workbook a = Workbook::open(QString::fromStdString(xlsx)), b = Workbook::open(QString::fromStdString(xls));
  for (int row = 1; row <= 4; ++row) {
    EXPECT_EQ(b.cell(row, 1).kind, Cell::Kind::DateTime) << row;
    EXPECT_EQ(b.cell(row, 1).dateTime, a.cell(row, 1).dateTime) << row;
  }
  EXPECT_EQ(b.cell(3, 1).dateTime, QDateTime(QDate(1900, 3, 1), QTime(0, 0)));
  EXPECT_EQ(b.cell(4, 1).dateTime, QDateTime(QDate(2023, 3, 15), QTime(12, 0)));
}

}  // namespace
