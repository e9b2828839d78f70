#include "webtext/codepage_tables.h"

#include <algorithm>

namespace quorrin {

void BuildCodePageTables(CodePageTables& t) {
  for (unsigned c = 0; c < 0x80; ++c) t.toLocal[c] = static_cast<uint16_t>(c);
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned k = 0; k < gb18030::kTrails; ++k) {
      const unsigned trail = k < 0x3F ? 0x40 + k : 0x41 + k;  // 0x7F is no trail byte
      const char16_t u = gb18030::kTwoByte[(lead - 0x81) * gb18030::kTrails + k];
      if (u == 0) continue;
      const auto code = static_cast<uint16_t>((lead << 8) | trail);
      t.fromDouble[code] = u;
      t.toLocal[u] = code;
    }
  }
  for (size_t k = 0; k < std::size(gb18030::kAstralPairs); ++k) {
    t.fromDouble[gb18030::kAstralPairs[k].bytes] = static_cast<char16_t>(kAstralMark + k);
  }
  std::copy(std::begin(gb18030::kFourByteRuns), std::end(gb18030::kFourByteRuns),
            t.runsByIndex.begin());
  std::sort(t.runsByIndex.begin(), t.runsByIndex.end(),
            [](const auto& a, const auto& b) { return a.linear < b.linear; });
}

uint32_t FourByteIndex(char32_t cp) {
  if (cp < 0x10000) {
    const auto* runs = std::begin(gb18030::kFourByteRuns);
    const auto* end = std::end(gb18030::kFourByteRuns);
    // The last run that starts at or before cp.
    const auto* run = std::upper_bound(
        runs, end, cp, [](char32_t c, const gb18030::FourByteRun& r) { return c < r.first; });
    if (run == runs) return kNoCharacter;
    --run;
    return cp <= run->last ? run->linear + (cp - run->first) : kNoCharacter;
  }
  return cp <= 0x10FFFF ? kAstralIndex + (cp - 0x10000) : kNoCharacter;
}

uint16_t AstralTwoByteCode(char32_t cp) {
  for (const auto& pair : gb18030::kAstralPairs) {
    if (pair.code == cp) return pair.bytes;
  }
  return 0;
}

char32_t FromFourByteIndex(const CodePageTables& t, uint32_t index) {
  if (index >= kAstralIndex) {
    return index - kAstralIndex <= 0x10FFFF - 0x10000 ? 0x10000 + (index - kAstralIndex)
                                                      : kNoCharacter;
  }
  const auto run =
      std::upper_bound(t.runsByIndex.begin(), t.runsByIndex.end(), index,
                       [](uint32_t i, const gb18030::FourByteRun& r) { return i < r.linear; });
  if (run == t.runsByIndex.begin()) return kNoCharacter;
  const auto& r = *(run - 1);
  return index - r.linear <= static_cast<uint32_t>(r.last - r.first) ? r.first + (index - r.linear)
                                                                     : kNoCharacter;
}

}  // namespace quorrin
