#include "download/file_name.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "download/case_folding_table.h"
#include "webtext/utf8.h"

namespace quorrin {
namespace {

bool IsForbidden(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' ||
         c == '"' || c == '<' || c == '>' || c == '|';
}

std::string TrimEnds(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
  size_t lead = 0;
  while (lead < s.size() && s[lead] == ' ') ++lead;
  return s.substr(lead);
}

// Windows takes these names, before any extension, for devices: the file is
// never written, or another program's console is. It counts the superscript
// digits ¹, ² and ³ as digits here.
bool IsDeviceName(std::string_view name) {
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  std::transform(base.begin(), base.end(), base.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
      base == "CONOUT$")
    return true;
  if (base.rfind("COM", 0) != 0 && base.rfind("LPT", 0) != 0) return false;
  const std::string_view digit = std::string_view(base).substr(3);
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" ||
         digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

// The simple case folding of one code point.
char32_t Fold(char32_t c) {
  const auto* runs = std::begin(case_folding::kRuns);
  const auto* end = std::end(case_folding::kRuns);
  // The last run that starts at or before c.
  const auto* run = std::upper_bound(
      runs, end, c, [](char32_t v, const case_folding::Run& r) { return v < r.first; });
  if (run == runs) return c;
  --run;
  if (c > run->last || (c - run->first) % run->step != 0) return c;
  return static_cast<char32_t>(static_cast<int>(c) + run->offset);
}

// Every character a name may not hold becomes "_": the forbidden ASCII ones,
// the C1 controls (U+0080 to U+009F, which a terminal takes as commands) and
// each byte that is not strict UTF-8.
std::string Clean(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const utf8::Step step = utf8::At(text, i);
    const bool c1 = step.code >= 0x80 && step.code <= 0x9F;
    if (!step.valid || c1 ||
        (step.code < 0x80 && IsForbidden(static_cast<unsigned char>(step.code))))
      s.push_back('_');
    else
      s.append(text, i, step.length);
    i += step.length;
  }
  return TrimEnds(std::move(s));
}

std::string CutUtf8(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  size_t end = maxBytes;
  // Step back over continuation bytes so that no character is split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

}  // namespace

Utf8 NameKey(const Utf8& name) {
  const std::string& s = name.value;
  std::string key;
  key.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const utf8::Step step = utf8::At(s, i);
    if (step.valid)
      utf8::Append(key, Fold(step.code));
    else
      key += s[i];
    i += step.length;
  }
  return Utf8(std::move(key));
}

Utf8 CutUtf8(const Utf8& text, size_t maxBytes) {
  return Utf8(CutUtf8(text.view(), maxBytes));
}

Utf8 SafeFileName(const Utf8& title, const Utf8& fallback, std::string_view suffix) {
  std::string name = Clean(title.view());
  if (name.empty()) name = Clean(fallback.view());
  if (name.empty() || name == "." || name == ".." || IsDeviceName(name)) name.insert(0, 1, '_');
  const size_t room = kMaxFileNameBytes > suffix.size() ? kMaxFileNameBytes - suffix.size() : 1;
  if (name.size() > room) {
    name = TrimEnds(CutUtf8(name, room));
    if (name.empty() || IsDeviceName(name)) {
      name = CutUtf8(name, room - 1);
      name.insert(0, 1, '_');
    }
  }
  return Utf8(std::move(name));
}

}  // namespace quorrin
