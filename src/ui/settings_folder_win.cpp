/*
 * Picks the Windows settings folder in this order: an absolute QUORRIN_CONFIG_DIR, then the
 * program's folder when a quorrin.ini file stands there, then Quorrin under an absolute APPDATA,
 * and otherwise nothing.
 */
#include <stdlib.h>

#include <string>
#include <system_error>

#include "download/file_system.h"
#include "ui/settings.h"
#include "ui/settings_folder.h"

namespace quorrin {
namespace {

std::optional<std::filesystem::path> FromVariable(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  // An unset, empty or relative variable counts as unset, so the next choice is tried.
  if (!value || !*value) return std::nullopt;
  const std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

std::optional<std::filesystem::path> SettingsFolder() {
  if (auto own = FromVariable(L"QUORRIN_CONFIG_DIR")) return own;
  const std::filesystem::path program = ProgramFolder();
  std::error_code error;
  if (!program.empty() &&
      std::filesystem::is_regular_file(program / std::string(kSettingsFileName), error)) {
    return program;
  }
  if (auto roaming = FromVariable(L"APPDATA")) return *roaming / L"Quorrin";
  return std::nullopt;
}

}  // namespace quorrin
