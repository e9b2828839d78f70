#include <cstdlib>

#include "ui/settings_folder.h"

namespace quorrin {
namespace {

// A variable's value when it is set to an absolute path.
std::optional<std::filesystem::path> AbsoluteFrom(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace

std::optional<std::filesystem::path> SettingsFolder() {
  if (auto own = AbsoluteFrom("QUORRIN_CONFIG_DIR")) return own;
  if (auto config = AbsoluteFrom("XDG_CONFIG_HOME")) return *config / "quorrin";
  if (auto home = AbsoluteFrom("HOME")) return *home / ".config" / "quorrin";
  return std::nullopt;
}

}  // namespace quorrin
