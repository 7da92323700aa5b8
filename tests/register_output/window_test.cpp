// The register window's print buttons and "Imprimir importes" boxes driven through its widgets:
// each button previews its own sheet, opens its form, or builds the complete register, and the
// boxes reach the sheets they belong to and no other.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>
#include <filesystem>

#include "register/browcuaderno.h"
#include "register/register.h"
#include "register_output/generarpdf.h"
#include "register_output/register_output_testing.h"
#include "support/dialogs.h"

namespace {

using namespace regouttest;
using testsupport::dialogs::onNextDialog;
namespace fs = std::filesystem;

// Settings are reset before and after each test. Holding 7 gets a description for its seventh
// machine, which makes "Hoja adicional" appear in the complete register, plus two 2023 enclosures,
// two treatments and one fertiliser row.
struct WindowFarm : Farm {
  WindowFarm() {
    farmregister::settings() = farmregister::Settings{};
    holding(7, QStringLiteral("Cortijo El Álamo"), QStringLiteral("B41000007"));
    activate(7);
    // Acts on holding 7 because activate has just made it the current row.
    s().cursor(al::EXPLOTA).replace(RowValues().set(tables::EXPLOTA::DesEqui7, QStringLiteral("Atomizador 2000 l")));
    enclosure(2023, 7, QStringLiteral("111"), 2.5, 2.0);
    enclosure(2023, 7, QStringLiteral("112"), 1.0, 1.0);
    treatment(2023, 7, QStringLiteral("112"), Date::fromYmd(2023, 3, 1), QStringLiteral("CUPRITAL"), 10);
    treatment(2023, 7, QStringLiteral("111"), Date::fromYmd(2023, 3, 2), QStringLiteral("AZUFRE"), 20);
    fertiliser(2023, 7, QStringLiteral("111"), Date::fromYmd(2023, 2, 1), 13, 40);
  }
  ~WindowFarm() { farmregister::settings() = farmregister::Settings{}; }

  // The texts of the latest preview; empty when none came.
  QStringList lastPreview() const { return print.previews.empty() ? QStringList() : allTexts(print.previews.back()); }
};

// Returns null when no child of type T has that name; the type defaults to QPushButton.
template <typename T = QPushButton>
T* find(QWidget& w, const QString& name) {
  return w.findChild<T*>(name);
}

// A failed ASSERT returns only from this helper, so the calling test goes on to its own checks.
template <typename T = QPushButton>
void click(QWidget& w, const QString& name) {
  T* b = find<T>(w, name);
  ASSERT_NE(b, nullptr) << name.toStdString();
  ASSERT_TRUE(b->isEnabled()) << name.toStdString();
  QTest::mouseClick(b, Qt::LeftButton);
}

TEST(RegisterWindowPrinting, EachSectionButtonPreviewsItsSheetInItsOrderWithItsOwnAmountsBox) {
  WindowFarm f;
  farmregister::RegisterWindow w(f.s(), 2023, 2023, QString());
  w.show();
  // box is null for sheets that have no amounts box.
  const struct {
    const char* button;
    const char* box;  // the section's amounts box, ticked before the second click
    QString title;
  } sheets[] = {
      {"btn203", "check210", QStringLiteral("TRATAMIENTOS FITOSANITARIOS EN LA EXPLOTACIÓN (I) AÑO 2023")},
      {"btn201", nullptr, QStringLiteral("TRATAMIENTOS FITOSANITARIOS EN LA EXPLOTACIÓN (II) AÑO 2023")},
      {"btn303", nullptr, QStringLiteral("ANÁLISIS DE PRODUCTOS FITOSANITARIOS AÑO 2023")},
      {"btn403", nullptr, QStringLiteral("COSECHA COMERCIALIZADA AÑO 2023")},
      {"btn503", "check410", QStringLiteral("FERTILIZACIÓN  AÑO 2023")},
      {"btn603", nullptr, QStringLiteral("LABOREO Y SIEMBRA AÑO 2023")},
      {"btn703", "check710", QStringLiteral("RIEGO  AÑO 2023")},
  };
  for (const auto& s : sheets) {
    SCOPED_TRACE(s.button);
    // Each click must add exactly one preview, so a button that printed twice or not at all fails
    // here.
    const size_t before = f.print.previews.size();
    click(w, QString::fromLatin1(s.button));
    ASSERT_EQ(f.print.previews.size(), before + 1);
    EXPECT_TRUE(f.lastPreview().contains(s.title)) << f.lastPreview().join(u'|').toStdString();
    EXPECT_FALSE(f.lastPreview().contains(QStringLiteral("Importe")));
    if (!s.box) continue;
    // The box stays ticked for the rest of the test, so the second click must show the amount
    // column.
    find<QCheckBox>(w, QString::fromLatin1(s.box))->setChecked(true);
    click(w, QString::fromLatin1(s.button));
    EXPECT_TRUE(f.lastPreview().contains(QStringLiteral("Importe")));
  }
  // Every box is ticked now: the by-groups buttons print by enclosure, amounts included, and the
  // boxes leave the sheets without amounts alone.
  click(w, QStringLiteral("btn202"));
  EXPECT_TRUE(f.lastPreview().contains(QStringLiteral("  Recinto 111")));
  EXPECT_TRUE(f.lastPreview().contains(QStringLiteral("Importe")));
  click(w, QStringLiteral("btn200"));
  EXPECT_TRUE(f.lastPreview().contains(QStringLiteral("  Recinto 112")));
  click(w, QStringLiteral("btn302"));
  // The analysis sheet has no amounts box, so ticked boxes elsewhere must not add an amount
  // column.
  EXPECT_FALSE(f.lastPreview().contains(QStringLiteral("Importe")));
  for (const char* b : {"btn402", "btn502", "btn602", "btn702"}) {
    const size_t before = f.print.previews.size();
    click(w, QString::fromLatin1(b));
    EXPECT_EQ(f.print.previews.size(), before + 1) << b;
  }

  // The enclosure panel: cover, plot identification, and the forms opened through the desktop.
  click(w, QStringLiteral("btn101"));
  EXPECT_EQ(f.print.previews.back().name, register_output::coverTitle(2023, true));
  click(w, QStringLiteral("btn102"));
  EXPECT_TRUE(f.lastPreview().contains(QStringLiteral("IDENTIFICACIÓN DE LAS PARCELAS DE LA EXPLOTACIÓN AÑO 2023")));
  for (const char* b : {"btn103", "btn106"}) click(w, QString::fromLatin1(b));
  click<QToolButton>(w, QStringLiteral("btn400"));
  ASSERT_EQ(f.fakes.shell.opened.size(), 3u);
  for (const QString& opened : f.fakes.shell.opened) EXPECT_TRUE(fs::file_size(opened.toStdString()) > 0) << opened.toStdString();
  // No message box may appear during any of these clicks.
  EXPECT_TRUE(f.fakes.prompter.shown.empty()) << f.fakes.prompter.lastText().toStdString();
}

TEST(RegisterWindowPrinting, CampaignLayoutPrintsTheOldCoverAndKeepsItsExit) {
  WindowFarm f;
  // A 2012 row gives the window content for the campaign-style layout.
  f.enclosure(2012, 7, QStringLiteral("111"), 2.5, 2.0);
  farmregister::RegisterWindow w(f.s(), 2012, 2012, QString());
  w.show();
  click(w, QStringLiteral("btn103"));
  ASSERT_EQ(f.print.previews.size(), 1u);
  EXPECT_EQ(f.print.previews[0].name, register_output::coverTitle(2012, false));
  click(w, QStringLiteral("btn203"));
  EXPECT_TRUE(f.lastPreview().contains(QStringLiteral("TRATAMIENTOS CON PRODUCTOS FITOSANITARIOS CAMPAÑA 2012/2013")));
  // In this layout btn201 carries the exit label instead of a second treatments sheet.
  EXPECT_EQ(find(w, QStringLiteral("btn201"))->text(), QStringLiteral("       Salir"));
  // Here btn103 previews the cover, so nothing is opened through the shell.
  EXPECT_TRUE(f.fakes.shell.opened.empty());
}

TEST(RegisterWindowPrinting, CompleteRegisterButtonBuildsTheRegisterWithTheWindowsAmounts) {
  WindowFarm f;
  farmregister::RegisterWindow w(f.s(), 2023, 2023, QString());
  w.show();
  const fs::path built = f.dir.path() / "PDF" / "CUADERNO2023.pdf";

  // Cancelled: nothing built.
  onNextDialog([](QDialog* d) { d->reject(); });
  click<QToolButton>(w, QStringLiteral("btn118"));
  EXPECT_FALSE(fs::exists(built));

  find<QCheckBox>(w, QStringLiteral("check210"))->setChecked(true);
  // View is ticked, copy and mail cleared, so only viewing the built file is asked for.
  onNextDialog([](QDialog* d) {
    d->findChild<QCheckBox*>(QStringLiteral("check103"))->setChecked(true);
    d->findChild<QCheckBox*>(QStringLiteral("check104"))->setChecked(false);
    d->findChild<QCheckBox*>(QStringLiteral("check105"))->setChecked(false);
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("btnAceptar")), Qt::LeftButton);
  });
  click<QToolButton>(w, QStringLiteral("btn118"));
  // Viewing opens the built file through the shell exactly once.
  ASSERT_TRUE(fs::exists(built)) << f.fakes.prompter.lastText().toStdString();
  ASSERT_EQ(f.fakes.shell.opened.size(), 1u);
  EXPECT_EQ(f.fakes.shell.opened[0].toStdString(), built.string());
  EXPECT_TRUE(f.fakes.prompter.shown.empty()) << f.fakes.prompter.lastText().toStdString();
  EXPECT_EQ(f.waits.back(), QStringLiteral("    Fusionando hojas y generando TODO el Cuaderno de Explotación"));
  // Sheet 5 is treatments sheet I with its amounts; fertilisation (sheet 9) has its box unticked.
  const QString text = run(QStringLiteral("pdftotext"), {QString::fromStdString(built.string()), QStringLiteral("-")});
  const qsizetype sheet5 = text.indexOf(QStringLiteral("TRATAMIENTOS FITOSANITARIOS EN LA EXPLOTACIÓN (I) AÑO 2023"));
  const qsizetype sheet6 = text.indexOf(QStringLiteral("TRATAMIENTOS FITOSANITARIOS EN LA EXPLOTACIÓN (II) AÑO 2023"));
  // Searching from sheet 6 on skips any earlier "FERTILIZACIÓN" text in the document.
  const qsizetype sheet9 = sheet6 < 0 ? -1 : text.indexOf(QStringLiteral("FERTILIZACIÓN"), sheet6);
  ASSERT_GE(sheet5, 0);
  ASSERT_GT(sheet6, sheet5);
  ASSERT_GT(sheet9, sheet6);
  // The amount column falls between sheet 5 and sheet 6, because only check210 was ticked.
  EXPECT_GT(text.indexOf(QStringLiteral("Importe"), sheet5), sheet5);
  EXPECT_LT(text.indexOf(QStringLiteral("Importe"), sheet5), sheet6);
  EXPECT_EQ(text.indexOf(QStringLiteral("Importe"), sheet9), -1);
  EXPECT_TRUE(text.contains(QStringLiteral("Hoja adicional")));  // the seventh machine is described
  // The accepted choices were stored, so view reads back true.
  EXPECT_TRUE(register_output::storedChoices(f.s()).view);
}

}  // namespace
