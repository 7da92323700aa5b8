// The wizard, the chooser and the editor driven as a user would: a new application of two lots
// on two enclosures, saved, then given its treatment date and saved again to post.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "platform/gui/cursor_model.h"
#include "platform/gui/data_grid.h"
#include "platform/gui/qt_services.h"
#include "register/row_dialogs.h"
#include "support/dialogs.h"
#include "treatments/editor.h"
#include "treatments/treatments.h"
#include "ui/accept.h"
#include "ui/tget.h"
#include "treatments_testing.h"

using namespace treatmentstest;

namespace {

using treatments::OrderEditor;

// Runs `fn` on the modal window named `name` as soon as it shows.
void whenShown(const QString& name, std::function<void(QWidget*)> fn) {
  // The timer and clock are held in shared pointers captured by the slot, so both live on after
  // whenShown returns; the slot polls every 20 ms for the active modal window.
  auto timer = std::make_shared<QTimer>();
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  timer->setInterval(20);
  QObject::connect(timer.get(), &QTimer::timeout, [timer, started, name, fn] {
    QWidget* w = QApplication::activeModalWidget();
    if (w && w->objectName() == name) {
      timer->stop();
      // fn runs inside the modal window's own event loop, which is why the call that opened the
      // window stays blocked until fn closes it.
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
  // Looks a named child up and records a failure when it is missing; the null pointer is still
  // returned to the caller.
  T* c = w->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

TEST(OrderWindows, NewApplicationThroughWizardChooserAndEditorThenPosted) {
  Farm f;
  // The new application is made with the firm as its operator.
  f.s().cursor(alias::OPERADOR).go(f.firm);
  f.fakes.prompter.answers = {true, true};  // the products, then the enclosures
  // Armed before ORDENTRATAMIENTO runs; it chooses both enclosures, then arms the editor's handler
  // before clicking btn102, so that handler is already polling when the editor opens.
  whenShown(QStringLiteral("ELIGERECINTOS"), [](QWidget* d) {
    auto* grid = child<platform::gui::DataGrid>(d, "grid509");
    ASSERT_EQ(grid->cursorModel()->rowCount(), 2);
    grid->cursorModel()->toggleSelection(0);
    grid->cursorModel()->toggleSelection(1);
    whenShown(QStringLiteral("PANCUADER1N"), [](QWidget* e) {
      auto* editor = static_cast<treatments::OrderEditor*>(e);
      // 2 per ha of lot1 over the 1 + 3 ha chosen gives the 8 of the first quantity.
      EXPECT_DOUBLE_EQ(editor->quantity(0)->value().num, 8.00);
      EXPECT_EQ(editor->folder()->count(), 3);
      QTest::mouseClick(child<QPushButton>(e, "btn101"), Qt::LeftButton);
    });
    QTest::mouseClick(child<QPushButton>(d, "btn102"), Qt::LeftButton);
  });
  // The lots go in as the chosen products and no template rows are given; true means the
  // application was saved.
  EXPECT_TRUE(treatments::ORDENTRATAMIENTO(f.s(), QStringLiteral("Alta de nueva aplicación de tratamiento"), {f.lot1, f.lot2}, {},
                                           2026, 2026, QStringLiteral("APLICA"), nullptr));
  // One header and one product row per lot; no posting rows yet, as no treatment date was given.
  EXPECT_EQ(f.count(tables::APLICA::kName), 1);
  EXPECT_EQ(f.count(tables::APLICAR::kName), 2);
  EXPECT_EQ(f.count(tables::APLICADE::kName), 4);
  EXPECT_EQ(f.count(tables::CUADER1::kName), 0);
  // Saving lowered each lot by its quantity: 50 − 8 = 42 and 50 − 2 = 48.
  EXPECT_DOUBLE_EQ(f.lotLeft(f.lot1), 42);
  EXPECT_DOUBLE_EQ(f.lotLeft(f.lot2), 48);

  // Reopened, given its treatment date and accepted: the posting question, then four rows.
  f.fakes.prompter.answers = {true};
  whenShown(QStringLiteral("PANCUADER1N"), [](QWidget* e) {
    auto* editor = static_cast<treatments::OrderEditor*>(e);
    editor->treatmentDate()->setCText(QStringLiteral("10-12-2026"));
    QTest::mouseClick(child<QPushButton>(e, "btn101"), Qt::LeftButton);
  });
  // Opens the editor on the stored application, the current row of the APLICA cursor.
  EXPECT_TRUE(treatments::CONFECCIONORDENTRATAMIENTO(f.s(), QStringLiteral("Ver/Modificar aplicación de tratamiento "), false, 2026,
                                                     QStringLiteral("APLICA")));
  // Posting filled the register rows and left the detail rows at four.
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
  // A treatment date of 2019 on a 2026 application: the accept must fail with a Stop message, keep
  // the typed text and write no header.
  editor.treatmentDate()->setCText(QStringLiteral("10-12-2019"));
  EXPECT_FALSE(editor.acceptRecord());
  EXPECT_EQ(editor.treatmentDate()->text(), QStringLiteral("10-12-2019"));
  EXPECT_EQ(f.count(tables::APLICA::kName), 0);
  EXPECT_EQ(f.fakes.prompter.shown.back().kind, testsupport::Shown::Stop);
}

// A treatment date typed into an open application explains what it sets off, in the wording of
// the holding's kind; a date left as it was, or emptied, says nothing.
TEST(OrderWindows, ATypedTreatmentDateShowsTheNoticeOfItsHoldingsKind) {
  // The notice is this common part followed by one case's ending, compared to the character,
  // including the spaces before the line break.
  const QString common = QStringLiteral("Sólo se debe de anotar esta fecha si ya se ha anotado la eficacia del tratamiento en cada producto.\n"
                                        "Al anotar la fecha de tratamiento, al ACEPTAR, se podrá optar para anotar el tratamiento en el  \n");
  struct Case {
    bool noExenta;
    QString ending;
  };
  const Case cases[] = {
      {false, QStringLiteral("Cuaderno de Explotación y se dará por finalizado el registro cambiando en la lista de color rojo a color azulado.")},
      {true, QStringLiteral("CUADERNO DE EXPLOTACIÓN y en el REGISTRO DE ACTUACIONES FITOSANITARIAS y se dará por \n"
                            "finalizado el registro cambiando en la lista de color rojo a color azulado.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noExenta ? "NoExenta" : "exenta");
    Farm f;
    // Put on the holding row, where Farm leaves the EXPLOTA cursor, before the editor reads it.
    f.s().cursor(alias::EXPLOTA).put(tables::EXPLOTA::NoExenta, c.noExenta);
    OrderEditor editor(f.s(), f.newApplication(), QStringLiteral("Alta"));
    // Shown and active so that real focus changes happen, which is what the notice depends on
    // here.
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    ui::TGet* date = editor.treatmentDate();
    // Types a value into the date as a user would and returns how many prompts that typing
    // produced.
    auto typeDate = [&](const QString& text) {
      const size_t before = f.fakes.prompter.shown.size();
      ui::focusField(date);
      date->selectAll();
      if (text.isEmpty()) QTest::keyClick(date, Qt::Key_Delete);
      else QTest::keyClicks(date, text);  // a date typed full moves on by itself
      // Tab is sent only if focus is still in the date; a full date has already moved focus on,
      // and a second Tab would leave another field as well.
      if (date->hasFocus()) QTest::keyClick(date, Qt::Key_Tab);
      return f.fakes.prompter.shown.size() - before;
    };
    // Each case gets exactly one Info notice with this title and its holding kind's text.
    ASSERT_EQ(typeDate(QStringLiteral("10122026")), 1u);
    const testsupport::Shown& notice = f.fakes.prompter.shown.back();
    EXPECT_EQ(notice.kind, testsupport::Shown::Info);
    EXPECT_EQ(notice.title, QStringLiteral("¡¡¡ Atención !!!"));
    EXPECT_EQ(notice.text, common + c.ending);
    EXPECT_EQ(date->value().date, platform::text::Date::fromYmd(2026, 12, 10));
    EXPECT_EQ(typeDate(QStringLiteral("10122026")), 0u);  // the same date again
    EXPECT_EQ(typeDate(QStringLiteral("11122026")), 1u);  // another one
    EXPECT_EQ(typeDate(QString()), 0u);  // emptied
    EXPECT_TRUE(date->value().date.isEmpty());
  }
}

// Under a display: AGRO_SHOT_SECONDS=n shows a window for n seconds for a screenshot:
// AGRO_SHOT_WINDOW "wizard" (the wizard's product question, as a real box), "chooser" (the
// enclosure chooser with both enclosures chosen) or, by default, the editor on a realistic
// application on page AGRO_SHOT_PAGE.
TEST(OrderWindows, ShowWindowsForScreenshot) {
  const int seconds = qEnvironmentVariableIntValue("AGRO_SHOT_SECONDS");
  // Runs only when the variable is above zero, so ordinary runs skip this test.
  if (seconds <= 0) GTEST_SKIP() << "only for screenshots";
  const QString which = qEnvironmentVariable("AGRO_SHOT_WINDOW");
  Farm f;
  // Schedules the active modal window to close after the given seconds, which ends the blocking
  // call that showed it.
  auto closeLater = [seconds] {
    QTimer::singleShot(seconds * 1000, [] {
      if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
  };
  if (which == QLatin1String("wizard")) {
    closeLater();
    const treatments::Heading h{QStringLiteral("   1"), QStringLiteral("FINCA LOS OLIVOS"), 2026};
    // A real box from QtPrompter rather than the fake, with two padded product lines; yesNo blocks
    // until closeLater closes it.
    platform::gui::QtPrompter().yesNo(
        treatments::genericQuestion(h, {QStringLiteral("   25001 - CUPROCOL"), QStringLiteral("   25002 - AZUFRE")}, true),
        treatments::kWizardTitle, true);
    return;
  }
  if (which == QLatin1String("chooser")) {
    whenShown(QStringLiteral("ELIGERECINTOS"), [closeLater](QWidget* d) {
      auto* grid = child<platform::gui::DataGrid>(d, "grid509");
      d->move(0, 0);
      QTest::qWait(200);
      // A plain click on the first row, then Ctrl+click on the second: both chosen.
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 6)).center());
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier,
                        grid->visualRect(grid->model()->index(1, 6)).center());
      closeLater();
    });
    treatments::ELIGERECINTOS(f.s(), 2026, nullptr);
    return;
  }
  treatments::OrderRecord r = f.newApplication();
  r.productSlots[0].eficacia = QStringLiteral("Buena     ");
  r.observa = QStringLiteral("Viento en calma");
  OrderEditor editor(f.s(), r, QStringLiteral("Alta de nueva aplicación de tratamiento"));
  editor.folder()->setCurrentIndex(qEnvironmentVariableIntValue("AGRO_SHOT_PAGE"));
  editor.move(0, 0);
  editor.show();
  // The editor is not modal, so this loop keeps events running with qWait until the time is up.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < seconds * 1000) QTest::qWait(50);
}

}  // namespace

namespace {

// An order with `products` product lines whose six slots all hold a product (as a stored
// header may, once a product was picked into a slot beyond them).
treatments::OrderRecord orderWith(Farm& f, int products, bool isNew) {
  // The adviser becomes the operator and the application is turned into an order; every slot is a
  // copy of slot 0 whatever numePro says, so numePro alone tells the lines apart from the extra
  // slots.
  f.s().cursor(alias::OPERADOR).go(f.adviser);
  treatments::OrderRecord r = f.newApplication();
  r.kind = treatments::Kind::Order;
  r.isNew = isNew;
  r.numePro = products;
  for (int i = 0; i < treatments::kSlots; ++i) r.productSlots[static_cast<size_t>(i)] = r.productSlots[0];
  return r;
}

// The pages number their controls alike (the issue date and slot 3's toxicity, the first
// page's quantities and slot 4's fields): each shows its own value.
TEST(OrderWindows, EachPageShowsItsOwnValues) {
  Farm f;
  treatments::OrderRecord r = f.newApplication();
  r.productSlots[2].toxi = QStringLiteral("T");
  r.productSlots[3].plaga = QStringLiteral("MOSCA");
  OrderEditor editor(f.s(), r, QStringLiteral("Aplicación"));
  EXPECT_EQ(editor.issueDate()->value().date, r.fOrden);
  EXPECT_FALSE(r.fOrden.isEmpty());
  // The first page's totals follow the doses over 4 ha: 2 × 4 = 8 and 0.5 × 4 = 2.
  EXPECT_DOUBLE_EQ(editor.total(0)->value().num, 8);
  EXPECT_DOUBLE_EQ(editor.total(1)->value().num, 2);
  EXPECT_DOUBLE_EQ(editor.quantity(1)->value().num, 2);
  // Slot 4's pest field is found under its own container, since the slots name their fields alike.
  EXPECT_EQ(editor.findChild<QWidget*>(QStringLiteral("slot4"))->findChild<ui::TGet*>(QStringLiteral("get421"))->cText().trimmed(),
            QStringLiteral("MOSCA"));
}

TEST(OrderWindows, SlotsBeyondTheProductLinesCannotBeFilled) {
  const struct {
    int products;
    bool isNew;
  } cases[] = {{1, true}, {2, true}, {3, false}, {6, false}};
  for (const auto& c : cases) {
    Farm f;
    OrderEditor editor(f.s(), orderWith(f, c.products, c.isNew), QStringLiteral("Orden"));
    for (int i = 0; i < treatments::kSlots; ++i) {
      SCOPED_TRACE(testing::Message() << c.products << " lines, slot " << i + 1);
      // The picker and the edit box are enabled only for slots within numePro.
      EXPECT_EQ(editor.productPicker(i)->isEnabled(), i < c.products);
      EXPECT_EQ(editor.editBox(i)->isEnabled(), i < c.products);
      // setChecked acts on a disabled box too, so the slots beyond the lines are checked for a
      // read-only dose even with their box ticked.
      editor.editBox(i)->setChecked(true);
      EXPECT_EQ(editor.dose(i)->isReadOnly(), i >= c.products);
    }
  }
}

TEST(OrderWindows, MachineAndApplicatorPickersOfferTheFirmsOwnOrTheHoldings) {
  const struct {
    bool firm;
    int machines;
    QString machine, desEqui, nif, name;
    double cuba;
  } cases[] = {
      {true, 8, QStringLiteral("ATOMIZADOR2000"), QStringLiteral("ATOMIZADOR"), QStringLiteral("66666666C"),
       QStringLiteral("PEDRO APLICADOR"), 2000},
      {false, 12, QStringLiteral("PULVERIZAD1000"), QStringLiteral("PULVERIZAD"), QStringLiteral("55555555B"),
       QStringLiteral("APLICADOR FINCA"), 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firm ? "applicator firm" : "adviser");
    Farm f;
    treatments::OrderRecord r = f.newApplication();
    // The operator moves after the record is made, so the pickers follow the cursor's operator,
    // while the record's machine, tank and applicator are cleared by hand.
    f.s().cursor(alias::OPERADOR).go(c.firm ? f.firm : f.adviser);
    r.desEqui.clear();
    r.cuba = 0;
    r.applicator = {};
    OrderEditor editor(f.s(), r, QStringLiteral("Aplicación"));
    QComboBox* machines = editor.machinePicker();
    // A blank line of 25 spaces, followed by the operator's machines: 8 for the firm, 12 when the
    // adviser is the operator.
    ASSERT_EQ(machines->count(), c.machines + 1);
    EXPECT_EQ(machines->itemText(0), QString(25, QLatin1Char(' ')));
    EXPECT_EQ(machines->itemText(1), c.machine);
    machines->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated, so the signal is emitted to run the picker's
    // handler.
    emit machines->activated(1);
    QComboBox* people = editor.applicatorPicker();
    // A blank line of 64 spaces, then four entries of the same width.
    ASSERT_EQ(people->count(), 5);
    EXPECT_EQ(people->itemText(0), QString(64, QLatin1Char(' ')));
    EXPECT_EQ(people->itemText(1).size(), 64);
    people->setCurrentIndex(1);
    emit people->activated(1);
    // The description kept is the first ten characters of the picked line, e.g. "PULVERIZAD1000"
    // gives "PULVERIZAD".
    EXPECT_EQ(editor.findChild<ui::TGet*>(QStringLiteral("get110"))->cText().trimmed(), c.desEqui);
    EXPECT_EQ(editor.findChild<ui::TGet*>(QStringLiteral("get106"))->cText().trimmed(), c.nif);
    EXPECT_EQ(editor.findChild<ui::TGet*>(QStringLiteral("get1071"))->cText().trimmed(), c.name);
    EXPECT_TRUE(editor.acceptRecord());
    Cursor& h = f.s().cursor(alias::APLICA);
    EXPECT_EQ(h.trimmed(tables::APLICA::DesEqui), c.desEqui);
    // The header's tank is the picked machine's: 2000 for the firm's atomizer, 1000 for the
    // holding's sprayer.
    EXPECT_DOUBLE_EQ(h.get(tables::APLICA::Cuba), c.cuba);
  }
}

TEST(OrderWindows, ATextLongerThanItsFieldIsCutOffWhileTyping) {
  Farm f;
  OrderEditor editor(f.s(), f.newApplication(), QStringLiteral("Aplicación"));
  editor.show();
  editor.folder()->setCurrentIndex(1);
  auto* observa = editor.findChild<ui::TGet*>(QStringLiteral("get112"));
  observa->setFocus();
  // Twenty-five characters go in; what stays is exactly the Observa field's width.
  QTest::keyClicks(observa, QString(25, QLatin1Char('X')));
  EXPECT_EQ(observa->cText().trimmed(), QString(tables::APLICA::Observa.width, QLatin1Char('X')));
}

TEST(OrderWindows, WizardWithATemplateOffersItsSlotsAndIgnoresTheCatalogueSelection) {
  Farm f;
  using P = tables::PATRON;
  Cursor& tpl = f.s().cursor(alias::PATRON);
  // Two templates are appended after whatever the folder starts with; the second fills slots 1 and
  // 3 and leaves 2 empty, and only slot 1 has an expiry date.
  tpl.append(RowValues().set(P::Nombre, "GENÉRICA"));
  tpl.append(RowValues()
                 .set(P::Nombre, "olivar otoño")
                 .set(P::FitoNum1, "11111")
                 .set(P::FitoNom1, "CUPRITAL")
                 .set(P::CMXH1, 2)
                 .set(P::FCadu1, Date::fromYmd(2030, 1, 1))
                 .set(P::FitoNum3, "33333")
                 .set(P::FitoNom3, "SIN CADUCIDAD")
                 .set(P::CMXH3, 1));
  f.s().cursor(alias::OPERADOR).go(f.adviser);
  f.fakes.prompter.answers = {true, true};
  whenShown(QStringLiteral("ELIGERECINTOS"), [](QWidget* d) {
    // Only the second enclosure, with 3 ha to treat, is chosen.
    child<platform::gui::DataGrid>(d, "grid509")->cursorModel()->toggleSelection(1);
    whenShown(QStringLiteral("PANCUADER1N"), [](QWidget* e) {
      auto* editor = static_cast<OrderEditor*>(e);
      const treatments::OrderRecord& r = editor->record();
      // The empty template slot is skipped, so the template's slots 1 and 3 become the record's
      // first two products.
      EXPECT_EQ(r.numePro, 2);
      EXPECT_EQ(r.productSlots[0].nRegistro.trimmed(), QStringLiteral("11111"));
      EXPECT_EQ(r.productSlots[1].nRegistro.trimmed(), QStringLiteral("33333"));
      EXPECT_DOUBLE_EQ(editor->quantity(1)->value().num, 3);  // 1 l/ha on the 3 ha chosen
      // btn102 leaves the editor without saving, so ORDENTRATAMIENTO returns false and no order is
      // written.
      QTest::mouseClick(child<QPushButton>(e, "btn102"), Qt::LeftButton);
    });
    QTest::mouseClick(child<QPushButton>(d, "btn102"), Qt::LeftButton);
  });
  // Catalogue rows passed alongside the template; the record's products show that they are not
  // used.
  const std::vector<uint32_t> sevenRows{1, 2, 3, 4, 5, 6, 7};
  EXPECT_FALSE(treatments::ORDENTRATAMIENTO(f.s(), QStringLiteral("Alta de nueva orden de tratamiento"), {}, sevenRows, 2026, 2026,
                                            QStringLiteral("ORDENES"), nullptr));
  ASSERT_GE(f.fakes.prompter.shown.size(), 1u);
  // The first prompt is the wizard's product question, which names the template upper-cased and
  // lists its products.
  const QString question = f.fakes.prompter.shown.front().text;
  EXPECT_TRUE(question.contains(QStringLiteral("Ha seleccionado la plantilla  OLIVAR OTOÑO"))) << question.toStdString();
  EXPECT_TRUE(question.contains(QStringLiteral("33333    - SIN CADUCIDAD    Fecha de caducidad:  "))) << question.toStdString();
  EXPECT_FALSE(question.contains(QStringLiteral("CUPRITAL       Fecha"))) << question.toStdString();
  EXPECT_EQ(f.count(tables::ORDENES::kName), 0);
}

// The chooser selects as the hub does: a plain click chooses its row alone (and clears what
// Ctrl+click chose before), Ctrl+click adds or removes a row; what is highlighted is chosen.
TEST(OrderWindows, TheChooserChoosesWhatIsClickedAsTheHubDoes) {
  Farm f;
  whenShown(QStringLiteral("ELIGERECINTOS"), [&f](QWidget* d) {
    auto* grid = child<platform::gui::DataGrid>(d, "grid509");
    ASSERT_EQ(grid->cursorModel()->rowCount(), 2);
    auto click = [grid](int row, Qt::KeyboardModifiers mods) {
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods, grid->visualRect(grid->model()->index(row, 6)).center());
    };
    using Sel = std::vector<uint32_t>;
    // A reference to the model's own selection, so each check sees it as the latest click left it.
    const Sel& chosen = grid->cursorModel()->selection();
    click(0, Qt::ControlModifier);
    EXPECT_EQ(chosen, Sel{f.enc1});
    // A plain click replaces the Ctrl-chosen row and moves the current row; Ctrl on row 0 then
    // adds enc1 after enc2, and Ctrl again removes it.
    click(1, Qt::NoModifier);
    EXPECT_EQ(chosen, Sel{f.enc2});
    EXPECT_EQ(grid->currentRow(), 1);
    click(0, Qt::ControlModifier);
    EXPECT_EQ(chosen, (Sel{f.enc2, f.enc1}));
    click(0, Qt::ControlModifier);
    EXPECT_EQ(chosen, Sel{f.enc2});
    // Painted as chosen: the chosen row in the selection's navy, the current row left out again
    // (the first) not, on every column of both.
    QApplication::processEvents();
    // The grab covers the whole grid, so each cell rectangle is shifted by the viewport's position
    // before it is sampled.
    const QImage shot = grid->grab().toImage();
    auto fill = [&](int row, int col) {
      const QRect cell = grid->visualRect(grid->model()->index(row, col)).translated(grid->viewport()->pos());
      // Samples 3 pixels inside the cell's right edge at mid-height, away from the cell's text.
      return QColor(shot.pixel(cell.right() - 3, cell.center().y()));
    };
    for (int col = 0; col < 6; ++col) {
      EXPECT_EQ(fill(1, col), QColor(0, 0, 128)) << col;
      EXPECT_NE(fill(0, col), QColor(0, 0, 128)) << col;
    }
    // Plain clicks on row 0, then row 1, leave enc2 alone chosen for the return value.
    click(0, Qt::NoModifier);
    click(1, Qt::NoModifier);
    QTest::mouseClick(child<QPushButton>(d, "btn102"), Qt::LeftButton);
  });
  EXPECT_EQ(treatments::ELIGERECINTOS(f.s(), 2026, nullptr), std::vector<uint32_t>{f.enc2});
}

TEST(OrderWindows, TheChooserRefusesAHundredthEnclosure) {
  Farm f;
  using E = tables::CUADERNO;
  Cursor& c = f.s().cursor(alias::CUADERNO);
  // Rows 3 to 100 add 98 enclosures, 100 in all, each with 0.5 ha to treat.
  for (int i = 3; i <= 100; ++i)
    c.append(RowValues()
                 .set(E::CAMPANA, "2026")
                 .set(E::NExplota, "   1")
                 .set(E::Identifi, QStringLiteral("1-%1").arg(i))
                 .set(E::SuperTra, 0.5));
  uint32_t dropped = 0;
  whenShown(QStringLiteral("ELIGERECINTOS"), [&dropped](QWidget* d) {
    auto* grid = child<platform::gui::DataGrid>(d, "grid509");
    ASSERT_EQ(grid->cursorModel()->rowCount(), 100);
    // The first row's record number, which the later right-click takes out of the selection again.
    dropped = grid->cursorModel()->recnoAt(0);
    // A right-click toggles a row; 99 rows get in, and the hundredth, row 99, is refused.
    for (int row = 0; row < 100; ++row) emit grid->rightClicked(row);
    EXPECT_EQ(grid->cursorModel()->selection().size(), 99u);
    emit grid->rightClicked(0);  // one taken back makes room again
    emit grid->rightClicked(99);
    EXPECT_EQ(grid->cursorModel()->selection().size(), 99u);
    QTest::mouseClick(child<QPushButton>(d, "btn102"), Qt::LeftButton);
  });
  const std::vector<uint32_t> chosen = treatments::ELIGERECINTOS(f.s(), 2026, nullptr);
  EXPECT_EQ(chosen.size(), 99u);
  EXPECT_EQ(std::count(chosen.begin(), chosen.end(), dropped), 0);
  int refusals = 0;
  // The refusal is shown once, for the single refused right-click; the later right-click on row 99
  // goes through.
  for (const auto& shown : f.fakes.prompter.shown) refusals += shown.text == treatments::kTooManyEnclosures;
  EXPECT_EQ(refusals, 1);
}

// A stored application opened while the window stands on another holding names its own
// holding; the blank line of the machine list keeps the machine shown.
TEST(OrderWindows, AStoredRecordNamesItsHoldingAndTheBlankMachineLineKeepsTheMachine) {
  Farm f;
  treatments::OrderRecord r = f.newApplication();
  // The application must be stored first so that loadRecord reads it back.
  ASSERT_TRUE(f.save(r).saved);
  Cursor& h = f.s().cursor(alias::EXPLOTA);
  // Appending a second holding leaves the holding cursor on it, so the window stands on a holding
  // other than the record's.
  h.append(RowValues().set(tables::EXPLOTA::NExplota, "   2").set(tables::EXPLOTA::Nombre, "LA VEGA"));
  auto t = f.tables(treatments::Kind::Application);
  OrderEditor editor(f.s(), treatments::loadRecord(treatments::Kind::Application, 2026, t), QStringLiteral("Ver"));
  EXPECT_EQ(child<QLabel>(&editor, "label604")->text(), QStringLiteral(" Explotación:  1-FINCA LOS OLIVOS   -   AÑO 2026"));

  auto* desEqui = editor.findChild<ui::TGet*>(QStringLiteral("get110"));
  auto* cuba = editor.findChild<ui::TGet*>(QStringLiteral("get111"));
  ASSERT_EQ(desEqui->cText().trimmed(), QStringLiteral("ATOMIZADOR"));
  // Index 0 is the blank line; activating it must leave the machine and tank shown.
  editor.machinePicker()->setCurrentIndex(0);
  emit editor.machinePicker()->activated(0);
  EXPECT_EQ(desEqui->cText().trimmed(), QStringLiteral("ATOMIZADOR"));
  EXPECT_EQ(cuba->cText().trimmed(), QStringLiteral("2000"));
}

// "2026001" typed into the emptied number begins with the year: it only lacks a digit.
TEST(OrderWindows, ANumberTypedOneDigitShortSaysOnlyThat) {
  Farm f;
  OrderEditor editor(f.s(), f.newApplication(), QStringLiteral("Alta"));
  editor.show();
  editor.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
  editor.folder()->setCurrentIndex(0);
  ui::TGet* number = editor.number();
  number->setFocus();
  number->selectAll();
  // Seven digits, one short of the eight the message asks for.
  QTest::keyClicks(number, QStringLiteral("2026001"));
  const size_t before = f.fakes.prompter.shown.size();
  // Leaving the field with Tab runs its check, which must show exactly one prompt.
  QTest::keyClick(number, Qt::Key_Tab);
  ASSERT_EQ(f.fakes.prompter.shown.size(), before + 1);
  EXPECT_EQ(f.fakes.prompter.lastText(), QStringLiteral("El número de orden debe de tener ocho dígitos"));
  EXPECT_FALSE(editor.acceptRecord());
  EXPECT_EQ(f.count(tables::APLICA::kName), 0);
}

// An order opened again shows in each picker the product its slot holds, by the catalogue's line
// or, for a product the catalogue no longer lists, by its number and name; showing fills nothing.
TEST(OrderWindows, AnOpenedOrderShowsItsProductsInThePickers) {
  Farm f;
  using P = tables::PRODUFI;
  treatments::OrderRecord r = orderWith(f, 2, false);
  // The slot's product as built from the lot, kept to check that showing the picker changes
  // nothing in the record.
  const treatments::Slot held = r.productSlots[0];
  ASSERT_FALSE(held.empty());
  r.productSlots[1].nRegistro = QStringLiteral("ES-0042");
  r.productSlots[1].nombre = QStringLiteral("RETIRADO");
  Cursor& cat = f.s().cursor(alias::PRODUFI);
  // Two catalogue rows share the slot's number; only the second also has its name, and the picker
  // must show that one.
  cat.append(RowValues().set(P::NRegistro, held.nRegistro.trimmed()).set(P::Concepto, "MISMO NUMERO").set(P::CMXH, 9.0));
  cat.append(RowValues().set(P::NRegistro, held.nRegistro.trimmed()).set(P::Concepto, held.nombre.trimmed()).set(P::CMXH, 9.0));
  cat.append(RowValues().set(P::NRegistro, "30001").set(P::Concepto, "OTRO").set(P::CMXH, 1.0));
  OrderEditor editor(f.s(), r, QStringLiteral("Ver/Modificar orden de tratamiento "));
  const QString shown = editor.productPicker(0)->currentText();
  EXPECT_TRUE(shown.startsWith(held.nRegistro.trimmed())) << shown.toStdString();
  // The line holds the number, then the name from the tenth character, 15 characters wide.
  EXPECT_EQ(shown.mid(9, 15).trimmed(), held.nombre.trimmed().left(15));
  EXPECT_EQ(editor.productPicker(1)->currentIndex(), -1);
  // A product missing from the catalogue leaves no line chosen and shows its number and name as
  // the placeholder.
  EXPECT_EQ(editor.productPicker(1)->placeholderText(), QStringLiteral("ES-0042  RETIRADO"));
  EXPECT_EQ(editor.record().productSlots[0].nombre, held.nombre);
  EXPECT_DOUBLE_EQ(editor.record().productSlots[0].dosis, held.dosis);
}

// The product picker of an order keeps the pest typed when the product picked names none.
TEST(OrderWindows, APickedProductWithoutAPestKeepsTheOneTyped) {
  Farm f;
  using P = tables::PRODUFI;
  Cursor& cat = f.s().cursor(alias::PRODUFI);
  cat.append(RowValues().set(P::NRegistro, "30001").set(P::Concepto, "SIN PLAGA").set(P::CMXH, 1.0));
  cat.append(RowValues().set(P::NRegistro, "30002").set(P::Concepto, "CON PLAGA").set(P::Objeto, "REPILO").set(P::CMXH, 1.0));
  OrderEditor editor(f.s(), orderWith(f, 2, true), QStringLiteral("Orden"));
  editor.show();
  editor.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
  editor.folder()->setCurrentIndex(1);
  // The pest field of slot 1 on the second page.
  auto* pest = editor.findChild<QWidget*>(QStringLiteral("slot1"))->findChild<ui::TGet*>(QStringLiteral("get121"));
  ASSERT_NE(pest, nullptr);
  pest->setFocus();
  pest->selectAll();
  QTest::keyClicks(pest, QStringLiteral("MOSCA"));
  QComboBox* picker = editor.productPicker(0);
  // Moving focus makes the pest field give up focus and write MOSCA into the record before any
  // pick.
  picker->setFocus();  // the pest is left for the picker
  ASSERT_EQ(editor.record().productSlots[0].plaga.trimmed(), QStringLiteral("MOSCA"));
  // Finds the first picker line starting with the number and activates it as a user's pick would.
  const auto pick = [&](const QString& number) {
    for (int i = 0; i < picker->count(); ++i)
      if (picker->itemText(i).startsWith(number)) {
        picker->setCurrentIndex(i);
        emit picker->activated(i);
        return;
      }
    ADD_FAILURE() << "no line for " << number.toStdString();
  };
  pick(QStringLiteral("30001"));
  EXPECT_EQ(editor.record().productSlots[0].nombre.trimmed(), QStringLiteral("SIN PLAGA"));
  EXPECT_EQ(pest->cText().trimmed(), QStringLiteral("MOSCA"));
  pick(QStringLiteral("30002"));
  // A product that has an Objeto replaces the typed pest.
  EXPECT_EQ(pest->cText().trimmed(), QStringLiteral("REPILO"));
}

// Another station uses 45 of the 50 left between the editor's check and Aceptar: the stock is
// checked again under the lot's lock, nothing is written, and the editor keeps what it holds.
TEST(OrderWindows, ALotUsedElsewhereAfterTheEditorOpenedKeepsItOpenAndWritesNothing) {
  Farm f;
  OrderEditor editor(f.s(), f.newApplication(), QStringLiteral("Alta"));
  // Nothing is reported against the lots when the editor opens.
  EXPECT_TRUE(child<QLabel>(&editor, "label521")->text().trimmed().isEmpty());
  // Committed so that the child process sees the seeded lots.
  f.s().cursor(alias::ADQUISI).commit();
  // The child takes 45 of lot1 and must exit with 0; 50 − 45 leaves 5, fewer than the 8 the
  // application needs.
  ASSERT_EQ(testsupport::runChildren("treatments_use_lot", {{f.path(), std::to_string(f.lot1), "45"}}), std::vector<int>{0});
  EXPECT_FALSE(editor.acceptRecord());
  EXPECT_FALSE(editor.saved());
  EXPECT_EQ(f.count(tables::APLICA::kName), 0);
  EXPECT_EQ(f.count(tables::APLICADE::kName), 0);
  EXPECT_DOUBLE_EQ(f.lotLeft(f.lot1), 5);
  EXPECT_EQ(f.fakes.prompter.shown.back().kind, testsupport::Shown::Stop);
  // The label now reports on the lot, while the slot's quantity stays 8.
  EXPECT_FALSE(child<QLabel>(&editor, "label521")->text().trimmed().isEmpty());
  EXPECT_DOUBLE_EQ(editor.quantity(0)->value().num, 8);
}

// A new application takes each slot's quantity from its lot: a dose or spray volume that makes
// the quantity nothing or less is refused in its field, which keeps the focus and what was typed,
// and the slot keeps its quantity. An order takes nothing from a lot.
TEST(OrderWindows, ADoseThatLeavesNoQuantityIsRefusedInItsFieldOfANewApplication) {
  namespace dlg = testsupport::dialogs;
  const struct {
    const char* name;
    bool order;
    const char* field;  // of slot 1: get125 the dose, get126 the litres
    const char* typed;
    bool refused;
  } cases[] = {
      {"a dose of nothing", false, "get125", "0", true},
      {"a negative dose", false, "get125", "-1", true},
      {"no litres with a dose per hectolitre", false, "get126", "0", true},
      {"a dose that leaves a quantity", false, "get125", "0.5", false},
      {"an order's dose of nothing", true, "get125", "0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Farm f;
    treatments::OrderRecord r = c.order ? orderWith(f, 2, true) : f.newApplication();
    // A dose per hectolitre on slot 1, so the litres field also decides its quantity.
    r.productSlots[0].cmxhl = 0.25;
    OrderEditor editor(f.s(), r, QStringLiteral("Alta"));
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    editor.folder()->setCurrentIndex(1);
    // Ticking the edit box opens the slot's fields for typing.
    editor.editBox(0)->setChecked(true);
    // Cleared so that only the prompts from this typing are counted.
    f.fakes.prompter.shown.clear();
    dlg::type(&editor, c.field, QString::fromLatin1(c.typed), dlg::Typing::Replace);
    auto* field = editor.findChild<ui::TGet*>(QString::fromLatin1(c.field));
    EXPECT_EQ(field->isRefused(), c.refused);
    EXPECT_EQ(field->hasFocus(), c.refused);
    if (c.refused) {
      ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
      EXPECT_EQ(f.fakes.prompter.shown[0].text, treatments::kSlotQuantityNotPositive);
      // The refused field still buffers the typed number.
      ASSERT_TRUE(field->bufferValue());
      EXPECT_DOUBLE_EQ(field->bufferValue()->num, std::atof(c.typed));
      EXPECT_DOUBLE_EQ(editor.quantity(0)->value().num, 8);
      // Aceptar with a refused field leaves the editor open, puts focus back in the field and
      // writes nothing.
      dlg::click(editor, "btn101");
      EXPECT_TRUE(editor.isVisible());
      EXPECT_TRUE(field->hasFocus());
      EXPECT_EQ(f.count(tables::APLICA::kName), 0);
    } else {
      EXPECT_TRUE(f.fakes.prompter.shown.empty());
      // An accepted dose recomputes the quantity, so it is no longer 8.
      EXPECT_NE(editor.quantity(0)->value().num, 8);
    }
  }
}

TEST(OrderWindows, VerModOpensTheRegisterEnclosureDialogOnTheCurrentRow) {
  Farm f;
  whenShown(QStringLiteral("ELIGERECINTOS"), [&f](QWidget* d) {
    auto* grid = child<platform::gui::DataGrid>(d, "grid509");
    // Makes row 1, enc2, the current row without choosing it.
    grid->setCurrentIndex(grid->model()->index(1, 0));
    // The register's enclosure dialog opens on the current row's enclosure; its area to treat is
    // changed from 3 to 2.5 and saved.
    whenShown(QStringLiteral("CUADER"), [](QWidget* w) {
      auto* dialog = static_cast<farmregister::EnclosureDialog*>(w);
      EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Ver/Modificar datos de recinto SIGPAC"));
      EXPECT_EQ(dialog->values().identifi.trimmed(), QStringLiteral("1-2"));
      dialog->values().superTra = 2.5;
      EXPECT_TRUE(dialog->save());
      dialog->accept();
    });
    QTest::mouseClick(child<QPushButton>(d, "btn105"), Qt::LeftButton);
    // Footer column 9 sums the areas to treat: 1 + 2.5 = 3.5.
    EXPECT_DOUBLE_EQ(grid->cursorModel()->footerSum(9), 3.5);  // the surfaces to treat, again summed
    grid->cursorModel()->toggleSelection(1);
    QTest::mouseClick(child<QPushButton>(d, "btn102"), Qt::LeftButton);
  });
  // The chooser returns enc2, and the register row keeps the 2.5 written through the dialog.
  EXPECT_EQ(treatments::ELIGERECINTOS(f.s(), 2026, nullptr), std::vector<uint32_t>{f.enc2});
  Cursor& c = f.s().cursor(alias::CUADERNO);
  c.go(f.enc2);
  EXPECT_DOUBLE_EQ(c.get(tables::CUADERNO::SuperTra), 2.5);
}

}  // namespace
