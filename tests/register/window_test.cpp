// The register window driven through its widgets: a seeded holding's enclosure rows, the
// selection, a treatment with two products recorded through the new-entry dialog, the
// year-dependent layout and the options whose windows come later.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "economics/economics.h"
#include "platform/gui/data_grid.h"
#include "register/browcuaderno.h"
#include "register/register.h"
#include "register/cover_logic.h"
#include "platform/gui/qt_services.h"
#include "register/treatment_dialog.h"
#include "register_testing.h"
#include "support/dialogs.h"
#include "ui/dialog_support.h"
#include "ui/tget.h"

using namespace registertest;
using namespace testsupport::dialogs;
using namespace farmregister;
using platform::gui::DataGrid;

namespace {

template <typename T = QPushButton>
T* find(QWidget& w, const char* name) {
  return w.findChild<T*>(QString::fromLatin1(name));
}

struct Seeded : Register {
  uint32_t a, b, c;
  Seeded() {
    settings().edition = QStringLiteral("QUINDAR");
    fakes.clock.current = QDateTime(QDate(2022, 3, 15), QTime(10, 11, 12));
    holding(5, "LOS OLIVOS");
    holding(6, "LA VEGA");
    a = enclosureRow(2022, 5, 1, 1, 1.0);
    b = enclosureRow(2022, 5, 1, 2, 3.0);
    c = enclosureRow(2022, 5, 12, 3, 2.0, " ", "5123");
    enclosureRow(2022, 6, 1, 1, 9.0);  // another holding
    catalogueProduct("25001", "COBRE 50", "OXICLORURO", 2.0, 400.0, 10.0);
    catalogueProduct("25002", "AZUFRE 80", "AZUFRE", 1.5, 400.0, 4.0);
    treatment(2022, 6, 1, 1, Date::fromYmd(2022, 2, 1), "08:00:00", "OTRA");  // not this holding's
    activate(5);
  }
  ~Seeded() { settings() = Settings{}; }
};

TEST(RegisterWindow, RecordsATreatmentWithTwoProductsOverTwoEnclosures) {
  Seeded f;
  RegisterWindow w(f.s(), 2022, 2022, QString());
  w.show();
  DataGrid* enclosures = find<DataGrid>(w, "grid109");
  ASSERT_EQ(enclosures->model()->rowCount(), 3);
  EXPECT_EQ(find<QLabel>(w, "label113")->text(), QStringLiteral("  6.0000"));
  EXPECT_EQ(find<DataGrid>(w, "grid209")->model()->rowCount(), 0);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Cuaderno de Explotación 5-LOS OLIVOS del AÑO 2022"));

  // select the first two rows with the toggle button
  enclosures->setFocus();
  enclosures->setCurrentIndex(enclosures->model()->index(0, 1));
  click<QToolButton>(w, "btn111");
  enclosures->setCurrentIndex(enclosures->model()->index(1, 1));
  click<QToolButton>(w, "btn111");
  EXPECT_EQ(selection().records(), (std::vector<uint32_t>{f.a, f.b}));
  EXPECT_TRUE(find<QToolButton>(w, "btn110")->isEnabled());

  bool shown = false;
  onNextDialog([&](QDialog* d) {
    auto* dlg = qobject_cast<TreatmentDialog*>(d);
    ASSERT_NE(dlg, nullptr);
    shown = true;
    EXPECT_DOUBLE_EQ(dlg->treatedSurface(), 4.0);
    EXPECT_EQ(find<QLabel>(*d, "label800")->text(), QStringLiteral("2 Recintos seleccionados"));
    dlg->pick(1, 1);
    dlg->pick(2, 2);
    EXPECT_DOUBLE_EQ(dlg->products()[0].cantidad, 8.0);
    EXPECT_DOUBLE_EQ(dlg->products()[1].cantidad, 6.0);
    // a date outside the campaign keeps the dialog open with what was typed
    auto* date = find<ui::TGet>(*d, "field103");
    date->setCText(QStringLiteral("01-01-2023"));
    click(*d, "btnAccept");
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(f.fakes.prompter.lastText(), QStringLiteral("El año de la fecha debe ser 2022 ó 2021"));
    date->setCText(QStringLiteral("15-03-2022"));
    f.fakes.prompter.answers = {false};  // No keeps the dialog with its values
    click(*d, "btnAccept");
    EXPECT_TRUE(d->isVisible());
    EXPECT_DOUBLE_EQ(dlg->products()[0].cantidad, 8.0);
    f.fakes.prompter.answers = {true};
    click(*d, "btnAccept");
  });
  click(w, "btn206");
  EXPECT_TRUE(shown);

  EXPECT_EQ(f.column(al::CUADER1, Trt::FitoNom), (QStringList{"OTRA", "COBRE 50", "AZUFRE 80", "COBRE 50", "AZUFRE 80"}));
  EXPECT_EQ(f.numbers(al::CUADER1, Trt::FitoCan), (std::vector<double>{0, 2.0, 1.5, 6.0, 4.5}));
  EXPECT_EQ(f.numbers(al::CUADER1, Trt::Importe), (std::vector<double>{0, 20.0, 6.0, 60.0, 18.0}));
  EXPECT_EQ(find<DataGrid>(w, "grid209")->model()->rowCount(), 4);
  EXPECT_EQ(selection().size(), 2);  // the selection survives the dialog
}

TEST(RegisterWindow, SameCodeRowsMarkIndependentlyAndDeletedRowsLeaveTheSelection) {
  Seeded f;
  f.enclosureRow(2022, 5, 1, 23, 1.0, " ", "5123");  // plot 1 enclosure 23 and plot 12 enclosure 3
  RegisterWindow w(f.s(), 2022, 2022, QString());
  w.show();
  DataGrid* g = find<DataGrid>(w, "grid109");
  auto* model = g->cursorModel();
  int row12 = -1, row1 = -1;
  for (int r = 0; r < model->rowCount(); ++r) {
    if (model->recnoAt(r) == f.c) row12 = r;
    else if (model->displayText(r, 1).trimmed() == QStringLiteral("5123")) row1 = r;
  }
  ASSERT_GE(row12, 0);
  ASSERT_GE(row1, 0);
  g->setFocus();
  g->setCurrentIndex(model->index(row12, 1));
  QTest::keyClick(g, Qt::Key_Space);
  EXPECT_EQ(selection().records(), std::vector<uint32_t>{f.c});
  auto marked = [model](int r) { return !model->data(model->index(r, 0), Qt::DecorationRole).value<QPixmap>().isNull(); };
  EXPECT_TRUE(marked(row12));
  EXPECT_FALSE(marked(row1));  // the same code on another plot stays unmarked

  g->setCurrentIndex(model->index(row12, 1));
  f.fakes.prompter.answers = {true};
  click(w, "btn104");
  EXPECT_TRUE(selection().empty());
}

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST(RegisterWindow, SelectAllShowsItsMarksAtOnceAndTheSigpacColumnTheSigpacSurface) {
  Seeded f;
  RegisterWindow w(f.s(), 2022, 2022, QString());
  w.resize(1300, 700);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  DataGrid* g = find<DataGrid>(w, "grid109");
  auto* model = g->cursorModel();
  int sigpac = -1;
  for (int c = 0; c < model->columnCount(); ++c)
    if (model->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Superf.SIGPAC")) sigpac = c;
  ASSERT_GE(sigpac, 0);
  EXPECT_EQ(model->displayText(0, sigpac).trimmed(), QStringLiteral("1,5000"));  // Superficie, not the cultivated 1.0

  // The marks sit in the frozen first columns, which a repaint of the scrolling part leaves as
  // they were.
  QTableView* frozen = nullptr;
  for (QTableView* v : g->findChildren<QTableView*>())
    if (v != g) frozen = v;
  ASSERT_NE(frozen, nullptr);
  QApplication::processEvents();
  PaintCounter counter;
  frozen->viewport()->installEventFilter(&counter);
  click<QToolButton>(w, "btn112");
  QApplication::processEvents();
  EXPECT_EQ(selection().records().size(), 3u);
  EXPECT_GT(counter.paints, 0);
  counter.paints = 0;
  click<QToolButton>(w, "btn112");
  QApplication::processEvents();
  EXPECT_TRUE(selection().empty());
  EXPECT_GT(counter.paints, 0);
}

TEST(RegisterWindow, YearDecidesTheLayoutAndLaterOptionsSaySo) {
  Seeded f;
  {
    RegisterWindow old(f.s(), 2022, 2012, QString());
    EXPECT_EQ(find(old, "btn126"), nullptr);
    EXPECT_FALSE(find(old, "btn106")->isEnabled());
    EXPECT_FALSE(find<QToolButton>(old, "btn118")->isEnabled());
    EXPECT_FALSE(find<QToolButton>(old, "btn400")->isEnabled());
    EXPECT_EQ(find(old, "btn201")->text(), QStringLiteral("       Salir"));
  }
  RegisterWindow w(f.s(), 2022, 2013, QString());
  w.show();
  EXPECT_NE(find(w, "btn126"), nullptr);
  EXPECT_TRUE(find<QToolButton>(w, "btn118")->isEnabled());
  EXPECT_EQ(find(w, "btn201")->text(), QStringLiteral("    Imprimir"));
  EXPECT_EQ(find<QTabWidget>(w, "sections")->count(), 6);
  // no enclosure rows for 2013: nothing can be entered
  EXPECT_FALSE(find(w, "btn206")->isEnabled());
  EXPECT_FALSE(find(w, "btn126")->isEnabled());

  RegisterWindow now(f.s(), 2022, 2022, QString());
  now.show();
  find<QTabWidget>(now, "sections")->setCurrentIndex(2);
  click(now, "link1408");  // this holding lies outside Andalusia
  EXPECT_EQ(f.fakes.prompter.lastText(), farmregister::kAndalusiaOnly);
  // the post-harvest document is made once from the template and opened through the desktop
  click<QToolButton>(now, "btn216");
  ASSERT_EQ(f.fakes.shell.opened.size(), 1u);
  EXPECT_TRUE(f.fakes.shell.opened[0].endsWith(QStringLiteral("Postcosecha2022.rtf")));
}

TEST(RegisterWindow, FarmEditionReachesTheCodesWindowAndComesBackScoped) {
  Seeded f;
  settings().edition = QStringLiteral("TARNELO");
  economics::registerOpeners();  // as the shell hands it over at start
  RegisterWindow w(f.s(), 2020, 2022, QString());
  w.show();
  EXPECT_EQ(find<QToolButton>(w, "btn116")->toolTip(), QStringLiteral(" Acceso a Códigos de Gastos/Ingresos "));
  QString opened;
  onNextDialog([&opened](QDialog* d) {
    opened = d->objectName();
    d->reject();
  });
  click<QToolButton>(w, "btn116");
  EXPECT_EQ(opened, QStringLiteral("CODIGAS"));
  EXPECT_EQ(find<DataGrid>(w, "grid109")->model()->rowCount(), 3);  // still the holding's rows

  // The products editions have the product catalogue there.
  settings().edition = QStringLiteral("QUINDAR");
  RegisterWindow products(f.s(), 2020, 2022, QString());
  products.show();
  EXPECT_EQ(find<QToolButton>(products, "btn116")->toolTip(), QStringLiteral(" Productos fitosanitarios "));
  onNextDialog([&opened](QDialog* d) {
    opened = d->objectName();
    d->reject();
  });
  click<QToolButton>(products, "btn116");
  EXPECT_EQ(opened, QStringLiteral("FITOSANITARIOS"));
}

}  // namespace

namespace {

// The actions register buttons of a not exempt holding work on the window's treatment row: a
// row of the campaign dated the year before stops both with the year it belongs to.
TEST(RegisterWindow, ActionsRegisterButtonsCheckTheCurrentTreatment) {
  Seeded f;
  f.s().cursor(al::EXPLOTA).put(tables::EXPLOTA::NoExenta, true);
  f.treatment(2022, 5, 1, 1, Date::fromYmd(2021, 12, 20), "08:00:00", "COBRE 50");
  RegisterWindow w(f.s(), 2022, 2022, QString());
  w.show();
  f.s().cursor(al::CUADER1).goTop();
  ASSERT_EQ(f.s().cursor(al::CUADER1).get(Trt::Fecha), Date::fromYmd(2021, 12, 20));
  const QString wrong = QStringLiteral(" ¡ Esa orden de tratamiento es del año 2021!. Para emitir este imforme, previamente debe "
                                       "de elegir el año del cuaderno 2021 en la ventana de explotaciones.");
  for (const char* button : {"btn217", "btn218"}) {
    f.fakes.prompter.shown.clear();
    click<QToolButton>(w, button);
    ASSERT_EQ(f.fakes.prompter.shown.size(), 1u) << button;
    EXPECT_EQ(f.fakes.prompter.lastText(), wrong) << button;
  }
}

}  // namespace

namespace {

// The efficacy chooser, whose controls are few, is as wide as its title with the date at its end.
TEST(RegisterWindow, TheEfficacyChooserShowsItsWholeTitle) {
  const QString title = QStringLiteral("Modificar apuntes de tratamiento fitosanitario del día 15-05-2022");
  int width = 0;
  testsupport::dialogs::onNextDialog([&](QDialog* d) {
    width = d->width();
    d->reject();
  });
  EXPECT_FALSE(farmregister::chooseEfficacy(title, nullptr).has_value());
  EXPECT_GE(width, platform::gui::titleWidth(title));
}

}  // namespace
