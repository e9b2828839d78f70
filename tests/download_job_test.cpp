// The download job: whole lists, selected rows and only new works; stops,
// several transfers at once, the status line and the summary it ends with.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "download/download_job.h"
#include "download/file_system.h"
#include "download/saved_index.h"
#include "harvest/harvest_job.h"
#include "support/download_fixture.h"
#include "support/local_text.h"
#include "webtext/path_text.h"

namespace quorrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::DownloadFixture;
using test::IndexText;
using test::IsHidden;
using test::L;
using test::OneAtATime;
using test::Quick;
using test::Video;
using TempFolder = test::DownloadTempFolder;

// Three rows run one at a time, so each row shows its own status with a "(position/count)"
// counter, in row order, and only then come the all-rows success status and a single "OK" message.
// Each file is named by its row's title plus ".mp4".
TEST(DownloadAll, SavesEveryRowInOrderThenOneMessage) {
  DownloadFixture f;
  const std::string videos[] = {Video(1, 5000), Video(2, 70000), Video(3, 1)};
  const char* titles[] = {"小幸运", "演员", "告白气球"};
  for (int i = 0; i < 3; ++i) {
    // Row i's video is served at "/v/i.mp4". The second AddRow argument is the row's id, here
    // "100" to "102". Ids show up in the file names only when titles repeat.
    f.server.Serve("/v/" + std::to_string(i) + ".mp4", videos[i]);
    f.AddRow(titles[i], std::to_string(100 + i), f.server.Url("/v/" + std::to_string(i) + ".mp4"));
  }
  // With OneAtATime, the status texts come in a fixed order, so the whole list can be compared at
  // once.
  f.RunToEnd(f.Download(DownloadChoice::kAll, OneAtATime()));
  EXPECT_EQ(f.StatusTexts(),
            (std::vector<std::string>{"当前下载神曲：小幸运（1/3）", "当前下载神曲：演员（2/3）",
                                      "当前下载神曲：告白气球（3/3）",
                                      "所有神曲下载成功，快打开下载目录去看看吧！！！"}));
  // Every saved file must match the served bytes exactly. A count of three names then shows that
  // nothing else, such as a transfer file, is left beside them.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.folder.Read(std::string(titles[i]) + ".mp4"), videos[i]);
  EXPECT_EQ(f.folder.Names().size(), 3u);
  EXPECT_EQ(f.MessageTexts(),
            (std::vector<std::pair<std::string, std::string>>{{"OK", "所有神曲下载完成"}}));
  // One transfer at a time asks the server in row order: 0, 1, then 2.
  EXPECT_EQ(f.server.RequestedTargets(),
            (std::vector<std::string>{"/v/0.mp4", "/v/1.mp4", "/v/2.mp4"}));
  // The control's flag must be idle again after the job, or a later job would be refused as busy.
  EXPECT_TRUE(f.control->flag.Idle());
}

// An empty list still takes the finish path. It sets one success status and gives one message,
// without asking the server or writing a file.
TEST(DownloadAll, EmptyListStillTellsItIsDone) {
  DownloadFixture f;
  f.RunToEnd(f.Download(DownloadChoice::kAll, Quick()));
  EXPECT_EQ(f.StatusTexts(),
            (std::vector<std::string>{"所有神曲下载成功，快打开下载目录去看看吧！！！"}));
  EXPECT_EQ(f.MessageTexts().size(), 1u);
  EXPECT_TRUE(f.folder.Names().empty());
  EXPECT_TRUE(f.server.Requests().empty());
}

// With no row selected, only a prompt appears. The "before" text set just above must survive,
// which shows the job never touched the status line and never reached the server.
TEST(DownloadSelected, NoRowSelectedAsksForOne) {
  DownloadFixture f;
  f.AddRow("演员", "1", f.server.Url("/v/1.mp4"));
  f.window.SetText(controls::kStatusLine, "before"_t, nullptr);
  f.RunToEnd(f.Download(DownloadChoice::kSelected, Quick()));
  EXPECT_EQ(f.MessageTexts(),
            (std::vector<std::pair<std::string, std::string>>{{"提示", "请先选中要下载的神曲"}}));
  EXPECT_EQ(f.window.TextOf(controls::kStatusLine), "before"_t);
  EXPECT_TRUE(f.server.Requests().empty());
  EXPECT_TRUE(f.folder.Names().empty());
  EXPECT_TRUE(f.control->flag.Idle());
}

// Select(1) picks the second row only. The first row's address is never served, so a request for
// it would show up as a failure. A single selected row gets a status without a "(position/count)"
// counter and success texts without the all-rows wording.
TEST(DownloadSelected, SavesTheSelectedRow) {
  DownloadFixture f;
  f.server.Serve("/v/b.mp4", Video(9, 12345));
  f.AddRow("演员", "1", f.server.Url("/v/a.mp4"));
  f.AddRow("体面", "2", f.server.Url("/v/b.mp4"));
  f.window.Select(1);
  f.RunToEnd(f.Download(DownloadChoice::kSelected, Quick()));
  EXPECT_EQ(f.folder.Names(), std::vector<std::string>{"体面.mp4"});
  EXPECT_EQ(f.folder.Read("体面.mp4"), Video(9, 12345));
  EXPECT_EQ(f.StatusTexts(),
            (std::vector<std::string>{"当前下载神曲：体面",
                                      "神曲下载成功，快打开下载目录去看看吧！！！"}));
  EXPECT_EQ(f.MessageTexts(),
            (std::vector<std::pair<std::string, std::string>>{{"OK", "神曲下载完成"}}));
}

// Moved gives a 302 reply whose Location is `location`. It can point back at itself, to make a
// redirect loop, or at another scheme.
test::Reply Moved(const std::string& location) {
  test::Reply r;
  r.status = 302;
  r.location = location;
  return r;
}

// EncodedAs only labels the body with a Content-Encoding; it does not encode it. A plain body
// under "gzip" or "br" therefore cannot be decoded, unless the caller encodes it first, as
// AnEncodedVideoIsSavedDecoded does with test::Encoded.
test::Reply EncodedAs(const std::string& encoding, const std::string& body) {
  test::Reply r;
  r.contentEncoding = encoding;
  r.body = body;
  return r;
}

// Serves `reply` as the row's video and gives its address.
Text Served(DownloadFixture& f, const test::Reply& reply) {
  // The target is always "/v.mp4", so a second call on the same fixture replaces the first reply.
  f.server.Serve("/v.mp4", reply);
  return f.server.Url("/v.mp4");
}

// Each case gets a fresh fixture and one selected row. It must end with exactly one "错误" message,
// reading "神曲下载失败：" plus the reason. The status line must name the row, the folder must be
// unchanged and the flag idle.
TEST(DownloadSelected, EveryFailureIsToldAndWritesNothing) {
  struct Case {
    const char* name;
    std::function<Text(DownloadFixture&)> prepare;  // gives the download address
    std::string reason;                             // a trailing "*" stands for the system's words
  };
  const Case cases[] = {
      {"no address", [](DownloadFixture&) { return Text(); }, "没有下载地址"},
      {"no connection",
       [](DownloadFixture&) {
         // The address points at the local host on the port test::RefusedPort gives, and the job
         // must report that it cannot connect.
         return Text("http://127.0.0.1:" + std::to_string(test::RefusedPort()) + "/v.mp4");
       },
       "无法连接服务器"},
      {"error status", [](DownloadFixture& f) { return f.server.Url("/missing.mp4"); },
       "服务器返回错误（404）"},
      {"broken off",
       [](DownloadFixture& f) {
         // A 200000-byte body cut off after 50000 bytes must be reported as incomplete. The first
         // 50000 bytes are not saved under the row's name.
         test::Reply r;
         r.body = Video(1, 200000);
         r.breakAfter = 50000;
         f.server.Serve("/v.mp4", r);
         return f.server.Url("/v.mp4");
       },
       "内容不完整"},
      {"empty body",
       [](DownloadFixture& f) {
         f.server.Serve("/v.mp4", "");
         return f.server.Url("/v.mp4");
       },
       "下载内容为空"},
      {"redirect loop", [](DownloadFixture& f) { return Served(f, Moved("/v.mp4")); },
       "重定向过多"},
      {"redirect to ftp",
       [](DownloadFixture& f) { return Served(f, Moved("ftp://127.0.0.1/v.mp4")); },
       "不支持的重定向地址"},
      {"redirect to file",
       [](DownloadFixture& f) { return Served(f, Moved("file:///etc/passwd")); },
       "不支持的重定向地址"},
      {"brotli that is none",
       [](DownloadFixture& f) { return Served(f, EncodedAs("br", "not brotli at all")); },
       "无法解码内容"},
      {"gzip that is none",
       [](DownloadFixture& f) { return Served(f, EncodedAs("gzip", Video(2, 5000))); },
       "无法解码内容"},
      {"folder missing",
       [](DownloadFixture& f) {
         f.server.Serve("/v.mp4", "data");
         // The folder is switched to a path that does not exist. The job does not create it, as
         // PrepareDownloadFolder would: "gone" never appears among the folder's names, and the
         // failure carries the system's words.
         f.window.SetPath(controls::kDownloadFolder, f.folder.path / "gone", nullptr);
         return f.server.Url("/v.mp4");
       },
       "无法保存文件：*"},
      {"folder is a file",
       [](DownloadFixture& f) {
         f.server.Serve("/v.mp4", "data");
         // A regular file stands where the folder should be. It is written before `before` is
         // taken, so the later comparison counts it as already there.
         std::ofstream((f.folder.path / "plain").string()) << "x";
         f.window.SetPath(controls::kDownloadFolder, f.folder.path / "plain", nullptr);
         return f.server.Url("/v.mp4");
       },
       "无法保存文件：*"},
  };
  for (const auto& c : cases) {
    DownloadFixture f;
    f.AddRow("红昭愿", "5001", c.prepare(f));
    f.window.Select(0);
    // The names are taken after `prepare` has run, so files a case made on purpose form part of
    // the baseline.
    const auto before = f.folder.Names();
    f.RunToEnd(f.Download(DownloadChoice::kSelected, Quick()));
    const auto messages = f.MessageTexts();
    ASSERT_EQ(messages.size(), 1u) << c.name;
    EXPECT_EQ(messages[0].first, "错误") << c.name;
    // For a reason ending in "*", only the fixed head is compared. The message must be longer than
    // that head, so some system text follows it.
    if (c.reason.ends_with("*")) {
      const std::string head = "神曲下载失败：" + c.reason.substr(0, c.reason.size() - 1);
      EXPECT_TRUE(messages[0].second.starts_with(head)) << c.name << ": " << messages[0].second;
      EXPECT_GT(messages[0].second.size(), head.size()) << c.name << ": no reason";
    } else {
      EXPECT_EQ(messages[0].second, "神曲下载失败：" + c.reason) << c.name;
    }
    EXPECT_EQ(f.window.TextOf(controls::kStatusLine), L("神曲下载失败：红昭愿")) << c.name;
    EXPECT_EQ(f.folder.Names(), before) << c.name;
    EXPECT_TRUE(f.control->flag.Idle());
  }
}

// Both encodings are encoded by test::Encoded, and the file on disk must be the decoded
// 300000-byte video, not the encoded bytes.
TEST(DownloadSelected, AnEncodedVideoIsSavedDecoded) {
  for (const std::string encoding : {"gzip", "deflate"}) {
    DownloadFixture f;
    const std::string video = Video(6, 300000);
    f.AddRow("红昭愿", "5001", Served(f, EncodedAs(encoding, test::Encoded(video, encoding))));
    f.window.Select(0);
    f.RunToEnd(f.Download(DownloadChoice::kSelected, Quick()));
    EXPECT_EQ(f.folder.Names(), std::vector<std::string>{"红昭愿.mp4"}) << encoding;
    EXPECT_TRUE(f.folder.Read("红昭愿.mp4") == video) << encoding;
    EXPECT_EQ(f.MessageTexts(),
              (std::vector<std::pair<std::string, std::string>>{{"OK", "神曲下载完成"}}));
  }
}

// Rows are selected out of order, as 3, 0, 2, yet they are asked for in row order 0, 2, 3. The
// counter uses the 3 selected rows, not the 4 in the table, as in "(1/3)".
TEST(DownloadSelected, SeveralSelectedRowsDownloadAsOneJobInRowOrder) {
  DownloadFixture f;
  for (int i = 0; i < 4; ++i) {
    f.server.Serve("/v/" + std::to_string(i) + ".mp4", "video " + std::to_string(i));
    f.AddRow("歌" + std::to_string(i), std::to_string(i),
             f.server.Url("/v/" + std::to_string(i) + ".mp4"));
  }
  // Serving the same target again replaces its reply, so row 3 now answers 404 while the others
  // stay served.
  f.server.Serve("/v/3.mp4", "gone", 404);
  f.window.Select(std::vector<int>{3, 0, 2});
  f.RunToEnd(f.Download(DownloadChoice::kSelected, OneAtATime()));
  auto asked = f.server.RequestedTargets();
  // With one failure, the message title becomes "下载结果". The summary gives the counts, then one
  // line per failed row: its title, a space and the reason.
  EXPECT_EQ(asked, (std::vector<std::string>{"/v/0.mp4", "/v/2.mp4", "/v/3.mp4"}));
  EXPECT_EQ(f.folder.Names(), (std::vector<std::string>{"歌0.mp4", "歌2.mp4"}));
  const auto texts = f.StatusTexts();
  EXPECT_EQ(texts.front(), "当前下载神曲：歌0（1/3）");
  EXPECT_EQ(f.MessageTexts(),
            (std::vector<std::pair<std::string, std::string>>{
                {"下载结果", "神曲下载完成：成功 2 首，失败 1 首\n歌3 服务器返回错误（404）"}}));
}

// Twelve rows fail: 11 without an address and 乙 with a 404. The summary lists only the first ten
// failures, then "……". So 坏10 and 乙 are counted but not named, and the status line shows only the
// summary's first line.
TEST(DownloadAll, FailuresAreCountedAndListed) {
  DownloadFixture f;
  f.server.Serve("/ok.mp4", "video");
  f.AddRow("甲", "1", f.server.Url("/ok.mp4"));
  for (int i = 0; i < 11; ++i) f.AddRow("坏" + std::to_string(i), std::to_string(10 + i), Text());
  f.AddRow("乙", "2", f.server.Url("/missing.mp4"));
  f.RunToEnd(f.Download(DownloadChoice::kAll, Quick()));
  const auto messages = f.MessageTexts();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].first, "下载结果");
  std::string expected = "神曲下载完成：成功 1 首，失败 12 首";
  for (int i = 0; i < 10; ++i) expected += "\n坏" + std::to_string(i) + " 没有下载地址";
  expected += "\n……";
  EXPECT_EQ(messages[0].second, expected);
  EXPECT_EQ(test::U(f.window.TextOf(controls::kStatusLine)), "神曲下载完成：成功 1 首，失败 12 首");
  EXPECT_EQ(f.folder.Names(), std::vector<std::string>{"甲.mp4"});
}

// The slow video is 2,000,000 bytes at 100,000 bytes per second, about 20 seconds, so the stop
// lands mid-transfer. The first row has finished and the third has not started.
TEST(DownloadStop, MidTransferLeavesNothingBehind) {
  DownloadFixture f;
  f.server.Serve("/done.mp4", "saved before");
  test::Reply slow;
  slow.body = Video(5, 2'000'000);
  slow.rateBytesPerSecond = 100'000;
  f.server.Serve("/slow.mp4", slow);
  f.AddRow("先", "1", f.server.Url("/done.mp4"));
  f.AddRow("慢", "2", f.server.Url("/slow.mp4"));
  f.AddRow("后", "3", f.server.Url("/done.mp4"));
  StartJob(*f.control, f.Download(DownloadChoice::kAll, OneAtATime()));
  // Wait until the slow video is partly on disk, with its progress shown.
  ASSERT_TRUE(f.window.WaitFor([&] {
    const auto texts = f.StatusTexts();
    return !texts.empty() && texts.back().find(" MB") != std::string::npos;
  }));
  StopAllJobs(*f.control);
  // The call count is taken after StopAllJobs. After that, the workers must end within two seconds
  // and make no further window calls.
  const size_t calls = f.window.CallCount();
  ASSERT_TRUE(WaitForWorkers(*f.control, 2s));
  EXPECT_EQ(f.window.CallCount(), calls);
  // Only the finished first row remains. The slow row's partial data is gone, and no message is
  // shown for a stopped job.
  EXPECT_EQ(f.folder.Names(), std::vector<std::string>{"先.mp4"});
  EXPECT_TRUE(f.window.Messages().empty());
  EXPECT_TRUE(f.control->flag.Idle());
  // The stop shows last, over the row's progress.
  const auto texts = f.StatusTexts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts.back(), "已停止当前进行操作");
  const std::string progress = texts[texts.size() - 2];
  // An rfind at position 0 checks that the text starts with the prefix. The last progress status
  // is the row's counter text, two spaces, then ProgressText, which holds a percentage.
  EXPECT_EQ(progress.rfind("当前下载神曲：慢（2/3）  ", 0), 0u) << progress;
  EXPECT_NE(progress.find("%  "), std::string::npos) << progress;
}

TEST(DownloadAll, AFolderNamedOutsideCodePage936Works) {
  // Finnish, Korean and an emoji: none of them is in code page 936, and the
  // folder never passes through the local text anyway.
  DownloadFixture f;
  const fs::path folder =
      f.folder.path / PathFromUtf8("Työpöytä"_u8) / PathFromUtf8("바탕 화면 😀"_u8);
  fs::create_directory(folder.parent_path());
  f.window.SetPath(controls::kDownloadFolder, folder, nullptr);
  // Only the parent was created above, so PrepareDownloadFolder must make the last level itself.
  PrepareDownloadFolder(folder);
  ASSERT_TRUE(fs::is_directory(folder));
  const std::string video = Video(6, 40000);
  f.server.Serve("/v.mp4", video);
  f.AddRow("神曲", "1", f.server.Url("/v.mp4"));
  f.RunToEnd(f.Download(DownloadChoice::kAll, Quick()));
  // The file is read through a path built from UTF-8, so the bytes check does not depend on the
  // local code page.
  std::ifstream in(folder / PathFromUtf8("神曲.mp4"_u8), std::ios::binary);
  std::ostringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), video);
  EXPECT_EQ(f.MessageTexts(),
            (std::vector<std::pair<std::string, std::string>>{{"OK", "所有神曲下载完成"}}));
}

TEST(DownloadAll, AFolderDeeperThanTheOldPathLimitWorks) {
  // Past 260 characters in all, the old limit of Windows paths.
  DownloadFixture f;
  fs::path folder = f.folder.path;
  // Each pass adds a separator and 40 characters, and each level is made before the next one. For
  // example, a root of 100 characters grows 100, 141, 182, 223, 264, 305 and stops past 280.
  while (folder.native().size() < 280) {
    folder /= std::string(40, 'd');
    ASSERT_TRUE(MakeFolder(folder)) << folder.native().size();
  }
  folder /= PathFromUtf8("神曲"_u8);
  f.window.SetPath(controls::kDownloadFolder, folder, nullptr);
  PrepareDownloadFolder(folder);
  ASSERT_TRUE(PathExists(folder));
  const std::string video = Video(8, 30000);
  f.server.Serve("/v.mp4", video);
  // A 120-character title pushes the file's full path further past the limit than the folder
  // alone.
  f.AddRow(std::string(120, 't'), "1", f.server.Url("/v.mp4"));
  f.RunToEnd(f.Download(DownloadChoice::kAll, Quick()));
  EXPECT_EQ(f.MessageTexts(),
            (std::vector<std::pair<std::string, std::string>>{{"OK", "所有神曲下载完成"}}));
  EXPECT_EQ(FileSize(folder / (std::string(120, 't') + ".mp4")),
            static_cast<long long>(video.size()));
}

#ifdef _WIN32
// Another handle that shares only reading keeps the job from replacing held.mp4. Only that row
// fails. Its old content stays, no transfer file is left, and the next row still saves.
TEST(DownloadAll, ATargetHeldOpenByAnotherProgramFailsThatRowOnly) {
  DownloadFixture f;
  const fs::path held = f.folder.path / "held.mp4";
  std::ofstream(held, std::ios::binary) << "old";
  // Another program has the file open and lets nobody replace or delete it.
  HANDLE other = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  f.server.Serve("/a.mp4", "new held");
  f.server.Serve("/b.mp4", "free");
  f.AddRow("held", "1", f.server.Url("/a.mp4"));
  f.AddRow("free", "2", f.server.Url("/b.mp4"));
  f.RunToEnd(f.Download(DownloadChoice::kAll, Quick()));
  CloseHandle(other);
  // The row's reason is followed by the system's words for the refusal.
  const auto messages = f.MessageTexts();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].first, "下载结果");
  EXPECT_TRUE(
      messages[0].second.starts_with("神曲下载完成：成功 1 首，失败 1 首\nheld 无法保存文件："))
      << messages[0].second;
  EXPECT_EQ(f.folder.Read("held.mp4"), "old");
  EXPECT_EQ(f.folder.Read("free.mp4"), "free");
  EXPECT_EQ(f.folder.Names(), (std::vector<std::string>{"free.mp4", "held.mp4"}));  // no part file
}
#endif

// A harvest stalled on its first page keeps the control busy. The WaitFor makes sure the harvest
// has really reached the server before the download starts.
TEST(DownloadBusy, DuringAHarvestTheFolderIsMadeButNothingSaved) {
  DownloadFixture f(/*autoClose=*/false);
  test::Reply stall;
  stall.stall = true;
  f.server.Serve("/hot/daily.html", stall);
  f.server.Serve("/v.mp4", "video");
  f.AddRow("歌", "1", f.server.Url("/v.mp4"));
  StartJob(*f.control, HarvestJob({DailyChartSource(f.server.host()), f.server.host()}, f.songs));
  ASSERT_TRUE(f.window.WaitFor([&] { return !f.server.Requests().empty(); }));
  const fs::path folder = f.folder.path / "new";
  f.window.SetPath(controls::kDownloadFolder, folder, nullptr);
  // The folder is made by PrepareDownloadFolder outside the job. The download refused as busy must
  // leave it empty.
  PrepareDownloadFolder(folder);
  StartJob(*f.control, f.Download(DownloadChoice::kAll, Quick()));
  ASSERT_TRUE(f.window.WaitFor([&] { return f.window.OpenMessages().size() == 1; }));
  // With autoClose false the busy message stays open, so it is read from OpenMessages and not from
  // the closed messages.
  EXPECT_EQ(test::U(f.window.OpenMessages()[0].text), "有其他线程正在运行，请稍后");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));
  StopAllJobs(*f.control);
  ASSERT_TRUE(WaitForWorkers(*f.control, 2s));
  // After the stop, the server has seen only the harvest's page, so the refused download never
  // asked for "/v.mp4".
  EXPECT_EQ(f.server.RequestedTargets(), std::vector<std::string>{"/hot/daily.html"});
}

// MB here means 1,048,576 bytes, and the percentage is rounded down. 12,897,485 of 41,943,040 is
// 30.75%, shown as 30%, with 12.3 and 40.0 MB. A total of -1 or 0 drops the percentage, and 100 of
// 100 bytes shows 100% with 0.0/0.0.
TEST(ProgressText, Formats) {
  EXPECT_EQ(ProgressText(12'897'485, 41'943'040), "30%  12.3/40.0 MB"_t);
  EXPECT_EQ(ProgressText(12'897'485, -1), "12.3 MB"_t);
  EXPECT_EQ(ProgressText(0, 0), "0.0 MB"_t);
  EXPECT_EQ(ProgressText(100, 100), "100%  0.0/0.0 MB"_t);
}

// The started event gives row 4, position 2 of 9. The next arguments are the transfers in flight
// (shown "等 3 首"), the rows finished (shown "已完成 1/9") and the total bytes (12.3 MB). A title of
// ten characters is kept whole; one of twelve is cut to ten plus "…".
TEST(DownloadStatusText, SeveralRowsKeepTheirCountsInSight) {
  const events::DownloadStarted short_{4, 2, 9, L("演员")},
      exact{4, 2, 9, L("一二三四五六七八九十")}, long_{4, 2, 9, L("一二三四五六七八九十十一")};
  EXPECT_EQ(test::U(DownloadStatusText(short_, 3, 1, 12'897'485)),
            "当前下载神曲：演员（2/9）等 3 首  已完成 1/9  共 12.3 MB");
  EXPECT_EQ(test::U(DownloadStatusText(exact, 2, 0, 0)),
            "当前下载神曲：一二三四五六七八九十（2/9）等 2 首  已完成 0/9  共 0.0 MB");
  EXPECT_EQ(test::U(DownloadStatusText(long_, 2, 0, 0)),
            "当前下载神曲：一二三四五六七八九十…（2/9）等 2 首  已完成 0/9  共 0.0 MB");
  events::Retrying retry;
  retry.row = 4;
  retry.pauseMillis = 1000;
  retry.words = "连接被中断"_u8;  // try 2 of 3 next
  // A retry status keeps the title and counter. It then shows the words, the pause in seconds
  // (1000 ms shows as 1 秒) and the attempt number.
  EXPECT_EQ(test::U(DownloadStatusText(short_, retry)),
            "当前下载神曲：演员（2/9）  连接被中断，1 秒后第 2 次尝试");
  EXPECT_EQ(test::U(DownloadStatusText(long_, retry)),
            "当前下载神曲：一二三四五六七八九十…（2/9）  连接被中断，1 秒后第 2 次尝试");
}

// Three transfers run at once over six rows. The first 同名 is 60000 bytes at 100,000 bytes per
// second, three times the others, so it ends last. It still gets the bare name, while later rows
// of that title get " (id)": ids 11 and 13.
TEST(DownloadAll, ThreeTransfersAtOnceWithNamesAndSummaryInRowOrder) {
  DownloadFixture f;
  // The first row is the slowest, so later rows of its title end first.
  const std::string videos[] = {Video(0, 60000), Video(1, 20000), Video(2, 20000),
                                Video(3, 20000), Video(4, 20000), Video(5, 20000)};
  const char* titles[] = {"同名", "同名", "缺", "同名", "缺", "末"};
  for (int i = 0; i < 6; ++i) {
    const std::string path = "/v/" + std::to_string(i) + ".mp4";
    test::Reply r;
    r.body = videos[i];
    r.rateBytesPerSecond = 100'000;
    if (titles[i] == std::string("缺")) {
      // The reply is reset, so a 404 row has no pace and no video body.
      r = test::Reply();
      r.status = 404;
      r.body = "<html>not here</html>";
    }
    f.server.Serve(path, r);
    f.AddRow(titles[i], std::to_string(10 + i), f.server.Url(path));
  }
  f.RunToEnd(f.Download(DownloadChoice::kAll, Quick(3)));
  EXPECT_EQ(f.server.MostAtOnce(), 3);
  EXPECT_EQ(f.folder.Read("同名.mp4"), videos[0]);
  EXPECT_EQ(f.folder.Read("同名 (11).mp4"), videos[1]);
  EXPECT_EQ(f.folder.Read("同名 (13).mp4"), videos[3]);
  EXPECT_EQ(f.folder.Read("末.mp4"), videos[5]);
  EXPECT_EQ(f.folder.Names().size(), 4u);
  // The two 404 rows are listed in row order in the last message, and the status ends with the
  // summary's first line.
  EXPECT_EQ(
      f.MessageTexts().back().second,
      "神曲下载完成：成功 4 首，失败 2 首\n缺 服务器返回错误（404）\n缺 服务器返回错误（404）");
  EXPECT_EQ(f.StatusTexts().back(), "神曲下载完成：成功 4 首，失败 2 首");
}

// Four 20-second transfers with three allowed at once. The wait holds until three are running at
// the same time and bytes have arrived. After the stop, nothing is saved, and only three videos
// were ever asked for, so the fourth row never started.
TEST(DownloadStop, DuringThreeTransfersLeavesNothing) {
  DownloadFixture f;
  test::Reply slow;
  slow.body = Video(5, 2'000'000);
  slow.rateBytesPerSecond = 100'000;
  for (int i = 0; i < 4; ++i) {
    f.server.Serve("/v/" + std::to_string(i) + ".mp4", slow);
    f.AddRow("慢" + std::to_string(i), std::to_string(i),
             f.server.Url("/v/" + std::to_string(i) + ".mp4"));
  }
  StartJob(*f.control, f.Download(DownloadChoice::kAll, Quick(3)));
  ASSERT_TRUE(f.window.WaitFor([&] {
    const auto texts = f.StatusTexts();
    return f.server.MostAtOnce() == 3 && !texts.empty() &&
           texts.back().find("等 3 首") != std::string::npos &&
           texts.back().find(" 0.0 MB") == std::string::npos;
  }));
  StopAllJobs(*f.control);
  const size_t calls = f.window.CallCount();
  ASSERT_TRUE(WaitForWorkers(*f.control, 2s));
  EXPECT_EQ(f.window.CallCount(), calls);
  EXPECT_TRUE(f.folder.Names().empty());
  EXPECT_TRUE(f.window.Messages().empty());
  EXPECT_EQ(f.server.RequestedTargets().size(), 3u);
}

// Another download holds the folder: this one waits its while, then fails
// every row with the reason, and touches nothing; once free, it runs.
TEST(DownloadFolder, AFolderAnotherDownloadHoldsFailsTheRowsAfterTheWait) {
  DownloadFixture f;
  f.server.Serve("/v/1.mp4", "video 1");
  f.AddRow("歌", "1", f.server.Url("/v/1.mp4"));
  DownloadSettings settings = Quick();
  // folderWait bounds how long the job waits for the folder's lock; 300 ms keeps the failing run
  // short.
  settings.folderWait = 300ms;
  {
    FolderLock other;
    // Taking the lock on the index path stands for a second download in the same folder. The job
    // fails every row with that reason, without a request or a file.
    ASSERT_EQ(other.TryTake(SavedIndexPath(f.folder.path)), FolderLock::kTaken);
    f.RunToEnd(f.Download(DownloadChoice::kAll, settings));
    EXPECT_EQ(f.MessageTexts().back().second,
              "神曲下载完成：成功 0 首，失败 1 首\n歌 另一个下载正在使用此目录");
    EXPECT_TRUE(f.server.Requests().empty());
    EXPECT_TRUE(f.folder.Names().empty());
  }
  // Once `other` is out of scope, the same settings save the video, so the lock was free again.
  f.RunToEnd(f.Download(DownloadChoice::kAll, settings));
  EXPECT_EQ(f.folder.Read("歌.mp4"), "video 1");
}

// The index holds one "id, tab, file name" line for each saved work and is written as a hidden
// file. On the second night, id 1 is skipped because it is recorded and its file is present. The
// new id 2 has a title that is already taken, so it is saved as "小苹果 (2).mp4".
TEST(DownloadOnlyNew, ANewWorkOfAKnownTitleIsSavedUnderItsId) {
  DownloadFixture f;
  // The first night: one 小苹果.
  f.server.Serve("/v/1.mp4", "first cover");
  f.AddRow("小苹果", "1", f.server.Url("/v/1.mp4"));
  f.RunToEnd(f.Download(DownloadChoice::kOnlyNew, Quick()));
  EXPECT_EQ(IndexText(f.folder), "1\t小苹果.mp4\n");
  EXPECT_TRUE(IsHidden(f.folder.path / PathFromUtf8(Utf8(std::string(kSavedIndexName)))));
  // The second night: another anchor's 小苹果 above yesterday's.
  f.songs->Clear(nullptr);
  f.server.Serve("/v/2.mp4", "second cover");
  f.AddRow("小苹果", "2", f.server.Url("/v/2.mp4"));
  f.AddRow("小苹果", "1", f.server.Url("/v/1.mp4"));
  f.server.ClearRequests();
  f.RunToEnd(f.Download(DownloadChoice::kOnlyNew, Quick()));
  EXPECT_EQ(f.server.RequestedTargets(), std::vector<std::string>{"/v/2.mp4"});
  EXPECT_EQ(f.folder.Read("小苹果.mp4"), "first cover");
  EXPECT_EQ(f.folder.Read("小苹果 (2).mp4"), "second cover");
  EXPECT_EQ(IndexText(f.folder), "1\t小苹果.mp4\n2\t小苹果 (2).mp4\n");
  EXPECT_EQ(f.MessageTexts().back().second, "神曲下载完成：成功 1 首，跳过 1 首，失败 0 首");
  // A recorded file that is gone, or empty, is downloaded again under its name.
  f.folder.Write("小苹果 (2).mp4", "");
  f.server.ClearRequests();
  f.RunToEnd(f.Download(DownloadChoice::kOnlyNew, Quick()));
  EXPECT_EQ(f.server.RequestedTargets(), std::vector<std::string>{"/v/2.mp4"});
  EXPECT_EQ(f.folder.Read("小苹果 (2).mp4"), "second cover");
  EXPECT_EQ(IndexText(f.folder), "1\t小苹果.mp4\n2\t小苹果 (2).mp4\n");  // nothing twice
}

TEST(DownloadOnlyNew, ADamagedOrForeignIndexIsNeverTrustedForAPath) {
  DownloadFixture f;
  TempFolder outside;
  outside.Write("taken.mp4", "outside the folder");
  f.folder.Write("kept.mp4", "saved before");
  const std::string outsideName = PathToUtf8(outside.path / "taken.mp4").value;
  f.folder.Write(std::string(kSavedIndexName),
                 "garbage without a tab\n"
                 "1\t" +
                     outsideName +
                     "\n"
                     "2\t../" +
                     PathToUtf8(outside.path.filename()).value +
                     "/taken.mp4\n"
                     "3\tkept.mp4\n" +
                     std::string(5000, 'x') +
                     "\n"
                     "4\tcut off without its line end");
  for (const char* id : {"1", "2", "3", "4"}) {
    f.server.Serve(std::string("/v/") + id + ".mp4", std::string("video ") + id);
    f.AddRow(std::string("t") + id, id, f.server.Url(std::string("/v/") + id + ".mp4"));
  }
  f.RunToEnd(f.Download(DownloadChoice::kOnlyNew, Quick()));
  // Only the one sound line counted: work 3 is skipped, the others saved here.
  auto asked = f.server.RequestedTargets();
  // Requests are sorted before comparing, since transfers may run side by side and arrive in any
  // order.
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"/v/1.mp4", "/v/2.mp4", "/v/4.mp4"}));
  EXPECT_EQ(f.folder.Read("t1.mp4"), "video 1");
  EXPECT_EQ(f.folder.Read("t2.mp4"), "video 2");
  EXPECT_EQ(f.folder.Read("t4.mp4"), "video 4");
  EXPECT_EQ(outside.Read("taken.mp4"), "outside the folder");
  EXPECT_EQ(f.folder.Read("kept.mp4"), "saved before");
}

#ifndef _WIN32
TEST(DownloadOnlyNew, AnIndexPlantedAsALinkIsNeitherReadNorWrittenThrough) {
  DownloadFixture f;
  TempFolder outside;
  outside.Write("target", "1\tt1.mp4\n");
  // The index name is a symbolic link to a file outside. The job must neither trust its "1,
  // t1.mp4" line nor write through it. t1 is fetched again and replaces "old" under the same name,
  // and the target keeps its bytes.
  fs::create_symlink(outside.path / "target", f.folder.path / std::string(kSavedIndexName));
  f.folder.Write("t1.mp4", "old");
  f.server.Serve("/v/1.mp4", "video 1");
  f.AddRow("t1", "1", f.server.Url("/v/1.mp4"));
  f.RunToEnd(f.Download(DownloadChoice::kOnlyNew, Quick()));
  EXPECT_EQ(f.server.RequestedTargets(), std::vector<std::string>{"/v/1.mp4"});
  EXPECT_EQ(f.folder.Read("t1.mp4"), "video 1");
  EXPECT_EQ(outside.Read("target"), "1\tt1.mp4\n");
}
#endif

// Index lines whose names no system can have, or that hold controls, are
// ignored: no job ends on them, every work is downloaded.
TEST(DownloadOnlyNew, AnIndexNameThatIsNoStrictUtf8IsIgnored) {
  DownloadFixture f;
  const char* names[] = {"\xC0\xAF.mp4", "\xE0\x80\xAF.mp4", "\xED\xA0\x80.mp4",
                         "\xF4\x90\x80\x80.mp4",
                         "a\xC2\x9B"
                         "2J.mp4"};
  std::string index;
  for (int i = 0; i < 5; ++i) {
    const std::string id = std::to_string(i + 1);
    // Index line i+1 names names[i]. Each work still gets its own served video and row.
    index += id + "\t" + names[i] + "\n";
    f.server.Serve("/v/" + id + ".mp4", "video " + id);
    f.AddRow("t" + id, id, f.server.Url("/v/" + id + ".mp4"));
  }
  f.folder.Write(std::string(kSavedIndexName), index);
#ifndef _WIN32
  // Linux takes any bytes as a name: files of those names do not count either.
  for (const char* name : names) f.folder.Write(name, "planted");
#endif
  // All five works must be fetched and saved under their titles, with zero skipped. No index line
  // here may lead to a skip.
  f.RunToEnd(f.Download(DownloadChoice::kOnlyNew, Quick()));
  EXPECT_EQ(f.server.RequestedTargets().size(), 5u);
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(f.folder.Read("t" + std::to_string(i) + ".mp4"), "video " + std::to_string(i));
  EXPECT_EQ(f.MessageTexts().back().second, "神曲下载完成：成功 5 首，跳过 0 首，失败 0 首");
}

TEST(DownloadOnlyNew, AnIndexWithASecondNameIsNeitherReadNorWrittenThrough) {
  DownloadFixture f;
  TempFolder outside;
  outside.Write("target", "1\tt1.mp4\n");
  std::error_code error;
  // A hard link gives the index a second name outside the folder. The error_code form is used, and
  // the ASSERT stops the test where the file system refuses the link.
  fs::create_hard_link(outside.path / "target", f.folder.path / std::string(kSavedIndexName),
                       error);
  ASSERT_FALSE(error) << error.message();
  f.folder.Write("t1.mp4", "old");
  f.server.Serve("/v/1.mp4", "video 1");
  f.AddRow("t1", "1", f.server.Url("/v/1.mp4"));
  f.RunToEnd(f.Download(DownloadChoice::kOnlyNew, Quick()));
  EXPECT_EQ(f.server.RequestedTargets(), std::vector<std::string>{"/v/1.mp4"});
  EXPECT_EQ(f.folder.Read("t1.mp4"), "video 1");
  EXPECT_EQ(outside.Read("target"), "1\tt1.mp4\n");
  // The video is saved but cannot be recorded, and that counts as a failure: 0 succeeded, 1
  // failed, with the row's reason.
  EXPECT_EQ(f.MessageTexts().back().second,
            "神曲下载完成：成功 0 首，跳过 0 首，失败 1 首\nt1 已保存，但无法记入下载记录");
}

#ifndef _WIN32
// Root writes to a read-only file; without CAP_DAC_OVERRIDE (in this thread
// and the threads it starts meanwhile) it is refused as for anyone.
struct AsAnyUser {
  explicit AsAnyUser(const fs::path&) {
    // Only an effective user id of 0 passes over permission checks, so other users need no change.
    if (geteuid() != 0) return;
    syscall(SYS_capget, &header, data);
    saved = data[0].effective;
    // Clearing the CAP_DAC_OVERRIDE bit in the effective set makes a read-only file refuse root's
    // writes.
    data[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
    // `dropped` records whether capset took effect, so the destructor restores `saved` only when
    // something changed.
    dropped = syscall(SYS_capset, &header, data) == 0;
  }
  ~AsAnyUser() {
    if (!dropped) return;
    data[0].effective = saved;
    syscall(SYS_capset, &header, data);
  }
  // Version 3 with pid 0 addresses the calling thread and needs two data structs, as `data`
  // provides.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  unsigned saved = 0;
  bool dropped = false;
};
#else
// Wine run by root lets root write to a read-only file, as Linux does; a
// handle that shares no writing refuses every writer on Windows and Wine.
struct AsAnyUser {
  // Opening the file for reading while sharing only reading refuses any later open for writing,
  // until the destructor closes the handle.
  explicit AsAnyUser(const fs::path& file)
      : handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~AsAnyUser() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  HANDLE handle;
};
#endif

// A record that cannot be written is told (saved, not recorded), and a part
// file that a killed run left goes once the folder is this job's.
TEST(DownloadOnlyNew, ARecordThatCannotBeWrittenIsToldAndALeftPartFileGoes) {
  DownloadFixture f;
  f.folder.Write(std::string(kSavedIndexName), "9\tother.mp4\n");
  f.folder.Write("other.mp4", "kept");
  const std::string left = ".歌.mp4.0123abcd.part",
                    notOurs[] = {"notes.part", ".x.part", ".歌.mp4.0123abcg.part"};
  f.folder.Write(left, "half a video");
  for (const auto& name : notOurs) f.folder.Write(name, "the user's");
  // Making the index read for the owner only, together with AsAnyUser, makes its rewrite fail.
  fs::permissions(f.folder.path / std::string(kSavedIndexName), fs::perms::owner_read,
                  fs::perm_options::replace);
  f.server.Serve("/v/1.mp4", "video 1");
  f.AddRow("歌", "1", f.server.Url("/v/1.mp4"));
  {
    AsAnyUser anyUser(f.folder.path / std::string(kSavedIndexName));
    f.RunToEnd(f.Download(DownloadChoice::kOnlyNew, Quick()));
  }
  // The write permission is restored only after the job, and before the index and folder are read
  // back.
  fs::permissions(f.folder.path / std::string(kSavedIndexName), fs::perms::owner_all,
                  fs::perm_options::replace);
  EXPECT_EQ(f.folder.Read("歌.mp4"), "video 1");
  // The index keeps only its earlier line, while the song's file is saved and reported as not
  // recorded.
  EXPECT_EQ(IndexText(f.folder), "9\tother.mp4\n");
  EXPECT_EQ(f.MessageTexts().back().second,
            "神曲下载完成：成功 0 首，跳过 0 首，失败 1 首\n歌 已保存，但无法记入下载记录");
  EXPECT_EQ(f.folder.Names(), (std::vector<std::string>{".x.part", ".歌.mp4.0123abcg.part",
                                                        "notes.part", "other.mp4", "歌.mp4"}));
}

}  // namespace
}  // namespace quorrin

namespace quorrin {
namespace {

// A site of works "1".."n" for a harvest that downloads as it goes: each
// play page names its title and its video on the test server.
struct PipelineSite {
  // Each play page carries the title and a worksUrl on this server. Run harvests ids 1 to `rows`
  // and downloads all rows into the fixture's folder with `settings`.
  explicit PipelineSite(DownloadFixture& f) : f(f) {}
  void Serve(int id, const std::string& title, test::Reply video) {
    const std::string n = std::to_string(id);
    f.server.Serve("/play/id_" + n + ".html", "<title>" + title +
                                                  "-在线播放-YY神曲</title>worksUrl:\"http://" +
                                                  f.server.host() + "/v/" + n + ".mp4\",worksName");
    f.server.Serve("/v/" + n + ".mp4", std::move(video));
  }
  Job Run(int rows, DownloadSettings settings) {
    std::vector<Text> ids;
    for (int id = 1; id <= rows; ++id) ids.emplace_back(std::to_string(id));
    HarvestRequest harvest{NamedWorksSource(std::move(ids)), f.server.host()};
    return HarvestAndDownloadJob(std::move(harvest),
                                 {DownloadChoice::kAll, {}, f.folder.path, settings}, f.songs);
  }
  // Where `target` first arrived among the server's requests; -1 never.
  int At(const std::string& target) const {
    // The request log is scanned from the start, so the first arrival counts, and -1 means never.
    // Comparing two results shows which request came first.
    const auto targets = f.server.RequestedTargets();
    const auto it = std::find(targets.begin(), targets.end(), target);
    return it == targets.end() ? -1 : static_cast<int>(it - targets.begin());
  }
  DownloadFixture& f;
};

// A video reply with an mp4 content type, paced at `rate` when one is given.
test::Reply Body(const std::string& bytes, long rate = 0) {
  test::Reply r;
  r.body = bytes;
  r.contentType = "video/mp4";
  r.rateBytesPerSecond = rate;
  return r;
}

// The first row's video is asked for while the later play pages still wait
// their pace; names follow the rows, though the first row ends last.
TEST(HarvestAndDownload, TransfersStartWhileThePlayPagesGoOnWithNamesInRowOrder) {
  DownloadFixture f;
  PipelineSite site(f);
  // Video 1 is 300,000 bytes at 200,000 bytes per second, about 1.5 seconds, so rows 2 to 4 end
  // first. Row 1 still takes the bare 同名 name, and rows 2 and 4 get " (2)" and " (4)".
  const std::string videos[] = {Video(1, 300'000), Video(2, 2000), Video(3, 2000), Video(4, 2000)};
  site.Serve(1, "同名", Body(videos[0], 200'000));  // the slowest: it ends after the others
  site.Serve(2, "同名", Body(videos[1]));
  site.Serve(3, "别名", Body(videos[2]));
  site.Serve(4, "同名", Body(videos[3]));
  f.RunToEnd(site.Run(4, Quick(3)));
  ASSERT_GE(site.At("/v/1.mp4"), 0);
  // The first video is asked for before play page 4, so downloads start while the harvest still
  // runs.
  EXPECT_LT(site.At("/v/1.mp4"), site.At("/play/id_4.html"));
  EXPECT_EQ(f.folder.Read("同名.mp4"), videos[0]);
  EXPECT_EQ(f.folder.Read("同名 (2).mp4"), videos[1]);
  EXPECT_EQ(f.folder.Read("别名.mp4"), videos[2]);
  EXPECT_EQ(f.folder.Read("同名 (4).mp4"), videos[3]);
  EXPECT_EQ(f.folder.Names().size(), 4u);
  EXPECT_EQ(f.MessageTexts(),
            (std::vector<std::pair<std::string, std::string>>{{"OK", "所有神曲下载完成"}}));
  // The harvest still fills all four rows of the table.
  EXPECT_EQ(f.songs->RowCount(), 4);
  EXPECT_TRUE(f.control->flag.Idle());
}

// Rows without a video address fail as a download's do, in row order.
TEST(HarvestAndDownload, ARowWithoutAnAddressFailsInTheSummary) {
  DownloadFixture f;
  PipelineSite site(f);
  site.Serve(1, "甲", Body(Video(1, 1000)));
  // Page 2 has a title but no worksUrl, so its row fails with "没有下载地址", as a plain download's row
  // does.
  f.server.Serve("/play/id_2.html", "<title>乙-在线播放-YY神曲</title>");
  f.RunToEnd(site.Run(2, Quick(2)));
  EXPECT_EQ(f.folder.Names(), std::vector<std::string>{"甲.mp4"});
  EXPECT_EQ(f.MessageTexts().back().second, "神曲下载完成：成功 1 首，失败 1 首\n乙 没有下载地址");
}

// A stop while the first video streams and a play page hangs leaves neither
// a part file nor a half-written video.
TEST(HarvestAndDownload, AStopDuringBothLeavesNothing) {
  DownloadFixture f;
  PipelineSite site(f);
  // The first video needs about 20 seconds, so it is still streaming at the stop.
  site.Serve(1, "慢", Body(Video(1, 2'000'000), 100'000));
  test::Reply hanging;
  hanging.stall = true;
  hanging.body = "<title>挂-在线播放-YY神曲</title>";
  site.Serve(2, "乙", Body(Video(2, 1000)));
  // Page 2 is served again as a stalled reply and replaces the page that site.Serve gave it. Page
  // 3 is never served.
  f.server.Serve("/play/id_2.html", hanging);
  StartJob(*f.control, site.Run(3, Quick(3)));
  // While the first video streams, the folder's single entry is that transfer's own file, and
  // after the stop it must be gone too.
  ASSERT_TRUE(f.window.WaitFor([&] {
    return site.At("/play/id_2.html") >= 0 && site.At("/v/1.mp4") >= 0 &&
           f.folder.Names().size() == 1;
  }));
  StopAllJobs(*f.control);
  ASSERT_TRUE(WaitForWorkers(*f.control, 5s));
  EXPECT_TRUE(f.folder.Names().empty());
  EXPECT_TRUE(f.window.Messages().empty());
  // Page 3 was never asked for, so the harvest stopped at the hanging page.
  EXPECT_EQ(site.At("/play/id_3.html"), -1);
  // The stalled page is released only after the checks, so it was still hanging when the stop
  // came.
  f.server.Release();
}

}  // namespace
}  // namespace quorrin
