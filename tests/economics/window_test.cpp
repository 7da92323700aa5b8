// The expense and production dialogs driven through their widgets: an expense shared out over
// three selected plots, a production entry with a same-day breakdown, a lock failure that keeps
// the dialog open, and the refusal of a value its field cannot hold.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "data/tables.h"
#include "economics/economics.h"
#include "holdings/holdings_testing.h"
#include "support/dialogs.h"
#include "ui/tget.h"

using namespace holdingstest;
using namespace testsupport::dialogs;
using Kind = testsupport::Shown::Kind;
using platform::db::RowValues;
using Pr = tables::PRODU;
using Exp = tables::EXPLOTA;
namespace alias = tables::alias;

namespace {

// This fixture is holding 2 with plots 1, 2 and 3 given sizes 1, 2 and 3, plus one supplier in
// group 002. The lists are loaded and plot 1 of holding 2 is active.
struct EconomicsFarm : Farm {
  EconomicsFarm() {
    holding(2, "Cortijo El Alamo");
    plot(2, 1, "OLIVAR", 1);
    plot(2, 2, "VIÑA", 2);
    plot(2, 3, "HUERTA", 3);
    using Pro = tables::PROVEEDO;
    // Supplier A01's group 002 is what the expense test expects the group box to follow when A01
    // is chosen.
    s().cursor(alias::PROVEEDO)
        .append(RowValues()
                    .set(Pro::NExplota, "   1")
                    .set(Pro::Codigo, "A01")
                    .set(Pro::Nombre, "Agroquimicos del Sur")
                    .set(Pro::Nif, "B41000002")
                    .set(Pro::Grupo, "002"));
    holdings::CARGACODIGOS(s());
    holdings::CARGAPROVEEDO(s());
    activate(2, 1);
  }
  // Each plot is toggled once, so this selects all only when none were selected. The cursor is
  // left back on the first plot.
  void selectAll() {
    Cursor& p = s().cursor(alias::PARCELAS);
    for (p.goTop(); !p.eof(); p.skip()) holdings::shared().selection.toggle(p.get(tables::PARCELAS::NParcela), p.recno());
    p.goTop();
  }
};

}  // namespace

// 60 units at 2 plus 10 % VAT make 120 + 12 = 132. This is shared in proportion to the plots'
// sizes 1:2:3, giving quantities 10, 20 and 30 and totals 22, 44 and 66.
TEST(EconomicsWindow, AnExpenseSharedOutOverThreeSelectedPlots) {
  EconomicsFarm f;
  f.selectAll();
  // Answers are taken in order; the check at the end proves both questions were asked.
  f.fakes.prompter.answers = {true, true};  // the share-out, then adding the new concept
  onNextDialog([](QDialog* d) {
    EXPECT_TRUE(d->windowTitle().endsWith(QStringLiteral(" en varias fincas ")));
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("selectedCount"))->text(), QStringLiteral("3 Fincas seleccionadas"));
    auto* supplier = d->findChild<QComboBox*>(QStringLiteral("Proveedo"));
    supplier->setCurrentIndex(supplier->findText(QStringLiteral("A01 - Agroquimicos del Sur")));
    // setCurrentIndex does not emit activated, so the signal is sent by hand to run the dialog's
    // reaction to a user's choice.
    emit supplier->activated(supplier->currentIndex());
    EXPECT_EQ(d->findChild<QComboBox*>(QStringLiteral("Codigo"))->currentText(), QStringLiteral("002 - Fertilizantes y otros"));
    d->findChild<QComboBox*>(QStringLiteral("Concepto"))->setEditText(QStringLiteral("Abono foliar"));
    // Replace overwrites what the field held, so the typed digits are the whole value.
    type(d, "Precio", QStringLiteral("2"), Typing::Replace);
    type(d, "Cantidad", QStringLiteral("60"), Typing::Replace);
    type(d, "PorIVA", QStringLiteral("10"), Typing::Replace);
    // The total is shown with a decimal comma and recalculated as the fields change, before
    // Aceptar.
    EXPECT_EQ(d->findChild<ui::TGet*>(QStringLiteral("Total"))->text().trimmed(), QStringLiteral("132,00"));
    click<QAbstractButton>(d, "btnAccept", MustBe::Anything);
  });
  // GASTOS returns true once the entry is saved. One row is written for each selected plot.
  EXPECT_TRUE(economics::GASTOS(f.s(), QStringLiteral("Alta de nuevo apunte"), true, 2022, nullptr));
  EXPECT_EQ(f.column("GASTOS", "NParcela"), (QStringList{"1", "2", "3"}));
  EXPECT_EQ(f.numbers("GASTOS", "Cantidad"), (std::vector<double>{10, 20, 30}));
  EXPECT_EQ(f.numbers("GASTOS", "Importe"), (std::vector<double>{20, 40, 60}));
  EXPECT_EQ(f.numbers("GASTOS", "IVA"), (std::vector<double>{2, 4, 6}));
  EXPECT_EQ(f.numbers("GASTOS", "Total"), (std::vector<double>{22, 44, 66}));
  EXPECT_EQ(f.column("GASTOS", "NombrePr").first(), QStringLiteral("Agroquimicos del Sur"));
  EXPECT_EQ(f.column("GASTOS", "Codigo").first(), QStringLiteral("002"));
  // The concept was learnt once, numbered in its group.
  EXPECT_TRUE(f.column("CONCEPTO", "Concepto").contains(QStringLiteral("Abono foliar")));
  EXPECT_TRUE(f.fakes.prompter.answers.empty());
}

// The first Aceptar, with no group, is refused and the dialog stays open. After group 001 is
// chosen, a No to the share-out leaves GASTOS returning false with no rows.
TEST(EconomicsWindow, AnExpenseWithoutGroupStaysOpenAndNoToTheShareOutSavesNothing) {
  EconomicsFarm f;
  f.selectAll();
  f.fakes.prompter.answers = {false};  // No to the share-out; the concept of group 003 is known
  // The handler captures f to read the prompter's last message while the dialog is still open.
  onNextDialog([&f](QDialog* d) {
    click<QAbstractButton>(d, "btnAccept", MustBe::Anything);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(f.fakes.prompter.lastText(), QStringLiteral("Debe señalar un Grupo de Gastos/Ingresos"));
    auto* group = d->findChild<QComboBox*>(QStringLiteral("Codigo"));
    group->setCurrentIndex(group->findText(QStringLiteral("001 - Productos fitosanitarios")));
    emit group->activated(group->currentIndex());
    click<QAbstractButton>(d, "btnAccept", MustBe::Anything);
  });
  EXPECT_FALSE(economics::GASTOS(f.s(), QStringLiteral("Alta de nuevo apunte"), true, 2022, nullptr));
  EXPECT_TRUE(f.column("GASTOS", "NParcela").isEmpty());
}

// A new entry of 1500 at 100 % and 0.5 is worth 750. The holding's invoice counter 7 gives this
// entry number 8 and is itself advanced to 8.
TEST(EconomicsWindow, AProductionEntryWithASameDayBreakdown) {
  EconomicsFarm f;
  f.fakes.clock.current = QDateTime(QDate(2022, 10, 3), QTime(10, 0));
  Cursor& h = f.s().cursor(alias::EXPLOTA);
  // FactuL is switched on and the counter set on the holding row the fixture made active.
  data::saveFields(f.s().services(), h, RowValues().set(Exp::FactuL, true).set(Exp::NumFactu, "           7"));
  onNextDialog([](QDialog* d) {
    EXPECT_FALSE(d->findChild<QToolButton*>(QStringLiteral("btnBreakdown"))->isEnabled());  // a new entry
    // The number is shown right away, before anything is typed.
    EXPECT_EQ(d->findChild<ui::TGet*>(QStringLiteral("NumFactu"))->text().trimmed(), QStringLiteral("8"));
    type(d, "Producto", QStringLiteral("ACEITUNA"), Typing::Replace);
    type(d, "CantiBru", QStringLiteral("1500"), Typing::Replace);
    type(d, "Rendto", QStringLiteral("100"), Typing::Replace);
    type(d, "Precio", QStringLiteral("0.5"), Typing::Replace);
    click<QAbstractButton>(d, "btnAccept", MustBe::Anything);
  });
  ASSERT_TRUE(economics::PRODU(f.s(), QStringLiteral("Alta de nuevo apunte de producción"), true, 2022, nullptr));
  EXPECT_EQ(f.numbers("PRODU", "Importe"), (std::vector<double>{750}));
  // h is still on the holding, so this reads the counter the save advanced.
  EXPECT_EQ(h.get(Exp::NumFactu).trimmed(), QStringLiteral("8"));

  // Change it: a breakdown of 1000 at 90 % and 500 at 80 %.
  onNextDialog([](QDialog* d) {
    auto* button = d->findChild<QToolButton*>(QStringLiteral("btnBreakdown"));
    ASSERT_TRUE(button->isEnabled());
    // The breakdown dialog is expected as a child of d, and its handler is registered before the
    // button opens it.
    onNextDialog(
        [](QDialog* b) {
          type(b, "CantiBru1", QStringLiteral("1000"), Typing::Replace);
          type(b, "Rendto1", QStringLiteral("90"), Typing::Replace);
          type(b, "CantiBru2", QStringLiteral("500"), Typing::Replace);
          type(b, "Rendto2", QStringLiteral("80"), Typing::Replace);
          // (1000 × 90 + 500 × 80) / 1500 = 1300 / 1500, shown as 86,67.
          EXPECT_EQ(b->findChild<ui::TGet*>(QStringLiteral("totalYield"))->text().trimmed(), QStringLiteral("86,67"));
          click<QAbstractButton>(b, "btnAccept", MustBe::Anything);
        },
        d);
    // The click opens the breakdown dialog modally; its handler above fills and accepts it before
    // the click returns.
    QTest::mouseClick(button, Qt::LeftButton);
    // The indicator counts the two breakdown lines entered.
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("breakdownIndicator"))->text(), QStringLiteral("2"));
    click<QAbstractButton>(d, "btnAccept", MustBe::Anything);
  });
  ASSERT_TRUE(economics::PRODU(f.s(), QStringLiteral("Modificar apunte de producción"), false, 2022, nullptr));
  EXPECT_EQ(f.numbers("PRODU", "CantiBru"), (std::vector<double>{1500}));
  EXPECT_EQ(f.numbers("PRODU", "Rendto"), (std::vector<double>{86.67}));
  // 1500 × 86.67 / 100 = 1300.05. The net quantity comes from the rounded yield, not from 900 +
  // 400.
  EXPECT_EQ(f.numbers("PRODU", "Cantidad"), (std::vector<double>{1300.05}));
  // 1300.05 × 0.5 = 650.025, stored rounded to 650.03.
  EXPECT_EQ(f.numbers("PRODU", "Importe"), (std::vector<double>{650.03}));
  EXPECT_EQ(f.numbers("PRODU", "CantiBru2"), (std::vector<double>{500}));
  EXPECT_EQ(f.numbers("PRODU", "Cantidad1"), (std::vector<double>{900}));
}

// A breakdown accepted inside an entry that is then cancelled leaves the stored row as it was. A
// value of 100 typed into a field of two integer digits is refused in the field.
TEST(EconomicsWindow, ABreakdownOfACancelledEntryIsNotStoredAndOverflowsAreRefused) {
  EconomicsFarm f;
  f.fakes.clock.current = QDateTime(QDate(2022, 10, 3), QTime(10, 0));
  Cursor& entries = f.s().cursor(alias::PRODU);
  entries.append(RowValues()
                     .set(Pr::NExplota, "   2")
                     .set(Pr::NParcela, "  1")
                     .set(Pr::CAMPANA, "2022")
                     .set(Pr::Fecha, Date::fromYmd(2022, 10, 1))
                     .set(Pr::CantiBru, 100.0)
                     .set(Pr::Rendto, 100.0)
                     .set(Pr::Cantidad, 100.0));
  // The cursor is put on the one entry, which the edit call opens.
  entries.setOrder(Pr::Tag::UNO);
  entries.goTop();
  onNextDialog([&f](QDialog* d) {
    onNextDialog(
        [](QDialog* b) {
          type(b, "CantiBru2", QStringLiteral("50"), Typing::Replace);
          type(b, "Rendto2", QStringLiteral("50"), Typing::Replace);
          click<QAbstractButton>(b, "btnAccept", MustBe::Anything);
        },
        d);
    // This opens the breakdown dialog, whose handler enters 50 at 50 % and accepts it.
    click<QAbstractButton>(d, "btnBreakdown", MustBe::Anything);
    // 100 % in N 5,2: the third digit is refused where the user sees it.
    auto* share = d->findChild<QLineEdit*>(QStringLiteral("PorDC"));
    ASSERT_NE(share, nullptr);
    // Focus and a full selection make the typed keys replace the field's content.
    share->setFocus();
    share->selectAll();
    QTest::keyClicks(share, QStringLiteral("100"));
    // The tooltip must name the field's maximum, 99,99.
    EXPECT_NE(share->toolTip().indexOf(QStringLiteral("99,99")), -1) << share->toolTip().toStdString();
    // Rejecting cancels the whole entry after its breakdown was accepted.
    d->reject();
  });
  EXPECT_FALSE(economics::PRODU(f.s(), QStringLiteral("Modificar apunte de producción"), false, 2022, nullptr));
  // The accepted breakdown is not written, because its entry was cancelled.
  EXPECT_EQ(f.numbers("PRODU", "CantiBru2"), (std::vector<double>{0}));
  EXPECT_EQ(f.numbers("PRODU", "CantiBru"), (std::vector<double>{100}));
  EXPECT_EQ(f.numbers("PRODU", "PorDC"), (std::vector<double>{0}));
}

// A supplier and a concept appended after the lists were loaded can still be chosen. The chosen
// concept's price, 0.45, times the typed 1275 gives 573.75.
TEST(EconomicsWindow, TheListsFollowNewRowsAndAChosenConceptBringsItsPrice) {
  EconomicsFarm f;  // the lists were loaded when the holdings window opened
  using Pro = tables::PROVEEDO;
  using Con = tables::CONCEPTO;
  f.s().cursor(alias::PROVEEDO)
      .append(RowValues().set(Pro::NExplota, "   1").set(Pro::Codigo, "N01").set(Pro::Nombre, "Nuevo Proveedor").set(Pro::Grupo, "002"));
  f.s().cursor(alias::CONCEPTO)
      .append(RowValues().set(Con::NExplota, "   1").set(Con::NCodigo, "002").set(Con::NConcepto, " 90").set(Con::Concepto, "NITRATO AMONICO").set(Con::Precio, 0.45));
  onNextDialog([](QDialog* d) {
    // choose fails the expectation and returns false when the text is not in the box, so the
    // caller can close the dialog.
    auto choose = [d](const char* box, const QString& text) {
      auto* b = d->findChild<QComboBox*>(QString::fromLatin1(box));
      const int at = b->findText(text);
      EXPECT_GE(at, 0) << text.toStdString();
      if (at < 0) return false;
      b->setCurrentIndex(at);
      emit b->activated(at);
      return true;
    };
    if (!choose("Proveedo", QStringLiteral("N01 - Nuevo Proveedor"))) {  // added after the lists were made
      // Rejecting lets GASTOS return instead of waiting on a dialog nobody will close.
      d->reject();
      return;
    }
    EXPECT_EQ(d->findChild<QComboBox*>(QStringLiteral("Codigo"))->currentText(), QStringLiteral("002 - Fertilizantes y otros"));
    // The quantity is typed first, so the price the concept brings is applied to an existing 1275.
    type(d, "Cantidad", QStringLiteral("1275"), Typing::Replace);
    choose("Concepto", QStringLiteral("NITRATO AMONICO"));
    // The price is shown with four decimals.
    EXPECT_EQ(d->findChild<ui::TGet*>(QStringLiteral("Precio"))->text().trimmed(), QStringLiteral("0,4500"));
    click<QAbstractButton>(d, "btnAccept", MustBe::Anything);
  });
  EXPECT_TRUE(economics::GASTOS(f.s(), QStringLiteral("Alta de nuevo apunte"), true, 2022, nullptr));
  EXPECT_EQ(f.column("GASTOS", "Proveedo"), QStringList{"N01"});
  EXPECT_EQ(f.numbers("GASTOS", "Precio"), std::vector<double>{0.45});
  EXPECT_EQ(f.numbers("GASTOS", "Importe"), std::vector<double>{573.75});
}

// The entry keeps 30 characters of a concept: a typed one is held to 30 in the field itself,
// a 40-character name chosen from the catalogue is kept as its first 30, and a chosen name
// edited so that it is no longer the catalogue's is refused on Aceptar rather than cut.
TEST(EconomicsWindow, AConceptTypedPastWhatTheEntryKeepsIsRefusedInTheField) {
  // This name is 39 characters; one backspace leaves 38, the count the refusal message names.
  const QString longName = QStringLiteral("SULFATO DE POTASIO GRANULADO SACO DE 25");  // 39
  // This name is 36 characters, so 6 keys go past the 30 kept, and each one beeps.
  const QString typed = QStringLiteral("ABONO ORGANICO DE LOMBRIZ PELETIZADO");  // 36
  struct Case {
    const char* name;
    bool choose;           // the conceptBox is chosen from the list, else typed
    int backspaces;        // then shortened by these keys
    bool saved;
    QString stored;
    int beeps;
  };
  // Each case gives its name, whether the concept is chosen, the backspaces, whether it saves, the
  // stored text and the beeps expected.
  const Case cases[] = {
      {"typed past 30", false, 0, true, typed.left(30), 6},
      {"chosen from the list", true, 0, true, longName.left(30), 0},
      {"chosen, then edited", true, 1, false, QString(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh farm for each case keeps rows, prompts and the beep count from carrying over.
    EconomicsFarm f;
    using Con = tables::CONCEPTO;
    f.s().cursor(alias::CONCEPTO)
        .append(RowValues().set(Con::NExplota, "   1").set(Con::NCodigo, "002").set(Con::NConcepto, " 91").set(Con::Concepto, longName));
    // A No to adding the typed concept, asked once, lets the save go on.
    f.fakes.prompter.answers = {false};  // not added to the catalogue
    onNextDialog([&](QDialog* d) {
      auto* group = d->findChild<QComboBox*>(QStringLiteral("Codigo"));
      group->setCurrentIndex(group->findText(QStringLiteral("002 - Fertilizantes y otros")));
      emit group->activated(group->currentIndex());
      auto* conceptBox = d->findChild<QComboBox*>(QStringLiteral("Concepto"));
      QLineEdit* edit = conceptBox->lineEdit();
      // A chosen concept is shown whole, longer than what the entry keeps.
      if (c.choose) {
        conceptBox->setCurrentIndex(conceptBox->findText(longName));
        emit conceptBox->activated(conceptBox->currentIndex());
        EXPECT_EQ(conceptBox->currentText(), longName);  // shown whole
      } else {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        // Only the first 30 typed characters reach the box.
        EXPECT_EQ(conceptBox->currentText(), typed.left(30));
        EXPECT_EQ(edit->toolTip(), QStringLiteral("Este campo admite como máximo 30 caracteres."));
      }
      edit->setFocus();
      // The cursor goes to the end with no selection, so each backspace removes the last
      // character.
      edit->end(false);
      for (int i = 0; i < c.backspaces; ++i) QTest::keyClick(edit, Qt::Key_Backspace);
      click<QAbstractButton>(d, "btnAccept", MustBe::Anything);
      // The edited name is refused, the dialog stays open with the message, and it is then closed
      // by hand.
      if (!c.saved) {
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(f.fakes.prompter.lastText(),
                  QStringLiteral("El concepto admite como máximo 30 caracteres y tiene 38: acórtelo o elíjalo de la lista."));
        d->reject();
      }
    });
    // GASTOS returns true only for the two cases that saved.
    EXPECT_EQ(economics::GASTOS(f.s(), QStringLiteral("Alta de nuevo apunte"), true, 2022, nullptr), c.saved);
    // A saved concept is stored as its first 30 characters.
    EXPECT_EQ(f.column("GASTOS", "Concepto"), c.saved ? QStringList{c.stored} : QStringList{});
    // Only the typed case beeps, once for each character refused.
    EXPECT_EQ(f.fakes.sound.beeps, c.beeps);
  }
}
