#include "harvest/anchor_listing.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>

#include "harvest/sources.h"
#include "webtext/codepage.h"
#include "webtext/pattern_matcher.h"
#include "webtext/utf8.h"

namespace quorrin {
namespace {

constexpr std::string_view kNameField = "{\"worksName\":\"";
constexpr std::string_view kLinkField = "\",\"worksUrl\":\"";

// Bytes of the local character at `at`: a byte of 0x80 or more and the one
// after it are one (a four-byte character steps as two such pairs).
size_t CharBytes(std::string_view text, size_t at) {
  return static_cast<unsigned char>(text[at]) >= 0x80 ? std::min<size_t>(2, text.size() - at) : 1;
}

// `text` cut to at most `limit` bytes, at a whole character.
std::string_view CutAt(std::string_view text, size_t limit) {
  size_t at = 0;
  while (at < text.size() && at + CharBytes(text, at) <= limit) at += CharBytes(text, at);
  return text.substr(0, at);
}

// The value of four hex digits at `at`.
std::optional<char32_t> Hex4(std::string_view text, size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  char32_t value = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<char32_t>(digit);
  }
  return value;
}

// The character of "\uXXXX" at `at` (with its low half when it is a high
// surrogate followed by one), and the bytes it takes.
std::optional<std::pair<char32_t, size_t>> UnicodeEscape(std::string_view text, size_t at) {
  const std::optional<char32_t> unit = Hex4(text, at + 2);
  if (!unit) return std::nullopt;
  if (*unit >= 0xD800 && *unit <= 0xDBFF && text.substr(at + 6, 2) == "\\u") {
    const std::optional<char32_t> low = Hex4(text, at + 8);
    if (low && *low >= 0xDC00 && *low <= 0xDFFF)
      return std::pair{0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00), size_t{12}};
  }
  return std::pair{*unit, size_t{6}};  // a lone surrogate becomes U+FFFD
}

// The title a name field's raw text gives, its escapes decoded.
Text DecodedTitle(std::string_view raw) {
  std::string out;
  for (size_t at = 0; at < raw.size();) {
    const size_t step = CharBytes(raw, at);
    if (raw[at] != '\\' || at + 1 == raw.size()) {
      out.append(raw.substr(at, step));
      at += step;
      continue;
    }
    const char escaped = raw[at + 1];
    const std::string_view plain = "\"\\/bfnrt";
    const std::string_view meant = "\"\\/\b\f\n\r\t";
    if (const size_t k = plain.find(escaped); k != std::string_view::npos) {
      out += meant[k];
      at += 2;
    } else if (const auto unicode = escaped == 'u' ? UnicodeEscape(raw, at) : std::nullopt) {
      std::string utf8;
      utf8::Append(utf8, unicode->first);
      out += Utf8ToLocal(Utf8(std::move(utf8))).value;
      at += unicode->second;
    } else {
      out += '\\';  // no escape: it stays as it is
      ++at;
    }
  }
  return Text(std::move(out));
}

// The title of the entry whose link starts at `link`, from the name field
// between `from` (the end of the entry before) and the link.
Text TitleBefore(std::string_view page, size_t from, size_t link) {
  const size_t name = page.rfind(kNameField, link);
  if (name == std::string_view::npos || name < from) return Text();
  const size_t begin = name + kNameField.size();
  size_t end = begin;
  if (link >= begin + kLinkField.size() &&
      page.substr(link - kLinkField.size(), kLinkField.size()) == kLinkField) {
    end = link - kLinkField.size();
  } else {
    // Up to the first quote that no backslash escapes.
    const size_t last = std::min(link, begin + kMaxListingTitleBytes + 1);
    while (end < last && page[end] != '"') end += page[end] == '\\' ? 2 : CharBytes(page, end);
    end = std::min(end, last);
  }
  return DecodedTitle(CutAt(page.substr(begin, end - begin), kMaxListingTitleBytes));
}

}  // namespace

std::vector<ListingEntry> ListingEntries(const std::string& mainHost, const Text& page) {
  PatternMatcher matcher;
  // As a harvest runs the pattern (capture_collection.cpp), so that both take
  // the same IDs.
  if (!matcher.Create(WorksLinkPattern(mainHost), page, /*caseSensitive=*/false,
                      /*multiline=*/false, /*global=*/true, /*quotePlaceholder=*/true))
    return {};
  std::vector<ListingEntry> entries;
  const int count = std::min(matcher.MatchCount(), static_cast<int>(kMaxListingEntries));
  size_t from = 0;
  for (int i = 1; i <= count; ++i) {
    int position = -2;
    const Text match = matcher.MatchText(i, &position);
    if (position < 0) continue;
    const auto link = static_cast<size_t>(position);
    entries.push_back({matcher.SubMatchText(i, 1), TitleBefore(page.view(), from, link)});
    from = link + match.size();
  }
  return entries;
}

std::vector<ListingEntry> NewEntries(const std::vector<ListingEntry>& entries,
                                     const std::function<bool(const Utf8& workId)>& isSaved) {
  std::vector<ListingEntry> out;
  std::set<WorkId> seen;
  for (const ListingEntry& entry : entries) {
    if (!seen.insert(entry.workId).second || isSaved(LocalToUtf8(entry.workId))) continue;
    out.push_back(entry);
  }
  return out;
}

}  // namespace quorrin
