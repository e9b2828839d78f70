// The settings that outlive a run: their text, a hostile or unwritable store,
// and where the store is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#ifdef _WIN32
#include <windows.h>
#endif

#include "download/download_job.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "ui/settings.h"
#include "ui/settings_folder.h"
#include "ui/startup.h"
#include "webtext/path_text.h"

namespace quorrin {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as given, with no newline translation; the temporary stream writes
// them and closes the file within this one statement.
void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

Settings Full() {
  Settings s;
  // A folder with Chinese, an emoji and Hangul checks that non-ASCII text survives the store
  // unchanged.
  s.downloadFolder = Utf8(std::string("/home/用户/神曲 🎵/사랑"));
  s.anchorNumber = "28581146";
  s.transfers = 3;
  // Two anchors, one with all its numbers zero, so both a full entry and a zero entry must
  // round-trip.
  s.followed = {{"28581146", 1765600000, 12, 1}, {"87654321", 0, 0, 0}};
  return s;
}

TEST(Settings, RoundTripThroughTheStore) {
  test::TempFolder temp("quorrin-settings-");
  const fs::path folder = temp.path / "deeper" / "quorrin";  // made when missing
  // A store that does not exist yet is reported as not found and gives the default settings.
  EXPECT_EQ(LoadSettings(folder).found, false);
  EXPECT_EQ(LoadSettings(folder).settings, Settings());
  // An empty string from SaveSettings means saved; on failure it returns a message (see the
  // unwritable store below).
  ASSERT_EQ(SaveSettings(folder, Full()), "");
  const LoadedSettings loaded = LoadSettings(folder);
  EXPECT_TRUE(loaded.found);
  EXPECT_EQ(loaded.ignoredLines, 0);
  EXPECT_EQ(loaded.settings, Full());
  // Saved again: replaced whole, and no temporary file stays behind.
  Settings less = Full();
  less.followed.pop_back();
  less.anchorNumber.clear();
  ASSERT_EQ(SaveSettings(folder, less), "");
  EXPECT_EQ(LoadSettings(folder).settings, less);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  // Only quorrin.ini is left in the folder after the second save.
  EXPECT_EQ(names, std::vector<std::string>{"quorrin.ini"});
}

TEST(Settings, EveryBadLineIsIgnoredAndCounted) {
  struct Case {
    const char* name;
    std::string line;
  };
  const Case bad[] = {
      {"no equals sign", "folder"},
      {"unknown key", "colour=red"},
      {"empty folder", "folder="},
      {"control character", "folder=/a\x1b[2J"},
      {"C1 control", "folder=/a\xC2\x9B"},
      {"invalid UTF-8", "folder=/a\xFF"},
      {"overlong UTF-8", "folder=/a\xC0\xAF"},
      {"folder too long", "folder=/" + std::string(5000, 'a')},
      {"anchor not digits", "anchor=12a"},
      {"anchor too long", "anchor=" + std::string(21, '1')},
      {"jobs zero", "jobs=0"},
      {"jobs too many", "jobs=99"},
      {"jobs negative", "jobs=-1"},
      {"follow not digits", "follow=abc 1 2 3"},
      {"follow two fields", "follow=123 1"},
      {"follow five fields", "follow=123 1 2 3 4"},
      {"follow huge count", "follow=123 1 99999999999999999999 3"},
      {"follow negative", "follow=123 -1 2 3"},
      {"follow twice", "follow=28581146 0 0 0"},
  };
  for (const Case& c : bad) {
    // Each bad line sits between a valid follow line and "jobs=2", so the test also checks that
    // ignoring it costs neither neighbour: exactly one line is counted and both values still
    // arrive.
    const ParsedSettings p = ParseSettings("follow=28581146\n" + c.line + "\njobs=2\n");
    EXPECT_EQ(p.ignoredLines, 1) << c.name;
    EXPECT_EQ(p.settings.transfers, 2) << c.name;
    ASSERT_EQ(p.settings.followed.size(), 1u) << c.name;
  }
  // Comments, a section name, blank lines and CR LF ends are no bad lines.
  const ParsedSettings fine =
      ParseSettings("# note\r\n; note\r\n[quorrin]\r\n\r\nanchor=1\r\nfollow=2 3 4 5\r\n");
  EXPECT_EQ(fine.ignoredLines, 0);
  EXPECT_EQ(fine.settings.anchorNumber, "1");
  EXPECT_EQ(fine.settings.followed, (std::vector<FollowedAnchor>{{"2", 3, 4, 5}}));
}

TEST(Settings, HostileStoresNeverCrashOrGrowWithoutBound) {
  test::TempFolder temp("quorrin-settings-");
  // Random bytes: whatever is read holds only checked values.
  std::mt19937 random(20261213);
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    const char* pieces[] = {"folder=", "anchor=", "jobs=", "follow=", "1", " ", "\n", "\r",
                            "=",       "\xFF",    "神",    "\x00",    "9", "a", "#"};
    // Up to 59 pieces a round, drawn from key prefixes, digits, separators, line ends and invalid
    // UTF-8.
    const int n = static_cast<int>(random() % 60);
    for (int k = 0; k < n; ++k) bytes += pieces[random() % std::size(pieces)];
    const Settings s = ParseSettings(bytes).settings;
    EXPECT_TRUE(s.transfers >= 0 && s.transfers <= kMaxTransfers);
    for (const auto& a : s.followed) EXPECT_TRUE(IsYyNumber(a.yyNumber));
  }
  // A store far past its cap is read only up to it.
  std::string huge;
  // Distinct follow lines are appended until the text is four times the store's byte cap.
  for (int k = 0; huge.size() < 4 * kMaxSettingsBytes; ++k) {
    huge += "follow=" + std::to_string(k + 1) + "\n";
  }
  WriteAll(temp.path / "quorrin.ini", huge);
  const LoadedSettings loaded = LoadSettings(temp.path);
  // Exactly the anchor cap is kept, and at least one line beyond it is counted as ignored.
  EXPECT_EQ(loaded.settings.followed.size(), kMaxFollowedAnchors);
  EXPECT_GT(loaded.ignoredLines, 0);
  // A folder in the way of the file is no settings file.
  fs::remove(temp.path / "quorrin.ini");
  // A folder in place of quorrin.ini: loading gives the defaults and saving returns a message
  // instead of "".
  fs::create_directory(temp.path / "quorrin.ini");
  EXPECT_EQ(LoadSettings(temp.path).settings, Settings());
  EXPECT_NE(SaveSettings(temp.path, Full()), "");
}

TEST(Settings, AStoreThatCannotBeWrittenIsTold) {
  test::TempFolder temp("quorrin-settings-");
  WriteAll(temp.path / "file", "x");
  // The store's folder would lie under a regular file, so it cannot be made and the save must
  // fail.
  const std::string told = SaveSettings(temp.path / "file" / "quorrin", Full());
  // The message starts with the fixed prefix and names the path, which contains "quorrin".
  EXPECT_EQ(told.rfind("无法保存设置：", 0), 0u) << told;
  EXPECT_NE(told.find("quorrin"), std::string::npos) << told;
}

TEST(Settings, FollowAndUnfollow) {
  Settings s;
  // Follow refuses a number that is already followed, one that is not all digits, and an empty
  // one; Unfollow refuses a number that is not followed.
  EXPECT_TRUE(Follow(s, "123"));
  EXPECT_FALSE(Follow(s, "123"));  // once
  EXPECT_FALSE(Follow(s, "12a"));
  EXPECT_FALSE(Follow(s, ""));
  EXPECT_TRUE(Follow(s, "456"));
  EXPECT_TRUE(Unfollow(s, "123"));
  EXPECT_FALSE(Unfollow(s, "123"));
  EXPECT_EQ(s.followed, (std::vector<FollowedAnchor>{{"456"}}));
  // Fills the list from its present length up to the cap with new numbers, so the next Follow must
  // be refused only because the list is full.
  for (size_t k = s.followed.size(); k < kMaxFollowedAnchors; ++k) {
    ASSERT_TRUE(Follow(s, std::to_string(1000 + k)));
  }
  EXPECT_FALSE(Follow(s, "999999"));  // full
}

TEST(SettingsFolder, FromTheEnvironment) {
  test::ScopedEnvironment env;
  test::TempFolder temp("quorrin-settings-");
  // QUORRIN_CONFIG_DIR is taken as the folder itself, with nothing appended; it is cleared below
  // so the platform rules can be checked.
  env.Set("QUORRIN_CONFIG_DIR", PathToUtf8(temp.path).value);
  EXPECT_EQ(SettingsFolder(), temp.path);
  env.Set("QUORRIN_CONFIG_DIR", std::nullopt);
#ifdef _WIN32
  env.Set("APPDATA", PathToUtf8(temp.path).value);
  EXPECT_EQ(SettingsFolder(), temp.path / "Quorrin");
  // A quorrin.ini beside the program makes a portable copy: its own folder.
  wchar_t program[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
  const fs::path beside = fs::path(program).parent_path() / "quorrin.ini";
  WriteAll(beside, "jobs=2\n");
  const auto portable = SettingsFolder();
  // The file beside the program is removed before the check, so a failing check does not leave it
  // behind for later runs.
  fs::remove(beside);
  EXPECT_EQ(portable, fs::path(program).parent_path());
#else
  env.Set("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(SettingsFolder(), fs::path("/cfg/quorrin"));
  // A relative XDG_CONFIG_HOME is passed over and HOME/.config is used; with no HOME either there
  // is no settings folder.
  env.Set("XDG_CONFIG_HOME", "relative");  // not absolute: not taken
  env.Set("HOME", "/home/someone");
  EXPECT_EQ(SettingsFolder(), fs::path("/home/someone/.config/quorrin"));
  env.Set("HOME", std::nullopt);
  EXPECT_EQ(SettingsFolder(), std::nullopt);
#endif
}

TEST(SettingsFolder, TheWindowStartsInTheRememberedFolder) {
  test::ScopedEnvironment env;
  test::TempFolder temp("quorrin-settings-");
  env.Set("QUORRIN_CONFIG_DIR", PathToUtf8(temp.path).value);
  const fs::path fallback = temp.path / "shenqu";
  // The fallback is used both when there is no store and when the store names no folder; the
  // remembered folder need not exist to be taken.
  EXPECT_EQ(ui::StartFolder(fallback), fallback);  // nothing remembered yet
  Settings settings;
  settings.followed = {{"28581146"}};
  ASSERT_EQ(SaveSettings(temp.path, settings), "");
  EXPECT_EQ(ui::StartFolder(fallback), fallback);  // a store without a folder
  settings.downloadFolder = PathToUtf8(temp.path / PathFromUtf8("神曲 🎵/사랑"_u8));
  ASSERT_EQ(SaveSettings(temp.path, settings), "");
  EXPECT_EQ(ui::StartFolder(fallback), PathFromUtf8(settings.downloadFolder));
}

}  // namespace
}  // namespace quorrin
