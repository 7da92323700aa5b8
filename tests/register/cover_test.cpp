// Plant cover and pruning remains: who keeps them, the entries over the selected enclosures,
// the whole-entry delete, and the regional forms filled twelve rows a sheet and read back.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <map>

#include "../../resources/forms/official_forms.h"
#include "register/browcupo.h"
#include "register/cover_entries.h"
#include "register/register.h"
#include "register_output/register_output.h"
#include "register_testing.h"

using namespace registertest;
using namespace farmregister;
namespace fs = std::filesystem;
using C7 = tables::CUADER7;
using C8 = tables::CUADER8;
using X = tables::EXPLOTA;

namespace {

// Opens the PDF with qpdf and maps every AcroForm field's fully qualified name to its value as a
// string. A name that appears twice keeps its last value.
std::map<std::string, QString> formValues(const QString& pdf) {
  QPDF q;
  q.processFile(QFile::encodeName(pdf).constData());
  QPDFAcroFormDocumentHelper form(q);
  std::map<std::string, QString> out;
  for (auto& f : form.getFormFields()) out[f.getFullyQualifiedName()] = QString::fromStdString(f.getValueAsString());
  return out;
}

// Fixture for an Andalusian holding 5 (postal code 41400) with two enclosures that share the code
// 123. Enclosure a is plot 1, enclosure 23, 1.5 ha, moved to SIGPAC parcel 12345. Enclosure b is
// plot 12, enclosure 3, 2.25 ha of VIÑA. The official form templates are written into the program
// folder.
struct CoverFarm : Register {
  // The text of each wait-hook call, in call order, so tests can check the progress messages.
  std::vector<QString> waits;
  uint32_t a = 0, b = 0;
  CoverFarm() {
    settings().edition = QStringLiteral("QUINDAR");
    fakes.clock.current = QDateTime(QDate(2022, 3, 15), QTime(10, 11, 12));
    // The hooks are cleared before the wait hook is set, so no hook left by an earlier test stays
    // in place.
    register_output::hooks() = {};
    register_output::hooks().wait = [this](const QString&, const QString& text, int) { waits.push_back(text); };
    for (const auto& [name, form] : forms::officialForms()) platform::pdf::writeFormTemplate(form, (fs::path(path()) / name).string());
    holding(5, "LOS OLIVOS");
    activate(5);
    c(al::EXPLOTA).replace(RowValues().set(X::CpostalEx, QStringLiteral("41400")).set(X::Nif, QStringLiteral("B41000005")));
    a = enclosureRow(2022, 5, 1, 23, 1.5, " ", "123");
    b = enclosureRow(2022, 5, 12, 3, 2.25, " ", "123", "VIÑA");
    // plot 1 enclosure 23 lies in SIGPAC parcel 12345
    c(al::CUADERNO).go(a);
    c(al::CUADERNO).replace(RowValues().set(Enc::Parcela, QStringLiteral("12345")).set(Enc::Recinto, QStringLiteral("23")));
    openRegister(2022, 5);
    ACTUALIZA2(s());
  }
  // Clears the hooks, the settings and the enclosure selection, which outlive the fixture.
  ~CoverFarm() {
    register_output::hooks() = {};
    settings() = Settings{};
    selection().clear();
  }
  // Section cursor for the chosen table (CUADER7 for plant cover, CUADER8 otherwise), plus the
  // enclosure and holding cursors, in the order the entry functions take them.
  SectionCursors cursors(CoverTable t) {
    return {t == CoverTable::PlantCover ? c(al::CUADER7) : c(al::CUADER8), c(al::CUADERNO), c(al::EXPLOTA)};
  }
  // A plant-cover row as a new entry writes it, for enclosure row `enc`.
  void coverRow(uint32_t enc, int day, const QString& hora, const QString& width) {
    // Positions the enclosure cursor first so every identity field comes from row enc. The parcel
    // is cut to three characters, so enclosure a stores 123 rather than 12345.
    Cursor& e = c(al::CUADERNO);
    e.go(enc);
    add(al::CUADER7, RowValues()
                         .set(C7::CAMPANA, QStringLiteral("2022"))
                         .set(C7::Fecha, Date::fromYmd(2022, 2, day))
                         .set(C7::Hora, hora)
                         .set(C7::Identifi, e.get(Enc::Identifi))
                         .set(C7::Identi2, e.get(Enc::Identi2))
                         .set(C7::NExplota, e.get(Enc::NExplota))
                         .set(C7::Provincia, e.get(Enc::Provincia))
                         .set(C7::Municipio, e.get(Enc::Municipio))
                         .set(C7::Poligono, e.get(Enc::Poligono))
                         .set(C7::NParcela, e.get(Enc::Parcela).left(3))
                         .set(C7::NRecinto, e.get(Enc::Recinto))
                         .set(C7::NExpe, QStringLiteral("EXP-77"))
                         .set(C7::NAno, QStringLiteral("22"))
                         .set(C7::Cultivo, e.get(Enc::UsoSig))
                         .set(C7::SuperTra, e.get(Enc::SuperTra))
                         .set(C7::Anchura, width)
                         .set(C7::Metodo, QStringLiteral("SIEGA"))
                         .set(C7::FechaSie, QStringLiteral("01-10-2021"))
                         .set(C7::FechaSga, QStringLiteral("15-03-2022"))
                         .set(C7::FitoAct, QStringLiteral("GLIFOSATO"))
                         .set(C7::FitoNum, QStringLiteral("25001")));
  }
  // Joins the program folder with the file name of the k-th opened file; k must be below the
  // number of files opened.
  QString output(int k) const { return QDir(QString::fromStdString(path())).filePath(fakesOpened(k)); }
  QString fakesOpened(int k) const { return QFileInfo(fakes.shell.opened[static_cast<size_t>(k)]).fileName(); }
};

// Every accepted code starts with one of the eight prefixes listed. Madrid, Ávila and Segovia
// codes, a one-character code and an empty one are all refused.
TEST(CoverLogic, OnlyAndalusianHoldingsKeepTheseRegisters) {
  for (const char* cp : {"04001", "11001", "14001", "18001", "21001", "23001", "29001", "41001"}) EXPECT_TRUE(inAndalusia(cp)) << cp;
  for (const char* cp : {"28001", "05001", "40001", "4", ""}) EXPECT_FALSE(inAndalusia(cp)) << cp;
}

// 25 rows give three front sheets: (1, from 0, 12 rows), (2, from 12, 12 rows), (3, from 24, 1
// row). The reverse holds only the last row, index 24. Twelve rows fill one page, and zero rows
// plan no sheet on either side.
TEST(CoverLogic, SheetsOfTwelveAndTheReverseFromTheLastRow) {
  const SheetPlan front = sheetPlan(25, Side::Front);
  EXPECT_EQ(front.pages, 3);
  ASSERT_EQ(front.sheets.size(), 3u);
  const int expected[3][3] = {{1, 0, 12}, {2, 12, 12}, {3, 24, 1}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(front.sheets[i].number, expected[i][0]);
    EXPECT_EQ(front.sheets[i].first, expected[i][1]);
    EXPECT_EQ(front.sheets[i].count, expected[i][2]);
  }
  const SheetPlan back = sheetPlan(25, Side::Reverse);
  ASSERT_EQ(back.sheets.size(), 1u);
  EXPECT_EQ(back.sheets[0].first, 24);
  EXPECT_EQ(back.sheets[0].count, 1);
  EXPECT_EQ(sheetPlan(12, Side::Front).pages, 1);
  EXPECT_TRUE(sheetPlan(0, Side::Front).sheets.empty());
  EXPECT_TRUE(sheetPlan(0, Side::Reverse).sheets.empty());
}

// The full parcel is printed only when some enclosure matches the line's code, group letter,
// province, municipality, polygon, cut parcel and enclosure. Otherwise the line's own parcel
// stays: the unmatched 9, group A and municipality 92 all print 123.
TEST(CoverLogic, ParcelOfTheEnclosureWithTheSameCodeAndSigpacCodes) {
  // plot 1 enclosure 23 and plot 12 enclosure 3 share the code 123
  const std::vector<SigpacRow> enclosures = {{"123", " ", "41 ", "91 ", "12 ", "12345", "23 "},
                                             {"123", " ", "41 ", "91 ", "12 ", "303  ", "3  "}};
  struct Case {
    SigpacRow line;
    const char* parcel;
  };
  const Case cases[] = {
      {{"123", " ", "41 ", "91 ", "12 ", "123", "23 "}, "12345"},
      {{"123", " ", "41 ", "91 ", "12 ", "303", "3  "}, "303"},
      {{"123", " ", "41 ", "91 ", "12 ", "123", "9  "}, "123"},  // no enclosure agrees
      {{"123", "A", "41 ", "91 ", "12 ", "123", "23 "}, "123"},  // another group letter
      {{"123", " ", "41 ", "92 ", "12 ", "123", "23 "}, "123"},  // another municipality
  };
  for (const Case& c : cases) EXPECT_EQ(printedParcel(c.line, enclosures), QString::fromLatin1(c.parcel)) << c.line.recinto.toStdString();
}

TEST(CoverEntries, NewEntryForTheCurrentEnclosureOrEachSelectedOne) {
  CoverFarm f;
  CoverValues v;
  v.fecha = Date::fromYmd(2022, 2, 10);
  v.hora = QStringLiteral("10:11:12");
  v.nexpe = QStringLiteral("EXP-1");
  v.fechaPod = QStringLiteral("01-02-2022");
  // nothing selected: the current enclosure, with the crop as typed (blank)
  f.c(al::CUADERNO).go(f.a);
  // With an empty selection, one row is written for the current enclosure, and the crop is taken
  // as typed, which is blank.
  EXPECT_EQ(SALVARCUADER8(f.s().services(), f.cursors(CoverTable::Pruning), v, true, 2022, {}).rows, 1);
  Cursor& p = f.c(al::CUADER8);
  // Goes to its own record number to reposition on the row just written before reading it.
  p.go(p.recno());
  EXPECT_EQ(p.get(C8::Cultivo).trimmed(), QString());
  EXPECT_EQ(p.get(C8::Provincia).trimmed(), QStringLiteral("41"));
  EXPECT_EQ(p.get(C8::NParcela), QStringLiteral("123"));  // the SIGPAC parcel cut to three
  EXPECT_EQ(p.get(C8::NRecinto).trimmed(), QStringLiteral("23"));
  EXPECT_DOUBLE_EQ(p.get(C8::SuperTra), 1.5);
  EXPECT_EQ(p.get(C8::FechaPod).trimmed(), QStringLiteral("01-02-2022"));
  // The entry leaves the enclosure cursor where it found it.
  EXPECT_EQ(f.c(al::CUADERNO).recno(), f.a);

  // two selected: one row each, each with its enclosure's crop, after the question
  f.fakes.prompter.answers = {true};
  v.hora = QStringLiteral("10:20:00");
  const EntryOutcome out = SALVARCUADER7(f.s().services(), f.cursors(CoverTable::PlantCover), v, true, 2022, {f.a, f.b});
  EXPECT_EQ(out.result, EntryResult::Saved);
  EXPECT_EQ(f.column(al::CUADER7, C7::Cultivo), (QStringList{"OLIVO", "VIÑA"}));
  EXPECT_EQ(f.column(al::CUADER7, C7::NRecinto), (QStringList{"23", "3"}));
  EXPECT_EQ(f.column(al::CUADER7, C7::Hora), (QStringList{"10:20:00", "10:20:00"}));
  // No: nothing written
  f.fakes.prompter.answers = {false};
  // A false answer gives Cancelled and writes nothing, so the two rows stay.
  EXPECT_EQ(SALVARCUADER7(f.s().services(), f.cursors(CoverTable::PlantCover), v, true, 2022, {f.a}).result, EntryResult::Cancelled);
  EXPECT_EQ(f.column(al::CUADER7, C7::Cultivo).size(), 2);
}

TEST(CoverEntries, WholeEntryDeleteSparesAnotherEntryOfTheSameDay) {
  CoverFarm f;
  f.coverRow(f.a, 10, "08:00:00", "2 m");
  f.coverRow(f.b, 10, "08:00:00", "2 m");
  // Same day and enclosure as the first row but a different hour, so it is a separate entry.
  f.coverRow(f.a, 10, "09:30:00", "3 m");  // another entry of the same day
  ACTUALIZA2(f.s());
  Cursor& c = f.c(al::CUADER7);
  c.goTop();
  ASSERT_EQ(c.get(C7::Hora), QStringLiteral("08:00:00"));
  f.fakes.prompter.answers = {true};
  // Starting on the 08:00:00 row, the delete removes the two rows of that entry and returns 2; the
  // 09:30:00 row survives.
  EXPECT_EQ(BORRAMISMODIA(f.s(), c, QStringLiteral("Cubiertas vegetales: ")), 2);
  EXPECT_EQ(f.column(al::CUADER7, C7::Anchura), QStringList{"3 m"});
}

// The change dialogs write only what the user changed, over the row as read: an edit-free
// Aceptar leaves the row whole (its entry stamp too, so the row stays in its entry), and an edit
// writes that field with the dialog's stamp.
TEST(CoverEntries, AChangeWritesOnlyWhatTheUserChanged) {
  // Each table runs with a fresh fixture, so rows and selection from one pass do not reach the
  // other.
  for (const CoverTable table : {CoverTable::PlantCover, CoverTable::Pruning}) {
    const bool cover = table == CoverTable::PlantCover;
    SCOPED_TRACE(cover ? "plant cover" : "pruning");
    CoverFarm f;
    const char* alias = cover ? "CUADER7" : "CUADER8";
    for (uint32_t enc : {f.a, f.b}) {
      f.c(al::CUADERNO).go(enc);
      if (cover) {
        f.coverRow(enc, 10, QStringLiteral("09:00:00"), QStringLiteral("2 m"));
      } else {
        // Pruning rows carry only the entry's identity fields and the pruning date.
        const EnclosureRow t = enclosureRow(f.c(al::CUADERNO));
        f.add(al::CUADER8, RowValues()
                               .set(C8::CAMPANA, QStringLiteral("2022"))
                               .set(C8::Fecha, Date::fromYmd(2022, 2, 10))
                               .set(C8::Hora, QStringLiteral("09:00:00"))
                               .set(C8::Identifi, t.identifi)
                               .set(C8::Identi2, t.identi2)
                               .set(C8::NExplota, t.nexplota)
                               .set(C8::FechaPod, QStringLiteral("01-02-2022")));
      }
    }
    // Refreshes before reading, then notes the top row and snapshots every live record of the
    // table.
    ACTUALIZA2(f.s());
    Cursor& c = f.c(alias);
    c.goTop();
    const uint32_t recno = c.recno();
    const std::vector<std::string> before = storetest::liveRecords(f.path(), alias);

    {
      // The first dialog saves without an edit and the snapshot must match byte for byte. The
      // second changes only observa, which is then written together with the clock's 10:11:12
      // stamp.
      CoverDialog d(f.s().services(), f.cursors(table), selection(), table, QStringLiteral("Ver/Modificar"), false, 2022);
      ASSERT_TRUE(d.save());
    }
    EXPECT_EQ(storetest::liveRecords(f.path(), alias), before);

    {
      CoverDialog d(f.s().services(), f.cursors(table), selection(), table, QStringLiteral("Ver/Modificar"), false, 2022);
      d.values().observa = QStringLiteral("REVISADO");
      ASSERT_TRUE(d.save());
    }
    c.go(recno);
    EXPECT_EQ(c.get(cover ? C7::Observa : C8::Observa).trimmed(), QStringLiteral("REVISADO"));
    EXPECT_EQ(c.get(cover ? C7::Hora : C8::Hora), QStringLiteral("10:11:12"));

    // The untouched row of the other enclosure is still a whole entry of its own.
    c.goTop();
    // The edited row now has a different stamp from the untouched row, so deleting from the top
    // removes just one row.
    f.fakes.prompter.answers = {true};
    EXPECT_EQ(BORRAMISMODIA(f.s(), c, QStringLiteral("Entrada: ")), 1);
  }
}

TEST(CoverForms, TwentyFiveRowsMakeThreeFrontSheetsThatReadBackAsTheRows) {
  CoverFarm f;
  // Rows 1 to 24 belong to enclosure b and row 25 to enclosure a. Each row has a distinct second
  // in its hour and a width of "i m".
  for (int i = 1; i <= 25; ++i) f.coverRow(i == 25 ? f.a : f.b, i, QStringLiteral("08:00:%1").arg(i, 2, 10, QLatin1Char('0')), QString::number(i) + " m");
  ACTUALIZA2(f.s());
  // Passing true opens the sheets rather than printing them: three files opened, none printed. The
  // progress messages are one preparation line and one line per sheet.
  EXPECT_EQ(FUSIONPDF(f.s(), CoverTable::PlantCover, Side::Front, true), 3);
  ASSERT_EQ(f.fakes.shell.opened.size(), 3u);
  EXPECT_TRUE(f.fakes.shell.printed.empty());
  EXPECT_EQ(f.waits, (std::vector<QString>{"    Preparando  3 páginas", "    Generando hoja num. 1 de  3",
                                           "    Generando hoja num. 2 de  3", "    Generando hoja num. 3 de  3"}));
  // one file per sheet, each in the program folder under its own name, nothing else left there
  std::set<QString> names;
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(QFileInfo(f.fakes.shell.opened[static_cast<size_t>(k)]).absolutePath() == QFileInfo(QString::fromStdString(f.path())).absoluteFilePath());
    names.insert(f.fakesOpened(k));
  }
  EXPECT_EQ(names.size(), 3u);
  // None of the intermediate files named here may be left in the program folder.
  for (const char* stray : {"entrada.pdf", "datos.xml", "CUBIERTAA.XML"}) EXPECT_FALSE(QFileInfo::exists(QDir(QString::fromStdString(f.path())).filePath(stray)));

  const auto first = formValues(f.output(0));
  const std::map<std::string, QString> expected = {
      {"campana", "2022"},         {"expediente", "EXP-77"},   {"titular", "LOS OLIVOS"}, {"nif", "B41000005 "},
      {"ano", "22 "},              {"paginas", " 3"},          {"pagina", " 1"},          {"l1c2", "  1"},
      {"l1c3", "41 "},             {"l1c4", "91 "},            {"l1c5", "12 "},           {"l1c6", "303"},
      {"l1c7", "3  "},             {"l1c8", "VIÑA"},           {"l1c9", "  2.2500"},      {"l1c10", "1 m"},
      {"l1c11", "SIEGA"},          {"l1c12", "01-10-2021"},    {"l1c14", "15-03-2022"},   {"l1c17", "GLIFOSATO"},
      {"l1c18", "25001"},          {"l12c2", " 12"},           {"l12c10", "12 m"}};
  for (const auto& [name, value] : expected) EXPECT_EQ(first.at(name), value) << name;
  // Sheet 2 starts at row 13. Sheet 3 holds only row 25, from enclosure a, so its parcel prints as
  // 12345 and its second line is empty.
  EXPECT_EQ(formValues(f.output(1)).at("l1c2"), QStringLiteral(" 13"));
  const auto third = formValues(f.output(2));
  EXPECT_EQ(third.at("pagina"), QStringLiteral(" 3"));
  EXPECT_EQ(third.at("l1c2"), QStringLiteral(" 25"));
  EXPECT_EQ(third.at("l1c6"), QStringLiteral("12345"));  // the whole SIGPAC parcel
  EXPECT_EQ(third.at("l2c2"), QString());
  // After the run the cursor is back on the first row, dated 2022-02-01.
  EXPECT_EQ(f.c(al::CUADER7).get(C7::Fecha), Date::fromYmd(2022, 2, 1));  // back at the top

  // When the screenshots folder is set, the third sheet is also copied there, replacing any
  // earlier copy.
  if (const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS"); !folder.isEmpty()) {
    QDir().mkpath(folder);
    QFile::remove(QDir(folder).filePath("cubiertas-3.pdf"));
    QFile::copy(f.output(2), QDir(folder).filePath("cubiertas-3.pdf"));
  }
}

TEST(CoverForms, ReverseCarriesTheLastRowAndEmptyOrMissingMakesNothing) {
  CoverFarm f;
  // Rows 1 and 2 are on b and row 3 on a; a false flag prints the reverse, with no progress
  // messages.
  for (int i = 1; i <= 3; ++i) f.coverRow(i == 3 ? f.a : f.b, i, "08:00:00", QString::number(i) + " m");
  ACTUALIZA2(f.s());
  EXPECT_EQ(FUSIONPDF(f.s(), CoverTable::PlantCover, Side::Reverse, false), 1);
  ASSERT_EQ(f.fakes.shell.printed.size(), 1u);
  EXPECT_TRUE(f.waits.empty());
  const auto back = formValues(f.fakes.shell.printed[0]);
  // The reverse carries only the last row (3 m, parcel 12345), numbered as its first line.
  EXPECT_EQ(back.at("l1c2"), QStringLiteral("  1"));
  EXPECT_EQ(back.at("l1c10"), QStringLiteral("3 m"));
  EXPECT_EQ(back.at("l1c6"), QStringLiteral("12345"));
  EXPECT_EQ(back.count("l2c2"), 0u);  // the reverse has the one line

  // no pruning rows: said, no sheet front or reverse
  for (Side side : {Side::Front, Side::Reverse}) {
    f.fakes.prompter.shown.clear();
    EXPECT_EQ(FUSIONPDF(f.s(), CoverTable::Pruning, side, true), 0);
    EXPECT_EQ(f.fakes.prompter.lastText(), QStringLiteral("No hay apuntes que imprimir."));
  }
  // a template that cannot be filled: said, nothing opened or printed
  QFile::remove(QString::fromStdString(f.file("CUBIERTAA.PDF")));
  f.fakes.prompter.shown.clear();
  EXPECT_EQ(FUSIONPDF(f.s(), CoverTable::PlantCover, Side::Front, true), 0);
  EXPECT_EQ(f.fakes.prompter.shown.size(), 1u);
  EXPECT_TRUE(f.fakes.shell.opened.empty());
  EXPECT_EQ(f.fakes.shell.printed.size(), 1u);
}

}  // namespace
