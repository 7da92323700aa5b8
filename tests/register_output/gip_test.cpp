// The pest-management documents of a holding not exempt from integrated pest management: the
// register of plant-protection actions (its checks, its rows, its closing block), the advice
// contract, the three notebooks made from the delivered templates, the DOCUGIP window and the
// crop guides.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <filesystem>

#include "platform/report/painter.h"
#include "register_output/actions_register.h"
#include "register_output/docugip.h"
#include "register_output/gip_files.h"
#include "register_output/guides.h"
#include "register_output/mail.h"
#include "register_output/register_output_testing.h"
#include "platform/gui/resources.h"
#include "support/dialogs.h"

namespace {

using namespace regouttest;
namespace fs = std::filesystem;
using platform::report::PictureItem;
using platform::report::TextItem;
using register_output::kFromOrders;
using register_output::kFromRegister;
using X = tables::EXPLOTA;
using T = tables::CUADER1;

// The exact text of the refusal when no treatment is entered. The tests compare it for equality,
// so it must match the program's message character for character.
const QString kNotEntered =
    QStringLiteral("Para emitir este imforme, previamente ha de anotarse el tratamiento en el cuaderno de explotación.");
// The refusal for a row of another year, which names that year twice. For example, "2021" gives
// "... es del año 2021!. ... el año del cuaderno 2021 ...".
QString wrongYear(const QString& y) {
  return QStringLiteral(" ¡ Esa orden de tratamiento es del año ") + y +
         QStringLiteral("!. Para emitir este imforme, previamente debe de elegir el año del cuaderno ") + y +
         QStringLiteral(" en la ventana de explotaciones.");
}

// Two holdings, 5 and 6, with 5 made active and given an adviser (name, tax number, ROPO number,
// mail) and one operator row of type "A".
struct GipFarm : Farm {
  GipFarm() {
    holding(5, QStringLiteral("Cortijo Los Almendros"), QStringLiteral("B41000005"), true);
    holding(6, QStringLiteral("Otra Finca"), QStringLiteral("B41000006"), true);
    activate(5);
    s().cursor(al::EXPLOTA)
        .replace(RowValues()
                     .set(X::NomAse1, QStringLiteral("Ana Ruiz Campos"))
                     .set(X::NifAse1, QStringLiteral("B41000099"))
                     .set(X::RopoAse1, QStringLiteral("41/0099-A"))
                     .set(X::Mail, QStringLiteral("ana@correo.example")));
    s().cursor(al::OPERADOR)
        .append(RowValues()
                    .set(tables::OPERADOR::NExplota, n4(5))
                    .set(tables::OPERADOR::Codigo, QStringLiteral("001"))
                    .set(tables::OPERADOR::Tipo, QStringLiteral("A"))
                    .set(tables::OPERADOR::Nombre, QStringLiteral("Ana Ruiz Campos"))
                    .set(tables::OPERADOR::Nif, QStringLiteral("52000001X"))
                    .set(tables::OPERADOR::RopoOper, QStringLiteral("41/0099-A"))
                    .set(tables::OPERADOR::Telefono1, QStringLiteral("955000111"))
                    .set(tables::OPERADOR::Mail, QStringLiteral("ana@correo.example"))
                    .set(tables::OPERADOR::Localidad, QStringLiteral("Écija")));
  }
  // Appends one treatment row with fixed agronomic values. The non-chemical measure is dated three
  // days before the treatment, so 1 March 2022 gives 26-02-2022. A dose of 1.25 prints as "1,25",
  // and a treated surface of 2.25 prints as "2,2500".
  void action(int year, int h, const QString& code, Date day, const QString& hour, const QString& product,
              const QString& pest = QStringLiteral("PRAYS")) {
    s().cursor(al::CUADER1)
        .append(RowValues()
                    .set(T::CAMPANA, QString::number(year))
                    .set(T::NExplota, n4(h))
                    .set(T::Identifi, code)
                    .set(T::Identi2, QStringLiteral("A"))
                    .set(T::Objeto, QStringLiteral("Cu"))
                    .set(T::Fecha, day)
                    .set(T::Hora, hour)
                    .set(T::Cultivo, QStringLiteral("OLIVO PICUAL"))
                    .set(T::Plaga, pest)
                    .set(T::JustiAl, QStringLiteral("Umbral superado"))
                    .set(T::TiMedida, QStringLiteral("Trampas"))
                    .set(T::InMedida, QStringLiteral("Media"))
                    .set(T::FeMedida, day.addDays(-3))
                    .set(T::FitoNom, product)
                    .set(T::FitoNum, QStringLiteral("25.123"))
                    .set(T::Dosis, 1.25)
                    .set(T::SuperCul, 2.5)
                    .set(T::SuperTra, 2.25)
                    .set(T::Eficacia, QStringLiteral("BUENA"))
                    .set(T::Observa, QStringLiteral("Sin viento")));
  }
  // Appends an order for holding 5 with its issue date, the treatment day and the hour.
  void order(Date issued, Date day, const QString& hour) {
    s().cursor(al::ORDENES)
        .append(RowValues()
                    .set(tables::ORDENES::NExplota, n4(5))
                    .set(tables::ORDENES::FOrden, issued)
                    .set(tables::ORDENES::Fecha, day)
                    .set(tables::ORDENES::Hora, hour));
  }
  // The register window's treatment cursor on its row of `day`.
  void onRegisterRow(Date day) {
    // Stops on the first row of that date; if there is none, the cursor is left at end of file.
    platform::db::Cursor& c = s().cursor(al::CUADER1);
    for (c.goTop(); !c.eof(); c.skip(1))
      if (c.get(T::Fecha) == day) return;
  }
  void signature(const std::string& name) {
    // A pen stroke on white, as a scanned signature is.
    QImage img(150, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QPen(Qt::darkBlue, 4));
    QPainterPath stroke(QPointF(10, 150));
    stroke.cubicTo(40, 40, 70, 190, 95, 90);
    stroke.cubicTo(110, 50, 125, 170, 140, 120);
    p.drawPath(stroke);
    p.end();
    // ASSERT inside a void helper returns only from the helper; the test goes on.
    ASSERT_TRUE(img.save(QString::fromStdString(path() + "/" + name), "BMP"));
  }
};

// 1 March 2022, the treatment date most cases use.
const Date kMarch = Date::fromYmd(2022, 3, 1);

// Each case sets up the source row or leaves none, then asks for the register of 2022. Either a
// preview and no message must result, or exactly the expected warning and no preview.
TEST(ActionsRegister, ChecksStopBeforeAnythingIsPrinted) {
  const struct {
    const char* name;
    register_output::ActionsSource source;
    Date rowDate;  // the order's issue date or the register row's date; empty: no row
    bool oneDay;
    Date day;
    QString expected;
  } cases[] = {
      {"order without issue date", kFromOrders, Date(), false, Date(), kNotEntered},
      {"order of December before", kFromOrders, Date::fromYmd(2021, 12, 20), false, Date(), wrongYear("2021")},
      {"register row of the year before", kFromRegister, Date::fromYmd(2021, 12, 20), false, Date(), wrongYear("2021")},
      {"no register row", kFromRegister, Date(), false, Date(), kNotEntered},
      {"one day without a day", kFromRegister, kMarch, true, Date(), kNotEntered},
      {"order of the year", kFromOrders, kMarch, true, kMarch, QString()},
      {"register row of the year", kFromRegister, kMarch, false, Date(), QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh farm per case, so messages and previews never carry over from one case to the next.
    GipFarm f;
    // A 2022 treatment is always present, so a refusal cannot come from an empty register.
    f.action(2022, 5, QStringLiteral("1"), kMarch, QStringLiteral("08:00"), QStringLiteral("CONFIDOR"));
    // A default Date is empty and stands for "no row".
    if (!c.rowDate.isEmpty()) {
      f.action(c.rowDate.year(), 5, QStringLiteral("2"), c.rowDate, QStringLiteral("09:00"), QStringLiteral("DECIS"));
      f.order(c.rowDate, c.rowDate, QStringLiteral("09:00"));
      f.onRegisterRow(c.rowDate);
    } else {
      // Puts the register cursor past the last row, so no register row is current.
      platform::db::Cursor& rows = f.s().cursor(al::CUADER1);
      rows.goBottom();
      rows.skip(1);
      // An order without an issue date, for the order source.
      if (c.source == kFromOrders) f.order(Date(), kMarch, QStringLiteral("08:00"));
    }
    const bool printed = register_output::REGISTROACTUACIONESFITO(f.s(), c.source, 2022, c.oneDay, c.day,
                                                                  QStringLiteral("08:00"), false);
    // Printing must happen exactly when no warning is expected.
    EXPECT_EQ(printed, c.expected.isEmpty());
    if (c.expected.isEmpty()) {
      EXPECT_EQ(f.print.previews.size(), 1u);
      EXPECT_TRUE(f.fakes.prompter.shown.empty());
    } else {
      EXPECT_TRUE(f.print.previews.empty());
      ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
      EXPECT_EQ(f.fakes.prompter.shown[0].text, c.expected);
      EXPECT_EQ(f.fakes.prompter.shown[0].title, QStringLiteral("¡¡¡ Atención !!!"));
    }
  }
}

// The year's list must take every row of the active holding and year, and only those. The one-day
// list narrows it further to one date and hour.
TEST(ActionsRegister, ListsTheYearOrOneDayAndTimeOfTheHolding) {
  GipFarm f;
  f.action(2022, 5, QStringLiteral("1"), kMarch, QStringLiteral("08:00"), QStringLiteral("PRODUCTO-A"));
  f.action(2022, 5, QStringLiteral("2"), kMarch, QStringLiteral("10:30"), QStringLiteral("PRODUCTO-B"));
  f.action(2022, 5, QStringLiteral("1"), Date::fromYmd(2022, 4, 2), QStringLiteral("08:00"), QStringLiteral("PRODUCTO-C"));
  f.action(2021, 5, QStringLiteral("1"), kMarch.addDays(-365), QStringLiteral("08:00"), QStringLiteral("PROD-OTRO-AÑO"));
  f.action(2022, 6, QStringLiteral("1"), kMarch, QStringLiteral("08:00"), QStringLiteral("PROD-OTRA-FINCA"));
  // Makes holding 5 the active one again after the rows were added, so the holding-6 row must be
  // left out.
  f.activate(5);

  const Document year = register_output::actionsRegisterDocument(f.s(), 2022, false, Date(), QString());
  const QStringList all = allTexts(year);
  EXPECT_EQ(year.name, QStringLiteral("REGISTRO DE ACTUACIONES FITOSANITARIAS AÑO 2022"));
  EXPECT_TRUE(all.contains(QStringLiteral("REGISTRO DE ACTUACIONES FITOSANITARIAS ( Año 2022 )")));
  EXPECT_TRUE(all.contains(QStringLiteral("( Explotación: Cortijo Los Almendros )")));
  // The group heading with its exact padding: 88 blanks before the first title and 18 between the
  // two.
  EXPECT_TRUE(all.contains(QString(88, u' ') + QStringLiteral("ALTERNATIVAS NO QUÍMICAS") + QString(18, u' ') +
                           QStringLiteral("ALTERNATIVAS QUÍMICAS DE INTERVENCIÓN")));
  for (const char* p : {"PRODUCTO-A", "PRODUCTO-B", "PRODUCTO-C"}) EXPECT_TRUE(all.contains(QString::fromLatin1(p))) << p;
  for (const char* p : {"PROD-OTRO-AÑO", "PROD-OTRA-FINCA"}) EXPECT_FALSE(all.contains(QString::fromUtf8(p))) << p;
  // The order number joins Identifi "1" and Identi2 "A".
  EXPECT_TRUE(all.contains(QStringLiteral("1 A")));        // Núm. Ord.
  EXPECT_TRUE(all.contains(QStringLiteral("2,2500")));     // surface treated
  EXPECT_TRUE(all.contains(QStringLiteral("1,25")));       // dose
  EXPECT_TRUE(all.contains(QStringLiteral("26-02-2022")));  // date of the non-chemical measure
  EXPECT_TRUE(all.contains(QStringLiteral("Página:   1")));

  // The hour is padded with blanks and still matches the rows stored as "08:00".
  const Document day = register_output::actionsRegisterDocument(f.s(), 2022, true, kMarch, QStringLiteral("08:00   "));
  const QStringList one = allTexts(day);
  EXPECT_EQ(day.name, QStringLiteral("REGISTRO DE ACTUACIONES FITOSANITARIAS DÍA 01-03-2022"));
  EXPECT_TRUE(one.contains(QStringLiteral("REGISTRO DE ACTUACIONES FITOSANITARIAS ( Día 01-03-2022 )")));
  EXPECT_TRUE(one.contains(QStringLiteral("PRODUCTO-A")));
  EXPECT_FALSE(one.contains(QStringLiteral("PRODUCTO-B")));  // same day, another time
  EXPECT_FALSE(one.contains(QStringLiteral("PRODUCTO-C")));  // same time, another day
}

// The closing block: the adviser's signature twice when its picture is there (found whatever the
// case of its name), never through a tax number that is not a plain file name.
TEST(ActionsRegister, ClosingBlockSignsTwiceAboveTheValidation) {
  // A lower-case file name is found for an upper-case tax number and gives two pictures. With no
  // file there are none. With a tax number holding a path, the file next to it is not used.
  const struct {
    const char* nif;
    const char* file;
    int pictures;
  } cases[] = {{"B41000099", "b41000099.bmp", 2}, {"B41000099", nullptr, 0}, {"../B4", "B4.BMP", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nif);
    GipFarm f;
    // Overwrites the adviser's tax number for the case before the document is built.
    f.s().cursor(al::EXPLOTA).replace(RowValues().set(X::NifAse1, QString::fromLatin1(c.nif)));
    if (c.file) f.signature(c.file);
    f.action(2022, 5, QStringLiteral("1"), kMarch, QStringLiteral("08:00"), QStringLiteral("PRODUCTO-A"));
    // The closing block is checked on the last page only.
    const Document d = register_output::actionsRegisterDocument(f.s(), 2022, false, Date(), QString());
    const auto& page = d.pages.back();
    std::vector<QRectF> pictures;
    double validation = -1, adviser = -1;
    int advisers = 0;
    for (const auto& item : page.items) {
      if (const auto* p = std::get_if<PictureItem>(&item)) pictures.push_back(p->rect);
      if (const auto* t = std::get_if<TextItem>(&item)) {
        if (t->text == QStringLiteral("VALIDACIÓN INTERMEDIA")) validation = t->anchor.y();
        // With the comma operator, adviser ends up holding the y of the last match while advisers
        // counts them all.
        if (t->text == QStringLiteral("Asesor: Ana Ruiz Campos")) adviser = t->anchor.y(), ++advisers;
      }
    }
    ASSERT_EQ(static_cast<int>(pictures.size()), c.pictures);
    ASSERT_GT(validation, 0);
    EXPECT_EQ(advisers, 2);
    const QStringList texts = page.texts();
    for (const char* s : {"    VALIDACIÓN FINAL", "Núm.ROPO: 41/0099-A", "Fecha : ", "Fecha fín de campaña : "})
      EXPECT_TRUE(texts.contains(QString::fromUtf8(s))) << s;
    EXPECT_EQ(texts.count(QStringLiteral("Firma :")), 2);
    if (c.pictures == 2) {
      // One picture sits at x 5.0 and the other at x 22.5, both 3 × 4 units.
      EXPECT_DOUBLE_EQ(pictures[0].left(), 5.0);
      EXPECT_DOUBLE_EQ(pictures[1].left(), 22.5);
      for (const QRectF& r : pictures) {
        EXPECT_DOUBLE_EQ(r.width(), 3.0);
        EXPECT_DOUBLE_EQ(r.height(), 4.0);
        EXPECT_LT(r.bottom(), validation);  // above the validation block, covering none of it
        // Less than one unit between a picture's bottom and the validation line means the picture
        // sits right above it.
        EXPECT_LT(validation - r.bottom(), 1.0);  // right above it
        EXPECT_GT(adviser, validation);
      }
    }
  }
}

// A realistic year, written as a PDF: its text through pdftotext, and a copy for looking at.
TEST(ActionsRegister, YearPdfKeepsTheBlockWholeOnItsLastPage) {
  GipFarm f;
  f.signature("B41000099.BMP");
  const char* pests[] = {"PRAYS", "REPILO", "MOSCA", "COCHINILLA", "TUBERCULOSIS"};
  // Forty weekly treatments from 1 February, the last on 1 November 2022 (273 days later). Their
  // numbers cycle from 1 to 6 and the pests cycle through five, enough to run onto a second page.
  for (int i = 0; i < 40; ++i)
    f.action(2022, 5, QString::number(1 + i % 6), Date::fromYmd(2022, 2, 1).addDays(i * 7), QStringLiteral("08:00"),
             QStringLiteral("PRODUCTO-%1").arg(i), QString::fromLatin1(pests[i % 5]));
  f.action(2022, 5, QStringLiteral("1"), kMarch, QStringLiteral("08:00"), QStringLiteral("PRODUCTO-A"));
  f.onRegisterRow(kMarch);
  const std::string out = f.path() + "/registro.pdf";
  register_output::writeActionsRegister(f.s(), 2022, out);
  // -layout keeps the columns. Pages are split at form feeds, and empty parts are dropped.
  const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QString::fromStdString(out), QStringLiteral("-")});
  const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
  ASSERT_GE(pages.size(), 2);
  // The validation block is whole on the last page with its signatures and dates.
  const QString& last = pages.back();
  for (const char* s : {"VALIDACIÓN INTERMEDIA", "VALIDACIÓN FINAL", "Asesor: Ana Ruiz Campos", "Fecha fín de campaña"})
    EXPECT_TRUE(last.contains(QString::fromUtf8(s))) << s;
  // "Firma :" belongs only to the closing block, so it appearing on an earlier page would mean the
  // block had been split.
  for (int p = 0; p + 1 < pages.size(); ++p) EXPECT_FALSE(pages[p].contains(QStringLiteral("Firma :")));
  // The optional copy for looking at; an older copy is removed first because QFile::copy does not
  // overwrite.
  if (const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS"); !folder.isEmpty()) {
    QDir().mkpath(folder);
    QFile::remove(QDir(folder).filePath("registro-actuaciones.pdf"));
    QFile::copy(QString::fromStdString(out), QDir(folder).filePath("registro-actuaciones.pdf"));
  }
}

// Returns the first text item of the first page anchored at (row, col) to within 1e-9, or nullptr.
// pages.at(0) throws on a document with no pages.
const TextItem* at(const Document& d, double row, double col) {
  for (const auto& item : d.pages.at(0).items)
    if (const auto* t = std::get_if<TextItem>(&item); t && std::abs(t->anchor.y() - row) < 1e-9 && std::abs(t->anchor.x() - col) < 1e-9)
      return t;
  return nullptr;
}

// The stored contract date is 1 March, and printing with 5 March must show 5 March and store it in
// its place.
TEST(AdviceContract, PrintsAtItsPlacesAndStoresTheDateEvenEmpty) {
  GipFarm f;
  f.s().cursor(al::EXPLOTA).replace(RowValues().set(X::FechaCon, kMarch));
  register_output::CONTRATOGIP(f.s(), Date::fromYmd(2022, 3, 5));
  ASSERT_EQ(f.print.previews.size(), 1u);
  const Document& d = f.print.previews[0];
  EXPECT_EQ(d.name, QStringLiteral("Contrato de Asesoramiento en Gestión Integrada de Plagas"));
  ASSERT_EQ(d.pages.size(), 1u);
  EXPECT_EQ(d.pages[0].orientation, platform::report::Orientation::Portrait);
  const struct {
    double row, col;
    const char* text;
    bool bold;
  } places[] = {
      {2.5, 1.9, "CONTRATO DE ASESORAMIENTO EN GESTIÓN INTEGRADA DE PLAGAS", true},
      {4.2, 3.5, "Ana Ruiz Campos", true},
      {4.8, 3.9, "52000001X ,", true},
      {4.8, 11.1, "41/0099-A", true},
      {6.0, 2.0, "teléfono  955000111", false},
      {6.6, 2.0, "y correo electrónico  ana@correo.example, como asesor/a de la empresa", false},
      {7.2, 2.0, "Cortijo Los Almendros", true},
      {7.8, 5.0, "B41000005", true},
      {8.3, 2.0, "Calle Real, 4  41400-Écija (Sevilla)", true},
      {11.9, 3.5, "María Núñez Peña", true},
      {12.5, 3.9, "12345678Z", true},
      {16.9, 7.5, "En Écija, a  5 de Marzo de 2022", false},
      {24.9, 3.0, "Fdo.:  Ana Ruiz Campos", false},
      {24.9, 11.6, "Fdo.: María Núñez Peña", false},
  };
  // Every item is found at its exact place with its text, weight and Arial font.
  for (const auto& p : places) {
    SCOPED_TRACE(p.text);
    const TextItem* t = at(d, p.row, p.col);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text, QString::fromUtf8(p.text));
    EXPECT_EQ(t->font.bold, p.bold);
    EXPECT_EQ(t->font.family, QStringLiteral("Arial"));
    // 14 points for the title row only, 11 for the rest.
    EXPECT_EQ(t->font.pointSize, p.row == 2.5 ? 14 : 11);
  }
  EXPECT_EQ(f.s().cursor(al::EXPLOTA).get(X::FechaCon), Date::fromYmd(2022, 3, 5));
  if (const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS"); !folder.isEmpty()) {
    QDir().mkpath(folder);
    platform::report::writePdf(d, QDir(folder).filePath("contrato-gip.pdf"));
  }

  // An empty date: day 0, no month, year 0, and the empty date stored.
  f.s().cursor(tables::alias::OPERADOR).replace(RowValues().set(tables::OPERADOR::Telefono2, QStringLiteral("600111222")));
  register_output::CONTRATOGIP(f.s(), Date());
  ASSERT_EQ(f.print.previews.size(), 2u);
  // An empty date prints day 0, an empty month name and year 0.
  EXPECT_EQ(at(f.print.previews[1], 16.9, 7.5)->text, QStringLiteral("En Écija, a  0 de  de 0"));
  EXPECT_EQ(at(f.print.previews[1], 6.0, 2.0)->text, QStringLiteral("teléfonos  955000111 - 600111222"));
  EXPECT_TRUE(f.s().cursor(al::EXPLOTA).get(X::FechaCon).isEmpty());
  EXPECT_TRUE(f.fakes.prompter.shown.empty());
}

TEST(GipNotebooks, MadeOnceFromTheirTemplatesAndNamedOnlyByPlainNumbers) {
  GipFarm f;
  const std::string folder = f.path();
  const auto& docs = register_output::gipDocuments();
  // No template: nothing made.
  EXPECT_FALSE(register_output::ensureGipDocument(folder, docs[0], QStringLiteral("B41000005"), QStringLiteral("52000001X")));
  for (int i = 1; i <= 3; ++i) {
    // Upper-case template names test that templates are found whatever the case of their name.
    QFile t(QString::fromStdString(folder + "/PLANTILLA" + std::to_string(i) + ".RTF"));  // any case
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("{\\rtf1 plantilla " + QByteArray::number(i) + "}");
  }
  // An existing notebook, whatever the case of its name, is kept as it is.
  {
    // The name is the prefix, then the holding's tax number, then the operator's tax number.
    QFile mine(QString::fromStdString(folder + "/EVALUAB4100000552000001X.RTF"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("{\\rtf1 mis notas}");
  }
  // The holding's tax number comes with blanks around it; the names checked below show them
  // trimmed.
  for (const auto& d : docs) EXPECT_TRUE(register_output::ensureGipDocument(folder, d, QStringLiteral(" B41000005 "), QStringLiteral("52000001X")));
  auto read = [](const std::string& p) {
    QFile f(QString::fromStdString(p));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  EXPECT_EQ(read(folder + "/IncidenB4100000552000001X.rtf"), QByteArray("{\\rtf1 plantilla 1}"));
  EXPECT_EQ(read(folder + "/EVALUAB4100000552000001X.RTF"), QByteArray("{\\rtf1 mis notas}"));
  // The existing upper-case notebook counts as the notebook, so no second copy in other case is
  // made next to it.
  EXPECT_FALSE(fs::exists(folder + "/EvaluaB4100000552000001X.rtf"));
  EXPECT_EQ(read(folder + "/OtrasB4100000552000001X.rtf"), QByteArray("{\\rtf1 plantilla 3}"));
  // Tax numbers with path separators or a drive give no path at all.
  for (const char* bad : {"../../x", "a/b", "c:\\x"})
    EXPECT_FALSE(register_output::gipDocumentPath(folder, docs[0], QString::fromLatin1(bad), QString())) << bad;
}

TEST(DocuGipWindow, OpensNotebooksAndPrintsFromItsButtons) {
  GipFarm f;
  for (int i = 1; i <= 3; ++i) {
    QFile t(QString::fromStdString(f.path() + "/plantilla" + std::to_string(i) + ".rtf"));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("{\\rtf1 }");
  }
  // Puts the operator cursor on its first row; the notebook names use that operator's tax number.
  f.s().cursor(tables::alias::OPERADOR).goTop();
  f.s().cursor(al::EXPLOTA).replace(RowValues().set(X::FechaCon, kMarch));
  // Building the window makes the three notebooks from the lower-case templates.
  register_output::DocuGipWindow w(f.s(), 2022, nullptr);
  // The three notebooks exist as soon as the window opens.
  for (const char* name : {"IncidenB4100000552000001X.rtf", "EvaluaB4100000552000001X.rtf", "OtrasB4100000552000001X.rtf"})
    EXPECT_TRUE(fs::exists(f.path() + "/" + name)) << name;
  EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("label604"))->text(), QStringLiteral("5 - Cortijo Los Almendros"));
  // The farm has no DesEqui7 text, so the seventh machine's button is disabled.
  EXPECT_FALSE(w.findChild<QToolButton*>(QStringLiteral("btn400"))->isEnabled());  // no seventh machine
  EXPECT_TRUE(w.findChild<QPushButton*>(QStringLiteral("btnYearRegister"))->text().endsWith(QStringLiteral("del año 2022")));

  using testsupport::dialogs::click;
  // The risk button opens the evaluation notebook through the shell.
  click(w, "btnRisk");
  ASSERT_EQ(f.fakes.shell.opened.size(), 1u);
  EXPECT_EQ(QFileInfo(f.fakes.shell.opened[0]).fileName(), QStringLiteral("EvaluaB4100000552000001X.rtf"));

  // The contract takes the date shown (the stored one) and stores it back.
  click(w, "btnContract");
  ASSERT_EQ(f.print.previews.size(), 1u);
  EXPECT_EQ(at(f.print.previews[0], 16.9, 7.5)->text, QStringLiteral("En Écija, a  1 de Marzo de 2022"));

  // No current order: the year's register stops with the check's message.
  click(w, "btnYearRegister");
  ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
  EXPECT_EQ(f.fakes.prompter.shown[0].text, kNotEntered);
  EXPECT_EQ(f.print.previews.size(), 1u);

  // The plots of the year, in the pest-management layout.
  f.enclosure(2022, 5, QStringLiteral("1"), 1.5, 1.25);
  // A holding-6 plot of 9 ha that must not show in holding 5's list.
  f.enclosure(2022, 6, QStringLiteral("9"), 9.0, 9.0);  // another holding's
  click(w, "btnPlots");
  ASSERT_EQ(f.print.previews.size(), 2u);
  const QStringList plots = allTexts(f.print.previews[1]);
  EXPECT_TRUE(plots.contains(QStringLiteral("IDENTIFICACIÓN DE LAS PARCELAS")));
  EXPECT_TRUE(plots.contains(QStringLiteral("1,5000")));
  EXPECT_FALSE(plots.contains(QStringLiteral("9,0000")));
}

struct GuideFolder : storetest::Folder {
  // Creates the parent folders and a one-byte file at a path relative to the folder.
  void file(const std::string& rel) {
    fs::create_directories(fs::path(path() + "/" + rel).parent_path());
    QFile f(QString::fromStdString(path() + "/" + rel));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
};

// Guides are listed by lower-case name under an upper-case folder and sorted, while each item's
// path keeps the file's real name. A missing folder gives an empty branch.
TEST(CropGuides, ListsFilesInLowerCaseSortedAndOpensTheRealOne) {
  GuideFolder g;
  g.file("Guias/Olivar_GIP.PDF");
  g.file("Guias/almendro.pdf");
  // A file in a sub-folder, which must stay out of the list.
  g.file("Guias/sub/dentro.pdf");  // sub-folders are not listed
  const auto branches = register_output::guideBranches(g.path());
  ASSERT_EQ(branches.size(), 2u);
  EXPECT_EQ(branches[0].title, QStringLiteral("Guias de cultivos"));
  ASSERT_EQ(branches[0].items.size(), 2u);
  // The folder and the name as the system writes paths: "/GUIAS/..." here, "\\GUIAS\\..." on Windows.
  EXPECT_EQ(branches[0].items[0].text, QDir::toNativeSeparators(QStringLiteral("/GUIAS/almendro.pdf")));
  EXPECT_EQ(branches[0].items[1].text, QDir::toNativeSeparators(QStringLiteral("/GUIAS/olivar_gip.pdf")));
  EXPECT_TRUE(QFile::exists(branches[0].items[1].path));
  EXPECT_TRUE(branches[0].items[1].path.endsWith(QStringLiteral("/Olivar_GIP.PDF")));
  EXPECT_EQ(branches[1].title, QStringLiteral("Varios"));  // missing folder: no items
  EXPECT_TRUE(branches[1].items.empty());

  // The window: both branches open; Enter on a guide opens the file itself, on a branch nothing.
  testsupport::dialogs::onNextDialog([&](QDialog* d) {
    auto* tree = d->findChild<QTreeWidget*>(QStringLiteral("tree200"));
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    EXPECT_TRUE(tree->topLevelItem(1)->isExpanded());
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 0);
    tree->setCurrentItem(tree->topLevelItem(0));
    QTest::keyClick(tree, Qt::Key_Return);
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));
    QTest::keyClick(tree, Qt::Key_Space);
    d->accept();
  });
  register_output::LISTAGUIAS(g.s(), nullptr);
  ASSERT_EQ(g.fakes.shell.opened.size(), 1u);
  EXPECT_TRUE(g.fakes.shell.opened[0].endsWith(QStringLiteral("/Olivar_GIP.PDF")));
}

}  // namespace

namespace {

// Pictures of the pest-management window, the crop guides and the covering text editor, written to the folder named by
// AGRO_SCREENSHOTS (skipped without it): for looking at. Under a real X display the whole screen
// is taken too, window frames included.
void shoot(const QString& folder, const QString& name) {
  // Raises and activates the dialog, then waits 300 ms so that it is painted before it is grabbed.
  // The dialog is rejected afterwards so that the call showing it returns.
  testsupport::dialogs::onNextDialog([folder, name](QDialog* d) {
    d->raise();
    d->activateWindow();
    QTest::qWait(300);
    EXPECT_TRUE(d->grab().save(QDir(folder).filePath(name + QStringLiteral(".png"))));
    // Only under xcb: ImageMagick's "import" takes the root window, frames included. Its exit
    // status is not checked.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
      QProcess::execute(QStringLiteral("import"),
                        {QStringLiteral("-window"), QStringLiteral("root"), QDir(folder).filePath(name + QStringLiteral("_screen.png"))});
    d->reject();
  });
}

TEST(Screenshots, PestManagementWindowAndCropGuides) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  // Skips the whole test unless a folder for the pictures is named.
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  QDir().mkpath(folder);
  // An optional resource library, loaded only when AGRO_RESOURCES names one.
  if (const QString library = qEnvironmentVariable("AGRO_RESOURCES"); !library.isEmpty())
    EXPECT_TRUE(platform::gui::loadResourceLibrary(library));
  GipFarm f;
  // Machine 7 is described here, so its button is enabled in the picture.
  f.s().cursor(al::EXPLOTA).replace(RowValues().set(X::FechaCon, kMarch).set(X::DesEqui7, QStringLiteral("Atomizador 2000 l")));
  f.s().cursor(tables::alias::OPERADOR).goTop();
  shoot(folder, QStringLiteral("docugip"));
  register_output::DOCUGIP(f.s(), 2022, nullptr);

  // Empty files in two folders, one of them not a PDF, so that the guide list has content in both
  // branches.
  for (const char* name : {"GUIAS/Olivar_GIP.pdf", "GUIAS/Almendro-GIP.PDF", "GUIAS/citricos.pdf", "VARIOS/Calendario_tratamientos.xlsx"}) {
    fs::create_directories(fs::path(f.path() + "/" + name).parent_path());
    QFile file(QString::fromStdString(f.path() + "/" + name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  shoot(folder, QStringLiteral("listaguias"));
  register_output::LISTAGUIAS(f.s(), nullptr);

  // The mail text editor, shot the same way.
  shoot(folder, QStringLiteral("textomail"));
  register_output::TEXTOMAIL(f.s(), nullptr);
}

}  // namespace
