// What the program remembers between runs, shared by the window and the
// terminal program of one user: the download folder, the last anchor number,
// the number of transfers and the followed anchors. One small text file,
// quorrin.ini, in the settings folder (settings_folder.h).
//
// The file is read as untrusted input: a bounded size, every value checked,
// a line that is not understood ignored and counted. It is written whole
// under a temporary name and moved onto its name, so a crash leaves the old
// file or the new one, never a mix.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/job_events.h"
#include "webtext/text.h"

namespace quorrin {

inline constexpr std::string_view kSettingsFileName = "quorrin.ini";
// More than the file can ever hold for a user; the rest is not read.
inline constexpr size_t kMaxSettingsBytes = 256 * 1024;
inline constexpr size_t kMaxFollowedAnchors = 1000;

// An anchor the user follows, with what the last check learnt of it.
struct FollowedAnchor {
  std::string yyNumber;   // digits only
  int64_t lastCheck = 0;  // seconds since 1970 (UTC); 0: never checked
  int64_t works = 0;      // works in the anchor's listing at the last check
  int64_t newAtLastCheck = 0;

  friend bool operator==(const FollowedAnchor&, const FollowedAnchor&) = default;
};

struct Settings {
  Utf8 downloadFolder;  // empty: the program's default
  std::string anchorNumber;
  int transfers = 0;  // 0: the program's default
  std::vector<FollowedAnchor> followed;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// The settings a text holds, and how many of its lines were ignored.
struct ParsedSettings {
  Settings settings;
  int ignoredLines = 0;
};
ParsedSettings ParseSettings(std::string_view text);
std::string FormatSettings(const Settings& settings);

// Records what a check learnt of the anchors it checked (those that failed
// keep what the last good check learnt), at `checkedAt` seconds since 1970.
void RecordCheck(Settings& settings, const std::vector<AnchorChecked>& anchors, int64_t checkedAt);

// RecordCheck on the settings in `folder` as they are now (so that a follow
// add or remove made meanwhile is kept), saved; empty when saved, else why not.
std::string RememberCheck(const std::filesystem::path& folder,
                          const std::vector<AnchorChecked>& anchors);

// Remembers `downloadFolder` as the folder of later runs, in the settings in
// `folder` (written only when it changes); empty when done, else why not.
std::string RememberDownloadFolder(const std::filesystem::path& folder,
                                   const std::filesystem::path& downloadFolder);

// Remembers `yyNumber` as the last anchor number, in the settings in
// `folder` (written only when it changes); empty when done, else why not.
std::string RememberAnchorNumber(const std::filesystem::path& folder, const std::string& yyNumber);

// Adds `yyNumber` to the followed anchors (false when it is there already or
// the list is full); removes it (false when it is not there).
bool Follow(Settings& settings, std::string_view yyNumber);
bool Unfollow(Settings& settings, std::string_view yyNumber);
// True for a YY number: 1 to 20 ASCII digits.
bool IsYyNumber(std::string_view text);

struct LoadedSettings {
  Settings settings;
  int ignoredLines = 0;
  bool found = false;  // a settings file was there
};
// The settings in `folder`; the defaults when there is no file (or no folder).
LoadedSettings LoadSettings(const std::filesystem::path& folder);

// Writes `settings` into `folder` (made when missing), atomically. Empty
// when written, else why not, for the user.
std::string SaveSettings(const std::filesystem::path& folder, const Settings& settings);

}  // namespace quorrin
