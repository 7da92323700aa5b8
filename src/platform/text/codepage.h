#pragma once
// Byte code pages of the table files. Text is QString inside the program and bytes only at
// the file boundary. Both tables are our own 256-entry maps.
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::text {

// Values are the DBF header's code-page mark (byte 29).
enum class CodePage : uint8_t { Dos850 = 0x02, Win1252 = 0x03 };

QString decode(std::string_view bytes, CodePage cp);
// The same after `blanks` leading blanks, made in one piece (grid cells padded on the left).
QString decode(std::string_view bytes, CodePage cp, int blanks);
// Appends the bytes of `s` to `out`. Returns false (and appends '?' for it) when a character
// has no byte in the code page.
bool encode(QStringView s, CodePage cp, std::string& out);
std::string encode(QStringView s, CodePage cp = CodePage::Win1252);  // '?' for the unencodable

// The characters of `s` that a table of code page `cp` cannot store, each once, in the order
// they first appear (empty when every one fits). Text travels inside the program as
// Windows-1252 bytes, so a character must exist there and in `cp`. Decomposed accents count as
// the letter they compose. Dialogs check with it before saving; the table engine refuses such
// text with unstorableMessage() rather than store '?' in its place.
QString unstorable(QStringView s, CodePage cp = CodePage::Win1252);
// "El texto contiene caracteres que no se pueden guardar: ł" for the characters unstorable()
// found (several are separated by commas).
QString unstorableMessage(const QString& characters);

// Recodes bytes of one code page into Windows-1252 (expressions and index keys always see
// Windows-1252); characters that 1252 lacks become '?'.
void toWin1252(std::string_view bytes, CodePage from, std::string& out);
void fromWin1252(std::string_view bytes, CodePage to, std::string& out);

// Upper and lower case of a Windows-1252 byte (accented letters and ñ included).
uint8_t upper1252(uint8_t c);
uint8_t lower1252(uint8_t c);

}  // namespace platform::text
