#pragma once
// Notes of holdings and plots: free text kept in a file of the program folder, the row keeping
// only the mark `Anotacion` ("S" while the notes hold text).
//
// A holding's notes are "<holding>.DBI". Plot notes used to be "<holding><plot>.DBI", which
// gives plot 2 of holding 1 and holding 12 the same file; they are now "<holding>-<plot>.DBI".
// A file of the old form is still read by its plot while nobody else can claim it (no holding
// of that number, no other plot whose old name is the same, or the only claimant whose mark
// says it has notes) and moves to the new name at the plot's next save. A file that no row can
// claim for sure is never shown as anyone's notes and never overwritten: it is set aside as
// "<name>-anterior.DBI" when its name is needed. New holdings and plots never inherit the
// notes a deleted one left under their number.
//
// Files hold the text with lines ended by CR LF in Windows-1252, then one byte 0x1A.
#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "holdings/holdings_view.h"
#include "platform/db/field.h"
#include "platform/services.h"

namespace holdings {

// The trimmed numbers of a holding, and of a plot when `plot` is not empty.
struct NotesOwner {
  QString holding;
  QString plot;
  bool isPlot() const { return !plot.isEmpty(); }
  friend bool operator==(const NotesOwner&, const NotesOwner&) = default;
};

QString holdingNotesName(const QString& holding);                     // "12.DBI"
QString plotNotesName(const QString& holding, const QString& plot);   // "1-2.DBI"
QString legacyPlotNotesName(const QString& holding, const QString& plot);  // "12.DBI"

// File contents <-> text. Reading drops a last 0x1A; a missing file reads as empty text.
// DbError (Io) naming the file when it cannot be read or written; writing replaces the file
// whole or leaves it as it was, and refuses (TooWide) text that Windows-1252 cannot hold.
QString readNotesFile(const std::string& path);
void writeNotesFile(const std::string& path, const QString& text);

// Who may read a file of the old naming rule called `name`: the one claimant, or the only
// claimant marked as having notes; nothing when nobody or several could.
std::optional<NotesOwner> legacyOwner(const Holdings& h, const QString& name);

// NOTASPER's reading and writing for a holding or a plot of the program folder.
QString readNotes(const Holdings& h, const NotesOwner& owner);
void writeNotes(const Holdings& h, const NotesOwner& owner, const QString& text);
// After a new holding or plot is saved: notes left under its number by a deleted one are set
// aside (a file that belongs to a plot under the old rule moves to that plot's new name).
void retireInheritedNotes(const Holdings& h, const NotesOwner& owner);

// The notes dialog's title part: trimmed number + " - " + trimmed name.
QString notesTitlePart(const QString& number, const QString& name);

// GRABANOTA: sets the mark `Anotacion` (`mark`, of the cursor's table) of the cursor's row ("S"
// when the trimmed text is not empty). A failed lock sounds the tones and shows the change
// message in a stop box with the default title; the mark keeps its value and false is returned.
bool markNotes(platform::db::Cursor& c, const platform::db::Field<QString>& mark, const platform::Services& s,
               const QString& text);

}  // namespace holdings
