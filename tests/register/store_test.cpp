// The register's writes on real tables: a treatment entry shared out over the selected
// enclosures, refusals that keep the dialog's values, the deletion and efficacy change of a
// whole entry that never reach another holding, and group-total rows.
#include <gtest/gtest.h>

#include <QTabWidget>

#include "register/irrigation_entries.h"
#include "register/register.h"
#include "register/section_entries.h"
#include "register/treatment_dialog.h"
#include "register_testing.h"
#include "ui/tget.h"

using namespace registertest;
using namespace farmregister;
using Kind = testsupport::Shown::Kind;

namespace {

// Builds the entry's header for the tests. The default year is the campaign written to every row's
// CAMPANA. The fixed date and stamp of 10:11:12 come back unchanged on each row. Only the part of
// objeto before the colon, "Cu", reaches the Objeto column.
TreatmentHeader header(int year = 2022) {
  TreatmentHeader h;
  h.year = year;
  h.fecha = Date::fromYmd(2022, 3, 15);
  h.hora = QStringLiteral("10:11:12");
  h.objeto = QStringLiteral("Cu: Cultivo");
  h.nifApli = QStringLiteral("12345678Z");
  return h;
}

// Builds a product slot with a per-hectare dose, a price and a 100-litre rate. The totals are
// derived from the dose and then from the litres over the given surface, so the dialog's figures
// exist before any save shares them out.
ProductSlot product(const char* name, double dose, double price, double surface) {
  ProductSlot s;
  s.nRegistro = QStringLiteral("25000");
  s.nombre = QString::fromLatin1(name);
  s.dosis = dose;
  s.precio = price;
  s.litros = 100;
  recomputeFromDose(s, surface);
  recomputeFromLitres(s, surface);
  return s;
}

// Holding 1 has a 1 ha row (a) and a 3 ha row (b), so a selection of both has S = 4. Holding 2 has
// a 5 ha row (other), which the tests check is never touched. The register is left open on holding
// 1 for 2022.
struct TwoEnclosures : Register {
  uint32_t a, b, other;
  TwoEnclosures() {
    holding(1, "LOS OLIVOS");
    holding(2, "LA VEGA");
    a = enclosureRow(2022, 1, 1, 1, 1.0);
    b = enclosureRow(2022, 1, 1, 2, 3.0);
    other = enclosureRow(2022, 2, 1, 1, 5.0);
    openRegister(2022, 1);
  }
};

// Each selected enclosure gets one row per product, ordered by enclosure and then by product. The
// quantity is the enclosure's share of the total: COBRE at dose 2 over 4 ha is 8, giving 8 × 1/4 =
// 2 and 8 × 3/4 = 6. The amount is quantity × price, so 2 × 10 = 20 and 6 × 10 = 60.
TEST(TreatmentEntry, RowsPerEnclosureAndProductWithTheirShares) {
  TwoEnclosures f;
  Slots p;
  p[0] = product("COBRE", 2.0, 10.0, 4.0);
  p[1] = product("AZUFRE", 1.0, 4.0, 4.0);
  // Answers the save's single confirmation question with Yes.
  f.fakes.prompter.answers = {true};
  const EntryOutcome out = saveTreatmentEntry(f.s(), header(), p, {f.a, f.b});
  EXPECT_EQ(out.result, EntryResult::Saved);
  EXPECT_EQ(out.rows, 4);
  EXPECT_EQ(f.column(al::CUADER1, Trt::FitoNom), (QStringList{"COBRE", "AZUFRE", "COBRE", "AZUFRE"}));
  EXPECT_EQ(f.numbers(al::CUADER1, Trt::FitoCan), (std::vector<double>{2.0, 1.0, 6.0, 3.0}));
  EXPECT_EQ(f.numbers(al::CUADER1, Trt::Importe), (std::vector<double>{20.0, 4.0, 60.0, 12.0}));
  EXPECT_EQ(f.numbers(al::CUADER1, Trt::Dosis), (std::vector<double>{2.0, 1.0, 2.0, 1.0}));
  EXPECT_EQ(f.numbers(al::CUADER1, Trt::LitrosCal), (std::vector<double>{100, 100, 100, 100}));  // the rate, not a share
  EXPECT_EQ(f.column(al::CUADER1, Trt::NRecinto), (QStringList{"1", "1", "2", "2"}));
  EXPECT_EQ(f.column(al::CUADER1, Trt::Cultivo), (QStringList{"OLIVO", "OLIVO", "OLIVO", "OLIVO"}));
  EXPECT_EQ(f.column(al::CUADER1, Trt::Objeto), (QStringList{"Cu", "Cu", "Cu", "Cu"}));
  EXPECT_EQ(f.column(al::CUADER1, Trt::Hora), QStringList(4, QStringLiteral("10:11:12")));
  EXPECT_EQ(f.column(al::CUADER1, Trt::CAMPANA), QStringList(4, QStringLiteral("2022")));
}

// A No to the confirmation gives Cancelled. An empty product set is Refused with the zero-quantity
// message. Neither case writes a row.
TEST(TreatmentEntry, NoAndZeroQuantityWriteNothingAndKeepTheDialog) {
  TwoEnclosures f;
  Slots p;
  f.fakes.prompter.answers = {false};
  p[0] = product("COBRE", 2.0, 10.0, 4.0);
  EXPECT_EQ(saveTreatmentEntry(f.s(), header(), p, {f.a}).result, EntryResult::Cancelled);
  Slots none;
  f.fakes.prompter.answers = {true};
  EXPECT_EQ(saveTreatmentEntry(f.s(), header(), none, {f.a}).result, EntryResult::Refused);
  EXPECT_EQ(f.fakes.prompter.lastText(), kZeroQuantity);
  EXPECT_TRUE(f.column(al::CUADER1, Trt::FitoNom).isEmpty());
}

TEST(TreatmentEntry, AFigureTooWideRefusesTheWholeEntry) {
  TwoEnclosures f;
  Slots p;
  p[0] = product("COBRE", 2.0, 10.0, 4.0);
  p[0].precio = 99999.99;  // amount 799999.92 does not fit Importe (8,2)
  // Recomputes the amount from the new price so the oversized figure is what the save sees.
  recomputeFromPrice(p[0]);
  f.fakes.prompter.answers = {true};
  // The width check covers the whole entry, so no enclosure gets a row once one figure fails.
  EXPECT_EQ(saveTreatmentEntry(f.s(), header(), p, {f.a, f.b}).result, EntryResult::Refused);
  EXPECT_TRUE(f.fakes.prompter.lastText().contains(QStringLiteral("no cabe en el campo"))) << f.fakes.prompter.lastText().toStdString();
  EXPECT_TRUE(f.column(al::CUADER1, Trt::FitoNom).isEmpty());
}

TEST(TreatmentEntry, GroupRowWithItsMembersIsRefused) {
  TwoEnclosures f;
  // A group row has plot 0 and enclosure 0, the identifier TODAS, and its members' summed 4 ha.
  const uint32_t group = f.enclosureRow(2022, 1, 0, 0, 4.0, " ", "TODAS");
  Slots p;
  p[0] = product("COBRE", 2.0, 10.0, 4.0);
  f.fakes.prompter.answers = {true};
  // Choosing a group row together with one of its own members is refused, and nothing is written.
  EXPECT_EQ(saveTreatmentEntry(f.s(), header(), p, {group, f.a}).result, EntryResult::Refused);
  EXPECT_TRUE(f.column(al::CUADER1, Trt::FitoNom).isEmpty());
  // the group row alone shares by its own summed surface
  f.fakes.prompter.answers = {true};
  EXPECT_EQ(saveTreatmentEntry(f.s(), header(), p, {group}).rows, 1);
  // 8 is dose 2 × the group row's 4 ha, with that row taking the whole share.
  EXPECT_EQ(f.numbers(al::CUADER1, Trt::FitoCan), std::vector<double>{8.0});
}

TEST(TreatmentEntry, ALockedEnclosureIsSkippedWithTheMessage) {
  TwoEnclosures f;
  // A second workspace on the same files acts as another station, and its record lock blocks this
  // program.
  platform::db::Workspace other(f.path());  // another station keeps the first enclosure locked
  platform::db::Cursor& held = other.open(std::string(Enc::kName), std::string(Enc::kName));
  held.go(f.a);
  ASSERT_TRUE(held.lock());
  Slots p;
  p[0] = product("COBRE", 2.0, 10.0, 4.0);
  f.fakes.prompter.answers = {true};
  const EntryOutcome out = saveTreatmentEntry(f.s(), header(), p, {f.a, f.b});
  // The locked enclosure gets no row and is counted as skipped, while the other enclosure is still
  // saved.
  EXPECT_EQ(out.rows, 1);
  EXPECT_EQ(out.skipped, 1);
  EXPECT_EQ(f.column(al::CUADER1, Trt::NRecinto), QStringList{"2"});
  EXPECT_EQ(f.numbers(al::CUADER1, Trt::FitoCan), std::vector<double>{6.0});  // S stays the selection's
}

// The save holds every enclosure while its rows go in and lets go of them after; a row this
// program held before (a change dialog open on it) stays held.
TEST(TreatmentEntry, TheSaveReleasesTheEnclosuresItLockedAndKeepsOneHeldBefore) {
  TwoEnclosures f;
  // The program's own enclosures cursor holds b before the save, the way an open change dialog
  // would.
  Cursor& mine = f.c(al::CUADERNO);
  mine.go(f.b);
  ASSERT_TRUE(mine.lock());
  Slots p;
  p[0] = product("COBRE", 2.0, 10.0, 4.0);
  f.fakes.prompter.answers = {true};
  EXPECT_EQ(saveTreatmentEntry(f.s(), header(), p, {f.a, f.b}).rows, 2);
  platform::db::Workspace other(f.path());
  Cursor& theirs = other.open(std::string(Enc::kName), std::string(Enc::kName));
  theirs.go(f.a);
  // a was locked only for the save, so another station can take it afterwards.
  EXPECT_TRUE(theirs.lock());
  theirs.go(f.b);
  // b stays held because the save did not take that lock, so it does not release it.
  EXPECT_FALSE(theirs.lock());
  theirs.go(f.other);
  // The other holding's row was never locked.
  EXPECT_TRUE(theirs.lock());
  EXPECT_TRUE(f.c(al::CUADERNO).table().isLocked(f.b));
  // Both rows free: locked together as one run, released together.
  mine.go(f.b);
  mine.unlock();
  theirs.unlockAll();
  // Adjacent record numbers make a and b one run. They are passed in reverse order so the run is
  // formed regardless of selection order.
  ASSERT_EQ(f.b, f.a + 1);
  f.fakes.prompter.answers = {true};
  EXPECT_EQ(saveTreatmentEntry(f.s(), header(), p, {f.b, f.a}).rows, 2);
  for (uint32_t r : {f.a, f.b}) {
    theirs.go(r);
    EXPECT_TRUE(theirs.lock()) << r;
  }
  // After the second save, this program's table keeps no lock on a.
  EXPECT_FALSE(f.c(al::CUADERNO).table().isLocked(f.a));
}

}  // namespace

// Another station deletes a register enclosure row. args: folder, record. Exit code 0 once done.
AGRO_CHILD(register_delete_enclosure) {
  // Runs in a child process. Exit code 2 means the record lock was not obtained and 100 means an
  // exception, whose text goes to stderr.
  try {
    storetest::ChildStation other(args.at(0));
    Cursor& c = other.store.cursor(al::CUADERNO);
    c.go(static_cast<uint32_t>(std::stoul(args.at(1))));
    {
      // The deletion mark is set while the record lock is held. The commit follows once the lock's
      // scope has closed.
      data::SaveLock lock(c, data::SaveLock::Record, other.clock);
      if (!lock) return 2;
      c.markDeleted();
    }
    c.commit();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 100;
  }
}

namespace {

// 1 ha and 3 ha selected, then the 1 ha row deleted by another station: no section writes a
// row for it or gives it a share, and the treatment dialog's S is the 3 ha left.
TEST(SelectedRows, ARowAnotherStationDeletedTakesNoEntryAndNoShare) {
  TwoEnclosures f;
  // The selection is global and outlives a test, so it is cleared here and again at the end.
  selection().clear();
  for (uint32_t n : {f.a, f.b}) {
    f.c(al::CUADERNO).go(n);
    // Adds the enclosure row at the cursor's current position.
    selection().add(enclosureRow(f.c(al::CUADERNO)));
  }
  f.c(al::CUADERNO).commit();
  // Deletes a from another process and expects a single exit code of 0.
  ASSERT_EQ(testsupport::runChildren("register_delete_enclosure", {{f.path(), std::to_string(f.a)}}), std::vector<int>{0});
  // Reopens the register so its cursors reflect the row the other station deleted.
  f.openRegister(2022, 1);

  {
    TreatmentDialog d(f.s(), 2022, QString(), QStringLiteral("Alta"));
    auto* s = d.findChild<ui::TGet*>(QStringLiteral("field129"));
    ASSERT_NE(s, nullptr);
    // The dialog's S field uses a decimal comma. It holds only the 3 ha of b, because the deleted
    // a no longer counts.
    EXPECT_EQ(s->cText().trimmed(), QStringLiteral("3,0000"));
  }
  Slots p;
  p[0] = product("COBRE", 2.0, 10.0, 3.0);
  f.fakes.prompter.answers = {true};
  // Only b gets a row, and its share is 2 × 3 = 6.
  EXPECT_EQ(saveTreatmentEntry(f.s(), header(), p, selection().records()).rows, 1);
  EXPECT_EQ(f.column(al::CUADER1, Trt::NRecinto), QStringList{"2"});
  EXPECT_EQ(f.numbers(al::CUADER1, Trt::FitoCan), std::vector<double>{6.0});

  using Har = tables::CUADER3;
  Cursor& harvest = f.c(al::CUADER3);
  HarvestValues h;
  h.fecha = Date::fromYmd(2022, 10, 1);
  h.kilos = 1000;
  f.fakes.prompter.answers = {true};
  // The harvest section also writes a single row, and only for enclosure 2.
  EXPECT_EQ(SALVARCUADER3(f.fakes.services(), {harvest, f.c(al::CUADERNO), f.c(al::EXPLOTA)}, h, true, 2022, selection().records()).rows,
            1);
  EXPECT_EQ(f.numbers(al::CUADER3, Har::Kilos), std::vector<double>{1000});
  EXPECT_EQ(f.column(al::CUADER3, Har::NRecinto), QStringList{"2"});

  using Irr = tables::CUADER6;
  IrrigationValues v;
  v.fecha = Date::fromYmd(2022, 6, 1);
  v.totalM3 = 400;
  v.importe = 100;
  f.fakes.prompter.answers = {true};
  // The irrigation section likewise gives its whole 400 m³ to the one remaining row.
  EXPECT_EQ(saveIrrigationEntry(f.fakes.services(), f.c(al::CUADER6), f.c(al::CUADERNO), v, QStringLiteral("10:11:12"), 2022,
                                selection().records())
                .rows,
            1);
  EXPECT_EQ(f.numbers(al::CUADER6, Irr::TotalM3), std::vector<double>{400});
  selection().clear();
}

// The whole entry is every row of the current row's holding and campaign that has the same date
// and stamp. The other rows differ in exactly one of these.
TEST(WholeEntry, DeleteSparesAnotherHoldingsRowWithTheSameStamp) {
  TwoEnclosures f;
  const Date day = Date::fromYmd(2022, 3, 15);
  const uint32_t first = f.treatment(2022, 1, 1, 1, day, "10:11:12", "COBRE");
  f.treatment(2022, 1, 1, 2, day, "10:11:12", "COBRE");
  f.treatment(2022, 2, 1, 1, day, "10:11:12", "OTRO");    // same date and stamp, other holding
  f.treatment(2021, 1, 1, 1, day, "10:11:12", "ANTES");   // same holding, other campaign
  f.treatment(2022, 1, 1, 1, day, "10:11:13", "SIGUE");   // another entry
  f.c(al::CUADER1).go(first);
  f.fakes.prompter.answers = {true};
  // Returns how many rows were deleted.
  EXPECT_EQ(BORRAMISMODIA(f.s(), f.c(al::CUADER1), QStringLiteral("Tratamiento: 15-03-2022")), 2);
  // The count appears in the message padded to three places.
  EXPECT_EQ(f.fakes.prompter.lastText(), QStringLiteral("Se han eliminado   2 registros."));
  EXPECT_EQ(f.column(al::CUADER1, Trt::FitoNom), (QStringList{"OTRO", "ANTES", "SIGUE"}));
}

TEST(WholeEntry, NoDeletesNothingAndALockedRowEndsWhenTheUserGivesUp) {
  TwoEnclosures f;
  const Date day = Date::fromYmd(2022, 3, 15);
  const uint32_t first = f.treatment(2022, 1, 1, 1, day, "10:11:12", "COBRE");
  const uint32_t second = f.treatment(2022, 1, 1, 2, day, "10:11:12", "COBRE");
  f.c(al::CUADER1).go(first);
  f.fakes.prompter.answers = {false};
  // A No returns -1 and leaves both rows in place.
  EXPECT_EQ(BORRAMISMODIA(f.s(), f.c(al::CUADER1), QString()), -1);
  EXPECT_EQ(f.column(al::CUADER1, Trt::FitoNom).size(), 2);

  platform::db::Workspace other(f.path());
  platform::db::Cursor& held = other.open(std::string(Trt::kName), std::string(Trt::kName));
  held.go(second);
  ASSERT_TRUE(held.lock());
  f.fakes.prompter.answers = {true, false};  // delete: yes; try again: no
  // The first row is deleted. The second, locked by the other station, is given up after the retry
  // is declined, so the count is 1.
  EXPECT_EQ(BORRAMISMODIA(f.s(), f.c(al::CUADER1), QString()), 1);
  int failures = 0;
  for (const auto& m : f.fakes.prompter.shown) failures += m.text == data::kCannotDelete;
  // Counts how many times the cannot-delete message was shown while the locked row was retried.
  EXPECT_EQ(failures, 3);
  EXPECT_EQ(f.column(al::CUADER1, Trt::NRecinto), QStringList{"2"});  // the first stays deleted
}

TEST(WholeEntry, EfficacyOfTheEntryOnly) {
  TwoEnclosures f;
  const Date day = Date::fromYmd(2022, 3, 15);
  const uint32_t first = f.treatment(2022, 1, 1, 1, day, "10:11:12", "COBRE");
  f.treatment(2022, 1, 1, 2, day, "10:11:12", "COBRE");
  f.treatment(2022, 2, 1, 1, day, "10:11:12", "OTRO");
  f.c(al::CUADER1).go(first);
  f.fakes.prompter.answers = {true};
  // Only the two rows of holding 1 in this entry are changed. The other holding's row with the
  // same stamp keeps an empty efficacy.
  EXPECT_EQ(modifyEntryEfficacy(f.s(), f.c(al::CUADER1), QStringLiteral("t"), QStringLiteral("Buena     ")), 2);
  EXPECT_EQ(f.column(al::CUADER1, Trt::Eficacia), (QStringList{"Buena", "Buena", ""}));
  EXPECT_EQ(f.fakes.prompter.lastText(), QStringLiteral("Se han modificado   2 registros."));
}

TEST(GroupRow, SumsTheLetterOnceAndCopiesTheCurrentRow) {
  Register f;
  f.holding(1, "LOS OLIVOS");
  f.enclosureRow(2022, 1, 1, 1, 1.0, "A");
  f.enclosureRow(2022, 1, 1, 2, 3.0, "A");
  f.enclosureRow(2022, 1, 1, 3, 7.0, "B");
  f.openRegister(2022, 1);
  // Saves a TODAS row for letter A that copies the current row, giving 1 + 3 = 4 ha. B's 7 ha is
  // left out.
  ASSERT_TRUE(saveGroupRow(f.s().services(), f.c(al::CUADERNO), 2022));
  f.openRegister(2022, 1);
  ASSERT_TRUE(saveGroupRow(f.s().services(), f.c(al::CUADERNO), 2022));  // a second TODAS A: still 4, not 8
  EXPECT_EQ(f.column(al::CUADERNO, Enc::Identifi), (QStringList{"111", "112", "113", "TODAS", "TODAS"}));
  EXPECT_EQ(f.numbers(al::CUADERNO, Enc::SuperTra), (std::vector<double>{1, 3, 7, 4, 4}));
  EXPECT_EQ(f.column(al::CUADERNO, Enc::Identi2), (QStringList{"A", "A", "B", "A", "A"}));
  // Group rows are written with an empty plot number.
  EXPECT_EQ(f.column(al::CUADERNO, Enc::NParcela), (QStringList{"1", "1", "1", "", ""}));
  const SurfaceTotals t = surfaceTotals(enclosureRows(f.s(), 2022, n4(1)));
  // The scoped rows total 1 + 3 + 7 = 11 ha, and the TODAS rows add nothing.
  EXPECT_DOUBLE_EQ(t.toTreat, 11);
  // The window's totals, read from the scoped rows, leave out group rows however typed.
  f.enclosureRow(2022, 1, 9, 9, 5.0, "C", " todas");
  f.openRegister(2022, 1);
  EXPECT_DOUBLE_EQ(surfaceTotals(f.c(al::CUADERNO)).toTreat, 11);
  EXPECT_DOUBLE_EQ(surfaceTotals(f.c(al::CUADERNO)).sigpac, 12.5);
}

// Enclosures whose sums are more than a row holds: the group row is refused in the user's
// terms and nothing is written.
TEST(GroupRow, SumsBeyondTheRowsFieldsAreRefusedWhole) {
  Register f;
  f.holding(1, "LOS OLIVOS");
  f.enclosureRow(2022, 1, 1, 1, 600.0, "A");
  f.enclosureRow(2022, 1, 1, 2, 400.0, "A");
  f.openRegister(2022, 1);
  // The sums exceed what the row's fields can hold, so saveGroupRow returns false and writes
  // nothing.
  EXPECT_FALSE(saveGroupRow(f.s().services(), f.c(al::CUADERNO), 2022));
  EXPECT_EQ(f.fakes.prompter.lastText(),
            QStringLiteral("La superficie SIGPAC de la agrupación TODAS A sería 1.001,0000 ha y el programa solo puede "
                           "guardar hasta 999,9999 ha.\nNo se ha grabado la agrupación: sus recintos suman más de lo que "
                           "puede guardar."));
  // The refusal also sounds two tones.
  EXPECT_EQ(f.fakes.sound.tones.size(), 2u);
  // Only the two member rows remain.
  EXPECT_EQ(f.column(al::CUADERNO, Enc::Identifi), (QStringList{"111", "112"}));
}

}  // namespace
