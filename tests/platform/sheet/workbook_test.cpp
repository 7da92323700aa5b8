// The same cells written by the tools of three formats (.xlsx by the C writer library, .xls and
// .ods by Python modules) read back alike: numbers, texts, dates in both date systems of .xlsx,
// empty cells and a used range that starts below row 1.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#include <xlsxwriter.h>

#include "platform/sheet/workbook.h"
#include "support/tempdir.h"

namespace {

using platform::sheet::Cell;
using platform::sheet::SheetError;
using platform::sheet::Workbook;

const QDateTime kDay(QDate(2021, 3, 17), QTime(0, 0));

// Runs a Python script of the system's Python (its packages, not a user's environment).
void python(const QString& script) {
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
  ASSERT_TRUE(p.waitForFinished(60000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Rows 2 and 3: 12.5, "MU?OZ", the day (custom format), the day (built-in format), empty, " 7".
// `inlineTexts`: texts written in their cells, as writers that stream a sheet do.
void writeXlsx(const std::string& path, bool epoch1904, bool inlineTexts = false) {
  lxw_workbook_options options{};
  options.constant_memory = inlineTexts ? LXW_TRUE : LXW_FALSE;
  lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  lxw_format* custom = workbook_add_format(wb);
  format_set_num_format(custom, "dd/mm/yyyy");
  lxw_format* builtIn = workbook_add_format(wb);
  format_set_num_format_index(builtIn, 14);
  // Serial days of 2021-03-17: 44272 counted from 1899-12-30, 42810 from 1904-01-01.
  const double serial = epoch1904 ? 42810 : 44272;
  worksheet_write_number(ws, 1, 0, 12.5, nullptr);
  worksheet_write_string(ws, 1, 1, "MU?OZ", nullptr);
  worksheet_write_number(ws, 1, 2, serial, custom);
  worksheet_write_number(ws, 1, 3, serial, builtIn);
  worksheet_write_string(ws, 1, 5, " 7", nullptr);
  worksheet_write_number(ws, 2, 0, 4, nullptr);
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  if (epoch1904)  // the writer has no switch for it: the workbook part says so itself
    python(QStringLiteral(
               "import zipfile,shutil\n"
               "src='%1'; tmp=src+'.tmp'\n"
               "with zipfile.ZipFile(src) as z, zipfile.ZipFile(tmp,'w',zipfile.ZIP_DEFLATED) as o:\n"
               "  for i in z.infolist():\n"
               "    d=z.read(i.filename)\n"
               "    if i.filename=='xl/workbook.xml': d=d.replace(b'<workbookPr ',b'<workbookPr date1904=\"1\" ')\n"
               "    o.writestr(i,d)\n"
               "shutil.move(tmp,src)\n")
               .arg(QString::fromStdString(path)));
}

void writeXls(const std::string& path) {
  python(QStringLiteral(
             "import xlwt,datetime\n"
             "b=xlwt.Workbook(); s=b.add_sheet('P')\n"
             "d=xlwt.easyxf(num_format_str='DD/MM/YYYY')\n"
             "s.write(1,0,12.5); s.write(1,1,'MU?OZ'); s.write(1,2,datetime.date(2021,3,17),d)\n"
             "s.write(1,3,datetime.date(2021,3,17),d); s.write(1,5,' 7'); s.write(2,0,4)\n"
             "b.save('%1')\n")
             .arg(QString::fromStdString(path)));
}

void writeOds(const std::string& path) {
  python(QStringLiteral(
             "from odf.opendocument import OpenDocumentSpreadsheet\n"
             "from odf.table import Table,TableRow,TableCell\n"
             "from odf.text import P\n"
             "doc=OpenDocumentSpreadsheet(); t=Table(name='P')\n"
             "def cell(r,**k):\n"
             "  txt=k.pop('shown',None); c=TableCell(**k)\n"
             "  if txt is not None: c.addElement(P(text=txt))\n"
             "  r.addElement(c)\n"
             "t.addElement(TableRow())\n"
             "r=TableRow(); t.addElement(r)\n"
             "cell(r,valuetype='float',value='12.5',shown='12,5'); cell(r,valuetype='string',shown='MU?OZ')\n"
             "cell(r,valuetype='date',datevalue='2021-03-17',shown='17/03/2021')\n"
             "cell(r,valuetype='date',datevalue='2021-03-17',shown='17/03/2021'); cell(r)\n"
             "cell(r,valuetype='string',shown=' 7')\n"
             "r=TableRow(); t.addElement(r); cell(r,valuetype='float',value='4',shown='4')\n"
             "doc.spreadsheet.addElement(t); doc.save('%1')\n")
             .arg(QString::fromStdString(path)));
}

TEST(Workbook, TheThreeFormatsGiveTheSameCells) {
  testsupport::TempDir dir;
  const std::string base = dir.path().string() + "/libro";
  writeXlsx(base + ".xlsx", false);
  writeXlsx(base + "1904.xlsx", true);
  writeXlsx(base + "-inline.xlsx", false, true);
  writeXls(base + ".xls");
  writeOds(base + ".ods");
  for (const char* name : {"libro.xlsx", "libro1904.xlsx", "libro-inline.xlsx", "libro.xls", "libro.ods"}) {
    SCOPED_TRACE(name);
    const Workbook b = Workbook::open(QString::fromStdString(dir.path().string() + "/" + name));
    EXPECT_EQ(b.lastRow(), 3);
    EXPECT_EQ(b.lastColumn(), 6);
    EXPECT_EQ(b.cell(1, 1).kind, Cell::Kind::Empty);
    EXPECT_EQ(b.cell(2, 1).kind, Cell::Kind::Number);
    EXPECT_EQ(b.cell(2, 1).number, 12.5);
    EXPECT_EQ(b.cell(2, 2).kind, Cell::Kind::Text);
    EXPECT_EQ(b.cell(2, 2).text, QStringLiteral("MU?OZ"));
    for (int col : {3, 4}) {
      EXPECT_EQ(b.cell(2, col).kind, Cell::Kind::DateTime) << col;
      EXPECT_EQ(b.cell(2, col).dateTime, kDay) << col;
    }
    EXPECT_EQ(b.cell(2, 5).kind, Cell::Kind::Empty);
    EXPECT_EQ(b.cell(2, 6).text, QStringLiteral(" 7"));
    EXPECT_EQ(b.cell(3, 1).number, 4);
  }
}

// A streamed sheet of several megabytes keeps every text written in its cells, the rows on
// either side of wherever its reading is cut included.
TEST(Workbook, ALongSheetOfInlineTextsKeepsThemAll) {
  testsupport::TempDir dir;
  const std::string path = dir.path().string() + "/largo.xlsx";
  constexpr int kRows = 40000;
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  for (int r = 0; r < kRows; ++r) {
    worksheet_write_string(ws, static_cast<lxw_row_t>(r), 0, ("T" + std::to_string(r) + " &<>").c_str(), nullptr);
    worksheet_write_number(ws, static_cast<lxw_row_t>(r), 1, r, nullptr);
    worksheet_write_string(ws, static_cast<lxw_row_t>(r), 2, "RELLENO DE LA FILA PARA QUE LA HOJA OCUPE MEGAS", nullptr);
  }
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  const Workbook b = Workbook::open(QString::fromStdString(path));
  ASSERT_EQ(b.lastRow(), kRows);
  int wrong = 0;
  for (int r = 1; r <= kRows; ++r)
    if (b.cell(r, 1).text != QStringLiteral("T%1 &<>").arg(r - 1) || b.cell(r, 2).number != r - 1 ||
        b.cell(r, 3).kind != Cell::Kind::Text)
      ++wrong;
  EXPECT_EQ(wrong, 0);
}

// A surface or a name worked out by a formula in the sheet arrives as the value the workbook
// stored with it, not as an empty cell.
TEST(Workbook, FormulaCellsGiveTheirStoredResults) {
  testsupport::TempDir dir;
  const std::string path = dir.path().string() + "/formulas.xlsx";
  lxw_workbook* wb = workbook_new(path.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  worksheet_write_number(ws, 0, 0, 1.25, nullptr);
  worksheet_write_formula_num(ws, 0, 1, "=A1*2", nullptr, 2.5);
  worksheet_write_formula_str(ws, 0, 2, "=UPPER(\"ana\")", nullptr, "ANA");
  workbook_close(wb);
  const std::string ods = dir.path().string() + "/formulas.ods";
  python(QStringLiteral(
             "from odf.opendocument import OpenDocumentSpreadsheet\n"
             "from odf.table import Table,TableRow,TableCell\n"
             "from odf.text import P\n"
             "doc=OpenDocumentSpreadsheet(); t=Table(name='P'); r=TableRow(); t.addElement(r)\n"
             "def cell(**k):\n"
             "  txt=k.pop('shown'); c=TableCell(**k); c.addElement(P(text=txt)); r.addElement(c)\n"
             "cell(valuetype='float',value='1.25',shown='1,25')\n"
             "cell(valuetype='float',value='2.5',formula='of:=[.A1]*2',shown='2,5')\n"
             "cell(valuetype='string',formula='of:=UPPER(\"ana\")',shown='ANA')\n"
             "doc.spreadsheet.addElement(t); doc.save('%1')\n")
             .arg(QString::fromStdString(ods)));
  for (const std::string& file : {path, ods}) {
    SCOPED_TRACE(file);
    const Workbook b = Workbook::open(QString::fromStdString(file));
    EXPECT_EQ(b.cell(1, 2).kind, Cell::Kind::Number);
    EXPECT_EQ(b.cell(1, 2).number, 2.5);
    EXPECT_EQ(b.cell(1, 3).kind, Cell::Kind::Text);
    EXPECT_EQ(b.cell(1, 3).text, QStringLiteral("ANA"));
  }
}

// Formulas saved without their result, as generators write them (tests/data/workbooks,
// make_formulas.py: openpyxl's form, odfpy, xlwt; and the C writer library here, which saves 0
// for a result it is not given): each such cell is told apart, never read as a value, whatever
// the format; a result the writer was given, or a program worked out, is read. The books the
// spreadsheet programs saved have none.
TEST(Workbook, FormulasSavedWithoutTheirResultAreToldApart) {
  const QString base = QStringLiteral(AGRO_TEST_DATA "/workbooks/");
  using Cells = std::vector<std::pair<int, int>>;
  const Cells expected = {{1, 2},  {5, 1},  {5, 3},  {5, 4},  {5, 5},  {5, 6},  {5, 7},  {5, 8},  {5, 9},
                          {5, 10}, {5, 20}, {6, 11}, {6, 12}, {6, 13}, {6, 14}, {6, 15}, {6, 16}, {9, 2}};
  for (const char* ext : {"xlsx", "ods", "xls"}) {
    SCOPED_TRACE(ext);
    const Workbook b = Workbook::open(base + QStringLiteral("formulas_productores.") + QLatin1String(ext));
    Cells got = b.uncomputed();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(b.cell(9, 2).kind, Cell::Kind::Empty);
    EXPECT_EQ(b.cell(5, 7).kind, Cell::Kind::Empty);
    EXPECT_EQ(b.cell(9, 3).text, QStringLiteral("JUAN"));
    EXPECT_EQ(b.cell(4, 8).number, 4);
  }
  for (const char* ext : {"xlsx", "ods"}) {
    SCOPED_TRACE(ext);
    const Workbook b = Workbook::open(base + QStringLiteral("calculadas_productores.") + QLatin1String(ext));
    EXPECT_EQ(b.uncomputed(), Cells());
    EXPECT_EQ(b.cell(9, 2).text, QStringLiteral("66666666Q"));
    EXPECT_EQ(b.cell(5, 7).number, 4002);
  }

  testsupport::TempDir dir;
  const std::string path = dir.path().string() + "/escrito.xlsx";
  lxw_workbook* wb = workbook_new(path.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  worksheet_write_formula(ws, 0, 0, "=1.25+1.25", nullptr);
  worksheet_write_formula(ws, 0, 1, "=\"1111\"&\"1111H\"", nullptr);
  worksheet_write_formula_num(ws, 0, 2, "=1.25+1.25", nullptr, 2.5);
  worksheet_write_formula_str(ws, 0, 3, "=UPPER(\"ana\")", nullptr, "ANA");
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  const Workbook w = Workbook::open(QString::fromStdString(path));
  EXPECT_EQ(w.uncomputed(), (Cells{{1, 1}, {1, 2}}));
  EXPECT_EQ(w.cell(1, 3).number, 2.5);
  EXPECT_EQ(w.cell(1, 4).text, QStringLiteral("ANA"));

  // A book of xlwt's whose only formula makes a text: known by its writer, not by its result.
  const std::string xls = dir.path().string() + "/texto.xls";
  python(QStringLiteral("import xlwt\n"
                        "b=xlwt.Workbook(); s=b.add_sheet('H'); s.write(0,0,'NIF'); s.write(1,0,xlwt.Formula('\"1111\"&\"1111H\"'))\n"
                        "b.save('%1')\n")
             .arg(QString::fromStdString(xls)));
  const Workbook t = Workbook::open(QString::fromStdString(xls));
  EXPECT_EQ(t.uncomputed(), (Cells{{2, 1}}));
  EXPECT_EQ(t.cell(1, 1).text, QStringLiteral("NIF"));

  for (const char* name : {"productores_calc.xlsx", "productores_calc.ods", "productores_gnumeric.xlsx",
                           "productores_gnumeric.xls", "productores_gnumeric.ods", "parcelas_calc.xlsx",
                           "parcelas_calc.xls", "parcelas_calc.ods", "parcelas_gnumeric.xlsx", "parcelas_gnumeric.xls",
                           "parcelas_gnumeric.ods", "activa.xlsx", "activa.xls", "activa.ods"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Workbook::open(base + QLatin1String(name)).uncomputed(), Cells());
  }
}

// The workbooks the two spreadsheet programs saved (tests/data/workbooks, see its script): a
// text formula once, a number formula, a date, the codes as numbers, whatever program and format;
// a range the book names, in either program's form, is no reason to refuse it. Where a file
// does not hold a formula's result, the book is refused naming the cell, never read as empty.
TEST(Workbook, WhatTheSpreadsheetProgramsSavedReadsAlike) {
  for (const char* program : {"calc", "gnumeric"})
    for (const char* ext : {"xlsx", "xls", "ods"}) {
      const QString base = QStringLiteral(AGRO_TEST_DATA "/workbooks/");
      const QString producers = base + QStringLiteral("productores_%1.%2").arg(program, ext);
      const QString parcels = base + QStringLiteral("parcelas_%1.%2").arg(program, ext);
      SCOPED_TRACE(producers.toStdString());
      if (std::string_view(program) == "calc" && std::string_view(ext) == "xls") {
        // Calc's .xls stores 0 as the result of a text formula: refused, naming the cell.
        try {
          Workbook::open(producers);
          ADD_FAILURE() << "read a text formula whose result the file does not hold";
        } catch (const SheetError& e) {
          EXPECT_STREQ(e.what(), "La celda B6 tiene una fórmula cuyo resultado no se puede leer; guarde el libro como .xlsx");
        }
        EXPECT_EQ(Workbook::open(parcels).cell(5, 10).number, 1.5);
        continue;
      }
      const Workbook p = Workbook::open(producers);
      EXPECT_EQ(p.lastRow(), 9);
      EXPECT_EQ(p.cell(6, 2).kind, Cell::Kind::Text);
      EXPECT_EQ(p.cell(6, 2).text, QStringLiteral("33333333P"));  // the text formula's result, once
      EXPECT_EQ(p.cell(6, 5).text, QStringLiteral("Ibáñez"));
      EXPECT_EQ(p.cell(4, 18).kind, Cell::Kind::DateTime);
      EXPECT_EQ(p.cell(4, 18).dateTime, QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
      EXPECT_EQ(p.cell(4, 8).kind, Cell::Kind::Number);
      EXPECT_EQ(p.cell(4, 8).number, 4);
      EXPECT_EQ(p.cell(5, 2).kind, Cell::Kind::Empty);
      const Workbook r = Workbook::open(parcels);
      EXPECT_EQ(r.cell(5, 10).kind, Cell::Kind::Number);
      EXPECT_EQ(r.cell(5, 10).number, 1.5);  // the number formula's result
      EXPECT_EQ(r.cell(10, 7).number, 12345);
    }
}

// An .ods sheet as the spreadsheet programs write it: identical rows and cells written once
// with a repeat count, merged cells whose hidden part still counts as a column, money,
// percentages, truths and times, spaces written as marks, a comment beside a cell's text, a text
// of two paragraphs, a text formula's stored result, and the rest of the sheet as one empty row
// repeated to its end.
TEST(Workbook, AnOdsSheetGivesEveryKindOfValue) {
  testsupport::TempDir dir;
  const std::string path = dir.path().string() + "/tipos.ods";
  python(QStringLiteral(
             "import zipfile\n"
             "cells=('<table:table-cell office:value-type=\"string\"><text:p>A<text:s text:c=\"2\"/>B</text:p></table:table-cell>'\n"
             " '<table:table-cell office:value-type=\"float\" office:value=\"3\" table:number-columns-repeated=\"2\"><text:p>3</text:p></table:table-cell>'\n"
             " '<table:covered-table-cell/>'\n"
             " '<table:table-cell office:value-type=\"currency\" office:currency=\"EUR\" office:value=\"1.5\"><text:p>1,50 €</text:p></table:table-cell>'\n"
             " '<table:table-cell office:value-type=\"percentage\" office:value=\"0.25\"><text:p>25%%</text:p></table:table-cell>'\n"
             " '<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"><text:p>VERDADERO</text:p></table:table-cell>'\n"
             " '<table:table-cell office:value-type=\"time\" office:time-value=\"PT12H30M00S\"><text:p>12:30</text:p></table:table-cell>'\n"
             " '<table:table-cell office:value-type=\"string\"><office:annotation><text:p>NOTA</text:p></office:annotation><text:p>X</text:p></table:table-cell>'\n"
             " '<table:table-cell office:value-type=\"string\"><text:p>L1</text:p><text:p>L2</text:p></table:table-cell>'\n"
             " '<table:table-cell table:formula=\"of:=UPPER(&quot;res&quot;)\" office:value-type=\"string\"><text:p>RES</text:p></table:table-cell>')\n"
             "content=('<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content '\n"
             " 'xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" '\n"
             " 'xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" '\n"
             " 'xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>'\n"
             " '<table:table table:name=\"P\"><table:table-row table:number-rows-repeated=\"2\">'+cells+'</table:table-row>'\n"
             " '<table:table-row table:number-rows-repeated=\"1048574\"><table:table-cell table:number-columns-repeated=\"1024\"/></table:table-row>'\n"
             " '</table:table><table:table table:name=\"Q\"><table:table-row><table:table-cell office:value-type=\"float\" office:value=\"9\"/>'\n"
             " '</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>')\n"
             "with zipfile.ZipFile('%1','w') as z:\n"
             "  z.writestr('mimetype','application/vnd.oasis.opendocument.spreadsheet')\n"
             "  z.writestr('content.xml',content)\n")
             .arg(QString::fromStdString(path)));
  const Workbook b = Workbook::open(QString::fromStdString(path));
  EXPECT_EQ(b.lastRow(), 2);
  EXPECT_EQ(b.lastColumn(), 11);
  for (int row : {1, 2}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(b.cell(row, 1).text, QStringLiteral("A  B"));
    EXPECT_EQ(b.cell(row, 2).number, 3);
    EXPECT_EQ(b.cell(row, 3).number, 3);
    EXPECT_EQ(b.cell(row, 4).kind, Cell::Kind::Empty);
    EXPECT_EQ(b.cell(row, 5).number, 1.5);
    EXPECT_EQ(b.cell(row, 6).number, 0.25);
    EXPECT_EQ(b.cell(row, 7).number, 1);
    EXPECT_EQ(b.cell(row, 8).kind, Cell::Kind::DateTime);
    EXPECT_EQ(b.cell(row, 8).dateTime, QDateTime(QDate(1899, 12, 30), QTime(12, 30)));
    EXPECT_EQ(b.cell(row, 9).text, QStringLiteral("X"));
    EXPECT_EQ(b.cell(row, 10).text, QStringLiteral("L1\nL2"));
    EXPECT_EQ(b.cell(row, 11).text, QStringLiteral("RES"));
  }
}

TEST(Workbook, ADamagedOrForeignFileIsACleanRefusal) {
  testsupport::TempDir dir;
  const std::string folder = dir.path().string();
  for (const char* name : {"roto.xlsx", "roto.xls", "roto.ods", "datos.csv"}) {
    QFile f(QString::fromStdString(folder + "/" + name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("esto no es un libro\n");
    f.close();
    EXPECT_THROW(Workbook::open(f.fileName()), SheetError) << name;
  }
  EXPECT_THROW(Workbook::open(QString::fromStdString(folder + "/no-existe.xlsx")), SheetError);
}

// An .xlsx package made of the parts given (name, text), written as a spreadsheet program
// would zip it; parts not given are those of a one-sheet book whose sheet is `sheet`.
struct Part {
  std::string name, text;
};
void writePackage(const std::string& path, const std::string& sheet, std::vector<Part> parts = {}) {
  const std::vector<Part> usual = {
      {"_rels/.rels",
       R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
       R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
      {"xl/workbook.xml",
       R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
       R"(<sheets><sheet name="H" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
       R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
      {"xl/worksheets/sheet1.xml", sheet}};
  for (const Part& u : usual)
    if (std::none_of(parts.begin(), parts.end(), [&](const Part& p) { return p.name == u.name; })) parts.push_back(u);
  testsupport::TempDir dir;
  QString script = QStringLiteral("import zipfile\nwith zipfile.ZipFile('%1','w',zipfile.ZIP_DEFLATED) as z:\n").arg(QString::fromStdString(path));
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].text.empty()) continue;  // a part left out
    const QString file = QString::fromStdString(dir.file("p" + std::to_string(i)));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(parts[i].text.data(), static_cast<qint64>(parts[i].text.size()));
    f.close();
    script += QStringLiteral("  z.write('%1','%2')\n").arg(file, QString::fromStdString(parts[i].name));
  }
  python(script);
}

std::string sheetOf(const std::string& rows) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
         "<sheetData>" + rows + "</sheetData></worksheet>";
}

// What an .xlsx sheet may hold beyond what the writer library and the programs' files show:
// texts in rich runs, with entities, a phonetic guide and a CDATA section, shared or written in
// the cell; a formula's stored text, number, truth and error; dates by the book's own format and
// by a built-in one counted from 1904; a cell without its name; the first sheet found through
// its relation though it is not the first part, and the second sheet left alone; a value
// written empty is an empty cell.
TEST(Workbook, AnXlsxSheetGivesEveryKindOfValue) {
  testsupport::TempDir dir;
  const std::string path = dir.file("tipos.xlsx");
  const std::string sheet = sheetOf(
      R"(<row r="2"><c r="A2" t="inlineStr"><is><r><rPr><b/></rPr><t>Mu&#241;oz </t></r><r><t xml:space="preserve">&amp; Hijos&#x21;</t></r>)"
      R"(<rPh sb="0" eb="1"><t>X</t></rPh></is></c>)"
      R"(<!-- una nota --><?proceso de otro programa?><c r="B2" t="s"><v>1</v></c><c r="C2" t="str"><f>UPPER("ana")</f><v>ANA</v></c><c r="D2" s="3"><f>A1*2</f><v>2.5</v></c>)"
      R"(<c r="E2" t="b"><f>TRUE()</f><v>1</v></c><c r="F2" t="e"><f>1/0</f><v>#DIV/0!</v></c>)"
      R"(<c r="G2" s="1"><v>42810</v></c><c r="H2" s="2"><v>42810.5</v></c><c r="I2"><f>A1</f></c>)"
      R"(<c r="J2" t="inlineStr"><is><t/></is></c><c t="inlineStr"><is><t><![CDATA[a<b]]></t></is></c><c r="M2" s="1"><v/></c></row>)");
  writePackage(path, "",
               {{"xl/workbook.xml",
                 R"(<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                 R"(<x:workbookPr date1904="true"/><x:sheets><x:sheet name="A" sheetId="2" rel:id="rId7"/><x:sheet name="B" sheetId="1" rel:id="rId1"/></x:sheets></x:workbook>)"},
                {"xl/_rels/workbook.xml.rels",
                 R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                 R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
                 R"(<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/hojas/primera.xml"/>)"
                 R"(<Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="textos.xml"/>)"
                 R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="estilos.xml"/></Relationships>)"},
                {"xl/worksheets/sheet1.xml", sheetOf(R"(<row r="1"><c r="A1"><v>99</v></c></row>)")},
                {"xl/hojas/primera.xml", sheet},
                {"xl/textos.xml",
                 R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>cero</t></si>)"
                 R"(<si><r><t>Pe</t></r><r><rPr><i/></rPr><t>&lt;&#xF1;a&gt;</t></r></si></sst>)"},
                {"xl/estilos.xml",
                 R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="2">)"
                 R"(<numFmt numFmtId="164" formatCode="dd/mm/yyyy"/><numFmt numFmtId="165" formatCode="&quot;d&quot;0.00"/></numFmts>)"
                 R"(<cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>)"
                 R"(<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="164" applyNumberFormat="1"/><xf numFmtId="22"><alignment/></xf><xf numFmtId="165"/></cellXfs>)"
                 R"(<dxfs count="1"><dxf><numFmt numFmtId="166" formatCode="yyyy"/></dxf></dxfs></styleSheet>)"}});
  const Workbook b = Workbook::open(QString::fromStdString(path));
  EXPECT_EQ(b.lastRow(), 2);
  EXPECT_EQ(b.lastColumn(), 11);
  struct Expected {
    int column;
    Cell::Kind kind;
    QString text;
    double number;
  } cells[] = {{1, Cell::Kind::Text, QStringLiteral("Muñoz & Hijos!"), 0},
               {2, Cell::Kind::Text, QStringLiteral("Pe<ña>"), 0},
               {3, Cell::Kind::Text, QStringLiteral("ANA"), 0},
               {4, Cell::Kind::Number, {}, 2.5},
               {5, Cell::Kind::Number, {}, 1},
               {6, Cell::Kind::Text, QStringLiteral("#DIV/0!"), 0},
               {9, Cell::Kind::Empty, {}, 0},
               {10, Cell::Kind::Empty, {}, 0},
               {11, Cell::Kind::Text, QStringLiteral("a<b"), 0},
               {13, Cell::Kind::Empty, {}, 0}};
  for (const Expected& e : cells) {
    SCOPED_TRACE(e.column);
    const Cell c = b.cell(2, e.column);
    EXPECT_EQ(c.kind, e.kind);
    EXPECT_EQ(c.text, e.text);
    if (e.kind == Cell::Kind::Number) {
      EXPECT_EQ(c.number, e.number);
    }
  }
  EXPECT_EQ(b.cell(2, 7).kind, Cell::Kind::DateTime);
  EXPECT_EQ(b.cell(2, 7).dateTime, kDay);
  EXPECT_EQ(b.cell(2, 8).dateTime, QDateTime(QDate(2021, 3, 17), QTime(12, 0)));
  EXPECT_EQ(b.cell(1, 1).kind, Cell::Kind::Empty);  // the second sheet's
}

// A damaged or forged .xlsx is refused with its reason, never read in part; a sheet that only
// looks vast is read in the memory its cells need.
TEST(Workbook, ADamagedXlsxIsACleanRefusal) {
  testsupport::TempDir dir;
  const std::string good = sheetOf(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
  std::string wide;
  for (int r = 1; r <= 1100; ++r) wide += "<row><c r=\"XFD" + std::to_string(r) + "\"><v>1</v></c></row>";
  struct Case {
    const char* what;
    std::string sheet;
    std::vector<Part> parts;
    const char* reason;
  } cases[] = {
      {"hoja cortada", good.substr(0, good.size() - 30), {}, "dañado"},
      {"etiqueta sin cerrar", sheetOf(R"(<row r="1"><c r="A1"<v>1</v></c></row>)"), {}, "dañado"},
      {"celda imposible", sheetOf(R"(<row r="1"><c r="ZZZZZ99999999"><v>1</v></c></row>)"), {}, "ZZZZZ99999999"},
      {"fila imposible", sheetOf(R"(<row r="99999999"><c><v>1</v></c></row>)"), {}, "99999999"},
      {"número que no lo es", sheetOf(R"(<row r="1"><c r="B1"><v>uno</v></c></row>)"), {}, "B1"},
      {"texto compartido que no hay", sheetOf(R"(<row r="1"><c r="C1" t="s"><v>7</v></c></row>)"), {}, "C1"},
      {"tipo desconocido", sheetOf(R"(<row r="1"><c r="A1" t="x"><v>1</v></c></row>)"), {}, "A1"},
      {"sin la hoja", good, {{"xl/worksheets/sheet1.xml", ""}}, "dañado"},
      {"sin el libro", good, {{"xl/workbook.xml", ""}}, "dañado"},
      {"sin hojas", good,
       {{"xl/workbook.xml", R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheets/></workbook>)"}},
       "ninguna hoja"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("roto.xlsx");
    std::filesystem::remove(path);
    writePackage(path, c.sheet, c.parts);
    try {
      Workbook::open(QString::fromStdString(path));
      ADD_FAILURE() << "read";
    } catch (const SheetError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
  // The last column in every row is no reason to keep a whole row's width for each, nor
  // comments by the hundred thousand a reason to go deeper for each.
  std::string comments;
  for (int i = 0; i < 200000; ++i) comments += "<!---->";
  const std::string path = dir.file("ancho.xlsx");
  writePackage(path, sheetOf(comments + wide));
  const Workbook b = Workbook::open(QString::fromStdString(path));
  EXPECT_EQ(b.lastRow(), 1100);
  EXPECT_EQ(b.lastColumn(), 16384);
  EXPECT_EQ(b.cell(1100, 16384).number, 1);
}

TEST(Workbook, FormatCodesThatShowDates) {
  struct Case {
    const char* code;
    bool date;
  } cases[] = {{"dd/mm/yyyy", true}, {"[$-409]d-mmm-yy", true}, {"h:mm", true},       {"0.00", false},
               {"General", false},   {"#,##0", false},            {"\"d\"0", false}, {"[Red]0.0", false}};
  for (const Case& c : cases) EXPECT_EQ(platform::sheet::isDateFormat(QString::fromLatin1(c.code)), c.date) << c.code;
}

}  // namespace
