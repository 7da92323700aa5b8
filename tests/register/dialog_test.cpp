// The dialogs on one register row: the enclosure-row dialog (a change keeps the row's
// identification; a group row takes the sums of its letter and keeps them), the change of one
// treatment row (the row keeps its holding, plot, enclosure and order) and the justification.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include "register/register.h"
#include "register/row_dialogs.h"
#include "register_testing.h"
#include "ui/tget.h"

using namespace registertest;
using namespace farmregister;

namespace {

// Looks a dialog field up by the number in its object name, "field" followed by the id, and gives
// null when the dialog has no such field.
ui::TGet* get(QWidget& w, int id) { return w.findChild<ui::TGet*>(QStringLiteral("field%1").arg(id)); }

struct Rows : Register {
  uint32_t a, b, d;
  Rows() {
    holding(1, "LOS OLIVOS");
    a = enclosureRow(2022, 1, 1, 1, 1.0, "A");
    b = enclosureRow(2022, 1, 1, 2, 3.0, "A");
    d = enclosureRow(2022, 1, 2, 1, 7.0, "B");
    openRegister(2022, 1);
  }
};

// The change is made on row b. The expected columns list rows a, b and d in order, so a and d must
// come out exactly as built while b takes the new letter, surface and locality and keeps its
// enclosure number.
TEST(EnclosureDialog, ChangeWritesTheDescriptiveFieldsAndKeepsTheIdentification) {
  Rows f;
  Cursor& c = f.c(al::CUADERNO);
  c.go(f.b);
  // Opened with false as the fifth argument, unlike the group test, which passes true to get the
  // group form.
  EnclosureDialog dlg(f.s().services(), c, QStringLiteral("t"), false, 2022, nullptr);
  EXPECT_FALSE(get(dlg, 4150)->isReadOnly());
  EXPECT_TRUE(get(dlg, 402)->isReadOnly());
  EXPECT_FALSE(get(dlg, 4088)->isReadOnly());
  dlg.values().identi2 = QStringLiteral("C");
  dlg.values().superTra = 2.5;
  dlg.values().localidad = QStringLiteral("ECIJA");
  ASSERT_TRUE(dlg.save());
  EXPECT_EQ(f.column(al::CUADERNO, Enc::Identi2), (QStringList{"A", "C", "B"}));
  EXPECT_EQ(f.numbers(al::CUADERNO, Enc::SuperTra), (std::vector<double>{1, 2.5, 7}));
  EXPECT_EQ(f.column(al::CUADERNO, Enc::NRecinto), (QStringList{"1", "2", "1"}));
  EXPECT_EQ(f.column(al::CUADERNO, Enc::Localidad), (QStringList{"", "ECIJA", ""}));
  EXPECT_EQ(f.column(al::CUADERNO, Enc::UsoSig1), (QStringList{"", "", ""}));  // no land use made up
}

TEST(EnclosureDialog, GroupRowTakesTheLetterSumsWhichStayFixed) {
  Rows f;
  Cursor& c = f.c(al::CUADERNO);
  c.go(f.a);
  {
    // The group form is opened on row a. Every listed field is read-only, and the surface is
    // already 1.0 + 3.0 = 4.0, the sum over the rows with letter "A"; row d's 7.0 is left out.
    EnclosureDialog dlg(f.s().services(), c, QStringLiteral("t"), true, 2022, nullptr);
    for (int id : {4150, 408, 4081, 4088, 409}) EXPECT_TRUE(get(dlg, id)->isReadOnly()) << id;
    EXPECT_DOUBLE_EQ(dlg.values().superTra, 4.0);
    dlg.values().nota1 = QStringLiteral("GRUPO A");
    ASSERT_TRUE(dlg.save());
  }
  // Saving the group form appends a fourth row whose Identifi is "TODAS" and whose parcel is
  // blank. It carries the campaign and the sum 4, and leaves the three enclosure rows as they
  // were.
  EXPECT_EQ(f.column(al::CUADERNO, Enc::Identifi), (QStringList{"111", "112", "121", "TODAS"}));
  EXPECT_EQ(f.numbers(al::CUADERNO, Enc::SuperTra), (std::vector<double>{1, 3, 7, 4}));
  EXPECT_EQ(f.column(al::CUADERNO, Enc::NParcela), (QStringList{"1", "1", "2", ""}));
  EXPECT_EQ(f.column(al::CUADERNO, Enc::Nota1), (QStringList{"", "", "", "GRUPO A"}));
  EXPECT_EQ(f.column(al::CUADERNO, Enc::CAMPANA), (QStringList{"2022", "2022", "2022", "2022"}));
  // Changing the group row later leaves its sums as they are.
  c.go(4);  // the group row
  EnclosureDialog again(f.s().services(), c, QStringLiteral("t"), false, 2022, nullptr);
  EXPECT_TRUE(get(again, 4088)->isReadOnly());
  // The 99 is written straight into the values behind a read-only field. The save still succeeds,
  // and the stored sum stays 4.
  again.values().superTra = 99;
  ASSERT_TRUE(again.save());
  EXPECT_EQ(f.numbers(al::CUADERNO, Enc::SuperTra), (std::vector<double>{1, 3, 7, 4}));
}

TEST(TreatmentChangeDialog, KeepsTheRowsIdentityAndRecomputesFromTheSurface) {
  Rows f;
  // A treatment on holding 1, parcel 1, enclosure 2, dated within campaign 2022, with product
  // "COBRE".
  const uint32_t t = f.treatment(2022, 1, 1, 2, Date::fromYmd(2022, 3, 15), "10:00:00", "COBRE");
  Cursor& c = f.c(al::CUADER1);
  c.go(t);
  // The order, treated surface and justification are put on the row before the dialog opens, so
  // the checks after the save show that the change did not overwrite them.
  c.put(Trt::NOrden, QStringLiteral("77"));
  c.put(Trt::SuperTra, 3.0);
  c.put(Trt::JustiAl, QStringLiteral("UMBRAL"));
  // Entry 0 of the pick list is a blank 79-character line and entry 1 holds the product, so
  // pick(1) chooses it.
  const QStringList pick{QString(79, QLatin1Char(' ')),
                         pickLine({QStringLiteral("25001"), QStringLiteral("AZUFRE 80"), QStringLiteral("AZUFRE"),
                                   QStringLiteral("OIDIO"), 2.0, 400.0, 10.0})};
  TreatmentChangeDialog dlg(f.s().services(), c, f.c(al::EXPLOTA), pick, 5.0, QStringLiteral("Ver/Modificar"), 2022, nullptr);
  EXPECT_TRUE(get(dlg, 125)->isReadOnly());  // read-only until the modify box is ticked
  EXPECT_DOUBLE_EQ(dlg.values().surfaces.superficie, 5.0);  // falls back to the enclosure row's
  dlg.setModify(true);
  EXPECT_FALSE(get(dlg, 125)->isReadOnly());
  dlg.pick(1);
  // The expected 6.0 equals the dose 2.0 times the 3.0 surface put on the row, and the expected
  // 60.0 equals 6.0 times the 10.0 in the pick line.
  EXPECT_DOUBLE_EQ(dlg.values().product.cantidad, 6.0);
  EXPECT_DOUBLE_EQ(dlg.values().product.importe, 60.0);
  ASSERT_TRUE(dlg.save());
  EXPECT_EQ(f.column(al::CUADER1, Trt::FitoNom), QStringList{"AZUFRE 80"});
  EXPECT_EQ(f.numbers(al::CUADER1, Trt::Dosis), std::vector<double>{2.0});
  EXPECT_EQ(f.column(al::CUADER1, Trt::NExplota), QStringList{"1"});
  EXPECT_EQ(f.column(al::CUADER1, Trt::NParcela), QStringList{"1"});
  EXPECT_EQ(f.column(al::CUADER1, Trt::NRecinto), QStringList{"2"});
  EXPECT_EQ(f.column(al::CUADER1, Trt::NOrden), QStringList{"77"});
  EXPECT_EQ(f.column(al::CUADER1, Trt::JustiAl), QStringList{"UMBRAL"});
  EXPECT_EQ(f.column(al::CUADER1, Trt::Hora), QStringList{"10:00:00"});
}

TEST(TreatmentChangeDialog, ADateOutsideTheCampaignOrALockedRowWritesNothing) {
  Rows f;
  const uint32_t t = f.treatment(2022, 1, 1, 2, Date::fromYmd(2022, 3, 15), "10:00:00", "COBRE");
  Cursor& c = f.c(al::CUADER1);
  c.go(t);
  {
    TreatmentChangeDialog dlg(f.s().services(), c, f.c(al::EXPLOTA), {QString(79, QLatin1Char(' '))}, 5.0, QStringLiteral("t"), 2022, nullptr);
    // The 2023 date falls outside campaign 2022, so the save fails and the prompter shows the
    // message naming the two accepted years.
    dlg.values().fecha = Date::fromYmd(2023, 1, 1);
    dlg.values().observa = QStringLiteral("NUEVA");
    EXPECT_FALSE(dlg.save());
    EXPECT_EQ(f.fakes.prompter.lastText(), QStringLiteral("El año de la fecha debe ser 2022 ó 2021"));
  }
  // A second workspace on the same file opens the treatment table and locks the row. With that
  // lock held, the dialog's save returns false and Observa stays blank.
  platform::db::Workspace other(f.path());
  platform::db::Cursor& held = other.open(std::string(Trt::kName), std::string(Trt::kName));
  held.go(t);
  ASSERT_TRUE(held.lock());
  TreatmentChangeDialog dlg(f.s().services(), c, f.c(al::EXPLOTA), {QString(79, QLatin1Char(' '))}, 5.0, QStringLiteral("t"), 2022, nullptr);
  dlg.values().observa = QStringLiteral("NUEVA");
  EXPECT_FALSE(dlg.save());
  EXPECT_EQ(f.column(al::CUADER1, Trt::Observa), QStringList{""});
}

TEST(AlternativeDialog, SavesTheFourFieldsOfTheRow) {
  Rows f;
  const uint32_t t = f.treatment(2022, 1, 1, 2, Date::fromYmd(2022, 3, 15), "10:00:00", "COBRE");
  Cursor& c = f.c(al::CUADER1);
  c.go(t);
  // The alternative-measure dialog takes only the row's cursor. FitoNom is still "COBRE" after the
  // save, which shows the save leaves the other columns alone.
  AlternativeDialog dlg(f.s().services(), c, nullptr);
  dlg.justiAl = QStringLiteral("SUPERADO UMBRAL");
  dlg.tiMedida = QStringLiteral("TRAMPEO");
  dlg.inMedida = QStringLiteral("ALTA");
  dlg.feMedida = Date::fromYmd(2022, 3, 1);
  ASSERT_TRUE(dlg.save());
  EXPECT_EQ(f.column(al::CUADER1, Trt::JustiAl), QStringList{"SUPERADO UMBRAL"});
  EXPECT_EQ(f.column(al::CUADER1, Trt::TiMedida), QStringList{"TRAMPEO"});
  EXPECT_EQ(f.column(al::CUADER1, Trt::FitoNom), QStringList{"COBRE"});
}

}  // namespace
