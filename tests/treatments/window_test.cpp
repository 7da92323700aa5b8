// The wizard, the chooser and the editor driven as a user would: a new application of two lots
// on two enclosures, saved, then given its treatment date and saved again to post.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "platform/gui/cursor_model.h"
#include "platform/gui/data_grid.h"
#include "treatments/editor.h"
#include "treatments/treatments.h"
#include "ui/tget.h"
#include "treatments_testing.h"

using namespace treatmentstest;

namespace {

// Runs `fn` on the modal window named `name` as soon as it shows.
void whenShown(const QString& name, std::function<void(QWidget*)> fn) {
  auto timer = std::make_shared<QTimer>();
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  timer->setInterval(20);
  QObject::connect(timer.get(), &QTimer::timeout, [timer, started, name, fn] {
    QWidget* w = QApplication::activeModalWidget();
    if (w && w->objectName() == name) {
      timer->stop();
      fn(w);
    } else if (started->elapsed() > 20000) {
      timer->stop();
      ADD_FAILURE() << "window never shown: " << name.toStdString();
      if (w) w->close();
    }
  });
  timer->start();
}

template <class T>
T* child(QWidget* w, const char* name) {
  T* c = w->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

TEST(OrderWindows, NewApplicationThroughWizardChooserAndEditorThenPosted) {
  Farm f;
  f.s().cursor(alias::OPERADOR).go(f.firm);
  f.fakes.prompter.answers = {true, true};  // the products, then the enclosures
  whenShown(QStringLiteral("ELIGERECINTOS"), [](QWidget* d) {
    auto* grid = child<platform::gui::DataGrid>(d, "grid509");
    ASSERT_EQ(grid->cursorModel()->rowCount(), 2);
    grid->cursorModel()->toggleSelection(0);
    grid->cursorModel()->toggleSelection(1);
    whenShown(QStringLiteral("PANCUADER1N"), [](QWidget* e) {
      auto* editor = static_cast<treatments::OrderEditor*>(e);
      EXPECT_DOUBLE_EQ(editor->quantity(0)->value().num, 8.00);
      EXPECT_EQ(editor->folder()->count(), 3);
      QTest::mouseClick(child<QPushButton>(e, "btn101"), Qt::LeftButton);
    });
    QTest::mouseClick(child<QPushButton>(d, "btn102"), Qt::LeftButton);
  });
  EXPECT_TRUE(treatments::ORDENTRATAMIENTO(f.s(), QStringLiteral("Alta de nueva aplicación de tratamiento"), {f.lot1, f.lot2}, {},
                                           2026, 2026, QStringLiteral("APLICA"), nullptr));
  EXPECT_EQ(f.count(tables::APLICA::kName), 1);
  EXPECT_EQ(f.count(tables::APLICAR::kName), 2);
  EXPECT_EQ(f.count(tables::APLICADE::kName), 4);
  EXPECT_EQ(f.count(tables::CUADER1::kName), 0);
  EXPECT_DOUBLE_EQ(f.lotLeft(f.lot1), 42);
  EXPECT_DOUBLE_EQ(f.lotLeft(f.lot2), 48);

  // Reopened, given its treatment date and accepted: the posting question, then four rows.
  f.fakes.prompter.answers = {true};
  whenShown(QStringLiteral("PANCUADER1N"), [](QWidget* e) {
    auto* editor = static_cast<treatments::OrderEditor*>(e);
    editor->treatmentDate()->setCText(QStringLiteral("10-12-2026"));
    QTest::mouseClick(child<QPushButton>(e, "btn101"), Qt::LeftButton);
  });
  EXPECT_TRUE(treatments::CONFECCIONORDENTRATAMIENTO(f.s(), QStringLiteral("Ver/Modificar aplicación de tratamiento "), false, 2026,
                                                     QStringLiteral("APLICA")));
  EXPECT_EQ(f.count(tables::CUADER1::kName), 4);
  EXPECT_EQ(f.count(tables::APLICADE::kName), 4);
  Cursor& h = f.s().cursor(alias::APLICA);
  EXPECT_TRUE(h.get(tables::APLICA::Terminar));
  EXPECT_TRUE(h.get(tables::APLICA::Anotar));
  EXPECT_DOUBLE_EQ(f.lotLeft(f.lot1), 42);  // consumed once
}

TEST(OrderWindows, ARefusedIssueDateKeepsTheEditorOpenWithWhatWasTyped) {
  Farm f;
  f.s().cursor(alias::OPERADOR).go(f.firm);
  treatments::OrderRecord r = f.newApplication();
  treatments::OrderEditor editor(f.s(), r, QStringLiteral("Alta"));
  editor.treatmentDate()->setCText(QStringLiteral("10-12-2019"));
  EXPECT_FALSE(editor.acceptRecord());
  EXPECT_EQ(editor.treatmentDate()->text(), QStringLiteral("10-12-2019"));
  EXPECT_EQ(f.count(tables::APLICA::kName), 0);
  EXPECT_EQ(f.fakes.prompter.shown.back().kind, testsupport::Shown::Stop);
}

// Under a display: AGRO_SHOT_SECONDS=n shows the editor on a realistic application for n
// seconds on page AGRO_SHOT_PAGE, for a screenshot.
TEST(OrderWindows, ShowEditorForScreenshot) {
  const int seconds = qEnvironmentVariableIntValue("AGRO_SHOT_SECONDS");
  if (seconds <= 0) GTEST_SKIP() << "only for screenshots";
  Farm f;
  treatments::OrderRecord r = f.newApplication();
  r.productSlots[0].eficacia = QStringLiteral("Buena     ");
  r.observa = QStringLiteral("Viento en calma");
  treatments::OrderEditor editor(f.s(), r, QStringLiteral("Alta de nueva aplicación de tratamiento"));
  editor.folder()->setCurrentIndex(qEnvironmentVariableIntValue("AGRO_SHOT_PAGE"));
  editor.move(0, 0);
  editor.show();
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < seconds * 1000) QTest::qWait(50);
}

}  // namespace
