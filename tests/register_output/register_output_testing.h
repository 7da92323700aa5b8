/*
 * Builds a test fixture around a started program folder. Its services send previews and prints to
 * a recording object, the store is opened on that folder, the register_output hooks are cleared
 * and only the wait texts are recorded, and each official form template is written into the
 * folder. Helper methods append holding, enclosure, treatment and fertiliser rows keyed by year
 * and a padded holding number, position cursors as the register window does, and build section
 * documents. Free helpers collect page texts, run command-line tools and read filled PDF fields.
 * Tests add rows first, then call openRegister before asking for sections.
 */
#pragma once
// A started program folder with a realistic holding and its farm register rows, the official
// form templates in place, and recording seams for previews and wait boxes.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>

#include <QProcess>
#include <map>

#include "../../resources/forms/official_forms.h"
#include "data/store_testing.h"
#include "data/tables.h"
#include "platform/report/painter.h"
#include "register_output/register_output.h"
#include "register_output/section_reports.h"

namespace regouttest {

namespace al = tables::alias;
using platform::db::RowValues;
using platform::report::Document;
using platform::text::Date;

// Right-justifies to four characters, so 7 becomes "   7"; every helper pads holding numbers this
// way, so seeks and scopes match the rows appended.
inline QString n4(int n) { return QString::number(n).rightJustified(4, QLatin1Char(' ')); }

// Preview and print both append to one vector, so tests count either kind of output as one entry,
// kept in call order.
class RecordingPrint : public platform::report::PrintOutput {
 public:
  std::vector<Document> previews;
  void preview(const Document& d) override { previews.push_back(d); }
  void print(const Document& d) override { previews.push_back(d); }
};

struct Farm : storetest::Folder {
  // The services get this member's address, so the store keeps reporting into it for as long as
  // the fixture lives.
  RecordingPrint print;
  std::vector<QString> waits;

  Farm() {
    start();
    platform::Services s = fakes.services();
    s.print = &print;
    store = std::make_unique<data::Store>(path(), s, storetest::installation());
    store->ABREFI();
    // Hooks are reset before wait is set, and again in the destructor, so a hook set by one
    // fixture never reaches the next test.
    register_output::hooks() = {};
    // Only the text argument is kept; the other two are dropped.
    register_output::hooks().wait = [this](const QString&, const QString& text, int) { waits.push_back(text); };
    for (const auto& [name, form] : forms::officialForms())
      platform::pdf::writeFormTemplate(form, (dir.path() / name).string());
  }
  ~Farm() { register_output::hooks() = {}; }

  // Only number, name, NIF and the exemption flag vary; the address fields give the cover's place
  // line "41400-Écija (Sevilla)".
  void holding(int n, const QString& name, const QString& nif, bool noExenta = false) {
    s().cursor(al::EXPLOTA)
        .append(RowValues()
                    .set(tables::EXPLOTA::NExplota, n4(n))
                    .set(tables::EXPLOTA::Nombre, name)
                    .set(tables::EXPLOTA::Nif, nif)
                    .set(tables::EXPLOTA::NombreRe, QStringLiteral("María Núñez Peña"))
                    .set(tables::EXPLOTA::NifRe, QStringLiteral("12345678Z"))
                    .set(tables::EXPLOTA::Domicilio, QStringLiteral("Calle Real, 4"))
                    .set(tables::EXPLOTA::Cpostal, QStringLiteral("41400"))
                    .set(tables::EXPLOTA::Localidad, QStringLiteral("Écija"))
                    .set(tables::EXPLOTA::Provincia, QStringLiteral("Sevilla"))
                    .set(tables::EXPLOTA::NomApli1, QStringLiteral("Juan Gómez"))
                    .set(tables::EXPLOTA::TipApli1, QStringLiteral("Cualificado"))
                    .set(tables::EXPLOTA::DesEqui1, QStringLiteral("Pulverizador hidráulico"))
                    .set(tables::EXPLOTA::NoExenta, noExenta));
  }
  // Makes the given holding the current EXPLOTA row by seeking its padded number under order 1.
  void activate(int n) {
    platform::db::Cursor& e = s().cursor(al::EXPLOTA);
    e.setOrder(1);
    e.seek(n4(n));
  }
  // The water distance is stored as text and is blank unless given, e.g. "150" for enclosure 111
  // in the report tests.
  void enclosure(int year, int h, const QString& code, double sigpac, double cultivated, const QString& water = {}) {
    s().cursor(al::CUADERNO)
        .append(RowValues()
                    .set(tables::CUADERNO::CAMPANA, QString::number(year))
                    .set(tables::CUADERNO::NExplota, n4(h))
                    .set(tables::CUADERNO::Identifi, code)
                    .set(tables::CUADERNO::Identi2, QStringLiteral(" "))
                    .set(tables::CUADERNO::Provincia, QStringLiteral("41"))
                    .set(tables::CUADERNO::Municipio, QStringLiteral("39"))
                    .set(tables::CUADERNO::Poligono, QStringLiteral("12"))
                    .set(tables::CUADERNO::Parcela, QStringLiteral("301"))
                    .set(tables::CUADERNO::Recinto, QStringLiteral("1"))
                    .set(tables::CUADERNO::Localidad, QStringLiteral("Écija"))
                    .set(tables::CUADERNO::UsoSig1, QStringLiteral("OV OLIVAR"))
                    .set(tables::CUADERNO::UsoSig, QStringLiteral("OLIVO PICUAL"))
                    .set(tables::CUADERNO::Superficie, sigpac)
                    .set(tables::CUADERNO::SuperTra, cultivated)
                    .set(tables::CUADERNO::SiAgua, water));
  }
  // Scopes CUADERNO as the register window does.
  void openRegister(int year, int h) {
    activate(h);
    platform::db::Cursor& c = s().cursor(al::CUADERNO);
    c.setOrder(1);
    // The scope key is the year followed by the padded holding, e.g. 2023 and 7 give "2023   7".
    c.setScope(platform::expr::Value::ofChar((QString::number(year) + n4(h)).toStdString()));
    c.goTop();
  }
  // Parcel and enclosure numbers come from the code: "112" gives NParcela " 11" and NRecinto "
  // 2". Only date, product and amount vary.
  void treatment(int year, int h, const QString& code, Date day, const QString& product, double amount) {
    s().cursor(al::CUADER1)
        .append(RowValues()
                    .set(tables::CUADER1::CAMPANA, QString::number(year))
                    .set(tables::CUADER1::NExplota, n4(h))
                    .set(tables::CUADER1::Identifi, code)
                    .set(tables::CUADER1::NParcela, code.left(2).rightJustified(3))
                    .set(tables::CUADER1::NRecinto, code.right(1).rightJustified(3))
                    .set(tables::CUADER1::Identi2, QStringLiteral(" "))
                    .set(tables::CUADER1::Objeto, QStringLiteral("Cu"))
                    .set(tables::CUADER1::Fecha, day)
                    .set(tables::CUADER1::Plaga, QStringLiteral("REPILO"))
                    .set(tables::CUADER1::FitoNom, product)
                    .set(tables::CUADER1::FitoAct, QStringLiteral("COBRE"))
                    .set(tables::CUADER1::FitoNum, QStringLiteral("ES-00123"))
                    .set(tables::CUADER1::FitoCan, 2.5)
                    .set(tables::CUADER1::Cultivo, QStringLiteral("OLIVO"))
                    .set(tables::CUADER1::NifApli, QStringLiteral("11111111H"))
                    .set(tables::CUADER1::Eficacia, QStringLiteral("BUENA"))
                    .set(tables::CUADER1::Importe, amount));
  }
  // Days are stored as text, so 13 becomes "13"; Identi2 is "A" and the treated surface is always
  // 1.25.
  void fertiliser(int year, int h, const QString& code, Date day, double days, double nitrogen) {
    s().cursor(al::CUADER4)
        .append(RowValues()
                    .set(tables::CUADER4::CAMPANA, QString::number(year))
                    .set(tables::CUADER4::NExplota, n4(h))
                    .set(tables::CUADER4::Identifi, code)
                    .set(tables::CUADER4::NParcela, code.left(2).rightJustified(3))
                    .set(tables::CUADER4::NRecinto, code.right(1).rightJustified(3))
                    .set(tables::CUADER4::Identi2, QStringLiteral("A"))
                    .set(tables::CUADER4::Fecha, day)
                    .set(tables::CUADER4::Cultivo, QStringLiteral("OLIVO"))
                    .set(tables::CUADER4::TipoFer, 2)
                    .set(tables::CUADER4::TipoAbo, QStringLiteral("UREA 46%"))
                    .set(tables::CUADER4::DiasRI, QString::number(days))
                    .set(tables::CUADER4::TotalNi, nitrogen)
                    .set(tables::CUADER4::SuperTra, 1.25));
  }

  // Order 2 selects by-enclosure output; any other value gives by-date output.
  Document section(register_output::Section s, int year, int order, bool amounts = false,
                                    const QString& mode = {}) {
    return register_output::sectionDocument(
        *store, {s, year, order == 2 ? register_output::ReportOrder::ByEnclosure : register_output::ReportOrder::ByDate,
                 amounts, mode});
  }
};

// Concatenates every page's texts in page order, so one list covers a multi-page document.
inline QStringList allTexts(const Document& d) {
  QStringList out;
  for (const auto& p : d.pages) out << p.texts();
  return out;
}

// Output of a command-line tool (poppler's), empty when it fails.
inline QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  // A start failure, more than 60 seconds of running, or a nonzero exit all give an empty string.
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Returns -1 when no "Pages:" line is found, which includes a failed run.
inline int pageCount(const std::string& pdf) {
  const QString info = run(QStringLiteral("pdfinfo"), {QString::fromStdString(pdf)});
  for (const QString& line : info.split(u'\n'))
    if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
  return -1;
}

// The values of a filled form's fields by name, read with the PDF library.
inline std::map<std::string, QString> formValues(const std::string& pdf) {
  QPDF q;
  q.processFile(pdf.c_str());
  QPDFAcroFormDocumentHelper form(q);
  std::map<std::string, QString> out;
  // Keyed by fully qualified name, so a later field with the same name overwrites an earlier one.
  for (auto& f : form.getFormFields()) out[f.getFullyQualifiedName()] = QString::fromStdString(f.getValueAsString());
  return out;
}

}  // namespace regouttest
