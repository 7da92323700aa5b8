#include "platform/text/codepage.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>

namespace platform::text {
namespace {

// Upper halves only: bytes below 0x80 are ASCII in both code pages. The five bytes Windows-1252
// leaves undefined (81 8D 8F 90 9D) decode to the C1 control of the same number, as Windows
// itself does, so that every byte of a file survives a read and a write unchanged.
constexpr std::array<char16_t, 128> kWin1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // C8
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // E8
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // F8
};
constexpr std::array<char16_t, 128> kDos850High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

using HighTable = std::array<char16_t, 128>;

const HighTable& highTable(CodePage cp) {
  return cp == CodePage::Dos850 ? kDos850High : kWin1252High;
}

// Unicode -> byte for the upper half, sorted by code unit for a binary search.
struct Reverse {
  std::array<std::pair<char16_t, uint8_t>, 128> entries{};

  explicit Reverse(const HighTable& t) {
    for (int i = 0; i < 128; ++i) entries[i] = {t[i], static_cast<uint8_t>(0x80 + i)};
    std::sort(entries.begin(), entries.end());
  }
  // -1 when the code page has no byte for `u`.
  int find(char16_t u) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), std::pair<char16_t, uint8_t>{u, 0});
    return it != entries.end() && it->first == u ? it->second : -1;
  }
};

const Reverse& reverse(CodePage cp) {
  static const Reverse win(kWin1252High);
  static const Reverse dos(kDos850High);
  return cp == CodePage::Dos850 ? dos : win;
}

int byteFor(char16_t u, CodePage cp) {
  if (u < 0x80) return u;
  return reverse(cp).find(u);
}

// Byte-to-byte recoding through Unicode; '?' where the target lacks the character.
using Recode = std::array<uint8_t, 256>;

Recode makeRecode(CodePage from, CodePage to) {
  Recode r{};
  for (int b = 0; b < 256; ++b) {
    char16_t u = b < 0x80 ? char16_t(b) : highTable(from)[b - 0x80];
    int t = byteFor(u, to);
    r[b] = t < 0 ? uint8_t('?') : uint8_t(t);
  }
  return r;
}

void recode(std::string_view bytes, const Recode& table, std::string& out) {
  out.reserve(out.size() + bytes.size());
  for (char c : bytes) out.push_back(static_cast<char>(table[static_cast<uint8_t>(c)]));
}

bool isCombiningMark(char16_t u) { return u >= 0x0300 && u <= 0x036F; }

}  // namespace

QString decode(std::string_view bytes, CodePage cp) { return decode(bytes, cp, 0); }

QString decode(std::string_view bytes, CodePage cp, int blanks) {
  const HighTable& t = highTable(cp);
  QString s(static_cast<qsizetype>(bytes.size()) + blanks, Qt::Uninitialized);
  QChar* d = s.data();
  for (int i = 0; i < blanks; ++i) *d++ = QLatin1Char(' ');
  for (char c : bytes) {
    auto b = static_cast<uint8_t>(c);
    *d++ = QChar(b < 0x80 ? char16_t(b) : t[b - 0x80]);
  }
  return s;
}

bool encode(QStringView s, CodePage cp, std::string& out) {
  // Text pasted from other programs may carry decomposed accents (A + U+0301); compose them
  // first so that they land on the code page's own accented letters instead of '?'.
  QString composed;
  if (std::any_of(s.begin(), s.end(), [](QChar c) { return isCombiningMark(c.unicode()); })) {
    composed = s.toString().normalized(QString::NormalizationForm_C);
    s = composed;
  }
  bool ok = true;
  out.reserve(out.size() + static_cast<size_t>(s.size()));
  for (qsizetype i = 0; i < s.size(); ++i) {
    char16_t u = s[i].unicode();
    int b = byteFor(u, cp);
    if (b < 0) {
      ok = false;
      // A character outside the BMP is one character, so one '?'.
      if (QChar::isHighSurrogate(u) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ++i;
      b = '?';
    }
    out.push_back(static_cast<char>(b));
  }
  return ok;
}

QString unstorable(QStringView s, CodePage cp) {
  QString composed;
  if (std::any_of(s.begin(), s.end(), [](QChar c) { return isCombiningMark(c.unicode()); })) {
    composed = s.toString().normalized(QString::NormalizationForm_C);
    s = composed;
  }
  QStringList found;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char16_t u = s[i].unicode();
    QString ch(s[i]);
    bool ok = byteFor(u, CodePage::Win1252) >= 0 && (cp == CodePage::Win1252 || byteFor(u, cp) >= 0);
    if (QChar::isHighSurrogate(u) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
      ch += s[++i];  // a character outside the BMP is one character
      ok = false;
    } else if (QChar::isSurrogate(u)) {
      ok = false;
    }
    if (!ok && !found.contains(ch)) found << ch;
  }
  return found.join(QString());
}

QString unstorableMessage(const QString& characters) {
  QStringList shown;
  for (qsizetype i = 0; i < characters.size(); ++i) {
    QString ch(characters[i]);
    if (characters[i].isHighSurrogate() && i + 1 < characters.size()) ch += characters[++i];
    shown << ch;
  }
  return QStringLiteral("El texto contiene caracteres que no se pueden guardar: ") + shown.join(QStringLiteral(", "));
}

std::string encode(QStringView s, CodePage cp) {
  std::string out;
  encode(s, cp, out);
  return out;
}

void toWin1252(std::string_view bytes, CodePage from, std::string& out) {
  if (from == CodePage::Win1252) {
    out.append(bytes);
    return;
  }
  static const Recode table = makeRecode(CodePage::Dos850, CodePage::Win1252);
  recode(bytes, table, out);
}

void fromWin1252(std::string_view bytes, CodePage to, std::string& out) {
  if (to == CodePage::Win1252) {
    out.append(bytes);
    return;
  }
  static const Recode table = makeRecode(CodePage::Win1252, CodePage::Dos850);
  recode(bytes, table, out);
}

// Windows-1252 pairs: a-z, the Latin-1 letters E0-FE (F7 is the division sign, not a letter)
// with C0-DE, and the four pairs 1252 adds in 8A-9F. ß, µ, ª and º have no partner byte.
uint8_t upper1252(uint8_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return uint8_t(c - 0x20);
  switch (c) {
    case 0x9A: return 0x8A;  // š
    case 0x9C: return 0x8C;  // œ
    case 0x9E: return 0x8E;  // ž
    case 0xFF: return 0x9F;  // ÿ
    default: return c;
  }
}

uint8_t lower1252(uint8_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return uint8_t(c + 0x20);
  switch (c) {
    case 0x8A: return 0x9A;  // Š
    case 0x8C: return 0x9C;  // Œ
    case 0x8E: return 0x9E;  // Ž
    case 0x9F: return 0xFF;  // Ÿ
    default: return c;
  }
}

}  // namespace platform::text
