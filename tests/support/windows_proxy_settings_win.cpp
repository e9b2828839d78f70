/*
 * Replaces the current user's proxy settings in the registry for one scope and puts the earlier
 * values back afterwards. The constructor first reads the five values it touches (the binary
 * DefaultConnectionSettings and the plain ProxyEnable, ProxyServer, ProxyOverride and
 * AutoConfigURL) into `Saved`, and only then overwrites them. The destructor writes each saved
 * value back, deleting any that did not exist before. `Read` and `Write` work under
 * HKEY_CURRENT_USER, while `Text`, `Number` and `ConnectionSettings` build the raw typed bytes
 * that `Write` stores.
 */
#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "support/windows_proxy_settings.h"

namespace quorrin::test {
namespace {

const wchar_t kSettingsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const wchar_t kConnectionsKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// The flags of the connection settings.
constexpr uint32_t kDirect = 0x1, kManual = 0x2, kScript = 0x4, kDetect = 0x8;

struct Value {
  DWORD type = 0;
  std::vector<BYTE> data;
};

// Gives nullopt when the key cannot be opened or the value is absent; `Write` then deletes the
// value, so restoring leaves an absent value absent.
std::optional<Value> Read(const wchar_t* key, const wchar_t* name) {
  HKEY k;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
  Value v;
  DWORD size = 0;
  std::optional<Value> out;
  // The first query passes no buffer and only learns the size; the second fills a buffer of that
  // size.
  if (RegQueryValueExW(k, name, nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
    v.data.resize(size);
    if (RegQueryValueExW(k, name, nullptr, &v.type, v.data.data(), &size) == ERROR_SUCCESS) {
      // Trims the buffer to the size the second query actually reported.
      v.data.resize(size);
      out = v;
    }
  }
  RegCloseKey(k);
  return out;
}

void Write(const wchar_t* key, const wchar_t* name, const std::optional<Value>& value) {
  HKEY k;
  // If the key cannot be created, nothing is written and no error is reported.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) !=
      ERROR_SUCCESS)
    return;
  if (value)
    RegSetValueExW(k, name, 0, value->type, value->data.data(),
                   static_cast<DWORD>(value->data.size()));
  else
    RegDeleteValueW(k, name);
  RegCloseKey(k);
}

Value Text(const std::string& s) {
  // Widens each byte to one wchar_t, which gives the right text only for ASCII input.
  std::wstring w(s.begin(), s.end());  // the tests' settings are ASCII
  Value v;
  v.type = REG_SZ;
  const auto* bytes = reinterpret_cast<const BYTE*>(w.c_str());
  // The stored bytes include the terminating null, so "a:1" becomes (3 + 1) * 2 = 8 bytes.
  v.data.assign(bytes, bytes + (w.size() + 1) * sizeof(wchar_t));
  return v;
}

Value Number(DWORD n) {
  Value v;
  v.type = REG_DWORD;
  const auto* bytes = reinterpret_cast<const BYTE*>(&n);
  v.data.assign(bytes, bytes + sizeof n);
  return v;
}

void Put32(std::vector<BYTE>& out, uint32_t n) {
  // Writes the value little-endian, so 0x46 becomes 46 00 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(n >> (8 * i)));
}

void PutString(std::vector<BYTE>& out, const std::string& s) {
  Put32(out, static_cast<uint32_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

// The connection settings as Internet Options stores them: version, a
// counter, the flags, then the proxy list, the bypass list and the script's
// address, each with its length, then reserved bytes.
Value ConnectionSettings(const WindowsProxySettings& s) {
  // kDirect is always set; a proxy together with auto-detect gives 0x1 | 0x2 | 0x8 = 0xB.
  uint32_t flags = kDirect;
  if (!s.proxy.empty()) flags |= kManual;
  if (!s.setupScript.empty()) flags |= kScript;
  if (s.autoDetect) flags |= kDetect;
  Value v;
  v.type = REG_BINARY;
  Put32(v.data, 0x46);
  Put32(v.data, 1);
  Put32(v.data, flags);
  PutString(v.data, s.proxy);
  PutString(v.data, s.bypass);
  PutString(v.data, s.setupScript);
  v.data.insert(v.data.end(), 32, 0);
  return v;
}

}  // namespace

struct ScopedWindowsProxySettings::Saved {
  std::optional<Value> connection, enable, server, override_, script;
};

ScopedWindowsProxySettings::ScopedWindowsProxySettings(const WindowsProxySettings& s)
    : saved_(std::make_unique<Saved>()) {
  saved_->connection = Read(kConnectionsKey, L"DefaultConnectionSettings");
  saved_->enable = Read(kSettingsKey, L"ProxyEnable");
  saved_->server = Read(kSettingsKey, L"ProxyServer");
  saved_->override_ = Read(kSettingsKey, L"ProxyOverride");
  saved_->script = Read(kSettingsKey, L"AutoConfigURL");
  Write(kConnectionsKey, L"DefaultConnectionSettings", ConnectionSettings(s));
  // ProxyEnable is 1 only when a proxy is given, so a setup script alone leaves it at 0.
  Write(kSettingsKey, L"ProxyEnable", Number(s.proxy.empty() ? 0 : 1));
  Write(kSettingsKey, L"ProxyServer",
        s.proxy.empty() ? std::nullopt : std::optional(Text(s.proxy)));
  Write(kSettingsKey, L"ProxyOverride",
        s.bypass.empty() ? std::nullopt : std::optional(Text(s.bypass)));
  Write(kSettingsKey, L"AutoConfigURL",
        s.setupScript.empty() ? std::nullopt : std::optional(Text(s.setupScript)));
}

ScopedWindowsProxySettings::~ScopedWindowsProxySettings() {
  Write(kConnectionsKey, L"DefaultConnectionSettings", saved_->connection);
  Write(kSettingsKey, L"ProxyEnable", saved_->enable);
  Write(kSettingsKey, L"ProxyServer", saved_->server);
  Write(kSettingsKey, L"ProxyOverride", saved_->override_);
  Write(kSettingsKey, L"AutoConfigURL", saved_->script);
}

}  // namespace quorrin::test
