// The desktop's proxy on Linux, through libproxy: it follows the desktop's
// settings (GNOME, KDE, a PAC script, WPAD) as far as its plugins installed
// on the machine can read them.
#include <proxy.h>

#include "webtext/proxy_finder.h"

namespace quorrin {
namespace {

// The first proxy of libproxy's answer that libcurl can use; "" for direct.
std::string FirstUsable(char** proxies) {
  if (!proxies) return std::string();
  for (char** p = proxies; *p; ++p) {
    const std::string proxy(*p);
    if (proxy.rfind("direct://", 0) == 0) return std::string();
    if (proxy.rfind("http://", 0) == 0 || proxy.rfind("https://", 0) == 0 ||
        proxy.rfind("socks4://", 0) == 0 || proxy.rfind("socks5://", 0) == 0)
      return proxy;
    if (proxy.rfind("socks://", 0) == 0) return "socks5://" + proxy.substr(8);
  }
  return std::string();
}

}  // namespace

bool DesktopMayNameProxy(const EnvironmentLookup& env) {
  for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID",
                           "KDE_FULL_SESSION", "HTTP_PROXY", "PX_CONFIG_ORDER"}) {
    if (const auto value = env(name); value && !value->empty()) return true;
  }
  return false;
}

std::string DesktopProxy(const std::string& address, const std::string&, const std::string&) {
  // One factory for the process, made on first use and never freed: freeing
  // it unloads libproxy's plugins, and the PAC plugin's JavaScript engine
  // leaves destructors on the threads it ran on, which would then call into
  // code no longer there. libproxy guards the factory for use from any thread.
  static pxProxyFactory* const factory = px_proxy_factory_new();
  if (!factory) return std::string();
  char** proxies = px_proxy_factory_get_proxies(factory, address.c_str());
  std::string proxy = FirstUsable(proxies);
  if (proxies) px_proxy_factory_free_proxies(proxies);
  return proxy;
}

}  // namespace quorrin
