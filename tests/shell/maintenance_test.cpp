// The reload of the official register and the re-assignment of applications. A row or table
// held by another copy is held by the child "alerts_hold" of this test program.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>

#include <QPushButton>
#include <QTest>

#include "data/store_testing.h"
#include "data/own_cursor.h"
#include "data/tables.h"
#include "platform/db/table.h"
#include "platform/db/index_testing.h"
#include "shell/indices_dialog.h"
#include "shell/maintenance.h"
#include "shell/puerta_trasera.h"
#include "support/child.h"

namespace {

using platform::db::RowValues;
using testsupport::Shown;
using Fit = tables::FITOSA;
namespace fs = std::filesystem;

// A line of the export: registration number at 2, name at 12, holder at 55, formulation at 100.
QByteArray exportLine(const QByteArray& reg, const QByteArray& name, const QByteArray& holder, const QByteArray& form) {
  QByteArray line(144, ' ');
  line.replace(1, reg.size(), reg);
  line.replace(11, name.size(), name);
  line.replace(54, holder.size(), holder);
  line.replace(99, form.size(), form);
  return line;
}

const QByteArray kHeadings = "REGISTRO OFICIAL\r\nLISTADO\r\n\r\n  NUM.      NOMBRE\r\n";

// The text in UTF-16, little-endian, as a Windows editor's "Unicode" saves it, with its mark.
QByteArray utf16(const QByteArray& latin1, bool mark) {
  QByteArray out = mark ? QByteArray("\xFF\xFE") : QByteArray();
  for (char c : latin1) out += QByteArray(1, c) + QByteArray(1, '\0');
  return out;
}

class RegisterImportTest : public ::testing::Test {
 protected:
  void SetUp() override { f.start(); }
  QString prn() const { return QString::fromStdString(f.path() + "/" + shell::registerExportName()); }
  void write(const QByteArray& text) {
    QFile out(prn());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
  }
  std::vector<std::string> rows() { return storetest::liveRecords(f.path(), std::string(Fit::kName)); }
  platform::db::Cursor& fitosa() { return f.s().cursor(tables::alias::FITOSA); }
  storetest::Folder f;
};

TEST(RegisterExport, DropsTheHeadingsAndCutsLongLines) {
  const QByteArray longLine = exportLine("12345", "PRODUCTO, UNO", "TITULAR", "FORM") + "XXXXXX";
  const shell::RegisterExport r = shell::readRegisterExport(kHeadings + longLine + "\r\n" +
                                                           exportLine("22", "DOS", "T", "F") + "\n\x1A");
  EXPECT_TRUE(r.error.isEmpty());
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0].size(), 144);
  EXPECT_TRUE(r.lines[0].contains("PRODUCTO. UNO"));
  EXPECT_FALSE(r.fixedText.contains(','));
  EXPECT_TRUE(r.fixedText.startsWith(kHeadings));

  struct Case {
    QByteArray text;
    const char* says;
  } bad[] = {{"", "vacío o cortado"},
             {"UNO\r\nDOS\r\nTRES", "cortado"},
             {kHeadings + "\r\n", "ningún producto"},
             // cut inside the products: the last line has no end, or lost part of itself
             {kHeadings + exportLine("1", "A", "T", "F") + "\r\n" + exportLine("2", "B", "T", "F").left(80), "cortado"},
             // not an export: bytes no text export holds
             {kHeadings + exportLine("1", "A", "T", "F").replace(20, 1, QByteArray(1, '\0')) + "\r\n",
              "la línea 5 tiene un carácter de control (código 0) en la posición 21"},
             {QByteArray("PK\x03\x04\x14\x00") + kHeadings + exportLine("1", "A", "T", "F") + "\r\n", "carácter de control"},
             // saved again in a form no MS-DOS program writes: each with its own reason
             {utf16(kHeadings + exportLine("1", "A", "T", "F") + "\r\n", true), "UTF-16"},
             {utf16(kHeadings + exportLine("1", "A", "T", "F") + "\r\n", false).mid(2), "UTF-16"},
             {QByteArray(kHeadings + exportLine("1", "A", "T", "F") + "\r\n").replace("\r\n", "\r"), "retorno de carro (CR)"},
             {kHeadings + exportLine("1", "ESPA\xD1OLA", "T", "F") + "\r\n",
              "la línea 5 tiene en la posición 16 una \"Ñ\" de Windows, que en MS-DOS sería \"Ð\""},
             {kHeadings + exportLine("1", "A\xC3\xB1", "T", "F") + " \r\n" + exportLine("2", "B\xA4", "T", "F") + "\r\n",
              "mezcla el texto UTF-8 con otra página de códigos: la línea 6"},
             {kHeadings + exportLine("1", "\xE2\x82\xAC", "T", "F") + "\r\n", "la línea 5 el carácter \"€\""}};
  for (const Case& c : bad) {
    const shell::RegisterExport e = shell::readRegisterExport(c.text);
    EXPECT_TRUE(e.lines.empty());
    EXPECT_TRUE(e.error.contains(QString::fromUtf8(c.says))) << e.error.toStdString();
  }

  // An MS-DOS export whose accented letters all happen to make UTF-8 ("ÍÑ" is D6 A5, a
  // Hebrew mark in UTF-8) is still the MS-DOS export: the register holds no such character.
  const shell::RegisterExport dos = shell::readRegisterExport(kHeadings + exportLine("1", "\xD6\xA5IGO", "T", "F") + "\r\n");
  ASSERT_EQ(dos.error, QString());
  ASSERT_EQ(dos.lines.size(), 1u);
  EXPECT_EQ(dos.lines[0].mid(11, 6), QByteArray("\xD6\xA5IGO "));

  // Lines whose padding blanks were taken off (by an editor, or down to nothing but the
  // number) are the products they were, padded again; the text written back is as it came.
  const QByteArray padded = kHeadings + exportLine("1", "A", "T", "F") + "\r\n" + exportLine("2", "", "", "") + "\r\n" +
                            exportLine("3", "C", "T", "FORM") + "\r\n";
  QByteArray trimmed = kHeadings;
  for (QByteArray l : {exportLine("1", "A", "T", "F"), exportLine("2", "", "", ""), exportLine("3", "C", "T", "FORM")}) {
    while (l.endsWith(' ')) l.chop(1);
    trimmed += l + "\r\n";
  }
  const shell::RegisterExport full = shell::readRegisterExport(padded), cut = shell::readRegisterExport(trimmed);
  ASSERT_TRUE(full.error.isEmpty());
  EXPECT_EQ(cut.error, QString());
  EXPECT_EQ(cut.lines, full.lines);
  EXPECT_EQ(cut.fixedText, trimmed);
}

TEST_F(RegisterImportTest, LoadsTheRowsIndexedAndAgainTheSameFromTheFixedFile) {
  write(kHeadings + exportLine("ES-00123", "ALFA 20, SC", "QUIMICAS, S.A.", "CIPERMETRINA 10%") + "\r\n" +
        exportLine("00045", "BETA", "AGRO", "AZUFRE 80%") + "\r\n");
  EXPECT_TRUE(shell::importRegister(f.s()).isEmpty());
  ASSERT_EQ(rows().size(), 2u);
  QFile back(prn());
  ASSERT_TRUE(back.open(QIODevice::ReadOnly));
  const QByteArray fixed = back.readAll();
  back.close();
  EXPECT_FALSE(fixed.contains(','));
  EXPECT_TRUE(fixed.contains("ALFA 20. SC"));

  auto& c = fitosa();  // open again, in the regular layout, with its tags
  c.setOrder(Fit::Tag::REGISTRO);
  ASSERT_TRUE(c.seek(QStringLiteral("00045")));
  EXPECT_EQ(c.trimmed(Fit::Nombre), QStringLiteral("BETA"));
  ASSERT_TRUE(c.seek(QStringLiteral("ES-00123")));
  EXPECT_EQ(c.trimmed(Fit::Nombre), QStringLiteral("ALFA 20. SC"));
  EXPECT_EQ(c.trimmed(Fit::Titular), QStringLiteral("QUIMICAS. S.A."));
  EXPECT_EQ(c.trimmed(Fit::Formulado), QStringLiteral("CIPERMETRINA 10%"));
  EXPECT_EQ(c.get(Fit::Texto).left(144).toLatin1(), exportLine("ES-00123", "ALFA 20. SC", "QUIMICAS. S.A.", "CIPERMETRINA 10%"));
  EXPECT_TRUE(c.get(Fit::Fecha).isEmpty());

  const auto first = rows();
  EXPECT_TRUE(shell::importRegister(f.s()).isEmpty());
  EXPECT_EQ(rows(), first);
  EXPECT_FALSE(fs::exists(fs::path(f.path()) / "FITOSA.TMP"));
}

// The export re-saved by a text editor in UTF-8 (with or without its mark) is the same
// register as the MS-DOS export it came from, byte for byte; saved as Windows-1252 it is refused
// and the register kept (the files: tests/data/import, made by its script with iconv).
TEST_F(RegisterImportTest, AnExportSavedAgainInUtf8IsReadAndInWindowsRefused) {
  auto load = [&](const char* name) {
    QFile::remove(prn());
    EXPECT_TRUE(QFile::copy(QStringLiteral(AGRO_TEST_DATA "/import/") + name, prn()));
    QFile(prn()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return shell::importRegister(f.s());
  };
  ASSERT_EQ(load("FITOSA_850.PRN"), QString());
  const auto dos = rows();
  ASSERT_EQ(dos.size(), 2u);
  auto& c = fitosa();
  c.setOrder(Fit::Tag::REGISTRO);
  ASSERT_TRUE(c.seek(QStringLiteral("ES-00123")));
  EXPECT_EQ(c.trimmed(Fit::Nombre), QStringLiteral("AZUFRE ESPAÑOL 80"));
  EXPECT_EQ(c.trimmed(Fit::Titular), QStringLiteral("QUÍMICAS DEL ÑORA. S.A."));
  for (const char* name : {"FITOSA_UTF8.PRN", "FITOSA_UTF8BOM.PRN"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(load(name), QString());
    EXPECT_EQ(rows(), dos);
  }
  const QString refused = load("FITOSA_1252.PRN");
  EXPECT_TRUE(refused.contains(QStringLiteral("página de códigos de Windows"))) << refused.toStdString();
  EXPECT_TRUE(refused.contains(QStringLiteral("se conserva")));
  EXPECT_EQ(rows(), dos);
}

// A genuine MS-DOS export whose first accented letters ("ÍÑ") happen to form UTF-8 is read in
// its own code page; the same export with its lines' padding blanks taken off is the same
// register; cut inside its last line it is refused and the register kept (tests/data/import).
TEST_F(RegisterImportTest, AnMsDosExportIsJudgedWholePaddedOrNotAndRefusedCut) {
  auto load = [&](const char* name) {
    QFile::remove(prn());
    EXPECT_TRUE(QFile::copy(QStringLiteral(AGRO_TEST_DATA "/import/") + name, prn()));
    QFile(prn()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return shell::importRegister(f.s());
  };
  ASSERT_EQ(load("FITOSA_850_IN.PRN"), QString());
  const auto dos = rows();
  ASSERT_EQ(dos.size(), 3u);
  auto& c = fitosa();
  c.setOrder(Fit::Tag::REGISTRO);
  ASSERT_TRUE(c.seek(QStringLiteral("ES-00777")));
  EXPECT_EQ(c.trimmed(Fit::Nombre), QStringLiteral("ÍÑIGO 25 EC"));
  EXPECT_EQ(c.trimmed(Fit::Titular), QStringLiteral("AGROQUÍMICA IBÉRICA"));
  ASSERT_TRUE(c.seek(QStringLiteral("00046")));
  EXPECT_EQ(c.trimmed(Fit::Titular), QStringLiteral("QUÍMICAS DEL ÑORA. S.A."));

  EXPECT_EQ(load("FITOSA_850_IN_SINRELLENO.PRN"), QString());
  EXPECT_EQ(rows(), dos);

  const QString cut = load("FITOSA_850_IN_CORTADO.PRN");
  EXPECT_TRUE(cut.contains(QStringLiteral("está cortado: su última línea no termina"))) << cut.toStdString();
  EXPECT_TRUE(cut.contains(QStringLiteral("se conserva")));
  EXPECT_EQ(rows(), dos);
}

// An export larger than the most products the table can hold would make is refused before it
// is read (here 1.2 GB of nothing, made sparse at once); the reading itself stops at the most
// products, whatever the lines hold.
TEST_F(RegisterImportTest, AnExportLargerThanTheTableCanHoldIsRefusedUnread) {
  write(kHeadings + exportLine("111", "VIEJO", "T", "F") + "\r\n");
  ASSERT_TRUE(shell::importRegister(f.s()).isEmpty());
  const auto old = rows();
  {
    QFile out(prn());
    ASSERT_TRUE(out.open(QIODevice::ReadWrite));
    ASSERT_TRUE(out.resize(qint64{1200} << 20));
  }
  const QString failure = shell::importRegister(f.s());
  EXPECT_TRUE(failure.contains(QStringLiteral("ocupa 1200 MB, más de lo que ocupa la exportación del mayor registro")))
      << failure.toStdString();
  EXPECT_EQ(rows(), old);
  EXPECT_EQ(QFileInfo(prn()).size(), qint64{1200} << 20);  // not written back

  QByteArray three = kHeadings;
  for (const char* n : {"1", "2", "3"}) three += exportLine(n, "A", "T", "F") + "\r\n";
  QBuffer in(&three);
  in.open(QIODevice::ReadOnly);
  int taken = 0;
  const QString most = shell::readRegisterExport(in, 2, [&](const QByteArray&) { ++taken; }, [](const QByteArray&) {});
  EXPECT_TRUE(most.contains(QStringLiteral("más productos de los 2 que caben"))) << most.toStdString();
  EXPECT_EQ(taken, 2);
}

TEST_F(RegisterImportTest, ABadExportKeepsTheOldRegister) {
  write(kHeadings + exportLine("111", "VIEJO", "T", "F") + "\r\n");
  ASSERT_TRUE(shell::importRegister(f.s()).isEmpty());
  const auto old = rows();
  ASSERT_EQ(old.size(), 1u);

  struct Case {
    const char* name;
    std::optional<QByteArray> text;  // none: no export at all
    const char* says;
  } cases[] = {{"missing", std::nullopt, "no se encuentra"},
               {"empty", QByteArray(), "vacío"},
               {"truncated", QByteArray("REGISTRO OFICIAL\r\nLIST"), "cortado"},
               {"cut in a product", kHeadings + exportLine("1", "A", "T", "F") + "\r\n" + exportLine("2", "B", "T", "F") +
                                        "\r\n" + exportLine("3", "C", "T", "F").left(100), "cortado"},
               {"headings only", kHeadings, "ningún producto"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(prn());
    if (c.text) write(*c.text);
    const QString failure = shell::importRegister(f.s());
    EXPECT_TRUE(failure.contains(QString::fromUtf8(c.says))) << failure.toStdString();
    EXPECT_TRUE(failure.contains(QStringLiteral("se conserva"))) << failure.toStdString();
    EXPECT_EQ(rows(), old);
    EXPECT_FALSE(fitosa().eof() && fitosa().bof());  // every table open again
  }
}

TEST_F(RegisterImportTest, ARegisterOpenElsewhereIsLeftAlone) {
  write(kHeadings + exportLine("111", "VIEJO", "T", "F") + "\r\n");
  ASSERT_TRUE(shell::importRegister(f.s()).isEmpty());
  const auto old = rows();
  write(kHeadings + exportLine("222", "NUEVO", "T", "F") + "\r\n");
  const std::string ready = f.path() + "/ready", release = f.path() + "/release";
  const int pid = testsupport::startChild("alerts_hold", {f.path(), std::string(Fit::kName), "record 1", ready, release});
  ASSERT_TRUE(storetest::waitForFile(ready));
  const QString failure = shell::importRegister(f.s());
  storetest::touch(release);
  EXPECT_EQ(testsupport::waitChild(pid), 0);
  EXPECT_TRUE(failure.contains(QStringLiteral("otro puesto"))) << failure.toStdString();
  EXPECT_EQ(rows(), old);
}

// ---- the re-assignment of applications ----------------------------------------------------

using Op = tables::OPERADOR;
using Apl = tables::APLICA;
using Asg = tables::APLICAR;

class ReassignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f.start();
  }
  void addOperator(const char* code, const char* nif, const char* slot1) {
    auto& o = f.s().cursor(tables::alias::OPERADOR);
    o.append(RowValues()
                 .set(Op::Codigo, QString::fromLatin1(code))
                 .set(Op::Nombre, QStringLiteral("APLICACIONES DEL SUR SL"))
                 .set(Op::Nif, QString::fromLatin1(nif))
                 .set(Op::RopoOper, QStringLiteral("ROPO-77"))
                 .set(Op::NifApli1, QString::fromLatin1(slot1)));
  }
  uint32_t addApplication(const char* nifApli, const char* name) {
    auto& a = f.s().cursor(tables::alias::APLICA);
    a.append(RowValues()
                 .set(Apl::NifApli, QString::fromLatin1(nifApli))
                 .set(Apl::CarApli, QStringLiteral("CARNE-1"))
                 .set(Apl::NomApli, QString::fromLatin1(name)));
    return a.recno();
  }
  void addAssignment(const char* nif) {
    f.s().cursor(tables::alias::APLICAR).append(RowValues().set(Asg::NifAse, QString::fromLatin1(nif)));
  }
  // (NifApli, NomApli, NifAplix, NomAplix) of every application in record order.
  std::vector<std::array<QString, 4>> applications() {
    data::OwnCursor a(f.s().workspace(), Apl::kName, 0);
    std::vector<std::array<QString, 4>> out;
    for (a->goTop(); !a->eof(); a->skip())
      out.push_back({a->trimmed(Apl::NifApli), a->trimmed(Apl::NomApli), a->trimmed(Apl::NifAplix), a->trimmed(Apl::NomAplix)});
    return out;
  }
  std::vector<QString> assignments() {
    data::OwnCursor a(f.s().workspace(), Asg::kName, 0);
    std::vector<QString> out;
    for (a->goTop(); !a->eof(); a->skip()) out.push_back(a->trimmed(Asg::NifAse));
    return out;
  }
  storetest::Folder f;
};

TEST_F(ReassignTest, NotAnApplicatorChangesNothing) {
  for (const char* code : {"101", "301"}) {
    addOperator(code, "B11111111", "12345678Z");
    addApplication("12345678Z", "JUAN");
    const auto before = applications();
    const shell::Reassignment r = shell::reassignApplications(f.s());
    EXPECT_FALSE(r.applicator);
    EXPECT_EQ(f.fakes.prompter.lastText(),
              QStringLiteral("El operador APLICACIONES DEL SUR SL no es aplicador. Se cancela la operación"));
    EXPECT_EQ(f.fakes.prompter.shown.back().kind, Shown::Stop);
    EXPECT_EQ(applications(), before);
  }
}

TEST_F(ReassignTest, MovesTheFirmsApplicationsKeepingThePersonOnceOnly) {
  addApplication("12345678Z", "JUAN");   // slot 1
  addApplication("", "SIN NIF");         // a blank slot takes a blank tax number
  addApplication("99999999R", "OTRO");   // nobody of the firm
  addApplication("B11111111", "FIRMA");  // already the firm's own
  addAssignment("12345678Z");
  addAssignment("99999999R");
  addOperator("201", "B11111111", "12345678Z");

  const shell::Reassignment r = shell::reassignApplications(f.s());
  EXPECT_TRUE(r.applicator);
  EXPECT_EQ(r.applications, 2);
  EXPECT_EQ(r.assignments, 1);
  const QString firm = QStringLiteral("APLICACIONES DEL SUR SL");
  const std::vector<std::array<QString, 4>> moved = {{"B11111111", firm, "12345678Z", "JUAN"},
                                                     {"B11111111", firm, "", "SIN NIF"},
                                                     {"99999999R", "OTRO", "", ""},
                                                     {"B11111111", "FIRMA", "", ""}};
  EXPECT_EQ(applications(), moved);
  EXPECT_EQ(assignments(), (std::vector<QString>{"B11111111", "99999999R"}));
  EXPECT_EQ(f.fakes.prompter.shown.front().text, QStringLiteral("Operador Aplicador ") + firm);

  // A second run finds nothing left to move: the people kept stay.
  const shell::Reassignment again = shell::reassignApplications(f.s());
  EXPECT_EQ(again.applications, 0);
  EXPECT_EQ(applications(), moved);
}

TEST_F(ReassignTest, ARowLockedElsewhereIsReportedAndLeft) {
  const uint32_t held = addApplication("12345678Z", "JUAN");
  addApplication("12345678Z", "PEDRO");
  addOperator("201", "B11111111", "12345678Z");
  f.s().cursor(tables::alias::APLICA).commit();
  const std::string ready = f.path() + "/ready", release = f.path() + "/release";
  const int pid = testsupport::startChild("alerts_hold", {f.path(), std::string(Apl::kName), "record " + std::to_string(held), ready, release});
  ASSERT_TRUE(storetest::waitForFile(ready));
  const shell::Reassignment r = shell::reassignApplications(f.s());
  storetest::touch(release);
  EXPECT_EQ(testsupport::waitChild(pid), 0);
  EXPECT_EQ(r.refused, 1);
  EXPECT_EQ(r.applications, 1);
  EXPECT_EQ(std::count_if(f.fakes.prompter.shown.begin(), f.fakes.prompter.shown.end(),
                          [](const Shown& s) { return s.kind == Shown::Stop && s.text == QStringLiteral("No es posible la modificación"); }),
            1);
  const auto rows = applications();
  EXPECT_EQ(rows[0][0], QStringLiteral("12345678Z"));
  EXPECT_EQ(rows[1][0], QStringLiteral("B11111111"));
}

// Damage a clean start trusts (bytes changed while the table lay closed) is found from the
// reorganisation window's own check, which rebuilds that index and leaves every table open.
TEST(IndexCheckOnDemand, TheReorganisationWindowFindsWhatACleanStartTrusts) {
  storetest::Folder f;
  f.start();
  storetest::damageIndexAfterCleanClose(f);
  f.s().startUp();
  ASSERT_TRUE(f.fakes.prompter.shown.empty()) << "the clean start was to trust the damage";

  shell::IndicesDialog dialog(f.s(), false);
  dialog.show();
  auto* check = dialog.findChild<QPushButton*>(QStringLiteral("150"));
  ASSERT_NE(check, nullptr);
  ASSERT_TRUE(check->isVisible());
  QTest::mouseClick(check, Qt::LeftButton);

  EXPECT_TRUE(indextest::tagsMatchTable(f.c("GASTOS").table()));
  EXPECT_TRUE(f.s().workspace().isOpen("EXPLOTA"));
  ASSERT_FALSE(f.fakes.prompter.shown.empty());
  EXPECT_TRUE(f.fakes.prompter.shown.back().text.contains(QStringLiteral("se han reconstruido 1.")))
      << f.fakes.prompter.shown.back().text.toStdString();
  EXPECT_TRUE(dialog.ran());
  EXPECT_FALSE(dialog.finished());  // no reorganisation ran
  EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("140"))->isVisible());
}

}  // namespace
