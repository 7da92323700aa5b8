#include <gtest/gtest.h>

#include <QTime>
#include <filesystem>

#include "pdf_helpers.h"
#include "platform/pdf/formbuilder.h"
#include "platform/pdf/toolkit.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::pdf;

// Positions of the texts in the joined document's text, in the order given; -1 when absent.
std::vector<qsizetype> positions(const QString& text, const QStringList& marks) {
  std::vector<qsizetype> at;
  for (const auto& m : marks) at.push_back(text.indexOf(m));
  return at;
}

FormTemplate oneFieldForm() {
  FormPage page;
  page.boxes.push_back({QRectF(20, 20, 100, 8)});
  page.fields.push_back({"nombre", QRectF(20.5, 20.5, 99, 7)});
  return {QStringLiteral("Hoja"), false, {page}};
}

TEST(Join, TakesTheSheetsInByteOrderOfTheirNames) {
  testsupport::TempDir dir;
  const std::string folder = dir.path().string();
  // Written out of order; HOJA33 falls between HOJA3 and HOJA4, letters after digits, and a
  // lower-case name after every upper-case one.
  const QStringList names = {QStringLiteral("HOJAB.PDF"), QStringLiteral("HOJA4.PDF"), QStringLiteral("HOJA1.PDF"),
                             QStringLiteral("hoja9.pdf"), QStringLiteral("HOJA33.PDF"), QStringLiteral("HOJAA.PDF"),
                             QStringLiteral("HOJA3.PDF"), QStringLiteral("HOJA2.PDF")};
  for (const auto& n : names) {
    const QString stem = n.section(u'.', 0, 0).toUpper();
    // HOJA2 has two pages: every page of every sheet goes in.
    const QStringList pages = stem == u"HOJA2" ? QStringList{QStringLiteral("Marca HOJA2 pagina 1"),
                                                             QStringLiteral("Marca HOJA2 pagina 2")}
                                               : QStringList{QStringLiteral("Marca ") + stem};
    pdftest::writeTextPages(dir.file(n.toStdString()), pages);
  }
  pdftest::writeBytes(dir.file("notas.txt"), "no es un PDF");
  // The output lives in the same folder and matches the pattern: it must not feed itself.
  const std::string output = dir.file("CUADERNO2024.pdf");
  pdftest::writeBytes(output, "resto de una unión anterior");

  const Result r = joinPdfs(folder, "*.PDF", output);
  ASSERT_TRUE(r.ok) << r.message.toStdString() << " / " << r.detail.toStdString();
  EXPECT_EQ(r.pages, 9);
  EXPECT_EQ(pdftest::pageCount(output), 9);
  const QString text = pdftest::pdfText(output);
  const auto at = positions(text, {QStringLiteral("Marca HOJA1"), QStringLiteral("Marca HOJA2 pagina 1"),
                                   QStringLiteral("Marca HOJA2 pagina 2"), QStringLiteral("Marca HOJA3\n"),
                                   QStringLiteral("Marca HOJA33"), QStringLiteral("Marca HOJA4"),
                                   QStringLiteral("Marca HOJAA"), QStringLiteral("Marca HOJAB"),
                                   QStringLiteral("Marca HOJA9")});
  for (size_t i = 0; i < at.size(); ++i) {
    EXPECT_GE(at[i], 0) << i << "\n" << text.toStdString();
    if (i > 0) {
      EXPECT_LT(at[i - 1], at[i]) << i << "\n" << text.toStdString();
    }
  }
  EXPECT_EQ(text.count(u'\f'), 9);
}

TEST(Join, FilledSheetsKeepTheirValues) {
  testsupport::TempDir dir;
  const std::string form = dir.file("plantilla.tpl");
  writeFormTemplate(oneFieldForm(), form);
  fs::create_directory(dir.path() / "PDF");
  XfdfData first, second;
  first.fields = {{QStringLiteral("nombre"), {QStringLiteral("Primera hoja: Peñaflor")}}};
  second.fields = {{QStringLiteral("nombre"), {QStringLiteral("Segunda hoja: Écija")}}};
  ASSERT_TRUE(fillForm(form, first, dir.file("PDF/HOJA2.PDF")));
  ASSERT_TRUE(fillForm(form, second, dir.file("PDF/HOJA3.PDF")));

  const std::string output = dir.file("PDF/CUADERNO2024.pdf");
  const Result r = joinPdfs(dir.file("PDF"), "*.PDF", output);
  ASSERT_TRUE(r.ok) << r.message.toStdString() << " / " << r.detail.toStdString();
  const QString text = pdftest::pdfText(output);
  const auto at = positions(text, {QStringLiteral("Primera hoja: Peñaflor"), QStringLiteral("Segunda hoja: Écija")});
  EXPECT_GE(at[0], 0) << text.toStdString();
  EXPECT_GT(at[1], at[0]) << text.toStdString();
  EXPECT_EQ(pdftest::fieldStates(output).size(), 2u);  // both fields survive, under distinct names
}

TEST(Join, FailuresAreReportedAndLeaveNoOutput) {
  testsupport::TempDir dir;
  const std::string output = dir.file("CUADERNO2024.pdf");

  // Nothing to join.
  Result r = joinPdfs(dir.path().string(), "*.PDF", output);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.contains(QString::fromStdString(dir.path().string()))) << r.message.toStdString();

  // One damaged sheet spoils the join and is named.
  pdftest::writeTextPages(dir.file("HOJA1.PDF"), {QStringLiteral("uno")});
  pdftest::writeBytes(dir.file("HOJA2.PDF"), "%PDF-1.4\nbasura sin objetos ni tabla\n");
  pdftest::writeBytes(output, "resto de una unión anterior");
  r = joinPdfs(dir.path().string(), "*.PDF", output);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.contains(QString::fromStdString(dir.file("HOJA2.PDF")))) << r.message.toStdString();
  EXPECT_FALSE(fs::exists(output));

  r = joinPdfs(dir.file("no-existe"), "*.PDF", output);
  EXPECT_FALSE(r.ok);

  // A sheet locked with a password is named as protected, not as damaged.
  pdftest::writeWithPassword(dir.file("HOJA1.PDF"), dir.file("HOJA2.PDF"));
  r = joinPdfs(dir.path().string(), "*.PDF", output);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.contains(QString::fromStdString(dir.file("HOJA2.PDF")))) << r.message.toStdString();
  EXPECT_TRUE(r.message.contains(QStringLiteral("protegido con una contraseña"))) << r.message.toStdString();
  EXPECT_FALSE(fs::exists(output));

  // A sheet too large to read whole is refused by its size, unread, and named.
  pdftest::writeBytes(dir.file("HOJA2.PDF"), "%PDF-1.4\n");
  fs::resize_file(dir.file("HOJA2.PDF"), (512ull << 20) + 1);  // sparse: nothing is written
  r = joinPdfs(dir.path().string(), "*.PDF", output);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.startsWith(QStringLiteral("El fichero"))) << r.message.toStdString();
  EXPECT_TRUE(r.message.contains(QStringLiteral("demasiado grande"))) << r.message.toStdString();
  EXPECT_TRUE(r.message.contains(QString::fromStdString(dir.file("HOJA2.PDF")))) << r.message.toStdString();
  EXPECT_FALSE(fs::exists(output));
}

// The register's fill in its working folder, file by file.
TEST(FixedNames, CopiesFillsAndWritesTheNamedOutput) {
  testsupport::TempDir dir;
  const std::string folder = dir.path().string();
  writeFormTemplate(oneFieldForm(), dir.file("cuaderno1.pdf"));  // found whatever its case
  pdftest::writeBytes(dir.file("salida.pdf"), "relleno anterior");
  fs::create_directory(dir.path() / "datos");
  const std::string xfdf = dir.file("datos/CUADERNO1.XML");
  XfdfData d;
  d.fields = {{QStringLiteral("nombre"), {QStringLiteral("Explotación de prueba")}}};
  d.href = QStringLiteral("CUADERNO1.PDF");
  writeXfdf(xfdf, d);

  const Result r = fillWithFixedNames(folder, "CUADERNO1.PDF", xfdf, "HOJA2.PDF");
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_FALSE(fs::exists(dir.file("salida.pdf")));
  EXPECT_EQ(pdftest::readBytes(dir.file("entrada.pdf")), pdftest::readBytes(dir.file("cuaderno1.pdf")));
  EXPECT_EQ(pdftest::readBytes(dir.file("datos.xml")), pdftest::readBytes(xfdf));
  EXPECT_TRUE(fs::exists(xfdf));  // the caller's own file is the caller's to erase
  EXPECT_TRUE(pdftest::pdfText(dir.file("HOJA2.PDF")).contains(u"Explotación de prueba"));

  // An interactive fill names its output by the time it started.
  const std::string timed = timedOutputName(QTime(9, 5, 7));
  EXPECT_EQ(timed, "salida090507.pdf");
  ASSERT_TRUE(fillWithFixedNames(folder, "CUADERNO1.PDF", xfdf, timed));
  EXPECT_TRUE(fs::exists(dir.file(timed)));
}

TEST(FixedNames, AMissingTemplateOrDataIsReportedWithoutOutput) {
  testsupport::TempDir dir;
  const std::string folder = dir.path().string();
  const std::string xfdf = dir.file("PODAA.XML");
  writeXfdf(xfdf, XfdfData{});
  pdftest::writeBytes(dir.file("HOJA2.PDF"), "hoja de otra vez");

  Result r = fillWithFixedNames(folder, "PODAA.PDF", xfdf, "HOJA2.PDF");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.contains(u"PODAA.PDF")) << r.message.toStdString();
  EXPECT_FALSE(fs::exists(dir.file("HOJA2.PDF")));

  // A damaged template is named as the user knows it, not only by its working copy.
  pdftest::writeBytes(dir.file("PODAA.PDF"), "no es un PDF");
  r = fillWithFixedNames(folder, "PODAA.PDF", xfdf, "HOJA2.PDF");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.contains(u"entrada.pdf") && r.message.contains(u"PODAA.PDF")) << r.message.toStdString();

  writeFormTemplate(oneFieldForm(), dir.file("PODAA.PDF"));
  r = fillWithFixedNames(folder, "PODAA.PDF", dir.file("FALTA.XML"), "HOJA2.PDF");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.contains(u"FALTA.XML")) << r.message.toStdString();
}

}  // namespace
