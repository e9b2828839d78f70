#include "webtext/proxy_rules.h"

#include <cstdlib>
#include <vector>

namespace quorrin {
namespace {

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
    if (i > start) out.push_back(list.substr(start, i - start));
  }
  return out;
}

// A host as written in an address: IPv6 without its brackets, no final dot.
std::string PlainHost(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  return Lowered(host);
}

// Wildcard match of the whole `name` against `pattern`, "*" standing for any
// run of characters. Iterative with one back-track point: linear in practice,
// never worse than their sizes multiplied.
bool WildcardMatches(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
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
  for (std::string_view entry : Pieces(list, ", \t")) {
    if (entry == "*") return true;
    if (entry.front() == '.') entry.remove_prefix(1);
    const std::string e = PlainHost(entry);
    if (e.empty()) continue;
    if (name == e) return true;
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
      if (auto value = env(name); value && !value->empty()) return value;
    }
    return std::nullopt;
  };
  std::optional<std::string> proxy =
      scheme == "https" ? first({"https_proxy", "HTTPS_PROXY"}) : first({"http_proxy"});
  if (!proxy) proxy = first({"all_proxy", "ALL_PROXY"});
  if (!proxy) return std::nullopt;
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
      if (name.find('.') == std::string::npos && name.find(':') == std::string::npos) return true;
      continue;
    }
    if (WildcardMatches(e, name)) return true;
  }
  return false;
}

}  // namespace quorrin
