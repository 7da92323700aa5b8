// Notes files: the exact file form, and the names of holdings and plots kept apart (holding 12
// and plot 2 of holding 1 used to share "12.DBI"), old files still read and moved on.
#include <gtest/gtest.h>

#include <QFile>
#include <filesystem>

#include "data/tables.h"
#include "holdings/notes_logic.h"
#include "holdings_testing.h"
#include "platform/db/error.h"

using namespace holdingstest;
using holdings::NotesOwner;

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives "<missing>", so a missing file fails the comparisons with a
// readable value instead of matching empty content.
QByteArray bytesOf(Farm& f, const char* name) {
  QFile file(QString::fromStdString(f.dir.file(name)));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Raw bytes are written as given, so tests can plant files in the older form or encoding.
void put(Farm& f, const char* name, const QByteArray& bytes) {
  QFile file(QString::fromStdString(f.dir.file(name)));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// An "S" in Anotacion is the mark the notes code reads as "this row has notes".
void mark(Farm& f, const char* table, uint32_t recno) {
  Cursor& c = f.c(table);
  c.go(recno);
  c.put("Anotacion", "S");
}

// These two owners both map to the old name "12.DBI", which is what the tests below exercise.
const NotesOwner kHolding12{QStringLiteral("12"), {}};
const NotesOwner kPlot1_2{QStringLiteral("1"), QStringLiteral("2")};

TEST(Notes, FileHoldsTheTextWithCrLfAndAnEndMark) {
  Farm f;
  const std::string path = f.dir.file("7.DBI");
  holdings::writeNotesFile(path, QStringLiteral("Poda en febrero\nAbonado: 200 kg/ha"));
  // Each LF is written as CRLF, and one 0x1A byte ends the file. Reading removes both.
  EXPECT_EQ(bytesOf(f, "7.DBI"), QByteArray("Poda en febrero\r\nAbonado: 200 kg/ha\x1A"));
  EXPECT_EQ(holdings::readNotesFile(path), QStringLiteral("Poda en febrero\nAbonado: 200 kg/ha"));
  // Windows-1252 on disk; the same text written again gives the same file.
  const QByteArray stored("Cig\xFC" "e\xF1" "a en el pozo\r\n\x1A");
  put(f, "8.DBI", stored);
  const QString text = holdings::readNotesFile(f.dir.file("8.DBI"));
  EXPECT_EQ(text, QStringLiteral("Cigüeña en el pozo\n"));
  holdings::writeNotesFile(f.dir.file("8.DBI"), text);
  // The trailing CRLF and the accented letters come back byte for byte.
  EXPECT_EQ(bytesOf(f, "8.DBI"), stored);
  // A missing file reads as empty text.
  EXPECT_EQ(holdings::readNotesFile(f.dir.file("nada.DBI")), QString());
}

TEST(Notes, TextTheFileCannotHoldIsRefusedAndTheFileKept) {
  Farm f;
  const std::string path = f.dir.file("7.DBI");
  holdings::writeNotesFile(path, QStringLiteral("antes"));
  // The snowman has no Windows-1252 form, so writing throws DbError, and the earlier contents must
  // survive.
  EXPECT_THROW(holdings::writeNotesFile(path, QStringLiteral("olivo \u2603")), platform::db::DbError);
  EXPECT_EQ(holdings::readNotesFile(path), QStringLiteral("antes"));
}

TEST(Notes, HoldingTwelveAndPlotTwoOfHoldingOneKeepTheirOwnNotes) {
  Farm f;
  f.holding(12, "DOCE");
  f.plot(1, 2, "PARCELA DOS");
  holdings::writeNotes(f.s(), kHolding12, QStringLiteral("de la explotación 12"));
  holdings::writeNotes(f.s(), kPlot1_2, QStringLiteral("de la parcela 1/2"));
  EXPECT_EQ(holdings::readNotes(f.s(), kHolding12), QStringLiteral("de la explotación 12"));
  EXPECT_EQ(holdings::readNotes(f.s(), kPlot1_2), QStringLiteral("de la parcela 1/2"));
  // A plot's notes go to a file named holding-plot, so they no longer meet the holding's "12.DBI".
  EXPECT_TRUE(fs::exists(f.dir.file("1-2.DBI")));
}

TEST(Notes, AnOldPlotFileIsReadByItsOnlyOwnerAndMovedAtItsNextSave) {
  Farm f;
  // Only the plot is marked, so the old "12.DBI" can belong to the plot alone.
  mark(f, "PARCELAS", f.plot(1, 2, "PARCELA DOS"));
  put(f, "12.DBI", "nota antigua\x1A");
  EXPECT_EQ(holdings::readNotes(f.s(), kPlot1_2), QStringLiteral("nota antigua"));
  holdings::writeNotes(f.s(), kPlot1_2, QStringLiteral("nota antigua y nueva"));
  // Saving writes the new name and removes the old file, so the holding can no longer read it.
  EXPECT_FALSE(fs::exists(f.dir.file("12.DBI")));
  EXPECT_EQ(holdings::readNotes(f.s(), kPlot1_2), QStringLiteral("nota antigua y nueva"));
}

TEST(Notes, AnOldFileClaimedByAHoldingAndAPlotDecidesByTheirMarks) {
  struct Case {
    const char* what;
    bool holdingMarked, plotMarked;
    const char* holdingReads;
    const char* plotReads;
    const char* afterHoldingSave;  // what plot 1/2 reads once holding 12 has saved its notes
  };
  const Case cases[] = {
      {"plot's notes", false, true, "", "vieja", "vieja"},
      {"holding's notes", true, false, "vieja", "", ""},
      {"nobody can tell", true, true, "", "", ""},
  };
  for (const Case& c : cases) {
    Farm f;
    const uint32_t h = f.holding(12, "DOCE");
    const uint32_t p = f.plot(1, 2, "PARCELA DOS");
    if (c.holdingMarked) mark(f, "EXPLOTA", h);
    if (c.plotMarked) mark(f, "PARCELAS", p);
    put(f, "12.DBI", "vieja\x1A");
    EXPECT_EQ(holdings::readNotes(f.s(), kHolding12), QString::fromUtf8(c.holdingReads)) << c.what;
    EXPECT_EQ(holdings::readNotes(f.s(), kPlot1_2), QString::fromUtf8(c.plotReads)) << c.what;
    holdings::writeNotes(f.s(), kHolding12, QStringLiteral("nueva de la 12"));
    EXPECT_EQ(holdings::readNotes(f.s(), kHolding12), QStringLiteral("nueva de la 12")) << c.what;
    EXPECT_EQ(holdings::readNotes(f.s(), kPlot1_2), QString::fromUtf8(c.afterHoldingSave)) << c.what;
    // When both rows are marked, the old file is renamed rather than overwritten, the plot's mark
    // is cleared, and the message names the renamed file.
    if (c.holdingMarked && c.plotMarked) {  // never lost: set aside, and the plot no longer claims it
      EXPECT_EQ(bytesOf(f, "12-anterior.DBI"), QByteArray("vieja\x1A")) << c.what;
      f.c("PARCELAS").go(p);
      EXPECT_EQ(f.c("PARCELAS").text("Anotacion"), QStringLiteral(" ")) << c.what;
      EXPECT_TRUE(f.fakes.prompter.lastText().contains(QStringLiteral("12-anterior.DBI"))) << c.what;
    }
  }
}

TEST(Notes, ANewPlotOrHoldingDoesNotInheritADeletedOnesNotes) {
  Farm f;
  f.plot(1, 1, "UNA");
  put(f, "1-2.DBI", "de la parcela borrada\x1A");
  put(f, "12.DBI", "de la parcela borrada, nombre antiguo\x1A");
  put(f, "5.DBI", "de la explotación borrada\x1A");
  f.plot(1, 2, "NUEVA");
  f.holding(5, "NUEVA");
  // Files left under a new owner's names, both new and old style, are set aside before the owner
  // reads them.
  holdings::retireInheritedNotes(f.s(), kPlot1_2);
  holdings::retireInheritedNotes(f.s(), {QStringLiteral("5"), {}});
  EXPECT_EQ(holdings::readNotes(f.s(), kPlot1_2), QString());
  EXPECT_EQ(holdings::readNotes(f.s(), {QStringLiteral("5"), {}}), QString());
  // The set-aside file keeps the deleted owner's bytes unchanged.
  EXPECT_EQ(bytesOf(f, "1-2-anterior.DBI"), QByteArray("de la parcela borrada\x1A"));
  EXPECT_EQ(bytesOf(f, "5-anterior.DBI"), QByteArray("de la explotación borrada\x1A"));
}

TEST(Notes, TheMarkFollowsWhetherTheTextHoldsAnything) {
  Farm f;
  f.activate(1);
  // Text with content sets the mark to "S".
  EXPECT_TRUE(holdings::markNotes(f.c("EXPLOTA"), tables::EXPLOTA::Anotacion, f.s().services(), QStringLiteral("algo")));
  EXPECT_EQ(f.c("EXPLOTA").text("Anotacion"), QStringLiteral("S"));
  // Text that is only blanks and line breaks clears the mark to a space.
  EXPECT_TRUE(holdings::markNotes(f.c("EXPLOTA"), tables::EXPLOTA::Anotacion, f.s().services(), QStringLiteral("   \n  ")));
  EXPECT_EQ(f.c("EXPLOTA").text("Anotacion"), QStringLiteral(" "));
}

TEST(Notes, AMarkThatCannotBeLockedSaysSoInAStopBox) {
  Farm f;
  f.activate(1);
  platform::db::Workspace other(f.path());
  platform::db::Cursor& held = other.open("EXPLOTA", "EXPLOTA");
  // A second workspace holds a lock on holding row 1, so this workspace cannot change it.
  ASSERT_TRUE(held.table().lock(1));
  EXPECT_FALSE(holdings::markNotes(f.c("EXPLOTA"), tables::EXPLOTA::Anotacion, f.s().services(), QStringLiteral("algo")));
  held.table().unlock(1);
  ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
  EXPECT_EQ(f.fakes.prompter.shown[0].kind, testsupport::Shown::Stop);
  EXPECT_EQ(f.fakes.prompter.shown[0].text, data::kCannotChange);
  EXPECT_EQ(f.fakes.prompter.shown[0].title, QStringLiteral("Stop"));
  // Refused and told in one Stop box, and the mark is unchanged.
  EXPECT_EQ(f.c("EXPLOTA").text("Anotacion"), QStringLiteral(" "));
}

}  // namespace
