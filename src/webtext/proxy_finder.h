// Which proxy the system names for an address: the environment first (as
// libcurl reads it, on every system), then the desktop's own settings. The
// answer is kept per scheme, host and port, so that a detection that takes
// seconds is paid once per job.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "webtext/proxy_rules.h"

namespace quorrin {

// The desktop's proxy for `address` of `scheme` and `host`: "http://host:port"
// or another address libcurl takes, "" for a direct connection. One file per
// system: libproxy on Linux, WinHTTP's settings on Windows. It may take
// seconds (automatic detection, a setup script) and cannot be interrupted.
std::string DesktopProxy(const std::string& address, const std::string& scheme,
                         const std::string& host);

// Whether the desktop's settings can name any proxy here, decided from the
// environment alone, before anything is loaded. Linux: only inside a desktop
// session (GNOME, KDE and the like, whose settings libproxy reads) or with
// libproxy's own variables (HTTP_PROXY, PX_CONFIG_ORDER); a terminal on a
// server, cron or a NAS has none, and libproxy with its setup-script engine
// is never loaded there. Windows: always (the user's settings are cheap to
// read).
bool DesktopMayNameProxy(const EnvironmentLookup& env);

class ProxyFinder {
 public:
  // The proxy for an address of `scheme`, `host` and `port`: "" for a direct
  // connection; unset when the lookup was cancelled (then nothing is kept).
  std::optional<std::string> For(const std::string& address, const std::string& scheme,
                                 const std::string& host, const std::string& port,
                                 const std::stop_token& stop);

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> known_;
};

}  // namespace quorrin
