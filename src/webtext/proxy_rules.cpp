/*
 * Applies the text rules that pick a proxy: environment variables with their no_proxy exemptions,
 * and Windows proxy and bypass lists. Hosts are lowercased and stripped of brackets and a final
 * dot by PlainHost before any comparison. In no_proxy lists an IP host is matched by parsing both
 * sides into 16-byte addresses and comparing prefix bits, while a name is matched by suffix at a
 * dot boundary. Lists are split into non-empty pieces, so repeated separators are ignored.
 */
#include "webtext/proxy_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace quorrin {
namespace {

// Lowers ASCII only and ignores the locale, unlike std::tolower.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

bool IsSeparator(char c, std::string_view separators) {
  return separators.find(c) != std::string_view::npos;
}

// The non-empty pieces of `list` between any of `separators`.
std::vector<std::string_view> Pieces(std::string_view list, std::string_view separators) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && IsSeparator(list[i], separators)) ++i;
    const size_t start = i;
    while (i < list.size() && !IsSeparator(list[i], separators)) ++i;
    // Runs of separators give no empty pieces: "a,,b " splits into "a" and "b".
    if (i > start) out.push_back(list.substr(start, i - start));
  }
  return out;
}

// A host as written in an address: IPv6 without its brackets, no final dot.
std::string PlainHost(std::string_view host) {
  // "[::1]" becomes "::1", and "Host." becomes "host".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  return Lowered(host);
}

// Wildcard match of the whole `name` against `pattern`, "*" standing for any
// run of characters. Iterative with one back-track point: linear in practice,
// never worse than their sizes multiplied.
bool WildcardMatches(std::string_view pattern, std::string_view name) {
  // starP remembers the last star in the pattern, and starN remembers the name position where that
  // star began matching.
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      // On a mismatch after a star, the star takes one more name character and matching resumes
      // just after it. For "*.com" against "x.com", '.' fails on 'x', the star takes "x", and
      // ".com" then matches.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// An IP address as 16 bytes (IPv4 in the first 4) and its family.
struct IpAddress {
  bool v6 = false;
  unsigned char bytes[16] = {};
};

// Dotted IPv4 ("127.0.0.1"), four numbers of 0 to 255; false for anything else.
bool ParseIpv4(std::string_view s, unsigned char* out) {
  int part = 0;
  for (size_t i = 0; part < 4; ++part) {
    const size_t start = i;
    unsigned value = 0;
    // Reads at most three digits per part, so "1.2.3.0255" fails because text is left after "025".
    // Leading zeros are read as decimal: "010" is 10.
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 3)
      value = value * 10 + static_cast<unsigned>(s[i++] - '0');
    if (i == start || value > 255) return false;
    out[part] = static_cast<unsigned char>(value);
    // Each of the first three parts must be followed by a dot, and the fourth must end the text.
    if (part < 3 && (i >= s.size() || s[i++] != '.')) return false;
    if (part == 3 && i != s.size()) return false;
  }
  return true;
}

// IPv6 in its text forms ("::1", "fe80::1", "::ffff:1.2.3.4"), without brackets.
bool ParseIpv6(std::string_view s, unsigned char* out) {
  // Groups before "::" go to head and groups after it go to tail; tail is later right-aligned so
  // the gap is zero-filled.
  unsigned char head[16] = {}, tail[16] = {};
  size_t headBytes = 0, tailBytes = 0;
  bool gap = false;
  if (s.substr(0, 2) == "::") {
    gap = true;
    s.remove_prefix(2);
  }
  while (!s.empty()) {
    unsigned char* bytes = gap ? tail : head;
    size_t& n = gap ? tailBytes : headBytes;
    // Stops before a further group would write past 16 bytes.
    if (headBytes + tailBytes > 14) return false;
    // A dotted IPv4 form is taken only as the last section, where no colon remains, and only while
    // its 4 bytes still fit.
    if (s.find(':') == std::string_view::npos && s.find('.') != std::string_view::npos) {
      if (headBytes + tailBytes > 12 || !ParseIpv4(s, bytes + n)) return false;
      n += 4;
      break;
    }
    size_t digits = 0;
    unsigned value = 0;
    // Reads up to five hex digits so that a five-digit group is seen and rejected below.
    while (digits < s.size() && digits < 5 &&
           std::isxdigit(static_cast<unsigned char>(s[digits]))) {
      const char c = Lower(s[digits]);
      value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
      ++digits;
    }
    if (digits == 0 || digits > 4) return false;
    bytes[n++] = static_cast<unsigned char>(value >> 8);
    bytes[n++] = static_cast<unsigned char>(value & 0xFF);
    s.remove_prefix(digits);
    if (s.empty()) break;
    if (s.substr(0, 2) == "::") {
      if (gap) return false;
      gap = true;
      s.remove_prefix(2);
    } else if (s[0] == ':' && s.size() > 1) {
      s.remove_prefix(1);
    } else {
      return false;
    }
  }
  // With "::" at least one group must be elided; without it, exactly eight groups are needed.
  if (gap ? headBytes + tailBytes > 14 : headBytes != 16) return false;
  std::copy(head, head + headBytes, out);
  // "fe80::1" gives fe 80 in bytes 0 and 1, 00 01 in bytes 14 and 15, and zeros between.
  std::copy(tail, tail + tailBytes, out + 16 - tailBytes);
  return true;
}

std::optional<IpAddress> ParseIp(std::string_view s) {
  IpAddress ip;
  // IPv4 is tried first, so the v6 flag is set only on the second attempt.
  if (ParseIpv4(s, ip.bytes)) return ip;
  ip.v6 = true;
  if (ParseIpv6(s, ip.bytes)) return ip;
  return std::nullopt;
}

// True when `entry` of a no_proxy list, an address or a range
// ("10.0.0.0/8", "fe80::/10"), covers the address `host`: whole, as curl
// compares addresses, never by a suffix of its text.
bool RangeCovers(std::string_view entry, const IpAddress& host) {
  const size_t slash = entry.find('/');
  std::string_view text = entry.substr(0, slash);
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
    text = text.substr(1, text.size() - 2);
  const auto address = ParseIp(text);
  if (!address || address->v6 != host.v6) return false;
  const int all = host.v6 ? 128 : 32;
  int bits = all;
  if (slash != std::string_view::npos) {
    const std::string_view b = entry.substr(slash + 1);
    // At most three decimal digits, so stoi cannot throw here.
    if (b.empty() || b.size() > 3 || b.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    bits = std::stoi(std::string(b));
    if (bits > all) return false;
  }
  for (int i = 0; i < bits; ++i) {
    const int mask = 0x80 >> (i % 8);
    if ((address->bytes[i / 8] & mask) != (host.bytes[i / 8] & mask)) return false;
  }
  return true;
}

}  // namespace

EnvironmentLookup ProcessEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

bool NoProxyCovers(std::string_view list, std::string_view host) {
  const std::string name = PlainHost(host);
  // A host that parses as an address is compared only against address and range entries.
  const std::optional<IpAddress> address = ParseIp(name);
  for (std::string_view entry : Pieces(list, ", \t")) {
    if (entry == "*") return true;
    if (address) {
      if (RangeCovers(entry, *address)) return true;
      continue;
    }
    // ".example.com" counts as "example.com"; pieces are never empty, so front() is always valid.
    if (entry.front() == '.') entry.remove_prefix(1);
    const std::string e = PlainHost(entry);
    // Entries such as "." or "[]" reduce to nothing and are skipped.
    if (e.empty()) continue;
    if (name == e) return true;
    // Suffix only at a dot: "a.example.com" is covered by "example.com", but "badexample.com" is
    // not.
    if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0 &&
        name[name.size() - e.size() - 1] == '.')
      return true;
  }
  return false;
}

std::optional<std::string> EnvironmentProxy(std::string_view scheme, std::string_view host,
                                            const EnvironmentLookup& env) {
  auto first = [&](std::initializer_list<const char*> names) -> std::optional<std::string> {
    for (const char* name : names) {
      // An empty variable counts as unset.
      if (auto value = env(name); value && !value->empty()) return value;
    }
    return std::nullopt;
  };
  std::optional<std::string> proxy =
      scheme == "https" ? first({"https_proxy", "HTTPS_PROXY"}) : first({"http_proxy"});
  if (!proxy) proxy = first({"all_proxy", "ALL_PROXY"});
  if (!proxy) return std::nullopt;
  // The exemption list is consulted only once a proxy is named, so no_proxy alone leaves the
  // result unset.
  if (const auto exempt = first({"no_proxy", "NO_PROXY"}); exempt && NoProxyCovers(*exempt, host))
    return std::string();
  return proxy;
}

std::string ProxyFromList(std::string_view list, std::string_view scheme) {
  const std::vector<std::string_view> entries = Pieces(list, "; \t");
  std::string_view chosen;
  for (std::string_view entry : entries) {
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (chosen.empty()) chosen = entry;  // one proxy for every scheme
      continue;
    }
    // The first entry whose scheme matches, ignoring case, wins and ends the search.
    if (Lowered(entry.substr(0, equals)) == Lowered(scheme)) {
      chosen = entry.substr(equals + 1);
      break;
    }
  }
  if (chosen.empty()) return std::string();
  if (chosen.find("://") != std::string_view::npos) return std::string(chosen);
  return "http://" + std::string(chosen);
}

bool BypassCovers(std::string_view list, std::string_view host) {
  const std::string name = PlainHost(host);
  for (std::string_view entry : Pieces(list, "; \t")) {
    const std::string e = Lowered(entry);
    if (e == "<local>") {
      // IPv6 hosts contain colons, so "<local>" never covers them; it covers only dotless plain
      // names.
      if (name.find('.') == std::string::npos && name.find(':') == std::string::npos) return true;
      continue;
    }
    // An entry without "*" matches only the exact name: "*.corp" covers "a.corp" but not "corp".
    if (WildcardMatches(e, name)) return true;
  }
  return false;
}

}  // namespace quorrin
