// The holding's official forms (XFDF data and fill) and the complete register PDF.
#include <gtest/gtest.h>

#include <QFile>
#include <filesystem>

#include "platform/report/page_printer.h"
#include "register_output/complete_register.h"
#include "register_output/actions_register.h"
#include "register_output/holding_form.h"
#include "register_output/register_output_testing.h"

namespace {

using namespace regouttest;
namespace fs = std::filesystem;
using register_output::Amounts;
using register_output::Choices;

struct FormFarm : Farm {
  FormFarm() {
    // Leading blanks test trimming, and '&', '<' and '>' test escaping. The 44 appended ampersands
    // each become "&amp;" (5 bytes), so they alone add 220 bytes to the name's XFDF line, which is
    // what pushes that line past the 250 bytes checked later.
    holding(7, QStringLiteral("  Hnos. Peña & Cía <S.L.> ") + QString(44, QChar(u'&')), QStringLiteral("B41000007"));
    activate(7);
    // The fields set below are the ones the data and XFDF tests read back. The empty second
    // applicator name is what leaves "orapli2" blank, and "Cualificado" is what ticks the "c" box
    // of the first applicator.
    platform::db::Cursor& e = s().cursor(al::EXPLOTA);
    e.replace(RowValues()
                  .set(tables::EXPLOTA::TeleEx1, QStringLiteral("954123456"))
                  .set(tables::EXPLOTA::MailEx, QStringLiteral("campo@peña.example"))
                  .set(tables::EXPLOTA::TipoEx, QStringLiteral("Prioritaria € “GIP”"))
                  .set(tables::EXPLOTA::NomApli1, QStringLiteral("Juan Gómez"))
                  .set(tables::EXPLOTA::TipApli1, QStringLiteral("Cualificado"))
                  .set(tables::EXPLOTA::NomApli2, QString())
                  .set(tables::EXPLOTA::DesEqui7, QStringLiteral("Atomizador 2000 l")));
  }
};

// Builds the form data straight from the holding row and checks that there are 128 fields, in a
// fixed order ending with the twelfth machine, each trimmed, cut or padded as the form expects.
TEST(HoldingForm, DataCarriesEveryFieldTrimmedOrAsStored) {
  FormFarm f;
  const auto d = register_output::holdingFormData(f.s().cursor(al::EXPLOTA), 2023, QStringLiteral("CUADERNO1.PDF"));
  ASSERT_EQ(d.fields.size(), 128u);
  std::map<QString, QString> v;
  for (const auto& field : d.fields) v[field.name] = field.value();
  EXPECT_EQ(v[QStringLiteral("campana")], QStringLiteral("AÑO 2023"));
  EXPECT_TRUE(v[QStringLiteral("nombre")].startsWith(QStringLiteral("Hnos. Peña")));  // trimmed
  // The phone was set as "954123456" but comes back with a trailing blank, so the value is the
  // stored, padded column and not a trimmed copy.
  EXPECT_EQ(v[QStringLiteral("teleex1")], QStringLiteral("954123456 "));              // as stored
  // The order number appears only for an applicator with a name: the first has one, the second was
  // set empty.
  EXPECT_EQ(v[QStringLiteral("orapli1")], QStringLiteral("1"));
  EXPECT_EQ(v[QStringLiteral("orapli2")], QString());
  // One check box per applicator type: "Cualificado" puts "Sí" in the "c" box, and the other three
  // boxes stay empty.
  EXPECT_EQ(v[QStringLiteral("tipapli1c")], QStringLiteral("Sí"));
  for (const char* other : {"tipapli1b", "tipapli1f", "tipapli1p"}) EXPECT_EQ(v[QString::fromLatin1(other)], QString());
  // The holding type is cut to its first five characters: "Prioritaria € “GIP”" becomes "Prior".
  EXPECT_EQ(v[QStringLiteral("tipoex")], QStringLiteral("Prior"));
  // A described machine 7 gets its own number as order value.
  EXPECT_EQ(v[QStringLiteral("orequi7")], QStringLiteral("7"));
  // "Atomizador 2000 l" is 17 characters but comes back as 40, the width of the stored column.
  EXPECT_EQ(v[QStringLiteral("desequi7")].size(), 40);
  EXPECT_EQ(d.fields.back().name, QStringLiteral("fuequi12"));
}

// Writes the XFDF of a row full of characters outside plain ASCII, checks its bytes, then fills
// the template with it and reads every field back from the filled PDF.
TEST(HoldingForm, XfdfOfAwkwardTextFillsTheTemplateAndReadsBackEqual) {
  FormFarm f;
  platform::db::Cursor& e = f.s().cursor(al::EXPLOTA);
  // Typographic quotes, an en dash and the euro sign fall outside Latin-1, while 'º' and 'í' are
  // inside it, so both encoding paths are used.
  e.replace(RowValues().set(tables::EXPLOTA::DomiEx, QStringLiteral("Avda. “Andalucía” 3 – 2º €")));
  auto data = register_output::holdingFormData(e, 2023, QStringLiteral("CUADERNO1.PDF"));
  // The data file is written under the farm's folder with the name the form code uses, next to the
  // CUADERNO1.PDF template.
  const std::string xfdf = f.file("CUADERNO1.XML");
  platform::pdf::writeXfdf(xfdf, data);
  QFile raw(QString::fromStdString(xfdf));
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  const QByteArray bytes = raw.readAll();
  // The header declares ISO-8859-1 and ends in CRLF, so the body must be single bytes per letter.
  EXPECT_TRUE(bytes.startsWith("<?xml version='1.0' encoding='ISO-8859-1' ?>\r\n"));
  // Each '&' of the name is escaped on its own; three in a row prove that the run of 44 is not
  // collapsed.
  EXPECT_TRUE(bytes.contains("&amp;&amp;&amp;"));
  EXPECT_TRUE(bytes.contains("&lt;S.L.&gt;"));
  EXPECT_TRUE(bytes.contains("&#8364;"));  // the euro sign travels as a reference
  EXPECT_TRUE(bytes.contains("<value>954123456 </value>"));
  // The literal is split so that the hex escape stops after F1; otherwise the following 'a' would
  // be read as another hex digit.
  EXPECT_TRUE(bytes.contains("Pe\xF1" "a"));  // Latin-1 letters as single bytes
  qsizetype longest = 0;
  // Splitting on '\n' alone leaves the '\r' of each line in place, which only adds a byte to every
  // length.
  for (const QByteArray& line : bytes.split('\n')) longest = std::max(longest, line.size());
  EXPECT_GT(longest, 250);  // written whole, no line limit
  EXPECT_TRUE(bytes.endsWith("</xfdf>\r\n"));

  const std::string out = f.file("lleno.pdf");
  // The template and the XFDF go in, and a new PDF comes out; the result carries a message on
  // failure and the names of the fields the template lacks.
  const auto r = platform::pdf::fillForm(f.file("CUADERNO1.PDF"), xfdf, out);
  ASSERT_TRUE(r) << r.message.toStdString();
  // Reads the filled PDF's field values into a map keyed by field name.
  const auto values = formValues(out);
  // These first-sheet fields must be present, so an empty map cannot pass the loop below by
  // reporting everything as missing.
  for (const char* must : {"nombre", "domicilio", "tipoex", "teleex1", "orapli1"})
    EXPECT_TRUE(values.count(must)) << must;
  for (const auto& field : data.fields) {
    if (field.name.startsWith(QStringLiteral("tipapli"))) continue;  // check boxes: their state, not text
    const auto it = values.find(field.name.toStdString());
    if (it == values.end()) {  // the second sheet's fields: reported, not lost silently
      EXPECT_TRUE(r.missingFields.contains(field.name)) << field.name.toStdString();
      continue;
    }
    EXPECT_EQ(it->second, field.value()) << field.name.toStdString();
  }
}

// The fake clock fixes the time so that the output name is predictable: 10:11:12 gives
// "salida101112.pdf".
TEST(HoldingForm, InteractiveFillOpensTheTimedFileAndLeavesNoDataFileBehind) {
  FormFarm f;
  f.fakes.clock.current = QDateTime(QDate(2024, 2, 3), QTime(10, 11, 12));
  // Form "1" is the holding form; the empty string is passed as the last argument.
  register_output::CUADERNOPDF(f.s(), QStringLiteral("1"), 2023, QString());
  // On failure, the message the prompter last showed is printed to explain why nothing was opened.
  ASSERT_EQ(f.fakes.shell.opened.size(), 1u) << f.fakes.prompter.lastText().toStdString();
  EXPECT_TRUE(f.fakes.shell.opened[0].endsWith(QStringLiteral("salida101112.pdf")));
  // The filled holding form is one page.
  EXPECT_EQ(pageCount(f.fakes.shell.opened[0].toStdString()), 1);
  // Both the XFDF data file and HACIDIS.DBF must be gone after the fill, so nothing of a run stays
  // in the folder.
  EXPECT_FALSE(fs::exists(f.dir.path() / "CUADERNO1.XML"));
  EXPECT_FALSE(fs::exists(f.dir.path() / "HACIDIS.DBF"));

  // A missing template is told and nothing is opened.
  fs::remove(f.dir.path() / "CUADERNO3.PDF");
  // Form "5" is the one that needs CUADERNO3.PDF, so removing that template makes it fail before
  // anything is opened.
  register_output::CUADERNOPDF(f.s(), QStringLiteral("5"), 2023, QString());
  // The count stays at the single file opened by the first call.
  EXPECT_EQ(f.fakes.shell.opened.size(), 1u);
  ASSERT_FALSE(f.fakes.prompter.shown.empty());
  EXPECT_TRUE(f.fakes.prompter.lastText().contains(QStringLiteral("CUADERNO3.PDF")));
}

// A realistic holding and year for the complete register.
struct RegisterFarm : FormFarm {
  // Six enclosures, 711 to 716, with areas of 1.5·i and 1.2·i. Only 712 carries a value in the
  // last argument.
  RegisterFarm() {
    for (int i = 1; i <= 6; ++i) enclosure(2023, 7, QString::number(710 + i), 1.5 * i, 1.2 * i, i == 2 ? QStringLiteral("150") : QString());
    // Forty treatments spread over the enclosures with (i % 6) + 1. For example, i = 40 gives
    // enclosure 715 on 14 May 2023 (month 1 + 40 % 12, day 1 + 40 % 27). The product and the last
    // value follow i, so PRODUCTO40 is the last one.
    for (int i = 1; i <= 40; ++i)
      treatment(2023, 7, QString::number(710 + (i % 6) + 1), Date::fromYmd(2023, 1 + i % 12, 1 + i % 27),
                QStringLiteral("PRODUCTO%1").arg(i), i);
    // One fertiliser and one harvest row give the fertilisation and marketed-crop sheets something
    // to print.
    fertiliser(2023, 7, QStringLiteral("711"), Date::fromYmd(2023, 2, 1), 13, 40);
    s().cursor(al::CUADER3).append(RowValues()
                                       .set(tables::CUADER3::CAMPANA, QStringLiteral("2023"))
                                       .set(tables::CUADER3::NExplota, n4(7))
                                       .set(tables::CUADER3::Identifi, QStringLiteral("711"))
                                       .set(tables::CUADER3::Kilos, 12500)
                                       .set(tables::CUADER3::RecepNom, QStringLiteral("ALMAZARA SAN JOSÉ")));
    openRegister(2023, 7);
    // An earlier year's register sits in the PDF folder, so the tests can check that building 2023
    // leaves it untouched.
    fs::create_directories(dir.path() / "PDF");
    QFile other(QString::fromStdString((dir.path() / "PDF" / "CUADERNO2022.pdf").string()));
    other.open(QIODevice::WriteOnly);
    other.write("%PDF-1.4 otro registro");
  }
  // Path where a successful build of 2023 leaves the complete register.
  fs::path built() const { return dir.path() / "PDF" / "CUADERNO2023.pdf"; }
};

// Asks for the plan of sheets with no extras and checks the labels and their template files
// against the farm's data: sheet 7 is not planned.
TEST(CompleteRegister, SheetPlanFollowsTheHoldingsData) {
  RegisterFarm f;
  QStringList labels, files;
  for (const auto& s : register_output::sheetPlan(f.s(), 2023, QString(), {})) labels << s.label, files << s.file;
  EXPECT_EQ(labels, (QStringList{"1", "2", "3", "3bis", "4", "5", "6", "8", "9"}));
  EXPECT_EQ(files, (QStringList{"HOJA1.PDF", "HOJA2.PDF", "HOJA3.PDF", "HOJA33.PDF", "HOJA4.PDF", "HOJA5.PDF", "HOJA6.PDF",
                                "HOJA8.PDF", "HOJA9.PDF"}));
  // Byte order of the names is the register's order.
  QStringList sorted = files;
  // Compares upper-cased Latin-1 bytes. "HOJA3.PDF" sorts before "HOJA33.PDF" because '.' (0x2E)
  // is below '3' (0x33), and "HOJA33.PDF" sorts before "HOJA4.PDF" because '3' is below '4', so
  // 3bis falls between 3 and 4.
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.toUpper().toLatin1() < b.toUpper().toLatin1(); });
  EXPECT_EQ(sorted, files);
}

// Builds the whole register, then checks its text, its page count, the progress messages, the
// opening and copying of the result, and the cleanup of the single sheets.
TEST(CompleteRegister, BuildsOnePdfWithTheSheetsInOrderThenOpensAndFilesIt) {
  RegisterFarm f;
  // On failure, the last message shown is printed as the reason.
  ASSERT_TRUE(register_output::IMPRIMETODO(f.s(), 2023, QString(), Amounts{true, false, false}, Choices{true, true, false}))
      << f.fakes.prompter.lastText().toStdString();
  ASSERT_TRUE(fs::exists(f.built()));
  // AGRO_KEEP_PDF=<folder> keeps the register for a look at its pages.
  if (const QString keep = qEnvironmentVariable("AGRO_KEEP_PDF"); !keep.isEmpty())
    fs::copy_file(f.built(), fs::path(keep.toStdString()) / "CUADERNO2023.pdf", fs::copy_options::overwrite_existing);
  // pdftotext writes the register's text to standard output ("-"), and the marks below are
  // searched in it.
  const QString text = run(QStringLiteral("pdftotext"), {QString::fromStdString(f.built().string()), QStringLiteral("-")});
  const QStringList marks = {QStringLiteral("Nombre Agricultor o Empresa"),
                             QStringLiteral("Información general de la explotación (I)"),
                             QStringLiteral("Información general de la explotación (II)"),
                             QStringLiteral("Hoja adicional"),
                             QStringLiteral("IDENTIFICACIÓN DE LAS PARCELAS DE LA EXPLOTACIÓN AÑO 2023"),
                             QStringLiteral("TRATAMIENTOS FITOSANITARIOS EN LA EXPLOTACIÓN (I) AÑO 2023"),
                             QStringLiteral("TRATAMIENTOS FITOSANITARIOS EN LA EXPLOTACIÓN (II) AÑO 2023"),
                             QStringLiteral("COSECHA COMERCIALIZADA AÑO 2023"),
                             QStringLiteral("FERTILIZACIÓN")};
  // Each mark must appear after the previous one, so the sheets are in register order and not
  // merely present.
  qsizetype at = -1;
  for (const QString& m : marks) {
    const qsizetype next = text.indexOf(m, at + 1);
    EXPECT_GT(next, at) << m.toStdString();
    // The search position moves only on a hit, so one missing mark fails its own check without
    // hiding the later ones.
    if (next > at) at = next;
  }
  // No irrigation or product-analysis sheet was planned, so their headings must not appear.
  EXPECT_FALSE(text.contains(QStringLiteral("RIEGO  AÑO")));
  EXPECT_FALSE(text.contains(QStringLiteral("ANÁLISIS DE PRODUCTOS")));
  EXPECT_GE(pageCount(f.built().string()), 9);
  // Wait boxes per sheet, then the join's.
  ASSERT_EQ(f.waits.size(), 10u);
  EXPECT_EQ(f.waits[3], QStringLiteral("    Generando HOJA num . 3bis del Cuaderno de Explotación"));
  EXPECT_EQ(f.waits.back(), QStringLiteral("    Fusionando hojas y generando TODO el Cuaderno de Explotación"));
  // Opened, copied, and the other registers of the folder untouched.
  ASSERT_EQ(f.fakes.shell.opened.size(), 1u);
  EXPECT_EQ(f.fakes.shell.opened[0].toStdString(), f.built().string());
  // A copy is filed in a folder named after the holding's tax number.
  EXPECT_TRUE(fs::exists(f.dir.path() / "B41000007" / "CUADERNO2023.pdf"));
  ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
  EXPECT_EQ(f.fakes.prompter.shown[0].title, QStringLiteral("Información"));
  EXPECT_TRUE(f.fakes.prompter.shown[0].text.startsWith(QStringLiteral("El archivo CUADERNO2023.pdf ha sido grabado en la carpeta")));
  EXPECT_TRUE(fs::exists(f.dir.path() / "PDF" / "CUADERNO2022.pdf"));
  // The per-sheet PDFs are intermediate files and must be removed from both the working folder and
  // the PDF folder.
  for (const char* sheet : {"HOJA1.PDF", "HOJA5.PDF"}) {
    EXPECT_FALSE(fs::exists(f.dir.path() / sheet));
    EXPECT_FALSE(fs::exists(f.dir.path() / "PDF" / sheet));
  }
}

// Replaces the join and the mail with hooks, so a failing join can be forced and any mailing seen.
TEST(CompleteRegister, AFailedJoinIsToldAndNothingIsOpenedCopiedOrMailed) {
  RegisterFarm f;
  bool mailed = false;
  register_output::hooks().mail = [&](data::Store&, const std::string&, const QString&) { mailed = true; };
  register_output::hooks().join = [](const std::string&, const std::string&, const std::string&) {
    platform::pdf::Result r;
    r.message = QStringLiteral("Disco lleno.");
    return r;
  };
  // A register of an earlier build is there: it must not pass for this one.
  fs::create_directories(f.built().parent_path());
  QFile earlier(QString::fromStdString(f.built().string()));
  ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
  earlier.write("%PDF-1.4 earlier");
  earlier.close();
  // All three choices are on, so mailing would happen if the build went through.
  EXPECT_FALSE(register_output::IMPRIMETODO(f.s(), 2023, QString(), {}, Choices{true, true, true}));
  // The earlier file is gone: a failed build removes the year's register before joining.
  EXPECT_FALSE(fs::exists(f.built()));
  EXPECT_FALSE(mailed);
  EXPECT_TRUE(f.fakes.shell.opened.empty());
  EXPECT_FALSE(fs::exists(f.dir.path() / "B41000007" / "CUADERNO2023.pdf"));
  ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
  // The failure is shown as a stop message that carries the join's own text.
  EXPECT_EQ(f.fakes.prompter.shown[0].kind, testsupport::Shown::Stop);
  EXPECT_TRUE(f.fakes.prompter.shown[0].text.contains(QStringLiteral("Disco lleno.")));

  // A join that claims success but leaves an empty file is no success either.
  register_output::hooks().join = [](const std::string&, const std::string&, const std::string& out) {
    // The temporary QFile creates or truncates the output as an empty file and closes it at the
    // end of the statement.
    QFile(QString::fromStdString(out)).open(QIODevice::WriteOnly);
    platform::pdf::Result r;
    r.ok = true;
    return r;
  };
  // With the join reporting ok, the empty output alone has to make the build fail.
  EXPECT_FALSE(register_output::IMPRIMETODO(f.s(), 2023, QString(), {}, Choices{true, true, true}));
  EXPECT_FALSE(mailed);
  EXPECT_TRUE(f.fakes.shell.opened.empty());
}

// A build that fails leaves no register of the year behind: the previous one is gone first.
TEST(CompleteRegister, AFailedSheetStopsTheRegister) {
  RegisterFarm f;
  // A first build with no choices succeeds and leaves the year's register in place.
  ASSERT_TRUE(register_output::IMPRIMETODO(f.s(), 2023, QString(), {}, Choices{}));
  ASSERT_TRUE(fs::exists(f.built()));
  // Removing the template of sheet 3 makes that sheet fail; the message names "hoja 3".
  fs::remove(f.dir.path() / "CUADERNO2.PDF");
  EXPECT_FALSE(register_output::IMPRIMETODO(f.s(), 2023, QString(), {}, Choices{true, false, false}));
  // The register from the first build is gone, not left standing as if it were this build's.
  EXPECT_FALSE(fs::exists(f.built()));
  EXPECT_TRUE(f.fakes.shell.opened.empty());
  EXPECT_TRUE(f.fakes.prompter.lastText().contains(QStringLiteral("hoja 3")));
  // Campaign layouts make no register at all.
  EXPECT_FALSE(register_output::IMPRIMETODO(f.s(), 2012, QString(), {}, Choices{true, false, false}));
}

TEST(CompleteRegister, NotExemptHoldingGetsTheActionsRegisterWhereverTheWindowStands) {
  RegisterFarm f;
  // A holding not exempt gets the actions register as sheet 5 instead of the first treatments
  // sheet.
  f.s().cursor(al::EXPLOTA).put(tables::EXPLOTA::NoExenta, true);
  platform::db::Cursor& rows = f.s().cursor(al::CUADER1);
  rows.goBottom();
  rows.skip(1);  // the window's treatment cursor on no row at all
  int calls = 0;
  // The hook stands in for the actions register. It checks the year it receives and writes a
  // one-page PDF with just the heading at the given sheet path.
  register_output::hooks().actionsRegister = [&](data::Store&, int year, const std::string& sheet) {
    ++calls;
    EXPECT_EQ(year, 2023);
    platform::report::PagePrinter p;
    p.say(2, 2, QStringLiteral("REGISTRO DE ACTUACIONES FITOSANITARIAS ( Año 2023 )"));
    platform::report::writePdf(p.take(), QString::fromStdString(sheet));
    return true;
  };
  ASSERT_TRUE(register_output::IMPRIMETODO(f.s(), 2023, QString(), {}, Choices{}));
  // Called once, even though the treatment cursor stands on no row.
  EXPECT_EQ(calls, 1);
  const QString text = run(QStringLiteral("pdftotext"), {QString::fromStdString(f.built().string()), QStringLiteral("-")});
  EXPECT_TRUE(text.contains(QStringLiteral("REGISTRO DE ACTUACIONES FITOSANITARIAS")));
  EXPECT_FALSE(text.contains(QStringLiteral("EN LA EXPLOTACIÓN (I)")));
  // The actions register takes sheet 5's place: it comes before the second treatments sheet.
  EXPECT_LT(text.indexOf(QStringLiteral("REGISTRO DE ACTUACIONES")), text.indexOf(QStringLiteral("EN LA EXPLOTACIÓN (II)")));
}

}  // namespace

namespace {

// The plugged-in actions register: sheet 5 of a not exempt holding is the real register of the
// year even while the register window stands on a treatment of the year before, which would
// stop the register window's own button.
TEST(CompleteRegister, SheetFiveIsTheYearsActionsRegisterWhateverTheWindowsRow) {
  // With a 2022 treatment current in the register window, the window's own print refuses, but the
  // complete register of 2023 still prints the real actions register of 2023.
  RegisterFarm f;
  f.s().cursor(al::EXPLOTA).put(tables::EXPLOTA::NoExenta, true);
  // Adds a treatment of the year before, and the treatment cursor ends up on it.
  f.treatment(2022, 7, QStringLiteral("711"), Date::fromYmd(2022, 12, 20), QStringLiteral("DEL-2022"), 1);
  f.activate(7);
  // No hook is set by this test, so sheet 5 comes from whatever registerOpeners installs.
  register_output::registerOpeners();
  platform::db::Cursor& rows = f.s().cursor(al::CUADER1);  // on the row just added
  ASSERT_EQ(rows.get(tables::CUADER1::Fecha).year(), 2022);
  // Printed from the register window for 2023, the 2022 row is refused by the year check.
  EXPECT_FALSE(register_output::REGISTROACTUACIONESFITO(f.s(), register_output::kFromRegister, 2023, false, {}, {}, false));
  // Clears that refusal, so the last check proves that the complete register itself showed no
  // message.
  f.fakes.prompter.shown.clear();
  ASSERT_TRUE(register_output::IMPRIMETODO(f.s(), 2023, QString(), {}, Choices{}));
  const QString text = run(QStringLiteral("pdftotext"), {QString::fromStdString(f.built().string()), QStringLiteral("-")});
  EXPECT_TRUE(text.contains(QStringLiteral("REGISTRO DE ACTUACIONES FITOSANITARIAS ( Año 2023 )")));
  EXPECT_TRUE(text.contains(QStringLiteral("VALIDACIÓN INTERMEDIA")));
  // PRODUCTO40 is the last of the farm's 2023 treatments, and "DEL-2022" must be left out.
  EXPECT_TRUE(text.contains(QStringLiteral("PRODUCTO40")));
  EXPECT_FALSE(text.contains(QStringLiteral("DEL-2022")));
  EXPECT_FALSE(text.contains(QStringLiteral("EN LA EXPLOTACIÓN (I)")));
  EXPECT_TRUE(f.fakes.prompter.shown.empty());
}

}  // namespace
