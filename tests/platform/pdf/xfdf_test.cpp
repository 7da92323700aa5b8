/*
 * Checks the XFDF form-data code from both sides: parseXfdf reads bytes already in memory,
 * readXfdf reads a file, and xfdfText and writeXfdf turn an XfdfData back into bytes. The writer
 * tests compare the exact bytes produced and then read them back, so reading and writing stay in
 * step. Every way a file can fail to load must raise a PdfError whose text names the file.
 */
#include <gtest/gtest.h>

#include "pdf_helpers.h"
#include "platform/pdf/xfdf.h"
#include "support/tempdir.h"

namespace {

using platform::pdf::PdfError;
using platform::pdf::XfdfData;
using platform::pdf::XfdfEncoding;
using platform::pdf::parseXfdf;
using platform::pdf::readXfdf;
using platform::pdf::writeXfdf;
using platform::pdf::xfdfText;

// Gives the value() of the first field whose full name matches exactly.
QString valueOf(const XfdfData& d, const QString& name) {
  for (const auto& f : d.fields)
    if (f.name == name) return f.value();
  // A marker text, so a missing field fails the comparison with a readable value instead of
  // passing as an empty one.
  return QStringLiteral("<absent>");
}

// The register's data files as they come from its single-byte writer: CR LF lines, single
// quotes, ISO-8859-1 bytes, a value keeping the blank of its fixed-width field.
TEST(Xfdf, ReadsTheRegistersLatin1Files) {
  const QByteArray bytes =
      "<?xml version='1.0' encoding='ISO-8859-1' ?>\r\n"
      "<xfdf xmlns='http://ns.adobe.com/xfdf/' xml:space='preserve'>\r\n"
      "<fields>\r\n"
      "<field name='campana'>\r\n<value>A\xD1O 2024</value>\r\n</field>\r\n"
      "<field name='nombre'>\r\n<value>Jos\xE9 N\xFA\xF1\x65z &amp; C\xED" "a &lt;S.L.&gt;</value>\r\n</field>\r\n"
      "<field name='teleex1'>\r\n<value>954123456 </value>\r\n</field>\r\n"
      "<field name='tipapli1c'>\r\n<value>S\xED</value>\r\n</field>\r\n"
      "<field name='orapli2'>\r\n<value></value>\r\n</field>\r\n"
      "</fields>\r\n"
      "<f href='CUADERNO1.PDF'/>\r\n"
      "</xfdf>\r\n";
  // The file name is only a label here; nothing is read from disk, so the bytes alone decide the
  // result.
  const XfdfData d = parseXfdf(bytes, "CUADERNO1.XML");
  ASSERT_EQ(d.fields.size(), 5u);
  EXPECT_EQ(d.fields[0].name, u"campana");  // file order kept
  EXPECT_EQ(valueOf(d, QStringLiteral("campana")), u"AÑO 2024");
  EXPECT_EQ(valueOf(d, QStringLiteral("nombre")), u"José Núñez & Cía <S.L.>");
  EXPECT_EQ(valueOf(d, QStringLiteral("teleex1")), u"954123456 ");
  EXPECT_EQ(valueOf(d, QStringLiteral("tipapli1c")), u"Sí");
  EXPECT_EQ(d.fields[4].values, QStringList{QString()});  // an empty value clears, it is not absent
  EXPECT_EQ(d.href, u"CUADERNO1.PDF");
}

// Nested field elements give dotted full names, as "titular.nombre" below. Several value elements
// give several values, kept in file order.
TEST(Xfdf, ReadsUtf8NestedNamesAndMultipleValues) {
  const QByteArray bytes = QStringLiteral(
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\">\n"
                               " <fields>\n"
                               "  <field name=\"titular\"><field name=\"nombre\"><value>Peñaflor €</value></field>"
                               "<field name=\"nif\"><value>B41234567</value></field></field>\n"
                               "  <field name=\"cultivos\"><value>Olivar</value><value>Viña</value></field>\n"
                               "  <field name=\"sinvalor\"/>\n"
                               " </fields>\n"
                               "</xfdf>\n")
                               .toUtf8();
  const XfdfData d = parseXfdf(bytes, "datos.xml");
  ASSERT_EQ(d.fields.size(), 4u);  // "titular" only groups: not a field of its own
  EXPECT_EQ(valueOf(d, QStringLiteral("titular.nombre")), u"Peñaflor €");
  EXPECT_EQ(valueOf(d, QStringLiteral("titular.nif")), u"B41234567");
  EXPECT_EQ(d.fields[2].values, (QStringList{QStringLiteral("Olivar"), QStringLiteral("Viña")}));
  EXPECT_TRUE(d.fields[3].values.isEmpty());  // no <value>: the field is left as it is
}

TEST(Xfdf, WritesTheRegistersLayoutAndReadsItBack) {
  XfdfData d;
  d.fields = {{QStringLiteral("nombre"), {QStringLiteral(" José & Hijos <Ñ> ")}},
              {QStringLiteral("moneda"), {QStringLiteral("€ 5 “Sí”")}},
              {QStringLiteral("l1c2"), {QStringLiteral("  1")}}};
  d.href = QStringLiteral("CUADERNO1.PDF");
  // Called with no encoding, the writer produces the single-byte layout. Characters outside that
  // set, such as the euro sign and curly quotes, go out as numeric character references, and the
  // blanks at either end of a value are kept.
  const QByteArray latin = xfdfText(d);
  EXPECT_EQ(latin,
            QByteArray("<?xml version='1.0' encoding='ISO-8859-1' ?>\r\n"
                       "<xfdf xmlns='http://ns.adobe.com/xfdf/' xml:space='preserve'>\r\n"
                       "<fields>\r\n"
                       "<field name='nombre'>\r\n<value> Jos\xE9 &amp; Hijos &lt;\xD1&gt; </value>\r\n</field>\r\n"
                       "<field name='moneda'>\r\n<value>&#8364; 5 &#8220;S\xED&#8221;</value>\r\n</field>\r\n"
                       "<field name='l1c2'>\r\n<value>  1</value>\r\n</field>\r\n"
                       "</fields>\r\n"
                       "<f href='CUADERNO1.PDF'/>\r\n"
                       "</xfdf>\r\n"));

  testsupport::TempDir dir;
  // Both encodings must give back the same names, value lists and href. The Latin-1 pass depends
  // on the character references above to bring back the characters that byte set cannot hold.
  for (const auto encoding : {XfdfEncoding::Latin1, XfdfEncoding::Utf8}) {
    const std::string path = dir.file("datos.xml");
    writeXfdf(path, d, encoding);
    const XfdfData back = readXfdf(path);
    ASSERT_EQ(back.fields.size(), d.fields.size());
    for (size_t i = 0; i < d.fields.size(); ++i) {
      EXPECT_EQ(back.fields[i].name, d.fields[i].name);
      EXPECT_EQ(back.fields[i].values, d.fields[i].values) << back.fields[i].value().toStdString();
    }
    EXPECT_EQ(back.href, d.href);
  }
}

TEST(Xfdf, BadFilesAreReportedNamingTheFile) {
  testsupport::TempDir dir;
  const std::string broken = dir.file("ROTO.XML");
  pdftest::writeBytes(broken, "<?xml version='1.0' encoding='ISO-8859-1' ?>\r\n<xfdf><fields><field name='a'>"
                              "<value>x</field></fields></xfdf>");
  const std::string notXfdf = dir.file("OTRO.XML");
  pdftest::writeBytes(notXfdf, "<?xml version='1.0'?><html/>");
  const std::string oddEncoding = dir.file("RARO.XML");
  pdftest::writeBytes(oddEncoding, "<?xml version='1.0' encoding='KOI8-R'?><xfdf/>");

  // Four failures: a value element that is never closed, a root element other than xfdf, a
  // declared encoding the reader refuses, and a file that does not exist.
  for (const auto& path : {broken, notXfdf, oddEncoding, dir.file("FALTA.XML")}) {
    try {
      readXfdf(path);
      // Reached only when readXfdf returned without throwing.
      ADD_FAILURE() << "no error for " << path;
    } catch (const PdfError& e) {
      // Any exception of another type is not caught here, so gtest reports it as a failure of the
      // whole test.
      EXPECT_TRUE(e.text().contains(QString::fromStdString(path))) << e.what();
    }
  }
}

}  // namespace
