/*
 * Converts between UTF-8, UTF-16 and the local text with the Win32 code-page calls; the local
 * forms go through UTF-8 by way of LocalToUtf8 and Utf8ToLocal.
 */
#include "win32/wide_text.h"

#include <windows.h>

#include "webtext/codepage.h"

namespace quorrin::win32 {

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  // The first call, with no buffer, returns the UTF-16 length needed; the second fills a string of
  // exactly that size; no terminator is counted because the size is given explicitly.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), n);
  return out;
}

std::wstring WideLocal(const Text& local) {
  return Wide(LocalToUtf8(local));
}

Utf8 Utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return Utf8();
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), n, nullptr, nullptr);
  return Utf8(std::move(out));
}

Text LocalFromWide(std::wstring_view wide) {
  return Utf8ToLocal(Utf8FromWide(wide));
}

std::wstring WithCrLf(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR is added only when one does not already come before the LF, so "a\r\nb" stays as it is
    // and "a\nb" becomes "a\r\nb".
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
    out += text[i];
  }
  return out;
}

}  // namespace quorrin::win32
