// Stepping through UTF-8 one code point at a time, and writing one, for the
// small scans that look at characters (names, terminal text, the about page).
#pragma once

#include <string>
#include <string_view>

namespace quorrin::utf8 {

struct Step {
  char32_t code = 0;
  size_t length = 1;   // bytes taken, at least one
  bool valid = false;  // false: a byte that starts no complete sequence, taken alone
};

// The code point that starts at byte `at` of `s` (at < s.size()). Strict:
// an overlong form (C0 AF, E0 80 AF), a surrogate (ED A0 80) or a value past
// U+10FFFF (F4 90 80 80, F5...) is no sequence, and its first byte is taken
// alone as invalid, so every valid step is a Unicode scalar value written
// the one way UTF-8 allows.
inline Step At(std::string_view s, size_t at) {
  const auto b = static_cast<unsigned char>(s[at]);
  if (b < 0x80) return {b, 1, true};
  const size_t n = b >= 0xC2 && b <= 0xDF   ? 2
                   : (b >> 4) == 0xE        ? 3
                   : b >= 0xF0 && b <= 0xF4 ? 4
                                            : 0;
  if (n == 0 || at + n > s.size()) return {b, 1, false};
  // The second byte's range narrows after these leads (Unicode's table 3-7).
  const auto second = static_cast<unsigned char>(s[at + 1]);
  const unsigned char low = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
  if (second < low || second > high) return {b, 1, false};
  char32_t c = b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const auto next = static_cast<unsigned char>(s[at + k]);
    if ((next & 0xC0) != 0x80) return {b, 1, false};
    c = (c << 6) | (next & 0x3F);
  }
  return {c, n, true};
}

// True when all of `s` is UTF-8 as At takes it.
inline bool IsValid(std::string_view s) {
  for (size_t at = 0; at < s.size();) {
    const Step step = At(s, at);
    if (!step.valid) return false;
    at += step.length;
  }
  return true;
}

// Appends `c` as UTF-8; a surrogate, zero or a value past U+10FFFF as U+FFFD.
inline void Append(std::string& out, char32_t c) {
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace quorrin::utf8
