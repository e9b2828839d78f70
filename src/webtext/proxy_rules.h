// The rules by which the system's settings name a proxy for an address: the
// environment as libcurl reads it, and Windows' proxy list and bypass list.
// Plain text rules, the same on every system.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorrin {

// A variable of the environment; unset for one that is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The process's own environment.
EnvironmentLookup ProcessEnvironment();

// The proxy the environment names for `scheme` ("http" or "https") and
// `host`, read as libcurl reads it: http_proxy for http, https_proxy or
// HTTPS_PROXY for https, else all_proxy or ALL_PROXY; no_proxy or NO_PROXY
// exempts hosts. Unset when it names none; "" when the host is exempt.
std::optional<std::string> EnvironmentProxy(std::string_view scheme, std::string_view host,
                                            const EnvironmentLookup& env);

// True when a no_proxy list (names and addresses, separated by commas or
// blanks) covers `host`: "*" covers every host, a name covers itself and the
// names below it (a leading dot is the same); an IP address is covered only
// by itself or a range that holds it ("10.0.0.0/8", "fe80::/10"), never by
// a piece of its text.
bool NoProxyCovers(std::string_view list, std::string_view host);

// The proxy a Windows proxy list gives for `scheme`: the list is either one
// "host:port" for every scheme or entries "scheme=host:port" separated by
// semicolons or blanks. "" when it gives none. The result carries "http://"
// unless the entry names its own scheme.
std::string ProxyFromList(std::string_view list, std::string_view scheme);

// True when a Windows bypass list (entries separated by semicolons or
// blanks) covers `host`: "<local>" covers a name without a dot, an entry with
// "*" matches as a wildcard over the whole name, any other entry the name
// itself; letters in either case.
bool BypassCovers(std::string_view list, std::string_view host);

}  // namespace quorrin
