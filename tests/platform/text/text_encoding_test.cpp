// Code pages and the Spanish order of index keys.
#include <gtest/gtest.h>

#include <QChar>
#include <QString>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/text/collation.h"

#if __has_include(<iconv.h>)
#include <iconv.h>
// AGRO_HAVE_ICONV gates the test against the system converter; where iconv.h is absent that test
// skips instead of the file failing to build.
#define AGRO_HAVE_ICONV 1
#endif

using namespace platform::text;

namespace {

// Takes a value from 0 to 255 and casts it to char, so bytes above 0x7F keep their bit pattern in
// the one-byte string.
std::string byteString(int b) { return std::string(1, static_cast<char>(b)); }

// Windows-1252 text written as UTF-8 in the test source.
std::string w(const char* utf8) { return encode(QString::fromUtf8(utf8), CodePage::Win1252); }

// Reduces any comparison result to -1, 0 or 1, so memcmp's result of any size can be matched
// against compareSpanish; for example sign(-37) is -1.
int sign(int v) { return (v > 0) - (v < 0); }

#ifdef AGRO_HAVE_ICONV
// The system's converter as an independent reference; -1 when it rejects the byte.
int iconvDecode(const char* charset, int byte) {
  // A converter is opened on each call, into little-endian UTF-16, so one input byte that maps to
  // a single character yields exactly two output bytes.
  iconv_t cd = iconv_open("UTF-16LE", charset);
  // -2 is a third outcome, separate from -1: iconv does not know the charset at all, and the
  // caller turns this into an assertion rather than a per-byte mismatch.
  if (cd == reinterpret_cast<iconv_t>(-1)) return -2;
  char in = static_cast<char>(byte);
  char out[8] = {};
  char* inp = &in;
  char* outp = out;
  size_t inLeft = 1, outLeft = sizeof out;
  size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  // Only a call that succeeded and wrote exactly one UTF-16 unit (two of the eight bytes) counts;
  // any other output length is treated as a rejected byte.
  if (r == static_cast<size_t>(-1) || outLeft != sizeof out - 2) return -1;
  // Builds the little-endian unit with the low byte first and the second byte shifted by 8; for
  // example, bytes 0x34 and 0x12 give 0x1234.
  return static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8);
}
#endif

}  // namespace

// ---------------------------------------------------------------------------------------------
// Code pages

TEST(CodePage, EveryByteSurvivesDecodeAndEncode) {
  // For both code pages, decoding all 256 bytes and then encoding them must give back the same
  // bytes, so decode maps one character to each byte and encode inverts it.
  for (CodePage cp : {CodePage::Win1252, CodePage::Dos850}) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    QString text = decode(all, cp);
    // One QChar per byte is required: any other size would break the byte-to-character
    // correspondence that the encode check below relies on.
    ASSERT_EQ(text.size(), 256);
    std::string back;
    EXPECT_TRUE(encode(text, cp, back));
    EXPECT_EQ(back, all) << "code page " << int(cp);
  }
}

TEST(CodePage, DecodingAgreesWithTheSystemConverter) {
#ifdef AGRO_HAVE_ICONV
  struct Case {
    CodePage cp;
    const char* charset;
  };
  // Each code page is paired with the name iconv knows it by.
  for (Case c : {Case{CodePage::Win1252, "CP1252"}, Case{CodePage::Dos850, "CP850"}}) {
    for (int b = 0; b < 256; ++b) {
      int expected = iconvDecode(c.charset, b);
      // ASSERT ends the whole test when iconv lacks the charset, because every remaining byte
      // would otherwise fail in the same way.
      ASSERT_NE(expected, -2) << c.charset << " missing from iconv";
      // The five holes of 1252 are kept as their C1 controls so that no byte is lost.
      if (expected == -1) expected = b;
      // decode must give one UTF-16 unit per byte, and that unit is compared with iconv's.
      EXPECT_EQ(decode(byteString(b), c.cp).at(0).unicode(), expected)
          << c.charset << " byte 0x" << std::hex << b;
    }
  }
#else
  // GTEST_SKIP reports the test as skipped, not as passed.
  GTEST_SKIP() << "no iconv on this system";
#endif
}

TEST(CodePage, SpanishLettersAtTheirBytes) {
  // The same eighteen characters go through both code pages, and each expected string lists one
  // byte per character in the same order.
  const QString letters = QString::fromUtf8("ñÑáéíóúÁÉÍÓÚüÜ¿¡ºª");
  EXPECT_EQ(encode(letters, CodePage::Dos850),
            "\xA4\xA5\xA0\x82\xA1\xA2\xA3\xB5\x90\xD6\xE0\xE9\x81\x9A\xA8\xAD\xA7\xA6");
  EXPECT_EQ(encode(letters, CodePage::Win1252),
            "\xF1\xD1\xE1\xE9\xED\xF3\xFA\xC1\xC9\xCD\xD3\xDA\xFC\xDC\xBF\xA1\xBA\xAA");
  // This byte lies in 1252's 80-9F block, where the page differs from Latin-1.
  EXPECT_EQ(decode("\x80", CodePage::Win1252), QString::fromUtf8("€"));
}

// Each case gives both the exact bytes and the success flag: encode returns false once any
// character is replaced, yet it still writes the rest.
TEST(CodePage, UnencodableCharactersBecomeOneQuestionMarkEach) {
  struct Case {
    const char* utf8;
    CodePage cp;
    std::string bytes;
    bool ok;
  };
  const Case cases[] = {
      {"Peña", CodePage::Win1252, "Pe\xF1" "a", true},
      {"1 €", CodePage::Dos850, "1 ?", false},            // 850 has no euro sign
      {"a—b", CodePage::Win1252, "a\x97" "b", true},      // em dash lives in 1252's 80-9F
      {"Ωx", CodePage::Win1252, "?x", false},
      {"x😀y", CodePage::Win1252, "x?y", false},           // surrogate pair: one character
      {"│", CodePage::Dos850, "\xB3", true},               // box drawing exists in 850 only
      {"│", CodePage::Win1252, "?", false},
  };
  for (const Case& c : cases) {
    std::string out = "pre";
    EXPECT_EQ(encode(QString::fromUtf8(c.utf8), c.cp, out), c.ok) << c.utf8;
    EXPECT_EQ(out, "pre" + c.bytes) << c.utf8;  // appends, never replaces
  }
}

TEST(CodePage, DecomposedAccentsAreComposedBeforeEncoding) {
  // N followed by the combining tilde U+0303 has to be composed into one precomposed letter before
  // lookup, or the base and the lone accent would be encoded separately.
  QString decomposed = QString::fromUtf8("NU") + QChar(u'N') + QChar(char16_t(0x0303)) +
                       QString::fromUtf8("EZ");
  std::string out;
  EXPECT_TRUE(encode(decomposed, CodePage::Win1252, out));
  // Six input code units become five bytes, because the base letter and its accent collapse into
  // one byte.
  EXPECT_EQ(out, "NU\xD1" "EZ");
}

// For each 850 byte, the expected 1252 output is whatever encode writes for that byte's decoded
// character, '?' included.
TEST(CodePage, RecodingBetween850And1252) {
  std::string all850;
  for (int b = 0; b < 256; ++b) all850.push_back(static_cast<char>(b));
  std::string as1252;
  toWin1252(all850, CodePage::Dos850, as1252);
  // toWin1252 writes exactly one byte per input byte, so position b holds the result for 850 byte
  // b.
  ASSERT_EQ(as1252.size(), 256u);
  for (int b = 0; b < 256; ++b) {
    QChar ch = decode(byteString(b), CodePage::Dos850).at(0);
    std::string expected;
    // has is false for characters 1252 cannot hold; only the bytes that survive are checked on the
    // way back.
    bool has = encode(QString(ch), CodePage::Win1252, expected);
    EXPECT_EQ(as1252.substr(b, 1), expected) << "850 byte 0x" << std::hex << b;
    // Whatever 1252 holds comes back to the same 850 byte.
    if (has) {
      std::string back;
      fromWin1252(as1252.substr(b, 1), CodePage::Dos850, back);
      EXPECT_EQ(back, byteString(b)) << "850 byte 0x" << std::hex << b;
    }
  }
  std::string same;
  // With Win1252 as the page, both directions copy bytes unchanged, and both calls append to the
  // same string.
  toWin1252("\xF1\x80", CodePage::Win1252, same);
  fromWin1252("\xD1", CodePage::Win1252, same);
  EXPECT_EQ(same, "\xF1\x80\xD1");
  std::string to850;
  // 1252's 0x80 has no counterpart in 850 and becomes '?', while the other letters move to their
  // 850 positions.
  fromWin1252("\x80 NI\xD1O", CodePage::Dos850, to850);
  EXPECT_EQ(to850, "? NI\xA5O");
}

// The expected value is worked out for each byte: decode it, apply Qt's case change, and re-encode
// it.
TEST(CodePage, CaseOf1252BytesFollowsUnicode) {
  // Unicode's simple case mapping is the reference, restricted to what 1252 can hold.
  for (int b = 0; b < 256; ++b) {
    QChar ch = decode(byteString(b), CodePage::Win1252).at(0);
    for (bool up : {true, false}) {
      QChar mapped = up ? ch.toUpper() : ch.toLower();
      std::string bytes;
      // When the case partner has no 1252 byte, the expected result is the byte itself, so
      // upper1252 and lower1252 leave such bytes alone.
      int expected = encode(QString(mapped), CodePage::Win1252, bytes)
                         ? static_cast<unsigned char>(bytes[0])
                         : b;
      uint8_t got = up ? upper1252(uint8_t(b)) : lower1252(uint8_t(b));
      EXPECT_EQ(got, expected) << (up ? "upper" : "lower") << " of 0x" << std::hex << b;
    }
  }
  EXPECT_EQ(upper1252(0xF1), 0xD1);  // ñ
  // The uppercase form of 0xFF lies in the 80-9F block, outside the Latin-1 letters.
  EXPECT_EQ(upper1252(0xFF), 0x9F);  // ÿ -> Ÿ
  EXPECT_EQ(upper1252(0xDF), 0xDF);  // ß stays
  EXPECT_EQ(lower1252(0xD7), 0xD7);  // ×, not a letter
}

// ---------------------------------------------------------------------------------------------
// Spanish order

TEST(Collation, WordsSortInSpanishOrder) {
  // Fixed-width (blank-padded) as index keys are, in the expected order.
  const char* sorted[] = {
      "        ", "0001    ", "1       ", "A-1     ", "ABC     ", "ABC D   ", "ABCD    ",
      "ANA     ", "ÁNA     ", "ÁNGEL   ", "ANGELA  ", "AVE     ", "CANTO   ", "CAÑA    ",
      "CAOBA   ", "ÇOPO    ", "CZ      ", "NUNEZ   ", "NUÑEZ   ", "NÚÑEZ   ", "NUOZ    ",
      "NZ      ", "ÑANDU   ", "OSO     ", "ÖSO     ", "ZORRO   ", "abeja   ", "arbol   ",
      "árbol   ", "arce    ", "nino    ", "niño    ", "nio     ", "zzz     ", "¿que?   ",
  };
  // w turns each UTF-8 literal into 1252 bytes, and every key must be exactly eight bytes long.
  std::vector<std::string> expected;
  for (const char* s : sorted) {
    expected.push_back(w(s));
    ASSERT_EQ(expected.back().size(), 8u) << s;
  }

  std::vector<std::string> byText = expected;
  // The list is shuffled with fixed seeds so that the sort has real work to do and any failure
  // reproduces.
  std::shuffle(byText.begin(), byText.end(), std::mt19937(7));
  std::sort(byText.begin(), byText.end(),
            [](const std::string& a, const std::string& b) { return compareSpanish(a, b) < 0; });
  EXPECT_EQ(byText, expected);

  // The stored keys, compared as plain bytes, give the same order.
  std::vector<std::string> keys;
  for (const std::string& s : expected) {
    std::string k;
    // Keys sorted as raw bytes must give the text order; this is what lets an index compare stored
    // keys with memcmp.
    appendSpanishKey(s, k);
    keys.push_back(k);
  }
  std::vector<std::string> byKey = keys;
  std::shuffle(byKey.begin(), byKey.end(), std::mt19937(11));
  std::sort(byKey.begin(), byKey.end());
  EXPECT_EQ(byKey, keys);
}

TEST(Collation, KeyCompareEqualsTextCompareOnEveryPair) {
  // All one-byte texts, and all three-byte texts over letters whose order is at stake.
  std::vector<std::string> texts;
  for (int b = 0; b < 256; ++b) texts.push_back(byteString(b));
  // The alphabet mixes blank, a digit, plain and accented letters, Ñ/ñ in both cases, and a tilde:
  // 14 bytes give 14^3 = 2744 three-byte texts, plus the 256 one-byte ones.
  const std::string alphabet = w(" 1AÁaáNÑnñOoÜ~");
  for (char x : alphabet)
    for (char y : alphabet)
      for (char z : alphabet) texts.push_back({x, y, z});

  std::vector<std::string> keys;
  for (const std::string& t : texts) {
    std::string k;
    appendSpanishKey(t, k);
    keys.push_back(k);
  }
  for (size_t i = 0; i < texts.size(); ++i)
    for (size_t j = 0; j < texts.size(); ++j) {
      // Only texts of equal length are paired, because the memcmp below reads keys[i].size() bytes
      // from both keys.
      if (texts[i].size() != texts[j].size()) continue;
      int byKey = sign(std::memcmp(keys[i].data(), keys[j].data(), keys[i].size()));
      int byText = compareSpanish(texts[i], texts[j]);
      ASSERT_EQ(byKey, byText) << i << " vs " << j;
      // compareSpanish returns 0 only for identical bytes, because its tie-break leaves no two
      // distinct texts equal.
      ASSERT_EQ(byText == 0, texts[i] == texts[j]);
    }
}

TEST(Collation, Weights) {
  // Blank weighs least among printable bytes, and ASCII non-letters keep their byte.
  for (int b = 0; b < 256; ++b) {
    uint8_t wt = spanishWeight(uint8_t(b));
    // Every byte above blank weighs more than blank, so a blank-padded shorter word sorts first,
    // as "ABC D" sorts before "ABCD".
    if (b > 0x20) {
      EXPECT_GT(wt, 0x20) << std::hex << b;
    }
    bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    // ASCII non-letters use their own byte as weight, so digits and punctuation keep ASCII order.
    if (b < 0x80 && !letter) {
      EXPECT_EQ(wt, b);
    }
  }
  // Accented forms share the base letter's weight; Ñ and ñ are letters of their own.
  struct Same {
    const char* accented;
    char base;
  };
  for (Same s : {Same{"ÁÀÂÄ", 'A'}, Same{"ÉÈÊË", 'E'}, Same{"ÍÌÎÏ", 'I'}, Same{"ÓÒÔÖ", 'O'},
                 Same{"ÚÙÛÜ", 'U'}, Same{"Ç", 'C'}, Same{"áàâä", 'a'}, Same{"éèêë", 'e'},
                 Same{"íìîï", 'i'}, Same{"óòôö", 'o'}, Same{"úùûü", 'u'}, Same{"ç", 'c'}}) {
    // Each accented form, in its 1252 byte, must weigh the same as its base letter.
    for (char c : w(s.accented))
      EXPECT_EQ(spanishWeight(uint8_t(c)), spanishWeight(uint8_t(s.base))) << s.accented;
  }
  const uint8_t enye = uint8_t(w("Ñ")[0]), enyeLower = uint8_t(w("ñ")[0]);
  EXPECT_LT(spanishWeight('N'), spanishWeight(enye));
  EXPECT_LT(spanishWeight(enye), spanishWeight('O'));
  EXPECT_LT(spanishWeight('n'), spanishWeight(enyeLower));
  EXPECT_LT(spanishWeight(enyeLower), spanishWeight('o'));
  // Every uppercase weight lies below every lowercase one, as in the list above where ZORRO sorts
  // before abeja.
  EXPECT_LT(spanishWeight('Z'), spanishWeight('a'));
}

TEST(Collation, KeyHalvesAndPartialKeys) {
  const std::string text = w("NÚÑEZ ");
  std::string key = "xx";  // appends
  appendSpanishKey(text, key);
  // Each text byte adds two key bytes after the existing "xx": six bytes give twelve, the weights
  // first and then the original bytes.
  ASSERT_EQ(key.size(), 2 + 2 * text.size());
  // The second half of the key holds the text bytes themselves, so textOfSpanishKey can recover
  // the text.
  EXPECT_EQ(textOfSpanishKey(std::string_view(key).substr(2)), text);

  std::string weights;
  appendSpanishWeights(text, weights);
  // The first half equals the plain weights, so a seek can be built from weights alone without any
  // bytes.
  EXPECT_EQ(key.substr(2, text.size()), weights);

  // A seek on "NU" finds every key whose text starts with N, U or an accented U.
  std::string prefix;
  appendSpanishWeights("NU", prefix);
  // Ú weighs as U, so the weights of "NU" match the first two weights of NÚÑEZ.
  EXPECT_EQ(weights.substr(0, 2), prefix);
  std::string other;
  appendSpanishWeights(w("NO"), other);
  EXPECT_NE(weights.substr(0, 2), other);

  EXPECT_EQ(compareSpanish("", ""), 0);
  EXPECT_LT(compareSpanish("AB", "ABC"), 0);
  EXPECT_GT(compareSpanish(w("ÁB"), "AB"), 0);  // tie on weights, broken by the bytes
  // Weights decide before bytes: B weighs less than C, so ÁB sorts before AC even though the byte
  // for Á is above A.
  EXPECT_LT(compareSpanish(w("ÁB"), "AC"), 0);
}
