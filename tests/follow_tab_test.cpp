// The tab 关注's commands without a window: 添加 and 移除 on a settings store
// in a temporary folder (QUORRIN_CONFIG_DIR), against a view and a desktop
// that record.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "ui/follow_tab.h"
#include "ui/settings_folder.h"
#include "webtext/path_text.h"

namespace quorrin::ui {
namespace {

namespace fs = std::filesystem;

// OnWindowThread runs the call at once, so updates the tab posts to the window thread land before
// the command returns.
struct RecordingView : FollowView {
  Utf8 NumberText() override { return Utf8(number); }
  std::vector<int> SelectedRows() override { return selected; }
  void ShowRows(const std::vector<FollowRow>& rows) override {
    shown.clear();
    // Only column 0, the number, is kept in shown, and the whole rows go to lastRows.
    for (const FollowRow& row : rows) shown.push_back(row[0].value);
    lastRows = rows;
    ++draws;
  }
  void OnWindowThread(std::function<void()> call) override { call(); }
  std::string number;
  std::vector<int> selected;
  std::vector<std::string> shown;  // the YY号 column
  std::vector<FollowRow> lastRows;
  int draws = 0;
};

struct RecordingDesktop : Desktop {
  void OpenAddress(const Utf8&) override {}
  fs::path ChooseFolder(const Utf8&) override { return {}; }
  void CopyToClipboard(const Utf8&) override {}
  // Stored as "title|text", so tests check the title with rfind(prefix, 0).
  void ShowModal(const Utf8& text, const Utf8& title) override {
    modals.push_back(title.value + "|" + text.value);
  }
  void OpenFolder(const fs::path&) override {}
  std::vector<std::string> modals;
};

// A tab on the settings store of a temporary folder, found as the window
// finds it.
struct Fixture {
  // The variable is set before SettingsFolder() is called, so the tab's folder resolves to the
  // temporary folder.
  Fixture() {
    env.Set("QUORRIN_CONFIG_DIR", PathToUtf8(temp.path).value);
    tab.folder = SettingsFolder();
  }
  // FollowAdd reads the number back through NumberText(), so the text is set on the view first.
  void Add(const std::string& number) {
    view.number = number;
    FollowAdd(tab);
  }
  // Reads the numbers from the store on disk, not from the view, so what was saved is checked
  // apart from what was shown.
  std::vector<std::string> Stored() const {
    std::vector<std::string> numbers;
    for (const FollowedAnchor& a : LoadSettings(temp.path).settings.followed)
      numbers.push_back(a.yyNumber);
    return numbers;
  }
  test::TempFolder temp{"quorrin-follow-"};
  test::ScopedEnvironment env;
  RecordingView view;
  RecordingDesktop desktop;
  // Holds references to view and desktop, which are declared above it and therefore built before
  // it.
  FollowTab tab{view, desktop, {}};
};

using Numbers = std::vector<std::string>;

TEST(FollowTab, AddTrimsSavesAndShows) {
  Fixture f;
  ASSERT_EQ(f.tab.folder, f.temp.path);
  LoadFollowTab(f.tab);
  EXPECT_TRUE(f.view.shown.empty());
  f.Add("  28581146\t");
  f.Add("\u300087654321\u3000");  // ideographic spaces around it
  EXPECT_TRUE(f.desktop.modals.empty());
  EXPECT_EQ(f.view.shown, (Numbers{"28581146", "87654321"}));
  EXPECT_EQ(f.Stored(), (Numbers{"28581146", "87654321"}));
  // A new row shows zero works, zero new works and "-" for a check that has not happened.
  EXPECT_EQ(f.view.lastRows[0], (FollowRow{"28581146"_u8, "0"_u8, "0"_u8, "-"_u8}));
}

TEST(FollowTab, ANumberThatIsNotOneToTwentyDigitsIsRefused) {
  Fixture f;
  LoadFollowTab(f.tab);
  // Empty, blank, letters, a digit among letters, a sign, twenty-one digits and full-width digits.
  for (const char* bad : {"", "   ", "abc", "12a4", "-5", "123456789012345678901", "１２３"}) {
    f.desktop.modals.clear();
    f.Add(bad);
    ASSERT_EQ(f.desktop.modals.size(), 1u) << bad;
    EXPECT_EQ(f.desktop.modals[0].rfind("错误|", 0), 0u) << f.desktop.modals[0];
  }
  // Only the message for the last bad input is left after the loop, and it is checked for the
  // rule's wording.
  EXPECT_NE(f.desktop.modals[0].find("1 到 20 位数字"), std::string::npos) << f.desktop.modals[0];
  // A refused number writes no settings file at all.
  EXPECT_FALSE(fs::exists(f.temp.path / "quorrin.ini"));
  EXPECT_TRUE(f.view.shown.empty());
  f.Add("12345678901234567890");  // twenty digits
  EXPECT_EQ(f.Stored(), Numbers{"12345678901234567890"});
}

TEST(FollowTab, AnAnchorFollowedAlreadyIsToldAndKeptOnce) {
  Fixture f;
  LoadFollowTab(f.tab);
  f.Add("42");
  f.Add(" 42 ");
  // The padded duplicate is trimmed to "42" first, so it is recognised and only an information
  // message appears.
  EXPECT_EQ(f.desktop.modals, Numbers{"信息：|已经关注了主播 42。"});
  EXPECT_EQ(f.Stored(), Numbers{"42"});
  EXPECT_EQ(f.view.shown, Numbers{"42"});
}

TEST(FollowTab, AFullListTakesNoMore) {
  Fixture f;
  Settings full;
  // Saves exactly kMaxFollowedAnchors entries, numbered from "1", so the list is full before the
  // tab loads.
  for (size_t i = 0; i < kMaxFollowedAnchors; ++i) full.followed.push_back({std::to_string(i + 1)});
  ASSERT_EQ(SaveSettings(f.temp.path, full), "");
  LoadFollowTab(f.tab);
  EXPECT_EQ(f.view.shown.size(), kMaxFollowedAnchors);
  f.Add("99999");
  ASSERT_EQ(f.desktop.modals.size(), 1u);
  EXPECT_EQ(f.desktop.modals[0].rfind("错误|关注列表已满", 0), 0u) << f.desktop.modals[0];
  EXPECT_EQ(f.Stored().size(), kMaxFollowedAnchors);
}

TEST(FollowTab, RemoveTakesTheSelectedRows) {
  Fixture f;
  LoadFollowTab(f.tab);
  for (const char* n : {"1", "2", "3", "4"}) f.Add(n);
  f.view.selected = {0, 2};
  FollowRemove(f.tab);
  EXPECT_EQ(f.view.shown, (Numbers{"2", "4"}));
  EXPECT_EQ(f.Stored(), (Numbers{"2", "4"}));
  EXPECT_TRUE(f.desktop.modals.empty());
  f.view.selected = {};
  FollowRemove(f.tab);
  EXPECT_EQ(f.desktop.modals, Numbers{"信息：|请先在列表中选中要移除的主播。"});
  EXPECT_EQ(f.Stored(), (Numbers{"2", "4"}));
}

// What the terminal program wrote while the window ran is kept by the next
// change, and the other settings with it.
TEST(FollowTab, AChangeStartsFromTheStore) {
  Fixture f;
  LoadFollowTab(f.tab);
  f.Add("1");
  Settings meanwhile = LoadSettings(f.temp.path).settings;
  // Stands in for another writer changing the store between two adds, with counts 12 and 3.
  meanwhile.followed.push_back({"2", 1765600000, 12, 3});
  meanwhile.downloadFolder = "/somewhere"_u8;
  ASSERT_EQ(SaveSettings(f.temp.path, meanwhile), "");
  // Add reloads the store before changing it, so "2" and the download folder both survive.
  f.Add("3");
  EXPECT_EQ(f.Stored(), (Numbers{"1", "2", "3"}));
  EXPECT_EQ(LoadSettings(f.temp.path).settings.downloadFolder, "/somewhere"_u8);
  // The counts of row 1 come from the other writer's entry.
  EXPECT_EQ(f.view.lastRows[1][1], "12"_u8);
  EXPECT_EQ(f.view.lastRows[1][2], "3"_u8);
}

// A store that cannot be written: its own message, and the list shows what
// memory holds.
TEST(FollowTab, AStoreThatCannotBeWrittenIsToldAndTheListShowsMemory) {
  Fixture f;
  // A regular file named "file" is placed where the settings folder must be created beneath it, so
  // saving fails.
  std::ofstream(f.temp.path / "file") << "x";
  f.env.Set("QUORRIN_CONFIG_DIR", PathToUtf8(f.temp.path / "file" / "quorrin").value);
  f.tab.folder = SettingsFolder();
  LoadFollowTab(f.tab);
  f.Add("42");
  ASSERT_EQ(f.desktop.modals.size(), 1u);
  EXPECT_EQ(f.desktop.modals[0], "错误|无法保存设置：" + PathToUtf8(*f.tab.folder).value);
  EXPECT_EQ(f.view.shown, Numbers{"42"});
  // The second add is still shown with the first, so the list is built from memory rather than
  // from the store.
  f.Add("43");  // memory keeps what the store could not take
  EXPECT_EQ(f.view.shown, (Numbers{"42", "43"}));
}

TEST(FollowTab, RefreshReadsTheStoreAgain) {
  Fixture f;
  LoadFollowTab(f.tab);
  f.Add("1");
  Settings checked = LoadSettings(f.temp.path).settings;
  // Replaces the first entry with counts 7 and 2 and a nonzero check time.
  checked.followed[0] = {"1", 1765600000, 7, 2};
  ASSERT_EQ(SaveSettings(f.temp.path, checked), "");
  RefreshFollowList(f.tab);
  EXPECT_EQ(f.view.lastRows.at(0)[1], "7"_u8);
  EXPECT_EQ(f.view.lastRows.at(0)[2], "2"_u8);
  // A nonzero time no longer shows as "-".
  EXPECT_NE(f.view.lastRows.at(0)[3], "-"_u8);
}

TEST(FollowTab, LastCheckIsLocalTimeToTheMinute) {
  test::ScopedEnvironment env;
  // The C library reads TZ only on tzset, so each change is followed by it before LastCheckText
  // formats.
  env.Set("TZ", "UTC0");
#ifdef _WIN32
  _tzset();
#else
  tzset();
#endif
  EXPECT_EQ(LastCheckText(1765600000), "2025-12-13 04:26"_u8);
  // A zero time stands for no check and is written as "-".
  EXPECT_EQ(LastCheckText(0), "-"_u8);
  // In the POSIX TZ form, "CST-8" lies eight hours east of UTC, so the same moment reads 12:26
  // instead of 04:26.
  env.Set("TZ", "CST-8");
#ifdef _WIN32
  _tzset();
#else
  tzset();
#endif
  EXPECT_EQ(LastCheckText(1765600000), "2025-12-13 12:26"_u8);
}

TEST(FollowTab, TheCommandsOfTheTab) {
  std::set<CommandId> ids;
  // Collects, from the whole control table, the commands that the predicate counts as belonging to
  // the tab.
  for (const ControlEntry& c : Controls())
    if (c.command && IsFollowTabCommand(*c.command)) ids.insert(*c.command);
  EXPECT_EQ(ids, (std::set<CommandId>{CommandId::kFollowAdd, CommandId::kFollowRemove,
                                      CommandId::kCheckFollowed}));
  EXPECT_FALSE(IsFollowTabCommand(CommandId::kDownloadAll));
}

}  // namespace
}  // namespace quorrin::ui
