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

std::string DesktopProxy(const std::string& address, const std::string&, const std::string&) {
  std::string proxy;
  if (pxProxyFactory* factory = px_proxy_factory_new()) {
    char** proxies = px_proxy_factory_get_proxies(factory, address.c_str());
    proxy = FirstUsable(proxies);
    if (proxies) px_proxy_factory_free_proxies(proxies);
    px_proxy_factory_free(factory);
  }
  return proxy;
}

}  // namespace quorrin
