// Where the settings live, by the platform's rules.
#pragma once

#include <filesystem>
#include <optional>

namespace quorrin {

// The folder of quorrin.ini: QUORRIN_CONFIG_DIR when set; on Linux
// $XDG_CONFIG_HOME/quorrin, else ~/.config/quorrin; on Windows the program's
// own folder when a quorrin.ini stands beside the program (a portable copy),
// else %APPDATA%\Quorrin. Nothing when none can be found.
std::optional<std::filesystem::path> SettingsFolder();

}  // namespace quorrin
