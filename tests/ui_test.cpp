// The window's commands, start-up steps and description, without any
// toolkit: against the in-memory window and a desktop that records.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "harvest/song_list.h"
#include "support/harvest_fixture.h"
#include "support/local_text.h"
#include "support/memory_window.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "support/test_server.h"
#include "ui/about_text.h"
#include "ui/commands.h"
#include "ui/follow_tab.h"
#include "ui/program_about.h"
#include "ui/settings.h"
#include "ui/startup.h"
#include "ui/window_description.h"
#include "webtext/path_text.h"

namespace quorrin::ui {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::L;

// What the commands asked of the desktop, in order.
struct RecordingDesktop : Desktop {
  void OpenAddress(const Utf8& address) override { opened.push_back(address.value); }
  // An empty `chosen` acts as the user cancelling the folder dialog.
  fs::path ChooseFolder(const Utf8& prompt) override {
    prompts.push_back(prompt.value);
    return chosen;
  }
  void CopyToClipboard(const Utf8& text) override { clipboard.push_back(text.value); }
  void ShowModal(const Utf8& text, const Utf8& title) override {
    // Each modal is stored as "title|text", which is the form the tests compare against.
    modals.push_back(title.value + "|" + text.value);
  }
  void OpenFolder(const fs::path& folder) override {
    // Only `folders` is locked, because the other records are filled on the calling thread.
    std::lock_guard<std::mutex> lock(mutex);  // comes from a job's worker
    folders.push_back(folder);
  }
  std::vector<std::string> opened, prompts, clipboard, modals;
  std::vector<fs::path> folders;
  std::mutex mutex;
  fs::path chosen;
};

struct Fixture {
  // Members are built in declaration order, so `window`, `control`, `hosts` and `desktop` all
  // exist before `app` takes references to them, and `shown` is built after `app`.
  Fixture() : control(CreateWorkerRegistry()), app{window, *control, hosts, desktop} {
    OpenForJobs(*control);
  }
  ~Fixture() {
    // Stops the jobs and joins their workers before any member is destroyed, so no worker outlives
    // the window or the desktop it writes to.
    StopAllJobs(*control);
    JoinWorkersAndRelease(*control);
  }
  // A row of the song list, which the copies read.
  void AddRow(const char* play, const char* video) {
    // The new row's index is the row count taken before the append.
    const int row = app.songs->RowCount();
    app.songs->AppendRow(nullptr);
    app.songs->SetCell(row, kPlayAddressColumn, test::T(play), nullptr);
    app.songs->SetCell(row, kDownloadAddressColumn, test::T(video), nullptr);
  }
  MemoryWindow window;
  std::unique_ptr<JobControl> control;
  SiteHosts hosts{"main.test", "shenqu.test", ""};
  RecordingDesktop desktop;
  App app;
  JobsShownIn shown{*control, window};
};

TEST(Commands, CopiesTakeTheSelectedRowOrNothing) {
  Fixture f;
  f.AddRow("http://play/0", "http://video/0");
  f.AddRow("http://play/1", "");
  CopyPlayAddress(f.app);  // nothing selected: an empty text
  f.window.Select(0);
  CopyPlayAddress(f.app);
  CopyDownloadAddress(f.app);
  f.window.Select(1);
  CopyDownloadAddress(f.app);
  // Each copy adds one clipboard entry; row 1's empty download cell still gives an entry, and that
  // entry is empty.
  EXPECT_EQ(f.desktop.clipboard,
            (std::vector<std::string>{"", "http://play/0", "http://video/0", ""}));
}

// Several selected rows: their cells in row order, one a line, whatever the
// order of selecting; an empty cell gives no line, not a blank one.
TEST(Commands, CopiesTakeEverySelectedRowInRowOrder) {
  Fixture f;
  f.AddRow("http://play/0", "http://video/0");
  f.AddRow("http://play/1", "");
  f.AddRow("http://play/2", "http://video/2");
  f.AddRow("", "http://video/3");
  struct Case {
    std::vector<int> selected;
    std::string play, video;
  };
  // Row 1 has no video and row 3 has no play address, so selecting {1, 3} gives a single line for
  // each copy.
  const Case cases[] = {
      {{}, "", ""},
      {{2}, "http://play/2", "http://video/2"},
      {{2, 0}, "http://play/0\nhttp://play/2", "http://video/0\nhttp://video/2"},
      {{0, 1, 2}, "http://play/0\nhttp://play/1\nhttp://play/2", "http://video/0\nhttp://video/2"},
      {{1, 3}, "http://play/1", "http://video/3"},
      {{1}, "http://play/1", ""},
      {{3, 2, 1, 0},
       "http://play/0\nhttp://play/1\nhttp://play/2",
       "http://video/0\nhttp://video/2\nhttp://video/3"},
  };
  for (const Case& c : cases) {
    f.window.Select(c.selected);
    // Clearing first means each case sees exactly two entries: the play copy, then the download
    // copy.
    f.desktop.clipboard.clear();
    CopyPlayAddress(f.app);
    CopyDownloadAddress(f.app);
    EXPECT_EQ(f.desktop.clipboard, (std::vector<std::string>{c.play, c.video}))
        << testing::PrintToString(c.selected);
  }
}

TEST(Commands, OpenAnchorHomeUsesTheNumberAsTyped) {
  Fixture f;
  // The number is appended verbatim: the inner space is kept, and an empty number leaves the path
  // ending at "/u/".
  for (const char* number : {"12 34", "", "28581146"}) {
    f.window.SetText(controls::kAnchorNumber, test::T(number), nullptr);
    OpenAnchorHome(f.app);
  }
  EXPECT_EQ(f.desktop.opened,
            (std::vector<std::string>{"http://main.test/u/12 34", "http://main.test/u/",
                                      "http://main.test/u/28581146"}));
}

// The program's own about text names it, its version and licence, and where
// its README and notices are.
TEST(ProgramAbout, SaysWhatTheProgramIs) {
  const std::string html = ProgramAboutHtml();
  for (const char* part : {"Quorrin ", "MIT 许可证", "README", "Copyright (c) 2026 Zandrel"})
    EXPECT_NE(html.find(part), std::string::npos) << part;
  // The built-in about page is the same text that ProgramAboutHtml returns.
  EXPECT_EQ(std::string(BuiltInAboutHtml()), html);
  const std::string version = VersionText("quorrin");
  EXPECT_TRUE(version.starts_with("quorrin ")) << version;
  // Takes the version's first line, replaces its first seven bytes (the lowercase name) with the
  // capitalised name, and expects that line as an h3 heading.
  EXPECT_NE(
      html.find("<h3>" + version.substr(0, version.find('\n')).replace(0, 7, "Quorrin") + "</h3>"),
      std::string::npos)
      << html;
}

// A cancel keeps the folder that was there (the original program emptied
// the box, after which every row failed).
TEST(Commands, ChooseFolderPutsTheChoiceInTheBoxUnchanged) {
  Fixture f;
  f.window.SetPath(controls::kDownloadFolder, "/before", nullptr);
  // A path with non-ASCII letters, a space and an emoji must survive the round trip unchanged.
  f.desktop.chosen = PathFromUtf8("/home/u/Työpöytä/바탕 😀"_u8);
  ChooseDownloadFolder(f.app);
  EXPECT_EQ(f.window.GetPath(controls::kDownloadFolder, nullptr), f.desktop.chosen);
  const fs::path before = f.desktop.chosen;
  f.desktop.chosen.clear();  // the user cancels
  ChooseDownloadFolder(f.app);
  EXPECT_EQ(f.window.GetPath(controls::kDownloadFolder, nullptr), before);
  // The prompt is shown for both calls, including the one the user cancels.
  EXPECT_EQ(f.desktop.prompts, (std::vector<std::string>(2, "请选择要移动的文件：")));
}

TEST(Commands, TryLuckAndStop) {
  Fixture f;
  TryLuck(f.app);
  // Title "信息：", text "开发中" followed by 29 dots.
  EXPECT_EQ(f.desktop.modals, std::vector<std::string>{"信息：|开发中" + std::string(29, '.')});
  StopJobs(f.app);
  // Stopping with nothing running leaves the flag idle and posts no message.
  EXPECT_TRUE(f.control->flag.Idle());
  EXPECT_TRUE(f.window.Messages().empty());
}

TEST(Commands, EveryButtonAndMenuItemOfTheWindowHasItsCommand) {
  std::set<std::string_view> buttons;
  std::set<CommandId> commands;
  for (const ControlEntry& c : Controls()) {
    // Push buttons, and only push buttons, carry a command.
    EXPECT_EQ(c.command.has_value(), c.kind == ControlKind::kPushButton) << c.name;
    if (!c.command) continue;
    // The tab 关注's commands run through follow_tab.h in the front ends.
    if (!IsFollowTabCommand(*c.command)) {
      EXPECT_NE(CommandOf(*c.command), nullptr) << c.name;
    }
    buttons.insert(c.name);
    commands.insert(*c.command);
  }
  EXPECT_EQ(buttons.size(), 11u);
  for (const MenuEntry& item : SongMenu()) {
    // Menu items with empty text carry no command.
    EXPECT_EQ(item.command.has_value(), !item.text.empty()) << item.text;
    if (!item.command) continue;
    EXPECT_NE(CommandOf(*item.command), nullptr) << item.text;
    commands.insert(*item.command);
  }
  EXPECT_EQ(commands.size(), 18u);  // each command once
  // There is no control named 按钮12.
  EXPECT_EQ(FindControl("按钮12"), nullptr);
  EXPECT_EQ(CommandOf(*FindControl("按钮8")->command), &DownloadAll);
  // The fourth menu entry is the one that stops the jobs.
  EXPECT_EQ(CommandOf(*SongMenu()[3].command), &StopJobs);
  EXPECT_EQ(SongMenu()[3].text, "停止当前进行操作");
}

// Each role that commands and jobs reach is one control of the window,
// named by its form name.
TEST(WindowDescription, EachRoleIsOneControl) {
  const std::pair<ControlRole, std::string_view> roles[] = {
      {controls::kAnchorNumber, "编辑框1"},   {controls::kIdBuffer, "编辑框2"},
      {controls::kDownloadFolder, "编辑框3"}, {controls::kSongGroup, "分组框1"},
      {controls::kStatusLine, "透明标签1"},   {controls::kSongList, "超级列表框1"},
      {controls::kFollowList, "超级列表框2"}, {controls::kFollowNumber, "编辑框4"},
  };
  for (const auto& [role, name] : roles) {
    // Each role maps to its form name, and the control looked up for a role holds that same role.
    EXPECT_EQ(FormName(role), name);
    EXPECT_EQ(ControlOf(role).role, role);
    int holders = 0;
    // Each match adds 1 (a bool counted as an int), so exactly one control must hold each role.
    for (const ControlEntry& c : Controls()) holders += c.role == role;
    EXPECT_EQ(holders, 1) << name;
  }
}

TEST(Commands, AHarvestButtonFillsTheList) {
  test::TestServer server;
  // QUORRIN_FIXTURES is the fixtures' root folder; the site folder's files are served by their
  // relative paths.
  server.ServeFolder(std::string(QUORRIN_FIXTURES) + "/site");
  Fixture f;
  // The first two hosts point at the local server; the third, which the Startup tests set as
  // `update`, stays empty.
  f.app.hosts = {server.host(), server.host(), ""};
  HarvestMonthlyChart(f.app);
  ASSERT_TRUE(WaitForWorkers(*f.control, 20s));
  const auto rows = f.window.Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][kTitleColumn], L("沙漠骆驼"));
  // The harvest's first request is for the monthly chart page.
  EXPECT_EQ(server.RequestedTargets().front(), "/hot/monthly.html");
}

TEST(Commands, AnAnchorHarvestRemembersItsNumber) {
  test::TempFolder temp("quorrin-ui-anchor-");
  test::ScopedEnvironment env;
  env.Set("QUORRIN_CONFIG_DIR", PathToUtf8(temp.path).value);
  test::TestServer server;  // every listing page a 404
  Fixture f;
  f.app.hosts = {server.host(), server.host(), ""};
  for (const char* typed : {"87654321", "12 34"}) {  // the second is no YY number
    f.window.SetText(controls::kAnchorNumber, test::T(typed), nullptr);
    HarvestAnchorWorks(f.app);
    ASSERT_TRUE(WaitForWorkers(*f.control, 20s));
    // The second value is not a YY number, so the remembered number stays the first one.
    EXPECT_EQ(LoadSettings(temp.path).settings.anchorNumber, "87654321") << typed;
  }
}

// A list of rows whose videos the local server serves, and a download folder.
struct DownloadFixture : Fixture {
  // The body runs after `temp` and `folder` have been built, so the path already exists here.
  DownloadFixture() { window.SetPath(controls::kDownloadFolder, folder, nullptr); }
  void AddVideo(const std::string& title, const std::string& id) {
    const int row = app.songs->RowCount();
    app.songs->AppendRow(nullptr);
    app.songs->SetCell(row, kTitleColumn, test::T(title), nullptr);
    // Each row's video address points at "/v/<id>.mp4" on this fixture's server.
    app.songs->SetCell(row, kDownloadAddressColumn, server.Url("/v/" + id + ".mp4"), nullptr);
    app.songs->SetCell(row, kWorkIdColumn, test::T(id), nullptr);
  }
  void Run(Command command) {
    const size_t before = window.Messages().size();
    // The command may return before its job ends, so the check waits for the workers before
    // counting messages.
    command(app);
    ASSERT_TRUE(WaitForWorkers(*control, 20s));
    // Every command run this way must post exactly one message.
    ASSERT_EQ(window.Messages().size(), before + 1);
  }
  std::string LastMessage() const {
    const auto m = window.Messages().back();
    return test::U(m.title) + "|" + test::U(m.text);
  }
  // The targets asked for since the last call, sorted: transfers run at once.
  std::vector<std::string> Requested() {
    auto targets = server.RequestedTargets();
    std::sort(targets.begin(), targets.end());
    // Clearing the recorded requests means the next call reports only the targets asked for after
    // this one.
    server.ClearRequests();
    return targets;
  }
  std::string Read(const std::string& name) const {
    // Reads the whole file as bytes; a missing file yields an empty string.
    std::ifstream in(folder / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  test::TestServer server;
  test::TempFolder temp{"quorrin-ui-"};
  const fs::path folder = temp.path;
};

// The followed anchor 12345678 on the download fixture's server: its
// listing's five works, each with a play page and a video there.
struct FollowFixture : DownloadFixture {
  FollowFixture() {
    // Settings are kept under temp/settings, so the config directory points there.
    env.Set("QUORRIN_CONFIG_DIR", PathToUtf8(temp.path / "settings").value);
    app.hosts = {server.host(), server.host(), ""};
    test::ServeListing(server, "12345678");
    for (int id = 5001; id <= 5005; ++id) {
      const std::string n = std::to_string(id);
      // A play page for 5001 holds the title "歌5001-在线播放-YY神曲" and worksUrl set to this server's
      // /v/5001.mp4, followed by worksName.
      server.Serve("/play/id_" + n + ".html",
                   "<title>歌" + n + "-在线播放-YY神曲</title>worksUrl:\"" +
                       server.Url("/v/" + n + ".mp4").value + "\",worksName");
      server.Serve("/v/" + n + ".mp4", "video " + n);
    }
    window.SetPath(controls::kDownloadFolder, temp.path / "videos", nullptr);
    // Counts how many times the presenter reports a change to the followed list.
    shown.presenter().SetFollowedChanged([this] { ++changed; });
  }
  void Follow(const std::string& yy) {
    Settings settings = LoadSettings(temp.path / "settings").settings;
    ASSERT_TRUE(quorrin::Follow(settings, yy));
    // SaveSettings returns an empty string on success.
    ASSERT_EQ(SaveSettings(temp.path / "settings", settings), "");
  }
  size_t Asked(const std::string& prefix) {
    size_t n = 0;
    // Each target that starts with the prefix adds 1.
    for (const auto& t : server.RequestedTargets()) n += t.starts_with(prefix);
    return n;
  }
  test::ScopedEnvironment env;
  std::atomic<int> changed{0};
};

TEST(CheckFollowed, SavesTheNewWorksThenOnlyAsksTheListings) {
  FollowFixture f;
  f.Follow("12345678");
  f.Run(CheckFollowedAnchors);
  EXPECT_EQ(f.LastMessage(),
            "下载结果|12345678：新作品 5 首\n神曲下载完成：成功 5 首，跳过 0 首，失败 0 首");
  // Each of the five works' play pages is fetched once.
  EXPECT_EQ(f.Asked("/play/"), 5u);
  EXPECT_TRUE(fs::exists(f.temp.path / "videos" / fs::path(u8"歌5005.mp4")));
  // The first followed anchor now records five works, all of them new at this check, and a check
  // time.
  const FollowedAnchor a = LoadSettings(f.temp.path / "settings").settings.followed.at(0);
  EXPECT_EQ(a.works, 5);
  EXPECT_EQ(a.newAtLastCheck, 5);
  EXPECT_GT(a.lastCheck, 0);
  EXPECT_EQ(f.changed.load(), 1);
  // The folder it took is the one a later start and the timer's check take.
  EXPECT_EQ(LoadSettings(f.temp.path / "settings").settings.downloadFolder,
            PathToUtf8(f.temp.path / "videos"));

  f.server.ClearRequests();
  f.Run(CheckFollowedAnchors);
  EXPECT_EQ(f.LastMessage(),
            "下载结果|12345678：新作品 0 首\n神曲下载完成：成功 0 首，跳过 0 首，失败 0 首");
  // The second check fetches only the three listing requests, and asks for no play pages or
  // videos.
  EXPECT_EQ(f.Asked("/u/works/s"), 3u);
  EXPECT_EQ(f.server.RequestedTargets().size(), 3u);  // nothing but the listing
  // With no new works, no rows are added to the list.
  EXPECT_EQ(f.window.Rows().size(), 0u);
}

TEST(CheckFollowed, AStopDuringTheDownloadsLeavesNothing) {
  FollowFixture f;
  f.Follow("12345678");
  test::Reply slow;
  // 2,000,000 bytes at 100,000 bytes a second take about 20 s, so the stop lands while the
  // transfers are still running.
  slow.body = std::string(2'000'000, 'x');
  slow.rateBytesPerSecond = 100'000;
  for (int id = 5001; id <= 5005; ++id) f.server.Serve("/v/" + std::to_string(id) + ".mp4", slow);
  CheckFollowedAnchors(f.app);
  ASSERT_TRUE(f.window.WaitFor([&] { return f.Asked("/v/") > 0; }));
  StopJobs(f.app);
  ASSERT_TRUE(WaitForWorkers(*f.control, 5s));
  // Neither finished videos nor part files may remain in the download folder.
  for (const auto& entry : fs::directory_iterator(f.temp.path / "videos")) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.ends_with(".mp4") || name.ends_with(".part")) << name;
  }
  EXPECT_TRUE(f.window.Messages().empty());
  EXPECT_EQ(f.window.TextOf(controls::kStatusLine), L("已停止当前进行操作"));
}

TEST(CheckFollowed, NothingFollowedIsToldAndNothingStarts) {
  FollowFixture f;
  CheckFollowedAnchors(f.app);
  // The modal's title is "提示", followed by the nothing-followed text.
  EXPECT_EQ(f.desktop.modals, std::vector<std::string>{"提示|" + kNothingFollowed.value});
  EXPECT_EQ(RunningWorkers(*f.control), 0);
  EXPECT_TRUE(f.server.RequestedTargets().empty());
}

TEST(RetryFailed, DownloadsExactlyTheRowsThatFailed) {
  DownloadFixture f;
  for (const char* id : {"1", "2", "3", "4"}) f.AddVideo(std::string("t") + id, id);
  f.server.Serve("/v/1.mp4", "one");
  f.server.Serve("/v/3.mp4", "three");
  // Videos 2 and 4 have no route, so the server answers 404, and the message lists the failures in
  // row order.
  f.Run(DownloadAll);
  EXPECT_EQ(f.LastMessage(),
            "下载结果|神曲下载完成：成功 2 首，失败 2 首\nt2 服务器返回错误（404）\n"
            "t4 服务器返回错误（404）");
  // Discards the first run's requests so that the retry's requests are seen alone.
  f.Requested();
  // The server is mended; only the two failed rows are fetched again.
  f.server.Serve("/v/2.mp4", "two");
  f.server.Serve("/v/4.mp4", "four");
  f.Run(RetryFailed);
  // Sorted, because the transfers run at the same time.
  EXPECT_EQ(f.Requested(), (std::vector<std::string>{"/v/2.mp4", "/v/4.mp4"}));
  EXPECT_EQ(f.LastMessage(), "OK|所有神曲下载完成");
  EXPECT_EQ(f.Read("t2.mp4"), "two");
  EXPECT_EQ(f.Read("t4.mp4"), "four");
  // Nothing failed any more: the retry says so and fetches nothing.
  f.Run(RetryFailed);
  // With no failed rows left, the retry says so and fetches nothing.
  EXPECT_EQ(f.LastMessage(), "提示|没有需要重新下载的神曲");
  EXPECT_TRUE(f.Requested().empty());
  EXPECT_TRUE(f.control->flag.Idle());
}

TEST(RetryFailed, AHarvestForgetsTheFailures) {
  DownloadFixture f;
  f.server.ServeFolder(std::string(QUORRIN_FIXTURES) + "/site");
  f.app.hosts = {f.server.host(), f.server.host(), ""};
  f.AddVideo("gone", "9");
  f.Run(DownloadAll);  // fails: no such video
  // The download that failed records row 0 as failed.
  ASSERT_EQ(f.app.songs->FailedRows(), std::vector<int>{0});
  HarvestMonthlyChart(f.app);
  ASSERT_TRUE(WaitForWorkers(*f.control, 20s));
  // A harvest replaces the rows and so clears the list of failed rows.
  EXPECT_TRUE(f.app.songs->FailedRows().empty());
  f.Requested();
  f.Run(RetryFailed);
  EXPECT_EQ(f.LastMessage(), "提示|没有需要重新下载的神曲");
  EXPECT_TRUE(f.Requested().empty());
}

TEST(Commands, AStopSaysSoInTheStatusLineAndTheJobWritesNothingAfter) {
  DownloadFixture f;
  f.AddVideo("slow", "1");
  test::Reply slow;
  slow.body = std::string(2'000'000, 'x');
  slow.rateBytesPerSecond = 100'000;
  f.server.Serve("/v/1.mp4", slow);
  DownloadAll(f.app);
  // Waits until the status line shows progress in MB, which means the transfer is under way.
  ASSERT_TRUE(f.window.WaitFor([&] {
    return test::U(f.window.TextOf(controls::kStatusLine)).find(" MB") != std::string::npos;
  }));
  StopJobs(f.app);
  // The status line changes as soon as StopJobs returns, before the workers have ended.
  EXPECT_EQ(test::U(f.window.TextOf(controls::kStatusLine)), "已停止当前进行操作");
  // Takes the number of window calls so far; after the stop, the ending job must make no further
  // call.
  const size_t calls = f.window.CallCount();
  ASSERT_TRUE(WaitForWorkers(*f.control, 5s));
  EXPECT_EQ(f.window.CallCount(), calls);
  EXPECT_EQ(test::U(f.window.TextOf(controls::kStatusLine)), "已停止当前进行操作");
  // A stop with nothing running leaves the status line as it is.
  f.window.SetText(controls::kStatusLine, "idle"_t, nullptr);
  StopJobs(f.app);
  EXPECT_EQ(test::U(f.window.TextOf(controls::kStatusLine)), "idle");
}

TEST(DownloadOnlyNew, SkipsWhatIsThereAfterAStopPartWay) {
  DownloadFixture f;
  for (const char* id : {"1", "2", "3"}) f.AddVideo(std::string("t") + id, id);
  f.server.Serve("/v/1.mp4", "one");
  test::Reply slow;
  slow.body = std::string(2'000'000, 'x');
  slow.rateBytesPerSecond = 100'000;
  f.server.Serve("/v/2.mp4", slow);
  // With one transfer at a time, row 3 waits behind row 2's slow video.
  f.app.transfers = 1;  // the third row is not asked for before the stop
  DownloadAll(f.app);
  // Two requests means rows 1 and 2 have been asked for and row 3 has not.
  ASSERT_TRUE(f.window.WaitFor([&] { return f.server.RequestedTargets().size() == 2; }));
  StopJobs(f.app);
  ASSERT_TRUE(WaitForWorkers(*f.control, 5s));
  ASSERT_EQ(f.Read("t1.mp4"), "one");
  const auto saved = fs::last_write_time(f.folder / "t1.mp4");
  f.Requested();
  std::ofstream(f.folder / "t3.mp4") << "";  // an empty file counts as missing
  f.server.Serve("/v/2.mp4", "two");
  f.server.Serve("/v/3.mp4", "three");
  f.Run(DownloadOnlyNew);
  // t1 is skipped as present; t2 (stopped before the end) and t3 (empty) are fetched.
  EXPECT_EQ(f.Requested(), (std::vector<std::string>{"/v/2.mp4", "/v/3.mp4"}));
  EXPECT_EQ(f.LastMessage(), "下载结果|神曲下载完成：成功 2 首，跳过 1 首，失败 0 首");
  // The skipped file is left untouched, down to its modification time.
  EXPECT_EQ(fs::last_write_time(f.folder / "t1.mp4"), saved);
  EXPECT_EQ(f.Read("t1.mp4"), "one");
  EXPECT_EQ(f.Read("t2.mp4"), "two");
  EXPECT_EQ(f.Read("t3.mp4"), "three");
  // The kept file's row counts as skipped and the fetched row as saved.
  EXPECT_EQ(f.app.songs->Outcome(0)->kind, RowOutcome::kSkipped);
  EXPECT_EQ(f.app.songs->Outcome(1)->kind, RowOutcome::kSaved);
}

TEST(DownloadOnlyNew, TwoRowsOfOneTitleKeepTheirOwnNames) {
  DownloadFixture f;
  f.AddVideo("same", "1");
  // Two rows with the same title are saved under different names, the second as "same (2).mp4".
  f.AddVideo("same", "2");
  f.server.Serve("/v/1.mp4", "first");
  f.server.Serve("/v/2.mp4", "second");
  f.Run(DownloadAll);
  f.Requested();
  f.Run(DownloadOnlyNew);
  // The second run finds both files by their own names and fetches neither.
  EXPECT_TRUE(f.Requested().empty());
  EXPECT_EQ(f.LastMessage(), "下载结果|神曲下载完成：成功 0 首，跳过 2 首，失败 0 首");
  EXPECT_EQ(f.Read("same (2).mp4"), "second");
}

// The download commands take a relative folder or "~" from the home folder,
// make it with its parents, and show the whole folder in the box.
TEST(DownloadCommands, TakeTheFolderFromHomeAndMakeIt) {
  DownloadFixture f;
  test::ScopedEnvironment env;
#ifdef _WIN32
  // The home folder is read from USERPROFILE on Windows and from HOME elsewhere.
  env.Set("USERPROFILE", f.folder.string());
#else
  env.Set("HOME", f.folder.string());
#endif
  f.server.Serve("/v/1.mp4", "video");
  f.AddVideo("song", "1");
  const struct {
    Utf8 typed;
    fs::path made;
  } cases[] = {
      {"神曲/日榜"_u8, f.folder / PathFromUtf8("神曲/日榜"_u8)},
      {"~"_u8, f.folder},
      {"~/下载/新"_u8, f.folder / PathFromUtf8("下载/新"_u8)},
  };
  for (const auto& c : cases) {
    f.window.SetPath(controls::kDownloadFolder, PathFromUtf8(c.typed), nullptr);
    f.Run(DownloadAll);
    // The box afterwards shows the whole folder that was made, not the text as typed.
    EXPECT_EQ(f.window.GetPath(controls::kDownloadFolder, nullptr), c.made) << c.typed.value;
    EXPECT_EQ(f.LastMessage(), "OK|所有神曲下载完成") << c.typed.value;
    EXPECT_TRUE(fs::is_regular_file(c.made / "song.mp4")) << c.typed.value;
  }
  EXPECT_TRUE(f.desktop.modals.empty());
}

// A folder that cannot be made is told at once, with the system's reason,
// and no job starts: nothing is asked of the server.
TEST(DownloadCommands, AFolderThatCannotBeMadeIsToldAndNothingStarts) {
  DownloadFixture f;
  f.server.Serve("/v/1.mp4", "video");
  f.AddVideo("歌", "1");
  f.window.Select(0);
  // A regular file where a folder is needed makes creating "file/sub" fail.
  std::ofstream(f.folder / "file") << "x";
  const fs::path folder = f.folder / "file" / "sub";
  for (Command command : {DownloadAll, DownloadSelected, RetryFailed, DownloadOnlyNew}) {
    f.desktop.modals.clear();
    f.window.SetPath(controls::kDownloadFolder, folder, nullptr);
    command(f.app);
    ASSERT_TRUE(WaitForWorkers(*f.control, 5s));
    ASSERT_EQ(f.desktop.modals.size(), 1u);
    const std::string head = "错误|无法创建下载目录 " + PathToUtf8(folder).value + "：";
    EXPECT_TRUE(f.desktop.modals[0].starts_with(head)) << f.desktop.modals[0];
    // Text follows the head, so the system's reason is not empty.
    EXPECT_GT(f.desktop.modals[0].size(), head.size());
  }
  EXPECT_TRUE(f.window.Messages().empty());
  // None of the four commands started a job or asked the server for anything.
  EXPECT_TRUE(f.server.Requests().empty());
}

TEST(OpenDownloadFolder, OpensAnExistingFolderAndTellsAMissingOne) {
  DownloadFixture f;
  OpenDownloadFolder(f.app);
  ASSERT_TRUE(WaitForWorkers(*f.control, 5s));
  EXPECT_EQ(f.desktop.folders, std::vector<fs::path>{f.folder});
  EXPECT_TRUE(f.window.Messages().empty());
  const fs::path missing = f.folder / "missing";
  f.window.SetPath(controls::kDownloadFolder, missing, nullptr);
  f.Run(OpenDownloadFolder);
  // The message's title is "提示", followed by the missing path.
  EXPECT_EQ(f.LastMessage(), "提示|下载目录不存在：" + missing.string());
  EXPECT_FALSE(fs::exists(missing));  // nothing is created
  EXPECT_EQ(f.desktop.folders.size(), 1u);
}

TEST(NewMenuItems, AreRefusedWhileAJobRuns) {
  DownloadFixture f;
  test::Reply stall;
  stall.stall = true;
  // A stalled daily chart keeps the harvest job running while the other commands are tried.
  f.server.Serve("/hot/daily.html", stall);
  f.app.hosts = {f.server.host(), f.server.host(), ""};
  HarvestDailyChart(f.app);
  ASSERT_TRUE(f.window.WaitFor([&] { return !f.server.Requests().empty(); }));
  for (Command command : {RetryFailed, DownloadOnlyNew, OpenDownloadFolder}) {
    const size_t before = f.window.Messages().size();
    command(f.app);
    ASSERT_TRUE(f.window.WaitFor([&] { return f.window.Messages().size() == before + 1; }));
    // Each command is refused with this error message while the job runs.
    EXPECT_EQ(f.LastMessage(), "错误|有其他线程正在运行，请稍后");
  }
  EXPECT_TRUE(f.desktop.folders.empty());
  // Ends the stalled job before the fixture is torn down.
  StopJobs(f.app);
}

// A right click selects a row outside the selection alone and keeps the
// selection over a selected row or over no row (-1: keep).
TEST(ContextMenu, RightClickSelectsARowOutsideTheSelectionAlone) {
  struct Case {
    int under;
    std::vector<int> selected;
    int select;
  };
  // For example, a right click on row 4 with {0, 2, 5} selected selects row 4 alone, while row 2
  // keeps the selection (-1).
  const Case cases[] = {
      {3, {1}, 3},        {3, {}, 3},         {-1, {1}, -1},     {-1, {}, -1},   {1, {1}, -1},
      {2, {0, 2, 5}, -1}, {5, {0, 2, 5}, -1}, {4, {0, 2, 5}, 4}, {0, {1, 2}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RowToSelectForMenu(c.under, c.selected), c.select)
        << c.under << " " << testing::PrintToString(c.selected);
  }
}

TEST(Timer, TwoTicksInOneMillisecondGiveDifferentColours) {
  uint64_t offset = 0;
  // Each call advances `offset`, so two calls with the same tick still give different colours.
  const Colour first = TickColour(5000, offset);
  const uint64_t afterFirst = offset;
  const Colour second = TickColour(5000, offset);
  EXPECT_GT(afterFirst, 0u);
  EXPECT_GT(offset, afterFirst);
  EXPECT_NE(first, second);
  // The colour fits in 24 bits.
  EXPECT_LE(first, 0xFFFFFFu);
  // The same tick and offset always give the same colour.
  uint64_t again = 0;
  EXPECT_EQ(TickColour(5000, again), first);

  Fixture f;
  f.window.SetText(controls::kStatusLine, "kept"_t, nullptr);
  // A tick leaves the status text as it is and only sets its colour.
  TimerTick(f.app, 1234);
  EXPECT_EQ(f.window.TextOf(controls::kStatusLine), "kept"_t);
  // rfind with position 0 returns 0 only when the call starts with this prefix.
  EXPECT_EQ(f.window.Calls().back().rfind("SetTextColour 透明标签1: ", 0), 0u);
}

TEST(Startup, CreatedSetsIdleAndAnUpdateClosesAfterTellingTheUser) {
  test::TestServer server;
  Fixture f;
  // Marks the flag as busy, so the test can show that WindowCreated sets it idle.
  f.control->flag.SetReleased();  // busy, as before the window exists
  int skin = 0;
  bool running = false;
  f.app.hosts.update = "";
  EXPECT_TRUE(WindowCreated(
      f.app, [&](int s) { skin = s; }, [&] { running = true; }));
  // The skin callback receives 6.
  EXPECT_EQ(skin, 6);
  EXPECT_TRUE(running);
  EXPECT_TRUE(f.control->flag.Idle());
  EXPECT_TRUE(f.desktop.modals.empty());

  // A flag of "2" asks for an update: WindowCreated returns false after showing the modal and
  // opening the update page.
  server.Serve("/yy.txt", "2");
  f.app.hosts.update = server.host();
  EXPECT_FALSE(WindowCreated(f.app, nullptr, nullptr));
  EXPECT_EQ(f.desktop.modals, std::vector<std::string>{"更新|有新的更新"});
  EXPECT_EQ(f.desktop.opened, std::vector<std::string>{"http://" + server.host() + "/yy.html"});
}

TEST(Startup, ACaptivePortalsLoginPageLetsTheProgramRun) {
  // A hotel's network answers every address with 200 and its own page.
  test::TestServer server;
  server.Serve("/yy.txt",
               "<!DOCTYPE html><html><head><title>Wi-Fi</title></head>"
               "<body><form action=\"/login\"><input name=\"room\"></form></body></html>");
  Fixture f;
  f.app.hosts.update = server.host();
  bool running = false;
  // The login page is not a flag, so the program runs as if there were no update.
  EXPECT_TRUE(WindowCreated(f.app, nullptr, [&] { running = true; }));
  EXPECT_TRUE(running);
  EXPECT_TRUE(f.control->flag.Idle());
  EXPECT_TRUE(f.desktop.modals.empty());
  EXPECT_TRUE(f.desktop.opened.empty());
  // Only the flag file was requested; no update page was opened.
  EXPECT_EQ(server.RequestedTargets(), std::vector<std::string>{"/yy.txt"});
}

TEST(Startup, ClosingEndsTheRunningJob) {
  test::TestServer server;
  test::Reply stall;
  stall.stall = true;
  server.Serve("/hot/daily.html", stall);
  Fixture f;
  f.app.hosts = {server.host(), server.host(), ""};
  HarvestDailyChart(f.app);
  ASSERT_TRUE(f.window.WaitFor([&] { return !server.Requests().empty(); }));
  EndJobsOnClose(f.app);
  ASSERT_TRUE(WaitForWorkers(*f.control, 2s));
  EXPECT_FALSE(f.control->flag.Idle());  // closing leaves the flag as it was
}

TEST(Startup, AboutPageOrNothing) {
  test::TestServer server;
  server.Serve("/y.html", "<p>关于</p>");
  // The about page comes from the third host's "/y.html", and gives an empty result when that host
  // is empty or answers 404.
  EXPECT_EQ(FetchAboutPage({"", "", server.host()}), "<p>关于</p>"_u8);
  EXPECT_TRUE(FetchAboutPage({"", "", ""}).empty());
  server.Serve("/y.html", "gone", 404);
  EXPECT_TRUE(FetchAboutPage({"", "", server.host()}).empty());
}

TEST(AboutPage, AsText) {
  // Style and script content is dropped, blocks and breaks become CRLF lines, list items get
  // bullets, a link whose text differs gets " (href)", known entities are decoded and an unknown
  // one stays as written.
  EXPECT_EQ(AboutPageText(
                Utf8(std::string_view("<html><head><title>x</title><style>p{}</style></head><body>"
                                      "<h3>关于 &amp; 说明</h3><p>第一段<br>第二行</p>"
                                      "<ul><li>一</li><li>二</li></ul>"
                                      "<p>见 <a href=\"http://a.test/\">网站</a>&#33;</p>"
                                      "<p><a href=\"http://b.test/\"> http://b.test/ </a>"
                                      "<A HREF='http://a.test/'>又见</a></p>"
                                      "<script>alert(1)</SCRIPT>&bogus; &#x4e2d;</body></html>")))
                .value,
            "关于 & 说明\r\n\r\n第一段\r\n第二行\r\n\r\n• 一\r\n• 二\r\n\r\n见 网站 "
            "(http://a.test/)!\r\n\r\nhttp://b.test/ 又见\r\n\r\n&bogus; 中");
}

// Pages built to make a naive conversion quadratic: the work, counted as the
// bytes the conversion looks at, stays within a small multiple of the page.
TEST(AboutPage, HostilePagesCostWorkInProportionToTheirSize) {
  // Each page is built to at least 1 MiB.
  constexpr size_t kSize = 1 << 20;
  auto repeated = [](std::string_view piece) {
    std::string page;
    while (page.size() < kSize) page += piece;
    return page;
  };
  const std::pair<const char*, std::string> pages[] = {
      {"scripts", repeated("<script></script>")},
      {"unclosed scripts", repeated("<script>")},
      {"ampersands", repeated("&")},
      {"entity starts", repeated("&#1")},
      {"comments", repeated("<!--")},
      {"links", repeated("<a href=\"http://a.test/x\">http://a.test/</a>")},
      {"distinct links",
       [] {
         std::string page;
         for (int i = 0; page.size() < kSize; ++i)
           page += "<a href=\"http://a.test/" + std::to_string(i) + "\">a</a>";
         return page;
       }()},
      {"open tags", repeated("<")},
      {"breaks", repeated("<br><p><li>")},
  };
  for (const auto& [name, page] : pages) {
    size_t looked = 0;
    // `looked` receives the number of bytes the conversion examined.
    const Utf8 text = AboutPageText(Utf8(page), &looked);
    EXPECT_LE(looked, 16 * page.size()) << name;  // an entity looks ahead at most 11 bytes
    // The output is also bounded, at twice the page's size.
    EXPECT_LE(text.size(), 2 * page.size()) << name;
  }
}

TEST(UpdateCheck, VerdictTable) {
  test::TestServer server;
  struct Case {
    const char* name;
    std::function<std::string()> host;
    UpdateVerdict verdict;
  };
  // The lambda captures `body` and `status` by value; the route is only set when `host()` is
  // called in the loop, so each case serves its own flag just before it is checked.
  auto serving = [&](std::string body, int status = 200) {
    return [&server, body, status] {
      server.Serve("/yy.txt", body, status);
      return server.host();
    };
  };
  // As this table shows, a trimmed "1" means run; a short plain flag other than that ("2", "0",
  // "1.0.2") means update; markup, long text, control bytes, a non-200 status or no answer at all
  // mean run.
  const Case cases[] = {
      {"1", serving("1"), UpdateVerdict::kRun},
      {"1 CRLF", serving("1\r\n"), UpdateVerdict::kRun},
      {"blank 1", serving(" 1"), UpdateVerdict::kRun},
      {"2", serving("2"), UpdateVerdict::kUpdate},
      {"2 LF", serving("2\n"), UpdateVerdict::kUpdate},
      {"0", serving("0"), UpdateVerdict::kUpdate},
      {"a version", serving("1.0.2"), UpdateVerdict::kUpdate},
      {"empty", serving(""), UpdateVerdict::kRun},
      {"blanks only", serving(" \r\n"), UpdateVerdict::kRun},
      {"a login page", serving("<html><body>Please sign in</body></html>"), UpdateVerdict::kRun},
      {"markup around 2", serving("<b>2</b>"), UpdateVerdict::kRun},
      {"a long text", serving("update needed"), UpdateVerdict::kRun},
      {"a control byte", serving("2\x1b"), UpdateVerdict::kRun},
      {"1 NUL", serving(std::string("1\0xyz", 5)), UpdateVerdict::kRun},
      {"404", serving("1", 404), UpdateVerdict::kRun},
      {"500 says 2", serving("2", 500), UpdateVerdict::kRun},
      {"no host", [] { return std::string(); }, UpdateVerdict::kRun},
      {"refused", [] { return "127.0.0.1:" + std::to_string(test::RefusedPort()); },
       UpdateVerdict::kRun},
      {"unresolvable", [] { return std::string("update.does-not-resolve.invalid"); },
       UpdateVerdict::kRun},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckUpdateFlag(c.host()), c.verdict) << c.name;

  // An answer broken off before its announced end is no answer.
  test::Reply cut;
  cut.body = "2222";
  // The answer announces 4 bytes but sends only one "2" before closing.
  cut.breakAfter = 1;
  server.Serve("/yy.txt", cut);
  EXPECT_EQ(CheckUpdateFlag(server.host()), UpdateVerdict::kRun);

  test::Reply stall;
  stall.stall = true;
  server.Serve("/yy.txt", stall);
  const auto begin = std::chrono::steady_clock::now();
  // With a 300 ms limit, the check returns kRun well within 2 s, even though the server never
  // answers.
  EXPECT_EQ(CheckUpdateFlag(server.host(), 300ms), UpdateVerdict::kRun);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
}

TEST(Description, TheWindowsValues) {
  EXPECT_EQ(kWindowTitle, "[Zandrel]Quorrin V1.0");
  EXPECT_EQ(kClientWidth, 505);
  EXPECT_EQ(kClientHeight, 633);
  EXPECT_EQ(kTimerIntervalMs, 1000);
  const ControlEntry* ids = FindControl("编辑框2");
  ASSERT_NE(ids, nullptr);
  EXPECT_GE(ids->x, kClientWidth);  // the ID buffer lies outside the client area
  std::set<std::string_view> names;
  for (const ControlEntry& c : Controls()) {
    // insert().second is false when a name is already in the set.
    EXPECT_TRUE(names.insert(c.name).second) << "twice: " << c.name;
    // A parent is made before its children.
    if (!c.parent.empty()) {
      EXPECT_TRUE(names.count(c.parent)) << c.name;
    }
  }
  // The song list has five columns, and the song menu's first item is "下载选中神曲".
  EXPECT_EQ(SongColumns().size(), 5u);
  EXPECT_EQ(SongMenu()[0].text, "下载选中神曲");
}

}  // namespace
}  // namespace quorrin::ui
