// The desktop's proxy on Windows, from the settings the user made for the
// current user (Settings > Network > Proxy, or Internet Options): automatic
// detection (WPAD by DHCP and DNS) and a setup script are asked through
// WinHTTP for each address; when they give nothing, the manual proxy with
// its bypass list; else a direct connection.
#include <windows.h>
#include <winhttp.h>

#include "webtext/proxy_finder.h"
#include "webtext/proxy_rules.h"

namespace quorrin {
namespace {

std::wstring Wide(const std::string& s) {
  if (s.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string Narrow(const wchar_t* s) {
  if (!s || !*s) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

// Takes a string WinHTTP allocated for us, and frees it.
std::string Taken(wchar_t* s) {
  std::string out = Narrow(s);
  if (s) GlobalFree(s);
  return out;
}

// A proxy list and bypass list as WinHTTP gives them, for `scheme` and `host`.
std::string FromLists(const std::string& list, const std::string& bypass, const std::string& scheme,
                      const std::string& host) {
  if (list.empty() || BypassCovers(bypass, host)) return std::string();
  return ProxyFromList(list, scheme);
}

// What automatic detection or the setup script say for `address`; unset when
// they say nothing (no script found, a script that fails).
std::optional<std::string> Automatic(const std::string& address, const std::string& scheme,
                                     const std::string& host, bool detect,
                                     const std::string& script) {
  HINTERNET session = WinHttpOpen(L"Quorrin", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) return std::nullopt;
  const std::wstring scriptWide = Wide(script);
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (detect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  if (!script.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = scriptWide.c_str();
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  std::optional<std::string> proxy;
  if (WinHttpGetProxyForUrl(session, Wide(address).c_str(), &options, &info)) {
    const std::string list = Taken(info.lpszProxy);
    const std::string bypass = Taken(info.lpszProxyBypass);
    proxy = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY
                ? FromLists(list, bypass, scheme, host)
                : std::string();
  }
  WinHttpCloseHandle(session);
  return proxy;
}

}  // namespace

bool DesktopMayNameProxy(const EnvironmentLookup&) {
  return true;
}

std::string DesktopProxy(const std::string& address, const std::string& scheme,
                         const std::string& host) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::string();
  const bool detect = config.fAutoDetect;
  const std::string script = Taken(config.lpszAutoConfigUrl);
  const std::string list = Taken(config.lpszProxy);
  const std::string bypass = Taken(config.lpszProxyBypass);
  if (detect || !script.empty()) {
    if (auto proxy = Automatic(address, scheme, host, detect, script)) return *proxy;
  }
  return FromLists(list, bypass, scheme, host);
}

}  // namespace quorrin
