#pragma once
// Spanish order of Windows-1252 text: accented vowels sort with their base letter, Ñ between N
// and O (ñ between n and o), and two texts that differ only there are ordered by their bytes.
// Index keys store that order as plain bytes so that a page compare is a memcmp: the key of a
// text of n bytes is n primary weights followed by the n original bytes.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::text {

// Primary weight of a byte. Blank (0x20) weighs 0x20, digits keep their relative order, and
// the weight of every byte below 0x80 that is not a letter is the byte itself.
uint8_t spanishWeight(uint8_t c);

// Appends the 2n-byte sort key of `bytes` (Windows-1252) to `out`.
void appendSpanishKey(std::string_view bytes, std::string& out);
// Appends only the n primary weights (used to compare a partial key against stored keys).
void appendSpanishWeights(std::string_view bytes, std::string& out);
// Recovers the original text from a full key (second half).
std::string_view textOfSpanishKey(std::string_view key);

// Three-way comparison in Spanish order (primary weights, then bytes).
int compareSpanish(std::string_view a, std::string_view b);

}  // namespace platform::text
