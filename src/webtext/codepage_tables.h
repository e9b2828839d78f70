// The lookup tables behind the conversions of the local text (GB18030), built
// once per process from the generated tables in gb18030_table.h, the same on
// every system.
//
// GB18030 writes ASCII as one byte, the characters of code page 936 (and a
// few more) as two bytes, a lead byte 0x81-0xFE and a trail byte 0x40-0xFE
// other than 0x7F, and every other character as four bytes: lead, digit
// 0x30-0x39, lead, digit. The four-byte codes count up from 81 30 81 30 (their
// linear index): BMP characters in runs, characters beyond the BMP in plain
// order from 90 30 81 30.
#pragma once

#include <array>
#include <cstdint>

#include "webtext/gb18030_table.h"

namespace quorrin {

inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;

struct CodePageTables {
  // BMP code point -> local bytes: b for ASCII, (lead << 8) | trail for a
  // two-byte character; 0 when the character takes four bytes or none.
  std::array<uint16_t, 65536> toLocal{};
  // (lead << 8) | trail -> BMP code point; 0 when the pair is no character;
  // kAstralMark + k for gb18030::kAstralPairs[k].
  std::array<char16_t, 65536> fromDouble{};
  // The BMP four-byte runs ordered by linear index, for decoding.
  std::array<gb18030::FourByteRun, std::size(gb18030::kFourByteRuns)> runsByIndex{};
};

// A two-byte code that stands for a character beyond the BMP is marked in
// fromDouble with a value no BMP character there takes (the surrogates).
inline constexpr char16_t kAstralMark = 0xD800;
inline bool IsAstralMark(char16_t u) {
  return u >= kAstralMark && u < kAstralMark + std::size(gb18030::kAstralPairs);
}

// Fills the tables.
void BuildCodePageTables(CodePageTables& t);

// Linear index of the first four-byte code beyond the BMP (90 30 81 30).
inline constexpr uint32_t kAstralIndex = 189000;

// The four-byte code of `cp` as a linear index, for a code point without a
// one- or two-byte code; kNoCharacter when GB18030 has none.
uint32_t FourByteIndex(char32_t cp);

// The two-byte code of `cp`, a code point beyond the BMP; 0 when it has none.
uint16_t AstralTwoByteCode(char32_t cp);

// The code point of the four-byte code of linear index `index`; kNoCharacter
// when it is none.
char32_t FromFourByteIndex(const CodePageTables& t, uint32_t index);

// The linear index of four bytes lead, digit, lead, digit; kNoCharacter when
// they are not of that shape.
inline uint32_t FourByteIndexOf(const unsigned char* b) {
  if (b[0] < 0x81 || b[0] > 0xFE || b[1] < 0x30 || b[1] > 0x39 || b[2] < 0x81 || b[2] > 0xFE ||
      b[3] < 0x30 || b[3] > 0x39)
    return kNoCharacter;
  return (b[0] - 0x81u) * 12600u + (b[1] - 0x30u) * 1260u + (b[2] - 0x81u) * 10u + (b[3] - 0x30u);
}

// Writes the four bytes of linear index `index` to `d`.
inline void PutFourBytes(uint32_t index, char* d) {
  d[0] = static_cast<char>(0x81 + index / 12600);
  d[1] = static_cast<char>(0x30 + index / 1260 % 10);
  d[2] = static_cast<char>(0x81 + index / 10 % 126);
  d[3] = static_cast<char>(0x30 + index % 10);
}

}  // namespace quorrin
