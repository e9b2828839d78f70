// Turns a work's title into a file name that stays inside the download folder
// and that Windows and Linux both accept.
#pragma once

#include <string>
#include <string_view>

#include "webtext/text.h"

namespace quorrin {

// Longest file name, in bytes of the file system's encoding (UTF-8 here).
inline constexpr size_t kMaxFileNameBytes = 255;

// The title (UTF-8) made safe: characters names may not hold become "_",
// blanks and dots trimmed at the end and blanks at the start; ".", ".." and
// Windows' device names (CON, CONIN$, COM1, COM¹, ... in any case, with or
// without an extension) get a "_" in front; an empty result becomes `fallback` made
// safe the same way (or "_"). Shortened on a character boundary so that the
// name plus `suffix` fits kMaxFileNameBytes.
Utf8 SafeFileName(const Utf8& title, const Utf8& fallback, std::string_view suffix = ".mp4");

// The name as a folder that ignores case compares it: every character
// replaced by its Unicode simple case folding. Bytes that are not UTF-8 stay
// as they are. Two names with one key are one file on Windows, FAT, exFAT
// and SMB folders.
Utf8 NameKey(const Utf8& name);

// Cuts UTF-8 text to at most `maxBytes` without splitting a character.
Utf8 CutUtf8(const Utf8& text, size_t maxBytes);

}  // namespace quorrin
