// File-system paths from and to UTF-8. A path keeps the system's own form
// (bytes on Linux, UTF-16 on Windows), so a folder name never passes through
// the local text and keeps every character it has.
//
// Both conversions are done here, never by the library's own (which throws
// on text it cannot convert): a name from a page or a folder's index must not
// end the program.
#pragma once

#include <filesystem>
#include <string>

#include "webtext/text.h"
#include "webtext/utf8.h"

namespace quorrin {

// The path of UTF-8 text. On Windows, text that is not strict UTF-8 (an
// overlong form, a surrogate, a stray byte) has no UTF-16 form and gives the
// empty path, which every caller takes as "no file"; on Linux a name is its
// bytes, whatever they are.
inline std::filesystem::path PathFromUtf8(const Utf8& utf8) {
#ifdef _WIN32
  const std::string& s = utf8.value;
  std::wstring wide;
  wide.reserve(s.size());
  for (size_t at = 0; at < s.size();) {
    const utf8::Step step = utf8::At(s, at);
    if (!step.valid) return std::filesystem::path();
    if (step.code < 0x10000) {
      wide.push_back(static_cast<wchar_t>(step.code));
    } else {
      const char32_t v = step.code - 0x10000;
      wide.push_back(static_cast<wchar_t>(0xD800 + (v >> 10)));
      wide.push_back(static_cast<wchar_t>(0xDC00 + (v & 0x3FF)));
    }
    at += step.length;
  }
  return std::filesystem::path(std::move(wide));
#else
  return std::filesystem::path(utf8.value);
#endif
}

// A path as UTF-8; on Windows a lone surrogate of a name becomes U+FFFD.
inline Utf8 PathToUtf8(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::wstring& w = path.native();
  std::string out;
  out.reserve(w.size());
  for (size_t i = 0; i < w.size(); ++i) {
    char32_t c = static_cast<char16_t>(w[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() &&
        static_cast<char16_t>(w[i + 1]) >= 0xDC00 && static_cast<char16_t>(w[i + 1]) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(w[++i]) - 0xDC00);
    }
    if (c == 0) continue;  // no path holds one
    utf8::Append(out, c);  // a lone surrogate becomes U+FFFD
  }
  return Utf8(std::move(out));
#else
  return Utf8(path.native());
#endif
}

}  // namespace quorrin
