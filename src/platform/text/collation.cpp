#include "platform/text/collation.h"

#include <array>
#include <cstring>

namespace platform::text {
namespace {

// Weight layout, one byte each:
//   00-7F  every byte below 0x80 that is not a letter weighs itself (controls, blank, digits,
//          punctuation), so blank-padded keys and codes keep their byte order;
//   80-9A  A..N Ñ O..Z      9B-B5  a..n ñ o..z
//   B6-    the remaining upper-half bytes (symbols, Æ, ß, ...) in byte order.
// The Spanish alphabet has 27 letters, one more than ASCII leaves room for between '@' and '['
// (or '`' and '{'), which is why the letters move above 0x7F.
constexpr uint8_t kUpperBase = 0x80;
constexpr uint8_t kLowerBase = kUpperBase + 27;
constexpr uint8_t kOtherBase = kLowerBase + 27;

// Position of an ASCII letter in the Spanish alphabet (Ñ is 14, after N).
constexpr int alphabetIndex(char letter) {
  int i = (letter >= 'a' ? letter - 'a' : letter - 'A');
  return i <= 'N' - 'A' ? i : i + 1;
}
constexpr int kEnye = alphabetIndex('N') + 1;

// Alphabet position of a Windows-1252 upper-half letter that collates as a letter of the
// alphabet, -1 for the rest. The case is the byte's (isLowerHigh).
constexpr int highLetterIndex(uint8_t b) {
  if (b == 0x8A || b == 0x9A) return alphabetIndex('S');    // Š š
  if (b == 0x8E || b == 0x9E) return alphabetIndex('Z');    // Ž ž
  if (b == 0x9F || b == 0xFF) return alphabetIndex('Y');    // Ÿ ÿ
  if (b < 0xC0) return -1;
  uint8_t u = b >= 0xE0 ? uint8_t(b - 0x20) : b;            // fold to the C0-DF row
  if (u <= 0xC5) return alphabetIndex('A');                 // À Á Â Ã Ä Å
  if (u == 0xC7) return alphabetIndex('C');                 // Ç
  if (u >= 0xC8 && u <= 0xCB) return alphabetIndex('E');    // È É Ê Ë
  if (u >= 0xCC && u <= 0xCF) return alphabetIndex('I');    // Ì Í Î Ï
  if (u == 0xD1) return kEnye;                              // Ñ
  if ((u >= 0xD2 && u <= 0xD6) || u == 0xD8) return alphabetIndex('O');  // Ò Ó Ô Õ Ö Ø
  if (u >= 0xD9 && u <= 0xDC) return alphabetIndex('U');    // Ù Ú Û Ü
  if (u == 0xDD) return alphabetIndex('Y');                 // Ý
  return -1;
}

constexpr bool isLowerHigh(uint8_t b) {
  return b >= 0xE0 || b == 0x9A || b == 0x9E;  // ÿ (FF) is covered by the first test
}

constexpr std::array<uint8_t, 256> makeWeights() {
  std::array<uint8_t, 256> w{};
  for (int b = 0; b < 0x80; ++b) {
    if (b >= 'A' && b <= 'Z')
      w[b] = uint8_t(kUpperBase + alphabetIndex(char(b)));
    else if (b >= 'a' && b <= 'z')
      w[b] = uint8_t(kLowerBase + alphabetIndex(char(b)));
    else
      w[b] = uint8_t(b);
  }
  int next = kOtherBase;
  for (int b = 0x80; b < 0x100; ++b) {
    int index = highLetterIndex(uint8_t(b));
    if (index < 0) {
      w[b] = uint8_t(next++);
      continue;
    }
    w[b] = uint8_t((isLowerHigh(uint8_t(b)) ? kLowerBase : kUpperBase) + index);
  }
  // Throws during constant evaluation (a compile error) if the symbols overflow one byte.
  if (next > 0x100) throw "collation weights do not fit in a byte";
  return w;
}

constexpr std::array<uint8_t, 256> kWeights = makeWeights();

static_assert(kWeights[' '] == 0x20);
static_assert(kWeights['N'] < kWeights[0xD1] && kWeights[0xD1] < kWeights['O']);
static_assert(kWeights['n'] < kWeights[0xF1] && kWeights[0xF1] < kWeights['o']);
static_assert(kWeights['Z'] < kWeights['a']);
static_assert(kWeights[0xC1] == kWeights['A'] && kWeights[0xFC] == kWeights['u']);
static_assert(kWeights[0xD3] == kWeights['O'] && kWeights[0xF6] == kWeights['o']);

}  // namespace

uint8_t spanishWeight(uint8_t c) { return kWeights[c]; }

namespace {
void putWeights(std::string_view bytes, char* out) {
  for (size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<char>(kWeights[static_cast<uint8_t>(bytes[i])]);
}
}  // namespace

void appendSpanishWeights(std::string_view bytes, std::string& out) {
  const size_t at = out.size();
  out.resize(at + bytes.size());
  putWeights(bytes, out.data() + at);
}

void appendSpanishKey(std::string_view bytes, std::string& out) {
  if (bytes.empty()) return;
  const size_t at = out.size();
  out.resize(at + 2 * bytes.size());
  putWeights(bytes, out.data() + at);
  std::memcpy(out.data() + at + bytes.size(), bytes.data(), bytes.size());
}

std::string_view textOfSpanishKey(std::string_view key) { return key.substr(key.size() / 2); }

int compareSpanish(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  int byteOrder = 0;  // first byte difference, the tie-break when all weights agree
  for (size_t i = 0; i < n; ++i) {
    auto ca = static_cast<uint8_t>(a[i]);
    auto cb = static_cast<uint8_t>(b[i]);
    if (ca == cb) continue;
    if (kWeights[ca] != kWeights[cb]) return kWeights[ca] < kWeights[cb] ? -1 : 1;
    if (byteOrder == 0) byteOrder = ca < cb ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return byteOrder;
}

}  // namespace platform::text
