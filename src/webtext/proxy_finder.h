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

namespace quorrin {

// The desktop's proxy for `address` of `scheme` and `host`: "http://host:port"
// or another address libcurl takes, "" for a direct connection. One file per
// system: libproxy on Linux, WinHTTP's settings on Windows. It may take
// seconds (automatic detection, a setup script) and cannot be interrupted.
std::string DesktopProxy(const std::string& address, const std::string& scheme,
                         const std::string& host);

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
