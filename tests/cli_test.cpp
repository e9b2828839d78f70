// The terminal program, run as a user runs it, against the fixture site on a
// local server that --site points it at.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#ifndef _WIN32
#include <signal.h>
#endif

#include "download/saved_index.h"
#include "support/child_process.h"
#include "support/harvest_fixture.h"
#ifndef _WIN32
#include "support/read_only_folder.h"
#endif
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "support/test_proxy.h"
#include "support/test_server.h"
#include "webtext/path_text.h"

namespace quorrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildOptions;
using test::ChildProcess;
using test::ChildResult;
using test::Reply;
using test::RunChild;

const std::string kCli = QUORRIN_CLI;

struct TempFolder : test::TempFolder {
  TempFolder() : test::TempFolder("quorrin-cli-") {}
};

// Every entry of a folder, hidden ones included, by name; empty when it is not there.
// The folder's entries but its index of saved works, which has tests of its own.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code error;
  for (const auto& e : fs::directory_iterator(folder, error)) {
    std::string name = PathToUtf8(e.path().filename()).value;
    if (name != kSavedIndexName) out.push_back(std::move(name));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path In(const fs::path& folder, const std::string& utf8Name) {
  return folder / PathFromUtf8(Utf8(utf8Name));
}

std::string Video(int seed, size_t size) {
  std::string v(size, '\0');
  for (size_t i = 0; i < size; ++i) v[i] = static_cast<char>((i * 31 + seed * 7) & 0xFF);
  return v;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Whether `text` holds each of `parts` in this order.
bool InOrder(const std::string& text, const std::vector<std::string>& parts) {
  size_t at = 0;
  for (const auto& p : parts) {
    at = text.find(p, at);
    if (at == std::string::npos) return false;
    at += p.size();
  }
  return true;
}

#ifndef _WIN32
bool WaitUntil(const std::function<bool()>& ready) {
  for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(10ms)) {
    if (ready()) return true;
  }
  return ready();
}
#endif

// The fixture site: the charts and the front page, anchor 12345678's
// listing, and the play pages.
struct Site {
  Site() {
    server.ServeFolder(std::string(QUORRIN_FIXTURES) + "/site");
    test::ServeListing(server, "12345678");
  }
  // The program's arguments, pointed at this site.
  std::vector<std::string> Args(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--site", server.host()});
    return args;
  }
  // The line of the row a harvest gives for work `id` at `number`.
  std::string Row(int number, const std::string& title, const std::string& id) const {
    return std::to_string(number) + "\t" + title + "\thttp://" + server.host() + "/play/id_" + id +
           ".html\thttp://v.fixture.test/shenqu/" + id + ".mp4\t" + id;
  }
  // Serves work `id`'s play page with `edit` applied.
  void EditPlayPage(const std::string& id, const std::function<std::string(std::string)>& edit) {
    server.Serve("/play/id_" + id + ".html",
                 edit(test::ReadFixture("site/play/id_" + id + ".html")));
  }
  // Serves work `id`'s video on this server, as `video` replies.
  void ServeVideo(const std::string& id, Reply video) {
    const std::string local = "http://" + server.host() + "/video/";
    EditPlayPage(id, [&](std::string page) {
      return Replaced(page, "http://v.fixture.test/shenqu/", local);
    });
    server.Serve("/video/" + id + ".mp4", std::move(video));
  }
  void ServeVideo(const std::string& id, const std::string& bytes, int status = 200) {
    Reply r;
    r.body = bytes;
    r.status = status;
    r.contentType = "video/mp4";
    ServeVideo(id, r);
  }
  size_t RequestsFor(const std::string& path) const {
    size_t n = 0;
    for (const auto& r : server.Requests()) n += r.path == path;
    return n;
  }
  test::TestServer server;
};

TEST(Cli, EachSourcePrintsItsRowsInOrder) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> rows;  // title, work ID
    bool failLaterListingPage;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"home"},
       {{"小幸运", "1001"}, {"演员", "1002"}, {"告白气球", "1003"}, {"小幸运", "1001"}},
       false,
       0,
       ""},
      {{"daily"}, {{"光年之外", "2001"}, {"说散就散", "2002"}, {"体面", "2003"}}, false, 0, ""},
      {{"monthly"}, {{"沙漠骆驼", "3001"}, {"学猫叫", "3002"}}, false, 0, ""},
      {{"anchor", "12345678"},
       {{"红昭愿", "5001"},
        {"芒种", "5002"},
        {"野狼disco", "5003"},
        {"少年", "5004"},
        {"桥边姑娘", "5005"}},
       false,
       0,
       ""},
      // A listing page that gave nothing: its caption is told, the walk ends
      // there and the rows before it are printed.
      {{"anchor", "12345678"},
       {{"红昭愿", "5001"}, {"芒种", "5002"}},
       true,
       1,
       "神曲（服务器返回错误（500）......）\n"},
  };
  for (const auto& c : cases) {
    Site site;
    if (c.failLaterListingPage) site.server.Serve("/u/works/s?yyno=12345678&p=2", "", 500);
    const ChildResult r = RunChild(kCli, site.Args(c.args));
    std::vector<std::string> expected;
    for (size_t i = 0; i < c.rows.size(); ++i)
      expected.push_back(site.Row(static_cast<int>(i + 1), c.rows[i].first, c.rows[i].second));
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(Lines(r.out), expected) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
  }
}

// Named works print their rows as a chart that lists the same works does,
// asked for at the run's site whatever host a play address names.
TEST(Cli, GetPrintsTheNamedWorksInTheirOrder) {
  Site site;
  const ChildResult r = RunChild(
      kCli, site.Args({"get", "2002", "http://elsewhere.example:81/play/id_1001.html", "3001"}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{site.Row(1, "说散就散", "2002"),
                                                    site.Row(2, "小幸运", "1001"),
                                                    site.Row(3, "沙漠骆驼", "3001")}));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(
      site.server.RequestedTargets(),
      (std::vector<std::string>{"/play/id_2002.html", "/play/id_1001.html", "/play/id_3001.html"}));
  for (const std::vector<std::string>& format : {std::vector<std::string>{}, {"--json"}}) {
    std::vector<std::string> chart = format, named = format;
    chart.push_back("daily");
    named.insert(named.end(), {"get", "2001", "https://h.example/play/id_2002.html", "2003"});
    const ChildResult fromChart = RunChild(kCli, site.Args(chart));
    const ChildResult fromNames = RunChild(kCli, site.Args(named));
    EXPECT_EQ(fromNames.status, 0);
    EXPECT_EQ(fromNames.out, fromChart.out);
    EXPECT_EQ(Lines(fromNames.out).size(), 3u);
  }
}

TEST(Cli, GetDashReadsTheWorksFromStandardInput) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::pair<std::string, std::string>> rows;  // title, work ID
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"blank and CRLF lines",
       "2002\n\n  \r\nhttp://x.example/play/id_1001.html\r\n3001",
       {{"说散就散", "2002"}, {"小幸运", "1001"}, {"沙漠骆驼", "3001"}},
       0,
       ""},
      // A bad line is told with its number; the others still give rows.
      {"a bad line",
       "2002\r\nnot a work\n\n3001\n",
       {{"说散就散", "2002"}, {"沙漠骆驼", "3001"}},
       1,
       "quorrin-cli: standard input, line 2: not a work ID or play address: \"not a work\"\n"},
      {"nothing", "", {}, 3, "没有获取到神曲\n"},
      {"only bad lines",
       "http://x.example/play/id_1001.html?a=b\n",
       {},
       3,
       "quorrin-cli: standard input, line 1: not a work ID or play address: "
       "\"http://x.example/play/id_1001.html?a=b\"\n没有获取到神曲\n"},
  };
  for (const auto& c : cases) {
    Site site;
    ChildOptions options;
    options.input = c.input;
    const ChildResult r = RunChild(kCli, site.Args({"get", "-"}), options);
    std::vector<std::string> expected;
    for (size_t i = 0; i < c.rows.size(); ++i)
      expected.push_back(site.Row(static_cast<int>(i + 1), c.rows[i].first, c.rows[i].second));
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(Lines(r.out), expected) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

TEST(Cli, GetWithAFolderSavesTheNamedWorks) {
  Site site;
  const std::string first = Video(1, 3000), second = Video(2, 4000), third = Video(3, 5000);
  site.ServeVideo("2001", first);
  site.ServeVideo("2002", second);
  site.ServeVideo("2003", third);
  TempFolder temp;
  const fs::path folder = In(temp.path, "神曲");
  const ChildResult r = RunChild(
      kCli, site.Args({"-o", PathToUtf8(folder).value, "--jobs", "1", "get", "2003", "2001"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out).size(), 2u);
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"体面.mp4", "光年之外.mp4"}));
  EXPECT_EQ(ReadFile(In(folder, "体面.mp4")), third);
  EXPECT_EQ(ReadFile(In(folder, "光年之外.mp4")), first);

  // Again from standard input with --only-new: only the new work is fetched.
  ChildOptions options;
  options.input = "2001\n2002\n";
  const ChildResult again = RunChild(
      kCli, site.Args({"--only-new", "--download", PathToUtf8(folder).value, "get", "-"}), options);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(site.RequestsFor("/video/2001.mp4"), 1u);
  EXPECT_EQ(site.RequestsFor("/video/2002.mp4"), 1u);
  EXPECT_EQ(site.RequestsFor("/video/2003.mp4"), 1u);
  EXPECT_EQ(ReadFile(In(folder, "说散就散.mp4")), second);
  EXPECT_EQ(Names(folder).size(), 3u);
}

TEST(Cli, TheDownloadFolderIsMadeWithEveryMissingParent) {
  Site site;
  site.ServeVideo("2001", Video(1, 3000));
  TempFolder temp;
  const fs::path folder = In(temp.path, "神曲") / PathFromUtf8("日榜"_u8) / "2026";
  const ChildResult r = RunChild(kCli, site.Args({"-o", PathToUtf8(folder).value, "get", "2001"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Names(folder), std::vector<std::string>{"光年之外.mp4"});
}

// A folder that cannot be made or written stops the run with exit 2 before
// the first request, naming the folder and the system's reason on one line.
TEST(Cli, AFolderThatCannotBeUsedIsToldBeforeAnyRequest) {
  Site site;
  TempFolder temp;
  std::ofstream(temp.path / "file") << "x";
  struct Case {
    fs::path folder;
    std::string told;
  };
  std::vector<Case> cases = {
      {temp.path / "file" / "sub" / "deeper", "无法创建下载目录 "},  // a file in the way
      {temp.path / "file", "无法创建下载目录 "},                     // a file of its name
  };
#ifndef _WIN32
  test::ReadOnlyFolder locked(temp.path / "locked");
  if (locked.Holds()) {
    cases.push_back({locked.path() / "new", "无法创建下载目录 "});
    cases.push_back({locked.path(), "下载目录无法写入 "});
  }
#endif
  for (const Case& c : cases) {
    const std::string folder = PathToUtf8(c.folder).value;
    const ChildResult r = RunChild(kCli, site.Args({"-o", folder, "daily"}));
    EXPECT_EQ(r.status, 2) << folder;
    EXPECT_EQ(r.out, "") << folder;
    const std::string head = "quorrin-cli: " + c.told + folder + "：";
    EXPECT_TRUE(r.err.starts_with(head)) << r.err;
    EXPECT_GT(r.err.size(), head.size() + 1) << "no reason: " << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_FALSE(fs::exists(c.folder / "new")) << folder;
  }
  EXPECT_TRUE(site.server.Requests().empty());
}

// --retries sets how often a transfer that failed for a passing reason is
// tried again; counted at the server.
TEST(Cli, RetriesSetTheTriesOfAFailingTransfer) {
  Site site;
  site.ServeVideo("2001", "busy", 503);
  for (const auto& [retries, tries] : {std::pair{"0", 1u}, std::pair{"1", 2u}}) {
    TempFolder temp;
    site.server.ClearRequests();
    const ChildResult r = RunChild(
        kCli, site.Args({"--retries", retries, "-o", PathToUtf8(temp.path).value, "get", "2001"}));
    EXPECT_EQ(r.status, 1) << retries;
    EXPECT_EQ(site.RequestsFor("/video/2001.mp4"), tries) << retries;
  }
}

// --limit-rate paces the whole job (its schedule is counted in the
// download tests): every row still arrives whole.
TEST(Cli, LimitRateStillSavesEveryRowWhole) {
  Site site;
  const std::string video = Video(1, 3000);
  for (const char* id : {"2001", "2002", "2003"}) site.ServeVideo(id, video);
  TempFolder temp;
  const ChildResult r =
      RunChild(kCli, site.Args({"--limit-rate", "4K", "-o", PathToUtf8(temp.path).value, "daily"}));
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* name : {"光年之外.mp4", "说散就散.mp4", "体面.mp4"})
    EXPECT_EQ(ReadFile(In(temp.path, name)), video) << name;
}

// --name makes each file's name from the row's fields; the result is made
// safe and unique as a title is: one name for every row gives the later rows
// their work ID.
TEST(Cli, NameTemplateNamesTheFilesSafeAndUnique) {
  Site site;
  for (const char* id : {"2001", "2002", "2003"}) site.ServeVideo(id, Video(1, 3000));
  const struct {
    const char* name;
    std::vector<std::string> files;
  } cases[] = {
      {"{number} {title} {id}", {"1 光年之外 2001.mp4", "2 说散就散 2002.mp4", "3 体面 2003.mp4"}},
      {"same", {"same (2002).mp4", "same (2003).mp4", "same.mp4"}},
      {"{number}/{id}", {"1_2001.mp4", "2_2002.mp4", "3_2003.mp4"}},
  };
  for (const auto& c : cases) {
    TempFolder temp;
    const ChildResult r =
        RunChild(kCli, site.Args({"--name", c.name, "-o", PathToUtf8(temp.path).value, "daily"}));
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    std::vector<std::string> files = c.files;
    std::sort(files.begin(), files.end());
    EXPECT_EQ(Names(temp.path), files) << c.name;
  }
}

TEST(Cli, JsonAndTabSeparatedKeepEachRowOnOneLine) {
  // A title with a quote, a backslash, a tab, control characters and the
  // escape sequences that would retitle and clear a terminal.
  const std::string title = "说\"散\\就\t散\x01\x1b]0;pwned\x07\x1b[2J\x7f";
  Site site;
  site.EditPlayPage("2002", [&](std::string page) { return Replaced(page, "说散就散", title); });
  const std::string h = site.server.host();
  const std::string bad = "\xEF\xBF\xBD";  // U+FFFD in place of each control character
  struct Case {
    std::vector<std::string> args;
    std::string second;
  };
  const Case cases[] = {
      {{"--json", "daily"},
       "{\"number\":2,\"title\":\"说\\\"散\\\\就\\t散\\u0001\\u001b]0;pwned\\u0007\\u001b[2J"
       "\\u007f\",\"playAddress\":\"http://" +
           h +
           "/play/id_2002.html\",\"downloadAddress\":\"http://v.fixture.test/shenqu/2002.mp4\","
           "\"workId\":\"2002\"}"},
      {{"daily"},
       "2\t说\"散\\就 散" + bad + bad + "]0;pwned" + bad + bad + "[2J" + bad + "\thttp://" + h +
           "/play/id_2002.html\thttp://v.fixture.test/shenqu/2002.mp4\t2002"},
  };
  for (const auto& c : cases) {
    const ChildResult r = RunChild(kCli, site.Args(c.args));
    EXPECT_EQ(r.status, 0);
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << c.args[0];
    EXPECT_EQ(lines[1], c.second);
  }
  const ChildResult json = RunChild(kCli, site.Args({"--json", "daily"}));
  EXPECT_EQ(Lines(json.out)[0],
            "{\"number\":1,\"title\":\"光年之外\",\"playAddress\":\"http://" + h +
                "/play/id_2001.html\",\"downloadAddress\":\"http://v.fixture.test/shenqu/"
                "2001.mp4\",\"workId\":\"2001\"}");

  // The progress line and the summary that name the title show no control
  // character either.
  Reply gone;
  gone.status = 404;
  gone.body = "gone";
  site.server.Serve("/video/2002.mp4", gone);
  site.EditPlayPage("2002", [&](std::string page) {
    return Replaced(Replaced(page, "说散就散", title), "http://v.fixture.test/shenqu/",
                    "http://" + h + "/video/");
  });
  TempFolder temp;
  const ChildResult r =
      RunChild(kCli, site.Args({"--download", PathToUtf8(temp.path / "v").value, "daily"}));
  EXPECT_EQ(r.status, 1);
  const std::string shown = "说\"散\\就" + bad + "散" + bad + bad + "]0;pwned";
  EXPECT_TRUE(InOrder(r.err, {"[2/3] " + shown, "神曲下载完成", shown})) << r.err;
  EXPECT_EQ(r.err.find_first_of(std::string("\x01\x07\x1b\x7f", 4)), std::string::npos) << r.err;
}

// Titles of every script, from the play page to the terminal's rows, the
// JSON, the saved files' names and the folder's index: every character kept.
TEST(Cli, TitlesOfEveryScriptKeepEveryCharacter) {
  std::string longTitle;
  for (int k = 0; k < 75; ++k) longTitle += "🎵";  // 300 bytes of four-byte characters
  struct Case {
    std::string title, fileName;
  };
  const Case cases[] = {
      {"사랑해요", "사랑해요.mp4"},
      {"ひらがなカタカナ漢字", "ひらがなカタカナ漢字.mp4"},
      {"สวัสดีครับ", "สวัสดีครับ.mp4"},
      {"\u200F\u062D\u0628\u064A\u0628\u064A", "\u200F\u062D\u0628\u064A\u0628\u064A.mp4"},
      {"नमस्ते दुनिया", "नमस्ते दुनिया.mp4"},
      {"Привет, мир", "Привет, мир.mp4"},
      {"👍🏽 👨‍👩‍👧 🇨🇳🇰🇷",
       "👍🏽 👨‍👩‍👧 🇨🇳🇰🇷.mp4"},
      {"❤ ★ € ™", "❤ ★ € ™.mp4"},
      {"🎵小苹果🎵", "🎵小苹果🎵.mp4"},
      {"🎶小苹果🎵", "🎶小苹果🎵.mp4"},  // differs from the one above in an emoji alone
      {"사랑해", "사랑해.mp4"},      // and in a syllable from the first
      {longTitle, longTitle.substr(0, 62 * 4) + ".mp4"},  // cut whole, within 255 bytes
  };
  Site site;
  const std::string h = site.server.host();
  auto idOf = [](size_t k) { return std::to_string(9001 + k); };
  auto videoOf = [](size_t k) { return Video(static_cast<int>(k), 100 + k); };
  std::vector<std::string> args = {"--json", "--jobs", "1", "get"};
  for (size_t k = 0; k < std::size(cases); ++k) {
    const std::string page = test::ReadFixture("site/play/id_2001.html");
    site.server.Serve(
        "/play/id_" + idOf(k) + ".html",
        Replaced(Replaced(Replaced(page, "光年之外", cases[k].title), "2001", idOf(k)),
                 "http://v.fixture.test/shenqu/", "http://" + h + "/video/"));
    site.server.Serve("/video/" + idOf(k) + ".mp4", videoOf(k));
    args.push_back(idOf(k));
  }
  TempFolder temp;
  const fs::path folder = In(temp.path, "神曲");
  args.insert(args.begin(), {"-o", PathToUtf8(folder).value});
  const ChildResult r = RunChild(kCli, site.Args(args));
  EXPECT_EQ(r.status, 0) << r.err;
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), std::size(cases)) << r.out;
  std::vector<std::string> names;
  for (size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_TRUE(InOrder(
        lines[k], {"\"title\":\"" + cases[k].title + "\",", "\"workId\":\"" + idOf(k) + "\""}))
        << lines[k];
    EXPECT_EQ(ReadFile(In(folder, cases[k].fileName)), videoOf(k)) << cases[k].title;
    EXPECT_TRUE(InOrder(r.err, {cases[k].title})) << cases[k].title;  // the progress names it
    names.push_back(cases[k].fileName);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(Names(folder), names);
  // The index records each work at its own name.
  const auto index = Lines(ReadFile(In(folder, std::string(kSavedIndexName))));
  ASSERT_EQ(index.size(), std::size(cases));
  for (size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_EQ(index[k], idOf(k) + "\t" + cases[k].fileName);
  }

  // The tab-separated rows keep the titles as they are too.
  const ChildResult plain = RunChild(kCli, site.Args({"get", idOf(0), idOf(6)}));
  auto row = [&](int number, size_t k) {
    return std::to_string(number) + "\t" + cases[k].title + "\thttp://" + h + "/play/id_" +
           idOf(k) + ".html\thttp://" + h + "/video/" + idOf(k) + ".mp4\t" + idOf(k);
  };
  EXPECT_EQ(Lines(plain.out), (std::vector<std::string>{row(1, 0), row(2, 6)}));
}

TEST(Cli, ARowWithoutItsVideoAddressFailsTheHarvest) {
  Site site;
  // Work 2002's play page is one without a video.
  site.server.Serve("/play/id_2002.html", test::ReadFixture("site/play/id_4002.html"));
  const ChildResult r = RunChild(kCli, site.Args({"daily"}));
  EXPECT_EQ(r.status, 1);
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "2\t无视频\thttp://" + site.server.host() + "/play/id_2002.html\t\t2002");
  EXPECT_EQ(r.err, "2 无视频 没有下载地址\n");
}

TEST(Cli, DownloadSavesTheRowsInOrderAndNamesTheFailedOne) {
  Site site;
  const std::string first = Video(1, 70000), third = Video(3, 5000);
  site.ServeVideo("2001", first);
  site.ServeVideo("2002", "gone", 404);
  site.ServeVideo("2003", third);
  TempFolder temp;
  const fs::path folder = In(temp.path, "下载");  // created by the program
  const ChildResult r =
      RunChild(kCli, site.Args({"--jobs", "1", "--download", PathToUtf8(folder).value, "daily"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Lines(r.out).size(), 3u);
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"体面.mp4", "光年之外.mp4"}));
  EXPECT_EQ(ReadFile(In(folder, "光年之外.mp4")), first);
  EXPECT_EQ(ReadFile(In(folder, "体面.mp4")), third);
  EXPECT_TRUE(
      InOrder(r.err, {"[1/3] 光年之外  已保存\n", "[2/3] 说散就散  失败：服务器返回错误（404）\n",
                      "[3/3] 体面  已保存\n",
                      "神曲下载完成：成功 2 首，失败 1 首\n说散就散 服务器返回错误（404）\n"}))
      << r.err;
  // Downloads start while the harvest goes on, in row order: the first video
  // is asked for before the last play page.
  std::vector<std::string> videos;
  const auto targets = site.server.RequestedTargets();
  for (const auto& t : targets)
    if (t.rfind("/video/", 0) == 0) videos.push_back(t);
  EXPECT_EQ(videos,
            (std::vector<std::string>{"/video/2001.mp4", "/video/2002.mp4", "/video/2003.mp4"}));
  const auto at = [&](const std::string& target) {
    return std::find(targets.begin(), targets.end(), target) - targets.begin();
  };
  EXPECT_LT(at("/video/2001.mp4"), at("/play/id_2003.html"));
}

// A transfer broken off part-way is told, tried again for its missing bytes
// and saved whole.
TEST(Cli, ABrokenTransferIsToldAndResumed) {
  Site site;
  const std::string video = Video(4, 80000);
  site.ServeVideo("2001", Video(1, 3000));
  site.ServeVideo("2003", Video(3, 3000));
  Reply broken;
  broken.body = video;
  broken.breakAfter = 50000;
  broken.headers = {{"Accept-Ranges", "bytes"}, {"ETag", "\"e\""}};
  broken.honourRange = true;
  Reply rest = broken;
  rest.breakAfter = -1;
  site.ServeVideo("2002", broken);
  site.server.ServeInTurn("/video/2002.mp4", {broken, rest});
  TempFolder temp;
  const ChildResult r =
      RunChild(kCli, site.Args({"-o", PathToUtf8(temp.path).value, "--jobs", "1", "daily"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(In(temp.path, "说散就散.mp4")), video);
  EXPECT_TRUE(InOrder(r.err, {"[2/3] 说散就散：内容不完整，1 秒后第 2 次尝试\n",
                              "[2/3] 说散就散  已保存\n", "[3/3] 体面  已保存\n"}))
      << r.err;
  EXPECT_EQ(site.RequestsFor("/video/2002.mp4"), 2u);
  std::vector<std::string> ranges;
  for (const auto& request : site.server.Requests())
    for (const auto& [name, value] : request.headers)
      if (request.path == "/video/2002.mp4" && name == "Range") ranges.push_back(value);
  EXPECT_EQ(ranges, std::vector<std::string>{"bytes=50000-"});
}

TEST(Cli, OnlyNewAsksOnlyForTheMissingFiles) {
  Site site;
  const std::string first = Video(1, 3000), second = Video(2, 4000), third = Video(3, 5000);
  site.ServeVideo("2001", first);
  site.ServeVideo("2002", "", 503);
  site.ServeVideo("2003", third);
  TempFolder temp;
  const std::string folder = PathToUtf8(temp.path).value;
  ASSERT_EQ(RunChild(kCli, site.Args({"--download", folder, "daily"})).status, 1);
  ASSERT_EQ(site.RequestsFor("/video/2001.mp4"), 1u);

  // The second night: the missing video is there, and the present ones would
  // now come differently, were they asked for.
  site.ServeVideo("2001", Video(9, 3000));
  site.ServeVideo("2002", second);
  site.ServeVideo("2003", Video(9, 5000));
  const ChildResult r = RunChild(kCli, site.Args({"--only-new", "--download", folder, "daily"}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(site.RequestsFor("/video/2001.mp4"), 1u);
  EXPECT_EQ(site.RequestsFor("/video/2002.mp4"), 4u);  // three tries of the 503, then the video
  EXPECT_EQ(site.RequestsFor("/video/2003.mp4"), 1u);
  EXPECT_EQ(ReadFile(In(temp.path, "光年之外.mp4")), first);
  EXPECT_EQ(ReadFile(In(temp.path, "说散就散.mp4")), second);
  EXPECT_EQ(ReadFile(In(temp.path, "体面.mp4")), third);
  EXPECT_EQ(Names(temp.path).size(), 3u);
  EXPECT_TRUE(InOrder(
      r.err, {"[2/3] 说散就散  已保存\n", "神曲下载完成：成功 1 首，跳过 2 首，失败 0 首\n"}))
      << r.err;
  EXPECT_EQ(r.err.find("[1/3]"), std::string::npos);
}

// Two programs downloading into one folder at once: the second waits until
// the first is done, then names its work after what the first saved, so
// neither video is lost and the index records each at its own file.
TEST(Cli, TwoProgramsOnOneFolderTakeItInTurn) {
  Site site;
  const std::string first = Video(1, 3000), second = Video(2, 4000);
  Reply slow;
  slow.body = first;
  slow.delay = 2s;  // the first program holds the folder meanwhile
  site.ServeVideo("2001", slow);
  site.ServeVideo("2002", second);
  const std::string local = "http://" + site.server.host() + "/video/";
  site.EditPlayPage("2002", [&](std::string page) {
    return Replaced(Replaced(page, "http://v.fixture.test/shenqu/", local), "说散就散", "光年之外");
  });
  TempFolder temp;
  const std::string folder = PathToUtf8(temp.path).value;
  ChildProcess earlier(kCli, site.Args({"--quiet", "-o", folder, "get", "2001"}));
  for (int i = 0; i < 2000 && site.RequestsFor("/video/2001.mp4") == 0; ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(site.RequestsFor("/video/2001.mp4"), 1u);
  const ChildResult later = RunChild(kCli, site.Args({"--quiet", "-o", folder, "get", "2002"}));
  EXPECT_EQ(earlier.Wait(), 0) << earlier.Err();
  EXPECT_EQ(later.status, 0) << later.err;
  EXPECT_TRUE(ReadFile(In(temp.path, "光年之外.mp4")) == first);
  EXPECT_TRUE(ReadFile(In(temp.path, "光年之外 (2002).mp4")) == second);
  EXPECT_EQ(ReadFile(temp.path / std::string(kSavedIndexName)),
            "2001\t光年之外.mp4\n2002\t光年之外 (2002).mp4\n");
  EXPECT_EQ(Names(temp.path).size(), 2u);
}

#ifndef _WIN32
// Under Wine the test program has no console of its own to share with the
// child, so Ctrl+Break cannot be sent to it.
// ".<name>.<tag>.part": the hidden file a download of `name` streams into.
bool IsPartOf(const std::string& entry, const std::string& name) {
  return entry.rfind("." + name + ".", 0) == 0 && entry.size() > name.size() + 7 &&
         entry.compare(entry.size() - 5, 5, ".part") == 0;
}

// SIGHUP (the terminal closed), SIGPIPE (the reader gone) and a second
// interrupt while the first one's stop runs all go through the same stop.
TEST(Cli, AnInterruptStopsAtOnceAndLeavesNothing) {
  struct Case {
    const char* name;
    bool duringDownload;
    std::vector<int> signals;  // sent in a row, `gap` apart
    std::chrono::milliseconds gap;
    int status;
  };
  const Case cases[] = {
      {"harvest, SIGINT", false, {SIGINT}, 0ms, 130},
      {"download, SIGINT", true, {SIGINT}, 0ms, 130},
      {"download, SIGTERM", true, {SIGTERM}, 0ms, 130},
      {"download, SIGHUP", true, {SIGHUP}, 0ms, 130},
      {"download, SIGPIPE", true, {SIGPIPE}, 0ms, 141},
      {"download, SIGINT twice at once", true, {SIGINT, SIGINT}, 0ms, 130},
      {"download, SIGINT twice 50 ms apart", true, {SIGINT, SIGINT}, 50ms, 130},
      {"download, SIGHUP then SIGTERM", true, {SIGHUP, SIGTERM}, 5ms, 130},
  };
  for (const auto& c : cases) {
    Site site;
    const std::string first = Video(1, 3000);
    site.ServeVideo("2001", first);
    Reply stalled;
    stalled.stall = true;
    stalled.body = Video(2, 100000);
    if (c.duringDownload) {
      site.ServeVideo("2002", stalled);
    } else {
      site.server.Serve("/play/id_2002.html", stalled);
    }
    site.ServeVideo("2003", Video(3, 3000));
    TempFolder temp;
    const fs::path folder = temp.path / "videos";
    // Transfers start as rows resolve, one at a time. In a download the
    // stalled video is the last row's, so every row has resolved and the
    // others are saved when it stalls; in a harvest the second play page
    // stalls once the first row's video is saved.
    const std::vector<std::string> source =
        c.duringDownload ? std::vector<std::string>{"get", "2001", "2003", "2002"}
                         : std::vector<std::string>{"daily"};
    std::vector<std::string> args = {"--jobs", "1", "--download", PathToUtf8(folder).value};
    args.insert(args.end(), source.begin(), source.end());
    ChildProcess child(kCli, site.Args(args));
    const std::string waitedFor = c.duringDownload ? "/video/2002.mp4" : "/play/id_2002.html";
    ASSERT_TRUE(WaitUntil([&] { return site.RequestsFor(waitedFor) == 1; })) << c.name;
    if (c.duringDownload) {
      ASSERT_TRUE(WaitUntil([&] { return Names(folder).size() == 3; })) << c.name;
      ASSERT_TRUE(IsPartOf(Names(folder)[0], "说散就散.mp4")) << Names(folder)[0];
    } else {
      ASSERT_TRUE(WaitUntil([&] {
        return Names(folder) == std::vector<std::string>{"光年之外.mp4"};
      })) << c.name;
    }
    for (size_t i = 0; i < c.signals.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(c.gap);
      child.Signal(c.signals[i]);
    }
    EXPECT_EQ(child.Wait(), c.status) << c.name;
    // Only whole videos stay, never a part file.
    EXPECT_EQ(ReadFile(In(folder, "光年之外.mp4")), first) << c.name;
    if (c.duringDownload) {
      EXPECT_EQ(Lines(child.Out()).size(), 3u) << c.name;
      EXPECT_EQ(Names(folder), (std::vector<std::string>{"体面.mp4", "光年之外.mp4"})) << c.name;
    } else {
      EXPECT_EQ(Lines(child.Out()).size(), 1u) << c.name;
      EXPECT_EQ(Names(folder), std::vector<std::string>{"光年之外.mp4"}) << c.name;
      EXPECT_EQ(site.RequestsFor("/play/id_2003.html"), 0u) << c.name;
    }
  }
}

// Rows that cannot be written are never lost in silence: a full disk fails
// the run with its reason; a reader gone before the first row ends it
// quietly with 141, before anything is downloaded.
TEST(Cli, AFailedWriteToStandardOutputStopsTheRun) {
  Site site;
  for (const char* id : {"2001", "2002", "2003"}) site.ServeVideo(id, Video(1, 3000));
  TempFolder temp;
  const fs::path folder = temp.path / "videos";
  const std::vector<std::string> args =
      site.Args({"--download", PathToUtf8(folder).value, "daily"});

  ChildOptions full;
  full.outputPath = "/dev/full";
  const ChildResult r = RunChild(kCli, args, full);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("quorrin-cli: 无法写入标准输出："), std::string::npos) << r.err;
  EXPECT_EQ(site.RequestsFor("/video/2001.mp4"), 0u);
  EXPECT_TRUE(Names(folder).empty());

  ChildOptions closed;
  closed.outputClosed = true;
  const ChildResult gone = RunChild(kCli, args, closed);
  EXPECT_EQ(gone.status, 141);
  EXPECT_EQ(gone.err.find("无法写入"), std::string::npos) << gone.err;
  EXPECT_EQ(site.RequestsFor("/video/2001.mp4"), 0u);
  EXPECT_TRUE(Names(folder).empty());
}

#endif

// Terminal columns of UTF-8 text in which every character outside ASCII is wide.
size_t Columns(const std::string& text) {
  size_t n = 0;
  for (unsigned char b : text)
    if ((b & 0xC0) != 0x80) n += b >= 0xE0 ? 2 : 1;
  return n;
}

// On a terminal one line for the whole run, rewritten: rows done of all, the
// bytes, the speed, the time left, and a bar when the terminal is wide
// enough. Elsewhere one line per row as it ends, in row order, each once.
TEST(Cli, ProgressOnAPipeOnATerminalOrNone) {
  struct Case {
    const char* name;
    bool terminal;
    bool quiet;
    int columns;
  };
  const Case cases[] = {
      {"pipe", false, false, 40},
#ifndef _WIN32
      // No pseudo-terminal to give a child on Windows.
      {"narrow terminal", true, false, 40},  // too narrow for the slow row's whole line
      {"wide terminal", true, false, 120},
#endif
      {"quiet", false, true, 40},
  };
  for (const auto& c : cases) {
    Site site;
    site.ServeVideo("2001", Video(1, 3000));
    Reply slow;
    slow.body = Video(2, 150000);
    slow.rateBytesPerSecond = 100000;
    site.ServeVideo("2002", slow);
    site.ServeVideo("2003", Video(3, 3000));
    TempFolder temp;
    // Two at once: the slow row ends after the third, whose line waits for it.
    std::vector<std::string> args = {"--jobs", "2", "--download", PathToUtf8(temp.path).value,
                                     "daily"};
    if (c.quiet) args.insert(args.begin(), "--quiet");
    ChildOptions options;
    options.errorOnTerminal = c.terminal;
    options.columns = c.columns;
    const ChildResult r = RunChild(kCli, site.Args(args), options);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(Lines(r.out).size(), 3u) << c.name;
    if (c.quiet) {
      EXPECT_EQ(r.err, "所有神曲下载完成\n") << c.name;
    } else if (!c.terminal) {
      EXPECT_EQ(r.err,
                "[1/3] 光年之外  已保存\n[2/3] 说散就散  已保存\n[3/3] 体面  已保存\n"
                "所有神曲下载完成\n")
          << c.name;
    } else {
      // One line, rewritten, then a cleared line for the summary.
      EXPECT_TRUE(InOrder(r.err, {"\r[0/3] 光年之外", "\r[1/3] ", " MB/s", "\r[2/3] "})) << r.err;
      EXPECT_TRUE(r.err.ends_with("\r所有神曲下载完成\n")) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
      const std::vector<std::string> shown = Lines(Replaced(r.err, "\r", "\n"));
      for (const auto& line : shown)
        EXPECT_LT(Columns(line), static_cast<size_t>(c.columns)) << line;
      // On the wide terminal, the time left and a bar beside the whole line.
      if (c.columns > 100) {
        EXPECT_TRUE(InOrder(r.err, {"[1/3] 说散就散  ", " MB/s  剩余 0:", "  [#"})) << r.err;
      }
    }
  }
}

TEST(Cli, BadUsageExitsWithTwoAndPointsToTheHelp) {
  Site site;
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"weekly"},
      {"anchor"},
      {"anchor", "12a"},
      {"daily", "monthly"},
      {"--only-new", "daily"},
      {"daily", "--download"},
      {"--download=", "daily"},
      {"--bogus", "daily"},
      {"--json=yes", "daily"},
      {"--site", "127.0.0.1/x", "daily"},
      {"--site", "127.0.0.1:", "daily"},
      {"--site", "127.0.0.1:0", "daily"},
      {"--site", "127.0.0.1:65536", "daily"},
      {"--site", "127.0.0.1:99999999999999999999", "daily"},
      {"--download", "a", "--download", "b", "daily"},
      {"daily", "--proxy"},
      {"--proxy", "ftp://p:21", "daily"},
      {"--proxy", "http://p :1", "daily"},
      {"--proxy", "http://", "daily"},
      {"--proxy", "", "--proxy", "p:1", "daily"},
      {"-o", "", "daily"},
      {"daily", "-o"},
      {"--jobs", "0", "daily"},
      {"--jobs", "9", "daily"},
      {"--jobs", "", "daily"},
      {"--jobs", "3x", "daily"},
      {"--jobs", "99999999999999999999", "daily"},
      {"get"},
      {"get", "-", "2001"},
      {"get", "2001", "20/01"},
      {"get", "http://h/play/id_2001.html#x"},
  };
  for (const auto& args : cases) {
    std::vector<std::string> all = args;
    all.insert(all.begin(), {"--site", site.server.host()});
    if (!args.empty() && args[0] == "--site") all = args;
    const ChildResult r = RunChild(kCli, all);
    const std::string shown = args.empty() ? "(none)" : args[0] + " " + args.back();
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_TRUE(r.err.starts_with("quorrin-cli: ")) << shown;
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 2u) << shown << ": " << r.err;
    EXPECT_EQ(lines[1], "Try 'quorrin-cli --help' for more information.") << shown;
  }
  EXPECT_TRUE(site.server.Requests().empty());
  // The message names what was wrong, on one line.
  const ChildResult r = RunChild(kCli, site.Args({"get", "2001", "20/01"}));
  EXPECT_EQ(r.err,
            "quorrin-cli: not a work ID or play address: \"20/01\"\n"
            "Try 'quorrin-cli --help' for more information.\n");
}

TEST(Cli, AListingPageCutShortFailsTheRunWithItsCause) {
  // Page 2 of three is reset part-way: the rows before it are printed, the
  // cause is told and the run fails, rather than ending well with rows missing.
  Site site;
  Reply cut;
  cut.body = test::ReadFixture("listing/page2.txt");
  cut.breakAfter = 20;
  site.server.Serve("/u/works/s?yyno=12345678&p=2", cut);
  const ChildResult r = RunChild(kCli, site.Args({"anchor", "12345678"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Lines(r.out),
            (std::vector<std::string>{site.Row(1, "红昭愿", "5001"), site.Row(2, "芒种", "5002")}));
  EXPECT_EQ(r.err, "神曲（内容不完整......）\n");
  EXPECT_EQ(site.RequestsFor("/u/works/s"), 2u);
}

TEST(Cli, AListingThatStatesEndlessPagesEndsAtTheFirstPageWithoutWork) {
  // Page 1 says 2147483647 pages; the site has three, and answers 404 after.
  Site site;
  std::string first = test::ReadFixture("listing/page1.txt");
  first = Replaced(Replaced(first, "{{MAIN_HOST}}", site.server.host()), "\"pages\":3",
                   "\"pages\":2147483647");
  site.server.Serve("/u/works/s?yyno=12345678&p=1", first);
  ChildProcess child(kCli, site.Args({"anchor", "12345678"}));
  ASSERT_EQ(child.Wait(20s), 1);
  EXPECT_EQ(Lines(child.Out()).size(), 5u);
  EXPECT_EQ(child.Err(), "神曲（服务器返回错误（404）......）\n");
  EXPECT_EQ(site.RequestsFor("/u/works/s"), 4u);
}

TEST(Cli, APageOverTheLimitIsToldAndNothingIsHarvested) {
  // A chart of a few KB on the wire that decodes to 64 MiB.
  Site site;
  Reply bomb;
  bomb.body = test::Encoded(std::string(64 << 20, ' '), "gzip");
  bomb.contentEncoding = "gzip";
  site.server.Serve("/hot/daily.html", bomb);
  const ChildResult r = RunChild(kCli, site.Args({"daily"}));
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "神曲（内容过大......）\n");
}

TEST(Cli, TheProxyFromTheOptionOrTheEnvironment) {
  // A harvest and a download: every request of the run goes the same way.
  Site site;
  site.ServeVideo("2001", Video(1, 3000));
  site.ServeVideo("2002", Video(2, 3000));
  site.ServeVideo("2003", Video(3, 3000));
  test::TestProxy proxy;
  const std::string dead = "http://127.0.0.1:" + std::to_string(test::RefusedPort());
  const struct {
    const char* name;
    std::map<std::string, std::string> environment;
    std::vector<std::string> options;
    bool viaProxy;
  } cases[] = {
      {"http_proxy", {{"http_proxy", proxy.Url()}}, {}, true},
      {"--proxy over http_proxy", {{"http_proxy", dead}}, {"--proxy", proxy.Url()}, true},
      {"--proxy without a scheme", {}, {"--proxy=127.0.0.1:" + std::to_string(proxy.port())}, true},
      {"--proxy \"\" goes direct", {{"http_proxy", dead}}, {"--proxy", ""}, false},
      {"no_proxy", {{"http_proxy", dead}, {"no_proxy", "127.0.0.1"}}, {}, false},
  };
  for (const auto& c : cases) {
    test::ScopedEnvironment env;
    test::ClearProxyEnvironment(env);
    for (const auto& [name, value] : c.environment) env.Set(name, value);
    TempFolder temp;
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--download", PathToUtf8(temp.path).value, "daily"});
    const size_t before = proxy.Log().size();
    site.server.ClearRequests();
    const ChildResult r = RunChild(kCli, site.Args(args));
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
    EXPECT_EQ(Lines(r.out).size(), 3u) << c.name;
    EXPECT_EQ(Names(temp.path).size(), 3u) << c.name;
    // The daily chart, three play pages and three videos.
    const size_t requests = site.server.Requests().size();
    EXPECT_EQ(requests, 7u) << c.name;
    EXPECT_EQ(proxy.Log().size() - before, c.viaProxy ? requests : 0u) << c.name;
  }
  const auto log = proxy.Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].requestLine, "GET http://" + site.server.host() + "/hot/daily.html HTTP/1.0");
}

TEST(Cli, AProxyThatAsksForALoginIsTold) {
  Site site;
  test::TestProxy login(test::TestProxy::Mode::kAskLogin);
  const ChildResult r = RunChild(kCli, site.Args({"--proxy", login.Url(), "daily"}));
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "神曲（代理服务器需要登录......）\n");
  EXPECT_TRUE(site.server.Requests().empty());
}

TEST(Cli, HelpAndVersionGoToStandardOutput) {
  const ChildResult help = RunChild(kCli, {"daily", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: quorrin-cli")) << help.out;
  for (const char* part :
       {"--site HOST[:PORT]", "-o, --download DIR", "--jobs N", "get ID|PLAY-ADDRESS...", "get -"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  EXPECT_EQ(help.err, "");
  const ChildResult version = RunChild(kCli, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("quorrin-cli ") + QUORRIN_VERSION +
                             "\nCopyright (c) 2026 Zandrel\nMIT License\n");
}

TEST(Cli, NothingHarvestedExitsWithThreeAndTheReason) {
  struct Case {
    const char* name;
    bool reachable;
    std::string err;
  };
  const Case cases[] = {
      {"unreachable site", false, "神曲（无法连接服务器......）\n"},
      {"chart without its section", true, "神曲（匹配内容数据失败......）\n"},
  };
  for (const auto& c : cases) {
    Site site;
    site.server.Serve("/hot/daily.html", "<html><body>维护中</body></html>");
    const std::string host =
        c.reachable ? site.server.host() : "127.0.0.1:" + std::to_string(test::RefusedPort());
    const ChildResult r = RunChild(kCli, {"--site", host, "daily"});
    EXPECT_EQ(r.status, 3) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

// The follow commands keep their list in the settings folder the environment
// names, and fail as the other commands do: 1 for a refused number, 2 with
// a pointer to the help for bad usage.
TEST(Cli, FollowKeepsItsListInTheSettingsFolder) {
  TempFolder temp;
  test::ScopedEnvironment env;
  env.Set("QUORRIN_CONFIG_DIR", PathToUtf8(temp.path / "settings").value);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {{"follow", "add", "28581146", "123"}, 0, "", ""},
      {{"follow", "add", "123", "4x"},
       1,
       "",
       "quorrin-cli: already following 123\n"
       "quorrin-cli: not a YY number (1 to 20 digits): \"4x\"\n"},
      {{"follow", "remove", "123"}, 0, "", ""},
      {{"follow", "list"}, 0, "28581146\t0\t0\t-\n", ""},
      {{"follow", "list", "--json"},
       0,
       "[{\"yyNumber\":\"28581146\",\"works\":0,\"new\":0,\"lastCheck\":null}]\n",
       ""},
      {{"follow", "check", "--only-new"},
       2,
       "",
       "quorrin-cli: --only-new needs -o or --download\n"
       "Try 'quorrin-cli --help' for more information.\n"},
  };
  for (const auto& c : cases) {
    const ChildResult r = RunChild(kCli, c.args);
    EXPECT_EQ(r.status, c.status) << c.args[1];
    EXPECT_EQ(r.out, c.out) << c.args[1];
    EXPECT_EQ(r.err, c.err) << c.args[1];
  }
  EXPECT_TRUE(RunChild(kCli, {"follow", "--help"}).out.starts_with("Usage: quorrin-cli"));
}

// An anchor's works on the fixture site for follow check: its listing (the
// fixture's five works, 5001 to 5005, over three pages, plus `extra`), and
// for each work a play page and a video on this server.
struct FollowedSite : Site {
  explicit FollowedSite(const std::string& yy = "12345678") : yy_(yy) {
    test::ServeListing(server, yy);
    for (int id = 5001; id <= 5005; ++id) ServeWork(std::to_string(id));
  }
  void ServeWork(const std::string& id) {
    server.Serve("/play/id_" + id + ".html",
                 "<title>歌" + id + "-在线播放-YY神曲</title>worksUrl:\"http://" + server.host() +
                     "/video/" + id + ".mp4\",worksName");
    server.Serve("/video/" + id + ".mp4", "video " + id);
  }
  // Page 3 of the listing names one more work.
  void AddWork(const std::string& id) {
    std::string page = test::ReadFixture("listing/page3.txt");
    page = Replaced(page, "{}]}",
                    "{\"worksName\":\"歌" + id + "\",\"worksUrl\":\"http://" + server.host() +
                        "/s/" + id + "\",\"beginTime\":\"2018\"},\n{}]}");
    server.Serve("/u/works/s?yyno=" + yy_ + "&p=3", Replaced(page, "{{MAIN_HOST}}", server.host()));
    ServeWork(id);
  }
  // Requests since the last call: listing pages, play pages and videos.
  std::string Cost() {
    const auto all = server.Requests();
    size_t listing = 0, play = 0, video = 0;
    for (size_t i = seen_; i < all.size(); ++i) {
      listing += all[i].path == "/u/works/s";
      play += all[i].path.starts_with("/play/");
      video += all[i].path.starts_with("/video/");
    }
    seen_ = all.size();
    return std::to_string(listing) + " listing, " + std::to_string(play) + " play, " +
           std::to_string(video) + " video";
  }

 private:
  std::string yy_;
  size_t seen_ = 0;
};

TEST(Cli, FollowCheckCostsWhatIsNewAndNothingMore) {
  TempFolder temp;
  test::ScopedEnvironment env;
  env.Set("QUORRIN_CONFIG_DIR", PathToUtf8(temp.path / "settings").value);
  FollowedSite site;
  ASSERT_EQ(RunChild(kCli, {"follow", "add", "12345678"}).status, 0);
  const std::string folder = PathToUtf8(temp.path / "videos").value;
  const std::vector<std::string> check = site.Args({"-o", folder, "follow", "check"});

  ChildResult r = RunChild(kCli, check);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(site.Cost(), "3 listing, 5 play, 5 video");
  EXPECT_EQ(Lines(r.out).size(), 5u);
  EXPECT_NE(r.err.find("12345678：新作品 5 首"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(temp.path / "videos" / fs::path(u8"歌5003.mp4")));

  // Nothing new: the listing pages alone. Without -o, as the timer runs it:
  // the folder the first check named is remembered.
  r = RunChild(kCli, site.Args({"follow", "check"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(site.Cost(), "3 listing, 0 play, 0 video");
  EXPECT_EQ(r.out, "");
  const std::string list = RunChild(kCli, {"follow", "list"}).out;
  EXPECT_TRUE(list.starts_with("12345678\t5\t0\t2")) << list;

  // One new work: its play page and its video, once.
  site.AddWork("5006");
  r = RunChild(kCli, check);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(site.Cost(), "3 listing, 1 play, 1 video");
  EXPECT_EQ(site.RequestsFor("/play/id_5006.html"), 1u);
  EXPECT_TRUE(fs::exists(temp.path / "videos" / fs::path(u8"歌5006.mp4")));
  EXPECT_TRUE(RunChild(kCli, {"follow", "list"}).out.starts_with("12345678\t6\t1\t2"));
}

TEST(Cli, FollowCheckExitStatuses) {
  struct Case {
    const char* name;
    std::vector<std::string> follow;  // YY numbers followed
    bool folderGiven;
    int status;
  };
  // 12345678 is served; 999 has no listing (every page a 404).
  const Case cases[] = {
      {"nothing followed", {}, true, 3},
      {"no folder given or remembered", {"12345678"}, false, 2},
      {"one anchor of two fails", {"999", "12345678"}, true, 1},
      {"the only anchor fails", {"999"}, true, 3},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    test::ScopedEnvironment env;
    env.Set("QUORRIN_CONFIG_DIR", PathToUtf8(temp.path / "settings").value);
    FollowedSite site;
    for (const std::string& yy : c.follow)
      ASSERT_EQ(RunChild(kCli, {"follow", "add", yy}).status, 0) << c.name;
    std::vector<std::string> args = {"follow", "check"};
    if (c.folderGiven) args.insert(args.begin(), {"-o", PathToUtf8(temp.path / "v").value});
    const ChildResult r = RunChild(kCli, site.Args(args));
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
    if (c.status == 1) {
      EXPECT_EQ(site.Cost().substr(0, 10), "4 listing,") << c.name;
    }
  }
}

}  // namespace
}  // namespace quorrin
