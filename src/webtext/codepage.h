// Conversions between UTF-8, UTF-16 and GB18030, the program's local text:
// code page 936 extended to every Unicode character (see codepage_tables.h).
#pragma once

#include <string>
#include <string_view>

#include "webtext/text.h"

namespace quorrin {

// UTF-8 to local text. Every Unicode character has a local code; each invalid
// UTF-8 sequence (and the few private-use characters GB18030 has no code for)
// becomes "?". The result ends at the first zero character. A leading
// byte-order mark is converted like any other character.
Text Utf8ToLocal(const Utf8& utf8);

// Local text to UTF-8, for the window, the terminal and the file system. A
// byte that starts no GB18030 character becomes "?", one for each such byte.
Utf8 LocalToUtf8(const Text& local);

// Local text to UTF-16 and back, for the pattern engine and the Windows API;
// characters beyond the BMP are surrogate pairs, and a lone surrogate becomes "?".
std::u16string LocalToUtf16(const Text& local);
Text Utf16ToLocal(std::u16string_view utf16);

// The same into a buffer with room for local.size() units (a character never
// takes more units than bytes), for large texts that need no zeroed string;
// gives the number of units written.
size_t LocalToUtf16(const Text& local, char16_t* out);

}  // namespace quorrin
