/*
 * Checks fillForm, which fills a PDF form's fields by name from XFDF data given as a file or in
 * memory, and the official form templates. Fill writes a small template with a text field, two
 * checkboxes and an open and a closed choice into a fresh temporary folder before each test. Its
 * tests read the output back through the pdftest helpers: the page text, with and without
 * redrawing, and each field's value and appearance state. Result reports success, the pages, and
 * names or values the form could not take; failures must name the file and leave no output. The
 * OfficialForms tests write every official template and compare the field names they define with
 * the register's lists.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <filesystem>
#include <set>

#include "../../../resources/forms/official_forms.h"
#include "pdf_helpers.h"
#include "platform/pdf/formbuilder.h"
#include "platform/pdf/toolkit.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::pdf;

// A small form with one field of each kind, in the look of the generated templates.
FormTemplate smallForm() {
  FormPage page;
  page.texts.push_back({QRectF(15, 15, 180, 10), QStringLiteral("FICHA DE PRUEBA"), 14, true});
  page.boxes.push_back({QRectF(15, 30, 120, 8)});
  // Each field's rectangle sits half a unit inside its drawn box, so the box's border stays
  // visible around the field.
  page.fields.push_back({"nombre", QRectF(15.5, 30.5, 119, 7)});
  page.boxes.push_back({QRectF(140, 30, 40, 8)});
  page.fields.push_back({"nif", QRectF(140.5, 30.5, 39, 7)});
  page.texts.push_back({QRectF(22, 45, 40, 5), QStringLiteral("Cualificado")});
  // The label sits just right of the 5-wide box on the same line, which the search for an X
  // followed by "Cualificado" relies on.
  page.fields.push_back({"tipapli1c", QRectF(15, 45, 5, 5), FormField::Kind::CheckBox});
  page.texts.push_back({QRectF(22, 52, 40, 5), QStringLiteral("Básico")});
  page.fields.push_back({"tipapli1b", QRectF(15, 52, 5, 5), FormField::Kind::CheckBox});
  // A choice is open to values outside its options unless editableChoice is cleared, as for riego
  // below.
  FormField open{"cultivo", QRectF(15, 60, 60, 7), FormField::Kind::Choice};
  open.options = {QStringLiteral("Olivar"), QStringLiteral("Viña")};
  page.fields.push_back(open);
  // The closed choice is a copy of the open one with a new name, box and options; with
  // editableChoice off it refuses values outside its list.
  FormField closed = open;
  closed.name = "riego";
  closed.box = QRectF(80, 60, 60, 7);
  closed.options = {QStringLiteral("Goteo"), QStringLiteral("Secano")};
  closed.editableChoice = false;
  page.fields.push_back(closed);
  return {QStringLiteral("Prueba"), false, {page}};
}

// Builds in-memory XFDF data with one value per field, in the order given; a null QString gives an
// empty value, which unticks a checkbox.
XfdfData data(std::initializer_list<std::pair<const char*, QString>> values) {
  XfdfData d;
  for (const auto& [name, value] : values) d.fields.push_back({QString::fromUtf8(name), {value}});
  return d;
}

class Fill : public ::testing::Test {
 protected:
  void SetUp() override { writeFormTemplate(smallForm(), form); }
  // dir is declared before form and out, so it exists when their initializers ask it for paths.
  testsupport::TempDir dir;
  std::string form = dir.file("FICHA.PDF");
  std::string out = dir.file("salida.pdf");
};

TEST_F(Fill, SetsTextChecksAndChoicesByNameFromAnXfdfFile) {
  const std::string xfdf = dir.file("datos.xml");
  writeXfdf(xfdf, data({{"nombre", QStringLiteral("Agrícola Peñaflor & Hijos <S.L.>")},
                        {"nif", QStringLiteral("B41234567 ")},
                        {"tipapli1c", QStringLiteral("Sí")},
                        {"tipapli1b", QString()},
                        {"cultivo", QStringLiteral("Almendro")},  // the list is open to other values
                        {"riego", QStringLiteral("Goteo")}}));
  // This overload reads the data from the XFDF file written just above.
  const Result r = fillForm(form, xfdf, out);
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_TRUE(r.missingFields.isEmpty());
  EXPECT_TRUE(r.refusedValues.isEmpty());
  EXPECT_EQ(r.pages, 1);

  // As a redrawing viewer shows it, and as one that only paints the stored appearances does
  // (where a ticked box is our cross).
  for (const auto& file : {out, pdftest::withoutRedraw(out)}) {
    const QString text = pdftest::pdfText(file);
    EXPECT_TRUE(text.contains(u"Agrícola Peñaflor & Hijos <S.L.>")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"B41234567")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Almendro"));
    EXPECT_TRUE(text.contains(u"Goteo"));
    EXPECT_TRUE(text.contains(u"FICHA DE PRUEBA"));  // the printed part is still there
  }
  EXPECT_TRUE(pdftest::pdfText(pdftest::withoutRedraw(out)).contains(QRegularExpression(QStringLiteral("X\\s+Cualificado"))));

  auto states = pdftest::fieldStates(out);
  // smallForm defines six fields: two texts, two checkboxes and two choices.
  EXPECT_EQ(states.size(), 6u);  // no field added or lost
  EXPECT_EQ(states["nif"].value, "B41234567 ");  // stored as given, trailing blank included
  EXPECT_EQ(states["tipapli1c"].value, "Sí");
  EXPECT_EQ(states["tipapli1c"].appearance, "Sí");
  EXPECT_EQ(states["tipapli1b"].appearance, "Off");
}

TEST_F(Fill, UnticksChecksAndReportsValuesTheFormCannotTake) {
  // The first fill ticks both boxes; the second fills from that output, so the earlier state shows
  // wherever a value is refused.
  ASSERT_TRUE(fillForm(form, data({{"tipapli1c", QStringLiteral("Sí")}, {"tipapli1b", QStringLiteral("Sí")}}), out));
  const std::string second = dir.file("segunda.pdf");
  const Result r = fillForm(out,
                            data({{"tipapli1c", QString()},
                                  {"tipapli1b", QStringLiteral("Si")},  // not the box's state name
                                  {"riego", QStringLiteral("Aspersión")},  // not in the closed list
                                  {"nombre", QStringLiteral("Otro")}}),
                            second);
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  // Refused values come back as name=value, in the order the data gave them.
  EXPECT_EQ(r.refusedValues, (QStringList{QStringLiteral("tipapli1b=Si"), QStringLiteral("riego=Aspersión")}));
  auto states = pdftest::fieldStates(second);
  EXPECT_EQ(states["tipapli1c"].appearance, "Off");
  EXPECT_EQ(states["tipapli1b"].appearance, "Sí");  // a refused value leaves the field as it was
  // riego was never set by the first fill, and its refused value leaves it empty.
  EXPECT_EQ(states["riego"].value, "");
  EXPECT_EQ(states["nombre"].value, "Otro");
}

TEST_F(Fill, NamesTheFormLacksAreReportedNotFatal) {
  const Result r = fillForm(form,
                            data({{"nombre", QStringLiteral("Uno")},
                                  {"nomapli3", QStringLiteral("Dos")},
                                  {"l1c2", QStringLiteral("  1")}}),
                            out);
  ASSERT_TRUE(r.ok);
  // Unknown names are listed in the order given, the result is still ok, and the known field is
  // filled.
  EXPECT_EQ(r.missingFields, (QStringList{QStringLiteral("nomapli3"), QStringLiteral("l1c2")}));
  EXPECT_EQ(pdftest::fieldStates(out)["nombre"].value, "Uno");
}

TEST_F(Fill, FailuresAreReportedNamingTheFileAndLeaveNoOutput) {
  const std::string garbage = dir.file("ROTO.PDF");
  pdftest::writeBytes(garbage, "esto no es un PDF\n");
  const std::string noForm = dir.file("SINCAMPOS.PDF");
  pdftest::writeTextPages(noForm, {QStringLiteral("Hoja sin campos")});
  const std::string cut = dir.file("CORTADO.PDF");  // a copy that stopped half-way
  const QByteArray whole = pdftest::readBytes(form);
  // Only the first half of a valid template is kept, so the file starts right but is incomplete.
  pdftest::writeBytes(cut, whole.left(whole.size() / 2));
  const std::string badXml = dir.file("MAL.XML");
  pdftest::writeBytes(badXml, "<xfdf><fields><field name='a'>");
  const std::string goodXml = dir.file("BIEN.XML");
  writeXfdf(goodXml, data({{"nombre", QStringLiteral("X")}}));
  const std::string locked = dir.file("CLAVE.PDF");  // whole, but opens only with its password
  pdftest::writeWithPassword(form, locked);

  // named is the path the error message must contain: the template, the XFDF or the output,
  // whichever cannot be used.
  struct Case {
    std::string templ, xfdf, output, named;
  } cases[] = {
      {dir.file("FALTA.PDF"), goodXml, out, dir.file("FALTA.PDF")},
      {garbage, goodXml, out, garbage},
      {cut, goodXml, out, cut},
      {noForm, goodXml, out, noForm},
      {form, badXml, out, badXml},
      {form, dir.file("FALTA.XML"), out, dir.file("FALTA.XML")},
      {form, goodXml, dir.file("no/existe/salida.pdf"), dir.file("no/existe/salida.pdf")},
      {locked, goodXml, out, locked},
  };
  for (const auto& c : cases) {
    // A leftover output is written before each case, so the check below proves a failed fill
    // leaves no file at the output path.
    pdftest::writeBytes(out, "resto de un relleno anterior");
    const Result r = fillForm(c.templ, c.xfdf, c.output);
    EXPECT_FALSE(r.ok) << c.named;
    EXPECT_TRUE(r.message.contains(QString::fromStdString(c.named))) << r.message.toStdString();
    EXPECT_FALSE(fs::exists(c.output)) << "stale output left for " << c.named;
    // A form locked with a password is said to be protected, not damaged.
    if (c.templ == locked) {
      EXPECT_TRUE(r.message.contains(QStringLiteral("protegido con una contraseña"))) << r.message.toStdString();
      EXPECT_FALSE(r.message.contains(QStringLiteral("dañado"))) << r.message.toStdString();
    }
  }
}

TEST(OfficialForms, EveryDataFieldOfTheRegisterHasItsPlace) {
  testsupport::TempDir dir;
  std::map<std::string, std::set<std::string>> names;
  // Each official template is written under its file name, and the field names it defines are read
  // back from the written PDF.
  for (const auto& [file, form] : forms::officialForms()) {
    writeFormTemplate(form, dir.file(file));
    for (const auto& n : formFieldNames(dir.file(file))) names[file].insert(n);
  }
  ASSERT_EQ(names.size(), 8u);

  // The general-data field list of the register, by its numbering.
  std::vector<std::string> general = {"cuaderno", "ano",      "campana",   "nombre",  "nif",     "domicilio",
                                      "cpostalex", "localidad", "provincia", "teleex1", "teleex2", "mailex",
                                      "numerore", "numerore2", "nombrere",  "nifre",   "domire",  "cpostalre",
                                      "locare",   "provinre",  "telefono",  "fax",     "email",   "tipore",
                                      "nomoper1", "nifoper1",  "ideoper1",  "tipoex"};
  for (int i = 1; i <= 4; ++i)
    for (const char* stem : {"orapli", "nomapli", "nifapli", "carapli"}) general.push_back(stem + std::to_string(i));
  for (int i = 1; i <= 4; ++i)
    for (const char* level : {"b", "c", "f", "p"}) general.push_back("tipapli" + std::to_string(i) + level);
  for (int i = 1; i <= 2; ++i)
    for (const char* stem : {"orase", "nomase", "nifase", "ropoase"}) general.push_back(stem + std::to_string(i));
  for (int i = 1; i <= 12; ++i)
    for (const char* stem : {"orequi", "desequi", "cenequi", "faequi", "fuequi"})
      general.push_back(stem + std::to_string(i));
  // 28 named fields, 16 applicator fields, 16 applicator-level boxes, 8 adviser fields and 60
  // machinery fields: 128 in all.
  ASSERT_EQ(general.size(), 128u);

  // Sheets I and II with the extra machinery sheet hold every field; the pest-management pair
  // has the same fields as I and II.
  for (const auto& n : general) {
    // A field counts as placed if any of sheets 1, 2 or 3 defines it.
    const bool placed =
        names["CUADERNO1.PDF"].count(n) + names["CUADERNO2.PDF"].count(n) + names["CUADERNO3.PDF"].count(n) > 0;
    EXPECT_TRUE(placed) << n;
  }
  EXPECT_EQ(names["CUADERNO11.PDF"], names["CUADERNO1.PDF"]);
  EXPECT_EQ(names["CUADERNO22.PDF"], names["CUADERNO2.PDF"]);
  // Machinery lines from 7 on belong to the extra sheet 3, not sheet 2.
  EXPECT_TRUE(names["CUADERNO3.PDF"].count("desequi7") && names["CUADERNO3.PDF"].count("fuequi12"));
  EXPECT_FALSE(names["CUADERNO2.PDF"].count("desequi7"));

  // Regional sheets: the header, then c2..c18 (cover) or c2..c12 (pruning) on twelve lines;
  // the reverse carries one line.
  const std::vector<std::string> header = {"campana", "expediente", "titular", "nif", "ano", "paginas", "pagina"};
  // The expected set is the seven header names plus l<line>c<column> for each line and column from
  // 2: cover gives 7 + 12·17 = 211 names, pruning 7 + 12·11 = 139, and the reverse 7 + 17 = 24.
  const auto expectLines = [&](const std::string& file, int lines, int lastColumn) {
    std::set<std::string> expected(header.begin(), header.end());
    for (int l = 1; l <= lines; ++l)
      for (int c = 2; c <= lastColumn; ++c) expected.insert("l" + std::to_string(l) + "c" + std::to_string(c));
    EXPECT_EQ(names[file], expected) << file;
  };
  expectLines("CUBIERTAA.PDF", 12, 18);
  expectLines("PODAA.PDF", 12, 12);
  expectLines("CUBIERTAR.PDF", 1, 18);
}

TEST(OfficialForms, AFilledGeneralDataSheetShowsItsValues) {
  testsupport::TempDir dir;
  const std::string form = dir.file("CUADERNO1.PDF");
  for (const auto& [file, templ] : forms::officialForms())
    if (file == "CUADERNO1.PDF") writeFormTemplate(templ, form);
  const XfdfData d = data({{"cuaderno", QStringLiteral("CUADERNO DE EXPLOTACIÓN")},
                           {"campana", QStringLiteral("AÑO 2024")},
                           {"ano", QStringLiteral("2024")},
                           {"nombre", QStringLiteral("AGRÍCOLA LOS OLIVARES DE PEÑAFLOR, S.L.")},
                           {"teleex1", QStringLiteral("954123456 ")},
                           {"orapli1", QStringLiteral("1")},
                           {"nomapli1", QStringLiteral("Antonio Ruiz Pérez")},
                           {"tipapli1c", QStringLiteral("Sí")},
                           {"desequi1", QStringLiteral("Atomizador")}});  // on sheet II, not here
  const std::string xfdf = dir.file("CUADERNO1.XML");
  writeXfdf(xfdf, d);
  const Result r = fillForm(form, xfdf, dir.file("HOJA2.PDF"));
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  // desequi1 has no place on this sheet, so it is the only name reported missing, and the fill
  // still succeeds.
  EXPECT_EQ(r.missingFields, QStringList{QStringLiteral("desequi1")});
  const QString text = pdftest::pdfText(dir.file("HOJA2.PDF"));
  for (const auto& f : d.fields) {
    // The missing field has no text to find, and the checkbox shows its state through its
    // appearance, checked below. Values are trimmed, so a trailing blank such as the one in
    // teleex1 does not affect the match.
    if (f.name == u"desequi1" || f.name == u"tipapli1c") continue;
    EXPECT_TRUE(text.contains(f.value().trimmed())) << f.name.toStdString() << "\n" << text.toStdString();
  }
  EXPECT_EQ(pdftest::fieldStates(dir.file("HOJA2.PDF"))["tipapli1c"].appearance, "Sí");
}

}  // namespace
