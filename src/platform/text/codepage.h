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
// Appends the bytes of `s` to `out`. Returns false (and appends '?' for it) when a character
// has no byte in the code page.
bool encode(QStringView s, CodePage cp, std::string& out);
std::string encode(QStringView s, CodePage cp = CodePage::Win1252);  // '?' for the unencodable

// Recodes bytes of one code page into Windows-1252 (expressions and index keys always see
// Windows-1252); characters that 1252 lacks become '?'.
void toWin1252(std::string_view bytes, CodePage from, std::string& out);
void fromWin1252(std::string_view bytes, CodePage to, std::string& out);

// Upper and lower case of a Windows-1252 byte (accented letters and ñ included).
uint8_t upper1252(uint8_t c);
uint8_t lower1252(uint8_t c);

}  // namespace platform::text
