// Every test program gets a settings folder of its own, made new and removed
// at its end, unless its environment names one: no test reads or writes the
// settings of the user who runs it, and the programs it starts inherit the
// folder. Linked into every test program, so it needs no call.
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace {

void SetVariable(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

struct OwnSettingsFolder {
  OwnSettingsFolder() {
    if (std::getenv("QUORRIN_CONFIG_DIR")) return;
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return;
    std::random_device random;
    folder = base / ("quorrin-test-settings-" + std::to_string(random()));
    if (!std::filesystem::create_directories(folder, error)) return;
    SetVariable("QUORRIN_CONFIG_DIR", folder.string());
  }
  ~OwnSettingsFolder() {
    std::error_code error;
    if (!folder.empty()) std::filesystem::remove_all(folder, error);
  }
  std::filesystem::path folder;
} ownSettingsFolder;

}  // namespace
