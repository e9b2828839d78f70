#include "ui/about_text.h"

#include <cctype>
#include <string>
#include <string_view>
#include <unordered_set>

#include "webtext/utf8.h"

namespace quorrin::ui {
namespace {

// The longest entity we decode ("&hellip;", "&#x10FFFF;"), the semicolon included.
constexpr size_t kLongestEntity = 10;
// A link's address longer than this is not shown beside its words.
constexpr size_t kLongestShownLink = 2048;

char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

// The page with a count of the bytes every scan looks at. Each scan looks
// only ahead of the reading position, at a bounded window or up to what it
// then skips, so the whole reading is linear.
class Page {
 public:
  Page(std::string_view s, size_t* looked) : s_(s), looked_(looked) {}

  std::string_view text() const { return s_; }
  size_t size() const { return s_.size(); }
  char operator[](size_t i) const { return s_[i]; }

  void Look(size_t bytes) const {
    if (looked_) *looked_ += bytes;
  }
  // The first `c` at or after `from` and before `to`; npos when none.
  size_t Find(char c, size_t from, size_t to = std::string_view::npos) const {
    const std::string_view window = s_.substr(0, std::min(to, s_.size()));
    const size_t at = window.find(c, from);
    Look((at == std::string_view::npos ? window.size() : at + 1) - std::min(from, window.size()));
    return at;
  }
  // `needle` (lower case ASCII, short) at or after `from`, ignoring the case
  // of the page's letters; npos when none.
  size_t FindNoCase(std::string_view needle, size_t from) const {
    for (size_t i = from; i + needle.size() <= s_.size(); ++i) {
      Look(1);
      size_t k = 0;
      while (k < needle.size() && Lower(s_[i + k]) == needle[k]) ++k;
      Look(k);
      if (k == needle.size()) return i;
    }
    return std::string_view::npos;
  }

 private:
  std::string_view s_;
  size_t* looked_;
};

// The entity at `at` ("&amp;"); how many bytes it took, 0 for none.
size_t Entity(const Page& page, size_t at, std::string& out) {
  const size_t end = page.Find(';', at, at + kLongestEntity + 1);
  if (end == std::string_view::npos) return 0;
  const std::string name = Lower(page.text().substr(at + 1, end - at - 1));
  if (name.size() > 1 && name[0] == '#') {
    const bool hex = name[1] == 'x';
    const std::string digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    for (char c : digits)
      if (!(hex ? std::isxdigit(static_cast<unsigned char>(c))
                : std::isdigit(static_cast<unsigned char>(c))))
        return 0;
    utf8::Append(out, static_cast<char32_t>(std::stoul(digits, nullptr, hex ? 16 : 10)));
    return end - at + 1;
  }
  static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
      {"amp", "&"},  {"lt", "<"},     {"gt", ">"},    {"quot", "\""}, {"apos", "'"},  {"nbsp", " "},
      {"copy", "©"}, {"middot", "·"}, {"mdash", "—"}, {"ndash", "–"}, {"hellip", "…"}};
  for (const auto& [n, text] : kNamed) {
    if (name == n) {
      out += text;
      return end - at + 1;
    }
  }
  return 0;
}

// The value of attribute `name` inside a tag's text; empty when absent.
std::string Attribute(std::string_view tag, std::string_view name) {
  const std::string lower = Lower(tag);
  size_t at = 0;
  while ((at = lower.find(name, at)) != std::string::npos) {
    const bool wordStart = at > 0 && std::isspace(static_cast<unsigned char>(lower[at - 1]));
    size_t p = at + name.size();
    while (p < lower.size() && lower[p] == ' ') ++p;
    if (wordStart && p < lower.size() && lower[p] == '=') {
      ++p;
      while (p < lower.size() && lower[p] == ' ') ++p;
      if (p >= tag.size()) return {};
      const char quote = tag[p];
      if (quote == '"' || quote == '\'') {
        const size_t close = tag.find(quote, p + 1);
        return std::string(tag.substr(
            p + 1, close == std::string_view::npos ? std::string_view::npos : close - p - 1));
      }
      size_t close = p;
      while (close < tag.size() && !std::isspace(static_cast<unsigned char>(tag[close]))) ++close;
      return std::string(tag.substr(p, close - p));
    }
    at = p;
  }
  return {};
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

Utf8 AboutPageText(const Utf8& html, size_t* looked) {
  const Page s(html.view(), looked);
  std::string out;
  std::string link;      // the address of the open link
  size_t linkWords = 0;  // where the open link's words begin in `out`
  std::unordered_set<std::string> shownLinks;
  bool space = false;
  auto breakLine = [&](int lines) {
    while (!out.empty() && out.back() == ' ') out.pop_back();
    int have = 0;
    for (size_t i = out.size(); have < lines && i >= 2 && out.compare(i - 2, 2, "\r\n") == 0;
         i -= 2)
      ++have;
    if (out.empty()) return;
    for (; have < lines; ++have) out += "\r\n";
    space = false;
  };
  for (size_t i = 0; i < s.size();) {
    s.Look(1);
    const char c = s[i];
    if (c == '<') {
      if (s.text().compare(i, 4, "<!--") == 0) {
        const size_t end = s.FindNoCase("-->", i + 4);
        i = end == std::string_view::npos ? s.size() : end + 3;
        continue;
      }
      const size_t end = s.Find('>', i);
      if (end == std::string_view::npos) break;
      const std::string_view tag = s.text().substr(i + 1, end - i - 1);
      const bool closing = !tag.empty() && tag[0] == '/';
      size_t n = closing ? 1 : 0;
      while (n < tag.size() && std::isalnum(static_cast<unsigned char>(tag[n]))) ++n;
      const std::string name = Lower(tag.substr(closing ? 1 : 0, n - (closing ? 1 : 0)));
      i = end + 1;
      if (!closing && (name == "script" || name == "style" || name == "head" || name == "title")) {
        const size_t close = s.FindNoCase("</" + name, i);
        i = close == std::string_view::npos ? s.size() : close;
        continue;
      }
      if (name == "br") {
        breakLine(1);
      } else if (name == "p" || name == "div" || name == "ul" || name == "ol" || name == "table" ||
                 (name.size() == 2 && name[0] == 'h' &&
                  std::isdigit(static_cast<unsigned char>(name[1])))) {
        breakLine(2);
      } else if (name == "li" || name == "tr") {
        breakLine(1);
        if (!closing && name == "li") out += "• ";
      } else if (name == "td" || name == "th") {
        if (closing) space = true;
      } else if (name == "a") {
        if (!closing) {
          link = Attribute(tag, "href");
          linkWords = out.size();
        } else {
          // The address follows the words, unless the words are the address
          // or the page showed it already.
          const bool web = link.rfind("http://", 0) == 0 || link.rfind("https://", 0) == 0;
          const std::string_view words =
              Trimmed(std::string_view(out).substr(std::min(linkWords, out.size())));
          if (web && link.size() <= kLongestShownLink && words != link &&
              shownLinks.insert(link).second)
            out += " (" + link + ")";
          link.clear();
        }
      }
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      space = true;
      ++i;
      continue;
    }
    if (space && !out.empty() && out.back() != '\n') out += ' ';
    space = false;
    if (c == '&') {
      if (const size_t n = Entity(s, i, out)) {
        i += n;
        continue;
      }
    }
    out += c;
    ++i;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n' || out.back() == '\r'))
    out.pop_back();
  return Utf8(std::move(out));
}

}  // namespace quorrin::ui
