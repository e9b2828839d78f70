// The current user's proxy settings as Windows keeps them, written for one
// scope and put back after (Windows and Wine only): the connection settings
// that the system's settings and Internet Options write, beside the plain
// values ProxyEnable, ProxyServer, ProxyOverride and AutoConfigURL.
#pragma once

#include <memory>
#include <string>

namespace quorrin::test {

struct WindowsProxySettings {
  bool autoDetect = false;
  std::string setupScript = {};  // the address of a PAC script; empty for none
  std::string proxy = {};        // "host:port" or "http=host:port;https=..."; empty for none
  std::string bypass = {};       // "<local>;192.168.*"
};

class ScopedWindowsProxySettings {
 public:
  explicit ScopedWindowsProxySettings(const WindowsProxySettings& settings);
  ~ScopedWindowsProxySettings();
  ScopedWindowsProxySettings(const ScopedWindowsProxySettings&) = delete;
  ScopedWindowsProxySettings& operator=(const ScopedWindowsProxySettings&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace quorrin::test
