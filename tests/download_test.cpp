/*
 * Tests the job that fetches each song row's video over HTTP and saves it into the chosen download
 * folder, plus the helpers it is built from: file naming, part files, the saved index, the folder
 * lock, the rate limit and the status texts. Most tests build a DownloadFixture, serve replies
 * from its local test server, add rows, run `Download(choice, settings)` to the end and then check
 * the folder, the requests the server saw, the status-line history and the message boxes. Stop
 * tests instead start the job with StartJob, wait on the window, call StopAllJobs and then
 * WaitForWorkers. `RunRow` runs a single row's transfer with seams that fire before the part file
 * opens and before the final move, so tests can stop the row at those points. Lower-level tests
 * call TargetPath, NameKey, PartFile, SavedIndex, RateLimit, IsPassingFailure and the text
 * builders directly, without a job.
 */
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "download/download_job.h"
#include "download/file_name.h"
#include "download/file_system.h"
#include "download/rate_limit.h"
#include "download/saved_index.h"
#include "harvest/harvest_job.h"
#include "support/harvest_fixture.h"
#include "support/local_text.h"
#ifndef _WIN32
#include "support/read_only_folder.h"
#endif
#include "support/temp_folder.h"
#include "webtext/path_text.h"

namespace quorrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::L;
using test::SiteFixture;

// Temporary folder with helpers that name entries in UTF-8; the base class is given the name
// prefix.
struct TempFolder : test::TempFolder {
  TempFolder() : test::TempFolder("quorrin-dl-") {}
  // Names are UTF-8 here; they go through PathFromUtf8 and PathToUtf8
  // because on Windows a path takes a plain string in the ANSI code page.
  // Every entry of the folder, hidden ones included, by name; the folder's
  // index of saved works is left out here and looked at by its own tests.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    // directory_iterator does not descend into subfolders, so only entries at the top level are
    // listed.
    for (const auto& e : fs::directory_iterator(path)) {
      // PathToUtf8 returns a wrapper; `.value` is its UTF-8 bytes.
      std::string name = PathToUtf8(e.path().filename()).value;
      // Only the saved index is dropped. Hidden part files still show up, so a test that expects
      // one name also proves that no part file was left behind.
      if (name != kSavedIndexName) out.push_back(std::move(name));
    }
    // Sorted by bytes, so expected lists must be sorted the same way; a hidden ".name" entry sorts
    // before a CJK name because '.' is a lower byte.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string Read(const std::string& name) const {
    // Binary mode keeps the bytes unchanged. If the file is missing, nothing is inserted and str()
    // gives an empty string, so a missing file reads as "".
    std::ifstream in(path / PathFromUtf8(Utf8(name)), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Write(const std::string& name, const std::string& bytes) const {
    // The temporary stream truncates any existing file and closes at the end of the statement, so
    // the bytes are on disk before the next line runs.
    std::ofstream(path / PathFromUtf8(Utf8(name)), std::ios::binary) << bytes;
  }
};

// Short pauses between tries, so that a failing row does not hold a test up.
DownloadSettings Quick(int transfers = kDefaultTransfers) {
  DownloadSettings settings;
  settings.transfers = transfers;
  // With two pauses, the retry tests expect at most three requests for one row.
  settings.retry.pauses = {10ms, 10ms};
  return settings;
}

// The rows one after another, as the original order has them.
DownloadSettings OneAtATime() {
  return Quick(1);
}

// Deterministic bytes that differ with the seed, so swapped or spliced videos show up.
std::string Video(int seed, size_t size) {
  std::string v(size, '\0');
  // Byte i is (31·i + 7·seed) mod 256; for seed 1 the first bytes are 7, 38, 69. Because 31 is
  // odd, the pattern repeats only every 256 bytes.
  for (size_t i = 0; i < size; ++i) v[i] = static_cast<char>((i * 31 + seed * 7) & 0xFF);
  return v;
}

struct DownloadFixture : SiteFixture {
  // The base is constructed first and then the folder member. So `folder.path` exists by the time
  // the body points the window's download-folder control at it, and every Download in the tests
  // writes there.
  explicit DownloadFixture(bool autoClose = true) : SiteFixture(autoClose) {
    window.SetPath(controls::kDownloadFolder, folder.path, nullptr);
  }
  // Adds a row whose video the server serves at /v/<id>.mp4 (or `address`).
  void AddRow(const std::string& titleUtf8, const std::string& id, const Text& address) {
    // The row number is one past the current row count, so rows are numbered from 1 in the order
    // they are added. The last column is the work's ID, which the tests later see in name tags
    // such as "(22)" and as the key in the saved index.
    AddSong({NumberText(songs->RowCount() + 1), L(titleUtf8), Text(), address, test::T(id)});
  }
  std::vector<std::string> StatusTexts() const {
    // Every text ever written to the status line, oldest first, not only the current one. This
    // lets tests check the order of progress, retry and final texts.
    return window.TextsWritten(controls::kStatusLine);
  }
  std::vector<std::pair<std::string, std::string>> MessageTexts() const {
    std::vector<std::pair<std::string, std::string>> out;
    // Each message box as a UTF-8 (title, text) pair, in the order shown.
    for (const auto& m : window.Messages()) out.emplace_back(test::U(m.title), test::U(m.text));
    return out;
  }
  // Declared after the SiteFixture base, so it is built before the constructor body uses its path.
  TempFolder folder;
};

TEST(DownloadAll, SavesEveryRowInOrderThenOneMessage) {
  DownloadFixture f;
  // Sizes of 5000, 70000 and 1 bytes give a video that needs several reads and a one-byte video.
  const std::string videos[] = {Video(1, 5000), Video(2, 70000), Video(3, 1)};
  const char* titles[] = {"小幸运", "演员", "告白气球"};
  for (int i = 0; i < 3; ++i) {
    f.server.Serve("/v/" + std::to_string(i) + ".mp4", videos[i]);
    f.AddRow(titles[i], std::to_string(100 + i), f.server.Url("/v/" + std::to_string(i) + ".mp4"));
  }
  f.RunToEnd(f.Download(DownloadChoice::kAll, OneAtATime()));
  // One status text per row, carrying the title and its place (i/n), then the all-done text, with
  // nothing in between, because each video here is served at once.
  EXPECT_EQ(f.StatusTexts(),
            (std::vector<std::string>{"当前下载神曲：小幸运（1/3）", "当前下载神曲：演员（2/3）",
                                      "当前下载神曲：告白气球（3/3）",
                                      "所有神曲下载成功，快打开下载目录去看看吧！！！"}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.folder.Read(std::string(titles[i]) + ".mp4"), videos[i]);
  EXPECT_EQ(f.folder.Names().size(), 3u);
  EXPECT_EQ(f.MessageTexts(),
            (std::vector<std::pair<std::string, std::string>>{{"OK", "所有神曲下载完成"}}));
  // With one transfer at a time, the server sees the rows' addresses in row order.
  EXPECT_EQ(f.server.RequestedTargets(),
            (std::vector<std::string>{"/v/0.mp4", "/v/1.mp4", "/v/2.mp4"}));
  // The job gives the control's busy flag back when it ends, so another job could start.
  EXPECT_TRUE(f.control->flag.Idle());
}

TEST(DownloadAll, EmptyListStillTellsItIsDone) {
  DownloadFixture f;
  // With no rows, the job still writes the done text and shows exactly one message, and it neither
  // requests nor writes anything.
  f.RunToEnd(f.Download(DownloadChoice::kAll, Quick()));
  EXPECT_EQ(f.StatusTexts(),
            (std::vector<std::string>{"所有神曲下载成功，快打开下载目录去看看吧！！！"}));
  EXPECT_EQ(f.MessageTexts().size(), 1u);
  EXPECT_TRUE(f.folder.Names().empty());
  EXPECT_TRUE(f.server.Requests().empty());
}

TEST(DownloadSelected, NoRowSelectedAsksForOne) {
  DownloadFixture f;
  f.AddRow("演员", "1", f.server.Url("/v/1.mp4"));
  // A known text is set first so the test can prove that a refused start leaves the status line
  // alone.
  f.window.SetText(controls::kStatusLine, "before"_t, nullptr);
  f.RunToEnd(f.Download(DownloadChoice::kSelected, Quick()));
  // The only effect is the prompt; no job work happens, so the flag is idle straight away.
  EXPECT_EQ(f.MessageTexts(),
            (std::vector<std::pair<std::string, std::string>>{{"提示", "请先选中要下载的神曲"}}));
  EXPECT_EQ(f.window.TextOf(controls::kStatusLine), "before"_t);
  EXPECT_TRUE(f.server.Requests().empty());
  EXPECT_TRUE(f.folder.Names().empty());
  EXPECT_TRUE(f.control->flag.Idle());
}

TEST(DownloadSelected, SavesTheSelectedRow) {
  DownloadFixture f;
  // Only the second row's address is served. A request for the first row's address would save
  // nothing, so the single file proves that only the selected row ran.
  f.server.Serve("/v/b.mp4", Video(9, 12345));
  f.AddRow("演员", "1", f.server.Url("/v/a.mp4"));
  f.AddRow("体面", "2", f.server.Url("/v/b.mp4"));
  // Select takes a zero-based row index: 1 is the second row, titled 体面.
  f.window.Select(1);
  f.RunToEnd(f.Download(DownloadChoice::kSelected, Quick()));
  EXPECT_EQ(f.folder.Names(), std::vector<std::string>{"体面.mp4"});
  EXPECT_EQ(f.folder.Read("体面.mp4"), Video(9, 12345));
  // A single selected row's status text has no (i/n) counter, unlike a whole-list download.
  EXPECT_EQ(f.StatusTexts(),
            (std::vector<std::string>{"当前下载神曲：体面",
                                      "神曲下载成功，快打开下载目录去看看吧！！！"}));
  EXPECT_EQ(f.MessageTexts(),
            (std::vector<std::pair<std::string, std::string>>{{"OK", "神曲下载完成"}}));
}

// A 302 reply whose Location is the given text; a relative location points back at this server.
test::Reply Moved(const std::string& location) {
  test::Reply r;
  r.status = 302;
  r.location = location;
  return r;
}

// Only the header is set and the body is sent as given, so unless the caller encodes the body, it
// does not match the encoding it names.
test::Reply EncodedAs(const std::string& encoding, const std::string& body) {
  test::Reply r;
  r.contentEncoding = encoding;
  r.body = body;
  return r;
}

// Serves `reply` as the row's video and gives its address.
Text Served(DownloadFixture& f, const test::Reply& reply) {
  // Every case uses the same path, so one row's address is enough for any reply.
  f.server.Serve("/v.mp4", reply);
  return f.server.Url("/v.mp4");
}

TEST(DownloadSelected, EveryFailureIsToldAndWritesNothing) {
  struct Case {
    const char* name;
    // Runs on the fresh fixture before the row exists, so it can serve replies, change the
    // download folder, or return an address that nothing serves.
    std::function<Text(DownloadFixture&)> prepare;  // gives the download address
    std::string reason;                             // a trailing "*" stands for the system's words
  };
  const Case cases[] = {
      {"no address", [](DownloadFixture&) { return Text(); }, "没有下载地址"},
      {"no connection",
       [](DownloadFixture&) {
         // A local port on which connections are refused, so the failure is in connecting, not a
         // status code.
         return Text("http://127.0.0.1:" + std::to_string(test::RefusedPort()) + "/v.mp4");
       },
       "无法连接服务器"},
      {"error status", [](DownloadFixture& f) { return f.server.Url("/missing.mp4"); },
       "服务器返回错误（404）"},
      {"broken off",
       [](DownloadFixture& f) {
         test::Reply r;
         r.body = Video(1, 200000);
         // The connection is cut after 50000 of 200000 bytes. Each try gets the same reply, so
         // every retry also ends short and the final reason is the incomplete-content one.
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
         // The folder is changed to a path that does not exist after the fixture set it. The
         // reason that follows the fixed prefix comes from the system, hence the "*" pattern.
         f.window.SetPath(controls::kDownloadFolder, f.folder.path / "gone", nullptr);
         return f.server.Url("/v.mp4");
       },
       "无法保存文件：*"},
      {"folder is a file",
       [](DownloadFixture& f) {
         f.server.Serve("/v.mp4", "data");
         // A plain file stands where the folder should be, so the save fails while the path itself
         // exists.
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
    // Taken after prepare, so a file a case planted itself, such as "plain", counts as already
    // there and not as written by the job.
    const auto before = f.folder.Names();
    f.RunToEnd(f.Download(DownloadChoice::kSelected, Quick()));
    const auto messages = f.MessageTexts();
    // ASSERT stops this case before messages[0] is indexed when there is no message at all.
    ASSERT_EQ(messages.size(), 1u) << c.name;
    EXPECT_EQ(messages[0].first, "错误") << c.name;
    // For a "*" reason, the message must start with the fixed words and carry at least one more
    // byte, the system's reason.
    if (c.reason.ends_with("*")) {
      const std::string head = "神曲下载失败：" + c.reason.substr(0, c.reason.size() - 1);
      EXPECT_TRUE(messages[0].second.starts_with(head)) << c.name << ": " << messages[0].second;
      EXPECT_GT(messages[0].second.size(), head.size()) << c.name << ": no reason";
    } else {
      EXPECT_EQ(messages[0].second, "神曲下载失败：" + c.reason) << c.name;
    }
    // The status line ends on the failure text with the row's title, whatever the cause.
    EXPECT_EQ(f.window.TextOf(controls::kStatusLine), L("神曲下载失败：红昭愿")) << c.name;
    EXPECT_EQ(f.folder.Names(), before) << c.name;
    // Even a failed row gives the busy flag back.
    EXPECT_TRUE(f.control->flag.Idle());
  }
}

TEST(DownloadSelected, AnEncodedVideoIsSavedDecoded) {
  // Both encodings are decoded before saving, so the file holds the plain video and not the
  // encoded bytes.
  for (const std::string encoding : {"gzip", "deflate"}) {
    DownloadFixture f;
    const std::string video = Video(6, 300000);
    f.AddRow("红昭愿", "5001", Served(f, EncodedAs(encoding, test::Encoded(video, encoding))));
    f.window.Select(0);
    f.RunToEnd(f.Download(DownloadChoice::kSelected, Quick()));
    EXPECT_EQ(f.folder.Names(), std::vector<std::string>{"红昭愿.mp4"}) << encoding;
    // EXPECT_TRUE is used instead of EXPECT_EQ so that a mismatch does not print two 300000-byte
    // strings.
    EXPECT_TRUE(f.folder.Read("红昭愿.mp4") == video) << encoding;
    EXPECT_EQ(f.MessageTexts(),
              (std::vector<std::pair<std::string, std::string>>{{"OK", "神曲下载完成"}}));
  }
}

TEST(FailureReason, SlowAndStalledTransfersAreTimeOuts) {
  // The job fetches with the sixty-second limit; the same fetch with a
  // one-second limit shows the reason it gives.
  test::Reply trickle;
  trickle.body = Video(7, 5000);
  // At one byte per second, the 5000 bytes would take well over an hour, so the transfer can only
  // end when the time limit runs out.
  trickle.rateBytesPerSecond = 1;
  test::Reply stall;
  stall.body = Video(7, 5000);
  stall.stall = true;
  for (const auto& reply : {trickle, stall}) {
    test::TestServer server;
    server.Serve("/v.mp4", reply);
    FetchOptions options;
    // A one-second limit keeps each case near one second; the reason text is the same one the
    // job's longer limit gives.
    options.stallSeconds = 1;
    EXPECT_EQ(test::U(FailureReason(Fetch(server.Url("/v.mp4"), options))), "服务器响应超时")
        << (reply.stall ? "stall" : "trickle");
  }
}

TEST(DownloadAll, FailuresAreCountedAndListed) {
  DownloadFixture f;
  f.server.Serve("/ok.mp4", "video");
  f.AddRow("甲", "1", f.server.Url("/ok.mp4"));
  // Eleven rows without an address fail at once and are numbered 坏0 to 坏10, between one good row
  // and one 404 row.
  for (int i = 0; i < 11; ++i) f.AddRow("坏" + std::to_string(i), std::to_string(10 + i), Text());
  f.AddRow("乙", "2", f.server.Url("/missing.mp4"));
  f.RunToEnd(f.Download(DownloadChoice::kAll, Quick()));
  const auto messages = f.MessageTexts();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].first, "下载结果");
  // The counts include every failure: 11 without an address plus the 404 row make 12.
  std::string expected = "神曲下载完成：成功 1 首，失败 12 首";
  // Only the first ten failures in row order are listed, then an ellipsis line, so 坏10 and the 404
  // row 乙 are counted but not named.
  for (int i = 0; i < 10; ++i) expected += "\n坏" + std::to_string(i) + " 没有下载地址";
  expected += "\n……";
  EXPECT_EQ(messages[0].second, expected);
  // The status line carries only the summary's first line, not the list.
  EXPECT_EQ(test::U(f.window.TextOf(controls::kStatusLine)), "神曲下载完成：成功 1 首，失败 12 首");
  EXPECT_EQ(f.folder.Names(), std::vector<std::string>{"甲.mp4"});
}

TEST(DownloadAll, HostileTitlesStayInTheFolder) {
  struct Case {
    std::string title;
    std::string file;
  };
  // 300 ASCII bytes are cut to 251 so that, with ".mp4", the name is 255 bytes.
  const std::string longTitle(300, 'a');
  std::string chinese;
  for (int i = 0; i < 100; ++i) chinese += "神";  // 300 bytes in UTF-8
  // Separators and forbidden characters become '_', device names with or without an extension get
  // a leading '_', surrounding spaces and dots are trimmed, and a title that trims to nothing
  // falls back to the row ID 77.
  const Case cases[] = {
      {"../../x", ".._.._x.mp4"},
      {"/etc/passwd", "_etc_passwd.mp4"},
      {"a\\b", "a_b.mp4"},
      {"CON", "_CON.mp4"},
      {"nul.txt", "_nul.txt.mp4"},
      {"com1", "_com1.mp4"},
      {"  .", "77.mp4"},
      {"..", "77.mp4"},
      {"", "77.mp4"},
      {"a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h.mp4"},
      {"  歌名 . ", "歌名.mp4"},
      {"tab\there", "tab_here.mp4"},
      {longTitle, std::string(251, 'a') + ".mp4"},
      {"x" + chinese, "x" + chinese.substr(0, 249) + ".mp4"},  // 250 bytes: no split character
  };
  for (const auto& c : cases) {
    DownloadFixture f;
    f.server.Serve("/v.mp4", "video");
    // One row in a fresh fixture each time, so the one name in the folder is this title's name.
    f.AddRow(c.title, "77", f.server.Url("/v.mp4"));
    f.RunToEnd(f.Download(DownloadChoice::kAll, Quick()));
    EXPECT_EQ(f.folder.Names(), std::vector<std::string>{c.file}) << c.title;
    EXPECT_LE(c.file.size(), 255u);
  }
}

TEST(DownloadAll, TwoRowsWithOneTitleKeepBothFiles) {
  DownloadFixture f;
  f.server.Serve("/a.mp4", "first");
  f.server.Serve("/b.mp4", "second");
  f.server.Serve("/c.mp4", "third");
  // The first row gets the plain title. Later rows with the same title get their ID as a tag, and
  // a second row with the same ID gets a counter inside the tag as well.
  f.AddRow("同名", "11", f.server.Url("/a.mp4"));
  f.AddRow("同名", "22", f.server.Url("/b.mp4"));
  f.AddRow("同名", "22", f.server.Url("/c.mp4"));
  f.RunToEnd(f.Download(DownloadChoice::kAll, Quick()));
  EXPECT_EQ(f.folder.Read("同名.mp4"), "first");
  EXPECT_EQ(f.folder.Read("同名 (22).mp4"), "second");
  EXPECT_EQ(f.folder.Read("同名 (22 2).mp4"), "third");
  EXPECT_EQ(f.folder.Names().size(), 3u);
}

TEST(DownloadAll, AnEarlierFileIsReplacedOnlyByAWholeVideo) {
  DownloadFixture f;
  f.folder.Write("歌.mp4", "old");
  test::Reply broken;
  broken.body = Video(4, 100000);
  // The first download ends short after 1000 of 100000 bytes on every try, so the row fails.
  broken.breakAfter = 1000;
  f.server.Serve("/v.mp4", broken);
  f.AddRow("歌", "1", f.server.Url("/v.mp4"));
  f.RunToEnd(f.Download(DownloadChoice::kAll, Quick()));
  // A failed row leaves the earlier file untouched, since the new bytes only take the name once
  // they are whole.
  EXPECT_EQ(f.folder.Read("歌.mp4"), "old");
  // Serving a new reply at the same path replaces the broken one for the second run.
  f.server.Serve("/v.mp4", "new video");
  f.RunToEnd(f.Download(DownloadChoice::kAll, Quick()));
  EXPECT_EQ(f.folder.Read("歌.mp4"), "new video");
  // After the replacement only the video remains; no part file of either run is left.
  EXPECT_EQ(f.folder.Names(), std::vector<std::string>{"歌.mp4"});
}

TEST(DownloadStop, MidTransferLeavesNothingBehind) {
  DownloadFixture f;
  f.server.Serve("/done.mp4", "saved before");
  test::Reply slow;
  slow.body = Video(5, 2'000'000);
  // 2,000,000 bytes at 100,000 bytes per second take about 20 seconds, so the stop surely lands in
  // the middle of the transfer.
  slow.rateBytesPerSecond = 100'000;
  f.server.Serve("/slow.mp4", slow);
  f.AddRow("先", "1", f.server.Url("/done.mp4"));
  f.AddRow("慢", "2", f.server.Url("/slow.mp4"));
  f.AddRow("后", "3", f.server.Url("/done.mp4"));
  // StartJob returns while the job runs, unlike RunToEnd, so the test can stop it midway.
  StartJob(*f.control, f.Download(DownloadChoice::kAll, OneAtATime()));
  // Wait until the slow video is partly on disk, with its progress shown.
  ASSERT_TRUE(f.window.WaitFor([&] {
    const auto texts = f.StatusTexts();
    // Progress texts carry " MB", so this waits until the slow row has received bytes.
    return !texts.empty() && texts.back().find(" MB") != std::string::npos;
  }));
  StopAllJobs(*f.control);
  // Calls to the window are counted at the stop; none may follow once the workers have ended.
  const size_t calls = f.window.CallCount();
  ASSERT_TRUE(WaitForWorkers(*f.control, 2s));
  EXPECT_EQ(f.window.CallCount(), calls);
  // The first row finished before the stop and stays. The stopped row's part file is gone, and the
  // third row never started.
  EXPECT_EQ(f.folder.Names(), std::vector<std::string>{"先.mp4"});
  // A stop shows no message box, not even a summary.
  EXPECT_TRUE(f.window.Messages().empty());
  EXPECT_TRUE(f.control->flag.Idle());
  // The stop shows last, over the row's progress.
  const auto texts = f.StatusTexts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts.back(), "已停止当前进行操作");
  const std::string progress = texts[texts.size() - 2];
  // rfind with position 0 matches only at the start, so this checks the row's title and counter
  // lead the text.
  EXPECT_EQ(progress.rfind("当前下载神曲：慢（2/3）  ", 0), 0u) << progress;
  // The server gave a length, so the progress shows a percentage as well as megabytes.
  EXPECT_NE(progress.find("%  "), std::string::npos) << progress;
}

TEST(DownloadAll, AFolderNamedOutsideCodePage936Works) {
  // Finnish, Korean and an emoji: none of them is in code page 936, and the
  // folder never passes through the local text anyway.
  DownloadFixture f;
  // Both levels are built from UTF-8 through PathFromUtf8, so the names never meet a local code
  // page.
  const fs::path folder =
      f.folder.path / PathFromUtf8("Työpöytä"_u8) / PathFromUtf8("바탕 화면 😀"_u8);
  // Only the first level is made here; PrepareDownloadFolder must make the emoji level itself.
  fs::create_directory(folder.parent_path());
  f.window.SetPath(controls::kDownloadFolder, folder, nullptr);
  PrepareDownloadFolder(folder);
  ASSERT_TRUE(fs::is_directory(folder));
  const std::string video = Video(6, 40000);
  f.server.Serve("/v.mp4", video);
  f.AddRow("神曲", "1", f.server.Url("/v.mp4"));
  f.RunToEnd(f.Download(DownloadChoice::kAll, Quick()));
  // Read back through a path built from UTF-8, independent of the fixture's Read helper.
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
  // Adds 40-character levels until the native path reaches at least 280 characters, past the old
  // 260 limit, making each level as it goes.
  while (folder.native().size() < 280) {
    folder /= std::string(40, 'd');
    ASSERT_TRUE(MakeFolder(folder)) << folder.native().size();
  }
  // The last level is left for PrepareDownloadFolder to make, so making a folder past the limit is
  // tested too.
  folder /= PathFromUtf8("神曲"_u8);
  f.window.SetPath(controls::kDownloadFolder, folder, nullptr);
  PrepareDownloadFolder(folder);
  ASSERT_TRUE(PathExists(folder));
  const std::string video = Video(8, 30000);
  f.server.Serve("/v.mp4", video);
  // A 120-character title makes the full file path longer still.
  f.AddRow(std::string(120, 't'), "1", f.server.Url("/v.mp4"));
  f.RunToEnd(f.Download(DownloadChoice::kAll, Quick()));
  EXPECT_EQ(f.MessageTexts(),
            (std::vector<std::pair<std::string, std::string>>{{"OK", "所有神曲下载完成"}}));
  // FileSize checks the saved size through the program's own long-path handling, not through an
  // ifstream.
  EXPECT_EQ(FileSize(folder / (std::string(120, 't') + ".mp4")),
            static_cast<long long>(video.size()));
}

#ifdef _WIN32
// Wine takes any length, so the form itself is checked: real Windows refuses
// a plain path past MAX_PATH.
TEST(NativePath, LongPathsTakeTheLongForm) {
  const std::wstring deep(300, L'd');
  // A short absolute path is left as it is.
  EXPECT_EQ(NativePath(L"C:\\short\\x.mp4"), L"C:\\short\\x.mp4");
  EXPECT_EQ(NativePath(L"C:/a/../" + deep), L"\\\\?\\C:\\" + deep);
  EXPECT_EQ(NativePath(L"\\\\server\\share\\" + deep), L"\\\\?\\UNC\\server\\share\\" + deep);
  // A path already in the long form is not prefixed twice.
  EXPECT_EQ(NativePath(L"\\\\?\\C:\\" + deep), L"\\\\?\\C:\\" + deep);
  // A relative path is left alone, since the long form cannot hold one.
  EXPECT_EQ(NativePath(L"relative\\" + deep), L"relative\\" + deep);
}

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
  // Closed only after the job, so the refusal happens during the run; the file is then free to
  // read.
  CloseHandle(other);
  // The row's reason is followed by the system's words for the refusal.
  const auto messages = f.MessageTexts();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].first, "下载结果");
  EXPECT_TRUE(
      messages[0].second.starts_with("神曲下载完成：成功 1 首，失败 1 首\nheld 无法保存文件："))
      << messages[0].second;
  // The held file keeps its old bytes, and its part file is removed, so only two entries remain.
  EXPECT_EQ(f.folder.Read("held.mp4"), "old");
  EXPECT_EQ(f.folder.Read("free.mp4"), "free");
  EXPECT_EQ(f.folder.Names(), (std::vector<std::string>{"free.mp4", "held.mp4"}));  // no part file
}
#endif

// Rows whose titles differ only in case, or name one device in two
// spellings, keep a file each, where the folder ignores case as well.
TEST(DownloadAll, TitlesThatDifferOnlyInCaseKeepAFileEach) {
  DownloadFixture f;
  // Each pair collides when case is ignored: ASCII, device names in two cases, Greek, fullwidth,
  // Cyrillic, and Deseret beyond the BMP. The two Korean titles differ in their emoji, which do
  // not fold together.
  const char* titles[] = {"Song", "SONG", "com1", "COM1", "CONIN$", "ΣΑ",     "σα",    "ＡＢ",
                          "ａｂ", "Мир",  "МИР",  "𐐀𐐁",   "𐐨𐐩",     "사랑 🎵", "사랑 🎶"};
  const size_t n = std::size(titles);
  for (size_t i = 0; i < n; ++i) {
    // Each row's video has its own seed and size (100 + i bytes), so any mix-up of files shows.
    f.server.Serve("/v/" + std::to_string(i) + ".mp4", Video(static_cast<int>(i), 100 + i));
    f.AddRow(titles[i], std::to_string(10 + i), f.server.Url("/v/" + std::to_string(i) + ".mp4"));
  }
  f.RunToEnd(f.Download(DownloadChoice::kAll, Quick()));
  EXPECT_EQ(f.MessageTexts(),
            (std::vector<std::pair<std::string, std::string>>{{"OK", "所有神曲下载完成"}}));
  // Each row's own video, under the name it was given in row order.
  // Cyrillic and Deseret (beyond the BMP) fold as well; names that differ in
  // an emoji alone are two names.
  std::vector<std::string> expected = {
      "Song.mp4",     "SONG (11).mp4", "_com1.mp4",   "_COM1 (13).mp4", "_CONIN$.mp4",
      "ΣΑ.mp4",       "σα (16).mp4",   "ＡＢ.mp4",    "ａｂ (18).mp4",  "Мир.mp4",
      "МИР (20).mp4", "𐐀𐐁.mp4",        "𐐨𐐩 (22).mp4", "사랑 🎵.mp4",     "사랑 🎶.mp4"};
  for (size_t i = 0; i < n; ++i)
    EXPECT_EQ(f.folder.Read(expected[i]), Video(static_cast<int>(i), 100 + i)) << expected[i];
  // Sorted because Names() is sorted, and compared in full so no extra file hides.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(f.folder.Names(), expected);
}

// Seeded random titles from pieces that collide under case folding, device
// names, forbidden and long characters: every name stays in the folder,
// within the length, free of device names, and unique as a folder that
// ignores case compares names.
TEST(TargetPath, RandomTitlesGiveNamesUniqueIgnoringCase) {
  const char* pieces[] = {"a",   "A",  "ß",  "ẞ",       "Σ",   "σ",    "ς",    "K",  "k",  "CON",
                          "con", "in", "$",  "CONOUT$", "COM", "lpt",  "¹",    "³",  "1",  ".",
                          " ",   "/",  "\\", ":",       "*",   "\x01", "\x7f", "神", "曲", "😀",
                          "..",  "Ǆ",  "ǆ",  "İ",       "ı",   "Ω",    "Ω"};
  // Only names are computed here; each one goes into `written`, so later rows must avoid it.
  const fs::path folder = "/tmp/dl";
  // A fixed seed draws the same titles on every run, so a failure can be reproduced.
  std::mt19937 random(20261212);
  for (int round = 0; round < 20; ++round) {
    WrittenFiles written;
    std::set<std::string> keys;
    for (int row = 0; row < 200; ++row) {
      std::string title;
      // Most titles have 0 to 7 pieces, and about 1 in 16 has 120 pieces to push past the length
      // limit.
      const int count = static_cast<int>(random() % 8);
      const bool huge = random() % 16 == 0;
      for (int k = 0; k < (huge ? 120 : count); ++k) title += pieces[random() % std::size(pieces)];
      // IDs from 0 to 49 over 200 rows repeat often, so ID tags collide as well as titles.
      const std::string id = std::to_string(random() % 50);  // IDs repeat as well
      const fs::path path = TargetPath(folder, L(title), test::T(id), written);
      const std::string name = PathToUtf8(path.filename()).value;
      ASSERT_EQ(path.parent_path(), folder) << title;
      ASSERT_LE(name.size(), kMaxFileNameBytes) << title;
      // Five bytes is at least one character before ".mp4".
      ASSERT_GE(name.size(), 5u) << title;
      ASSERT_EQ(name.substr(name.size() - 4), ".mp4") << title;
      // The raw control bytes 0x01 and 0x7f from the pieces must not survive, nor any forbidden
      // character.
      ASSERT_EQ(name.find_first_of("/\\:*?\"<>|\x01\x7f"), std::string::npos) << name;
      ASSERT_NE(name.front(), ' ') << name;
      // The base is the part before the first dot, upper-cased in ASCII with trailing spaces
      // dropped, so that "con .x" counts as the device CON. Multibyte characters such as ¹ pass
      // through unchanged and are matched by their bytes.
      std::string base = name.substr(0, name.find('.'));
      for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      while (!base.empty() && base.back() == ' ') base.pop_back();
      for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "COM1", "COM¹",
                                 "COM³", "LPT1", "LPT³"})
        ASSERT_NE(base, device) << name;
      // insert reports false for a key it already holds, so two names that fold to one key fail
      // the test.
      ASSERT_TRUE(keys.insert(NameKey(Utf8(name)).value).second) << name;
      // Recorded only after the checks, so each row is compared against the names issued before
      // it.
      written.Insert(path);
    }
  }
}

TEST(NameKey, FoldsCaseAsUnicodeSimpleFoldingDoes) {
  // Simple case folding maps to lowercase except where Unicode folds the other way: Cherokee small
  // letters fold to the capital letters. Final sigma, the Kelvin sign, the Ohm sign and the
  // capital sharp s fold to σ, k, ω and ß. Bytes that are not UTF-8 are kept as they are.
  const std::pair<const char*, const char*> cases[] = {{"Song", "song"},
                                                       {"ÀÉÎ", "àéî"},
                                                       {"ẞ", "ß"},
                                                       {"ΣΑΣ", "σασ"},
                                                       {"ς", "σ"},
                                                       {"K", "k"},
                                                       {"Ω", "ω"},
                                                       {"ǅ", "ǆ"},
                                                       {"Ǆ", "ǆ"},
                                                       {"ꭰ", "Ꭰ"},
                                                       {"𐐀", "𐐨"},
                                                       {"神曲", "神曲"},
                                                       {"\xff\xc3", "\xff\xc3"}};
  for (const auto& [name, key] : cases)
    EXPECT_EQ(NameKey(Utf8(std::string(name))).value, key) << name;
}

TEST(TargetPath, NamesStayWithinALengthAndUnique) {
  const fs::path folder = "/tmp/dl";
  // "T (" plus 248 letters plus ")" is 252 bytes, and with ".mp4" 256. That is one byte too long,
  // so the tag is cut and the name is exactly 255 bytes.
  const Text longId(std::string(248, 'a'));
  // "T.mp4" is already taken, so even the first call must add a tag.
  WrittenFiles written{folder / "T.mp4"};
  const fs::path first = TargetPath(folder, "T"_t, longId, written);
  EXPECT_EQ(first.filename().string().size(), 255u);
  EXPECT_EQ(first.filename().string().substr(0, 4), "T (a");
  written.Insert(first);
  // With the cut name recorded too, the same title and ID must give another name within the limit.
  const fs::path second = TargetPath(folder, "T"_t, longId, written);
  EXPECT_NE(second, first);
  EXPECT_LE(second.filename().string().size(), 255u);
  // A short ID keeps its whole tag.
  EXPECT_EQ(TargetPath(folder, "T"_t, "42"_t, written), folder / "T (42).mp4");
}

// ".<name>.<eight hex digits>.part": the part file of `name`.
bool IsPartName(const std::string& entry, const std::string& name) {
  // The expected entry is '.', the name, '.', eight lowercase hex digits, ".part"; for 歌.mp4 that
  // is ".歌.mp4.0123abcd.part".
  const std::string head = "." + name + ".", tail = ".part";
  // The length is checked first, so the prefix and suffix tests cannot overlap and the eight
  // digits have exactly their place.
  if (entry.size() != head.size() + 8 + tail.size() || entry.rfind(head, 0) != 0 ||
      entry.compare(entry.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  // The first non-hex character after the prefix must be the '.' of ".part", exactly eight
  // characters on; an uppercase or other letter stops the scan earlier.
  return entry.find_first_not_of("0123456789abcdef", head.size()) == head.size() + 8;
}

// Runs one row of a whole-list download in a job of its own, with seams.
// One row's transfer as a job runs it, ending the job removing its part files.
RowOutcome RunRow(DownloadFixture& f, const RowSeams& seams, JobToken*& token) {
  auto owned = std::make_shared<JobToken>();
  token = owned.get();
  auto parts = std::make_shared<PartFiles>();
  // The stop callback removes the row's part files as soon as the token's stop is asked, or at
  // once if it already was. The shared_ptr keeps the list alive for the callback.
  const std::stop_callback removeParts(owned->StopToken(), [parts] { parts->RemoveAll(); });
  const TransferEnv env{*owned, {}, parts, nullptr, seams, {}, nullptr, nullptr};
  // Only the first row is used, so callers add exactly one row.
  const SongRow row = *f.songs->Row(0);
  // The target path is computed with an empty ID and no written files, so the row saves under its
  // plain title, replacing any file of that name.
  RowTask task{0, row.downloadAddress, Utf8(),
               TargetPath(f.folder.path, row.title, Text(), WrittenFiles{})};
  return TransferRow(env, task);
}

// Hidden as the system has it: the attribute on Windows, a leading dot elsewhere.
bool IsHidden(const fs::path& path) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES is checked first because its value has the hidden bit set.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
#else
  return path.filename().string().rfind('.', 0) == 0;
#endif
}

// A part file is only ever created new: whatever stands at its name (a
// file, a folder, a link planted to point elsewhere) makes Open fail, and the
// entry and what it points at stay as they were.
TEST(PartFile, OpensOnlyANewEntryAndNeverFollowsALink) {
  TempFolder folder, elsewhere;
  elsewhere.Write("victim", "keep me");
  folder.Write(".file.part", "old");
  fs::create_directory(folder.path / ".folder.part");
  // A file and a folder take part-file names on every system; links are added only where they can
  // be made without special rights.
  std::vector<std::string> taken = {".file.part", ".folder.part"};
#ifndef _WIN32
  fs::create_symlink(elsewhere.path / "victim", folder.path / ".link.part");
  // One link points at a file that exists, the other at nothing, so Open cannot treat a dangling
  // link as free.
  fs::create_symlink(elsewhere.path / "absent", folder.path / ".dangling.part");
  taken.insert(taken.end(), {".link.part", ".dangling.part"});
#endif
  for (const auto& name : taken) {
    PartFile part;
    EXPECT_FALSE(part.Open(folder.path / name)) << name;
    // After a failed Open, writing fails too, so nothing reaches the entry or its target.
    EXPECT_FALSE(part.Write("video")) << name;
  }
  EXPECT_EQ(folder.Read(".file.part"), "old");
  EXPECT_EQ(elsewhere.Read("victim"), "keep me");
  // No file was made beside the victim, as following the dangling link would have done.
  EXPECT_EQ(elsewhere.Names(), std::vector<std::string>{"victim"});
  PartFile part;
  // A name with nothing in its place opens, and the written bytes can be moved onto the final
  // name.
  ASSERT_TRUE(part.Open(folder.path / ".new.part"));
  EXPECT_TRUE(part.Write("video"));
  EXPECT_TRUE(part.Close(false));
  EXPECT_TRUE(part.MoveTo(folder.path / "new.mp4"));
  EXPECT_EQ(folder.Read("new.mp4"), "video");
}

// A download never writes through an entry planted in the folder: links at
// the old part file's name or at the target, or a folder of the target's
// name. The row fails with its reason; nothing outside the folder changes.
TEST(DownloadAll, PlantedLinksAndFoldersNeverTakeTheVideo) {
  DownloadFixture f;
  TempFolder elsewhere;
  elsewhere.Write("victim", "keep me");
  std::vector<std::string> titles = {"歌", "夹"};
  // A folder named like row 夹's target file, so that row cannot be saved.
  fs::create_directory(f.folder.path / PathFromUtf8("夹.mp4"_u8));
#ifndef _WIN32
  // A link at a part-file name without the hex suffix. Row 歌 still saves, since part files carry a
  // random suffix, and the link is left as it was.
  fs::create_symlink(elsewhere.path / "victim", f.folder.path / PathFromUtf8(".歌.mp4.part"_u8));
  // A link at row 链's own target, which must not be written through.
  fs::create_symlink(elsewhere.path / "victim", f.folder.path / PathFromUtf8("链.mp4"_u8));
  titles.push_back("链");
#endif
  for (size_t i = 0; i < titles.size(); ++i) {
    f.server.Serve("/v/" + std::to_string(i) + ".mp4", Video(static_cast<int>(i), 500));
    f.AddRow(titles[i], std::to_string(i), f.server.Url("/v/" + std::to_string(i) + ".mp4"));
  }
  f.RunToEnd(f.Download(DownloadChoice::kAll, Quick()));
  EXPECT_EQ(f.folder.Read("歌.mp4"), Video(0, 500));
  EXPECT_TRUE(fs::is_directory(f.folder.path / PathFromUtf8("夹.mp4"_u8)));
  EXPECT_EQ(elsewhere.Read("victim"), "keep me");
  // Failures are one folder row, plus the link row where links can be made.
  std::string expected = "神曲下载完成：成功 1 首，失败 " + std::to_string(titles.size() - 1) +
                         " 首\n夹 同名的文件夹或链接已存在";
#ifndef _WIN32
  expected += "\n链 同名的文件夹或链接已存在";
  // The planted links are still links, not replaced by files.
  EXPECT_TRUE(fs::is_symlink(f.folder.path / PathFromUtf8("链.mp4"_u8)));
  EXPECT_TRUE(fs::is_symlink(f.folder.path / PathFromUtf8(".歌.mp4.part"_u8)));
#endif
  EXPECT_EQ(f.MessageTexts(),
            (std::vector<std::pair<std::string, std::string>>{{"下载结果", expected}}));
}

TEST(DownloadRow, ThePartFileIsHiddenAndTheSavedFileIsNot) {
  DownloadFixture f;
  f.folder.Write("歌.mp4", "old");
  f.server.Serve("/v.mp4", "new video");
  f.AddRow("歌", "1", f.server.Url("/v.mp4"));
  JobToken* token = nullptr;
  RowSeams seams;
  // Each entry's name and whether it is hidden, taken while the part file is written but not yet
  // moved.
  std::vector<std::pair<std::string, bool>> beforeMove;  // name, hidden
  seams.beforeMove = [&] {
    for (const auto& e : fs::directory_iterator(f.folder.path))
      beforeMove.emplace_back(PathToUtf8(e.path().filename()).value, IsHidden(e.path()));
    // Sorted so that the part file, which starts with '.', comes before 歌.mp4.
    std::sort(beforeMove.begin(), beforeMove.end());
  };
  EXPECT_EQ(RunRow(f, seams, token).kind, RowOutcome::kSaved);
  // Two entries: the old file, still in place, and one part file beside it.
  ASSERT_EQ(beforeMove.size(), 2u);
  EXPECT_TRUE(IsPartName(beforeMove[0].first, "歌.mp4")) << beforeMove[0].first;
  EXPECT_TRUE(beforeMove[0].second);
  EXPECT_EQ(beforeMove[1], (std::pair<std::string, bool>{"歌.mp4", false}));
  EXPECT_EQ(f.folder.Names(), std::vector<std::string>{"歌.mp4"});
  EXPECT_EQ(f.folder.Read("歌.mp4"), "new video");
  EXPECT_FALSE(IsHidden(f.folder.path / PathFromUtf8("歌.mp4"_u8)));
}

TEST(DownloadStop, AStopBeforeTheFinalMoveKeepsTheOldFile) {
  DownloadFixture f;
  f.folder.Write("歌.mp4", "old");
  f.server.Serve("/v.mp4", "new video");
  f.AddRow("歌", "1", f.server.Url("/v.mp4"));
  JobToken* token = nullptr;
  RowSeams seams;
  // Ending the token asks for a stop, and the row must check it before the move.
  seams.beforeMove = [&] { token->End(); };
  EXPECT_EQ(RunRow(f, seams, token).kind, RowOutcome::kStopped);
  EXPECT_EQ(f.folder.Read("歌.mp4"), "old");
  // The stop callback in RunRow removed the part file, so only the old file remains.
  EXPECT_EQ(f.folder.Names(), std::vector<std::string>{"歌.mp4"});  // no part file either
}

TEST(DownloadStop, AStopBeforeThePartFileOpensLeavesTheFolderUntouched) {
  DownloadFixture f;
  f.server.Serve("/v.mp4", "video");
  f.AddRow("歌", "1", f.server.Url("/v.mp4"));
  JobToken* token = nullptr;
  RowSeams seams;
  bool partSeen = false;
  // Stopping before the part file opens must also come before the fetch, as the empty request list
  // shows.
  seams.beforeOpen = [&] { token->End(); };
  seams.beforeMove = [&] { partSeen = true; };
  EXPECT_EQ(RunRow(f, seams, token).kind, RowOutcome::kStopped);
  EXPECT_FALSE(partSeen);
  EXPECT_TRUE(f.folder.Names().empty());
  EXPECT_TRUE(f.server.Requests().empty());
}

// Every missing level is made, as mkdir -p does; a folder that cannot be
// made or written is told with the system's reason.
TEST(PrepareDownloadFolder, MakesEveryLevelOrTellsWhy) {
  TempFolder root;
  // A plain file, so that folders at or under its path cannot be made.
  std::ofstream(root.path / "file") << "x";
  const struct {
    fs::path folder;
    std::optional<FolderProblem::Kind> problem;
  } cases[] = {
      {root.path / "shenqu", std::nullopt},
      {root.path / "missing" / "deeper" / "shenqu", std::nullopt},
      {root.path / "shenqu", std::nullopt},  // there already
      {"", FolderProblem::kNoFolder},
      {root.path / "file", FolderProblem::kCannotMake},
      {root.path / "file" / "shenqu", FolderProblem::kCannotMake},
  };
  for (const auto& c : cases) {
    const std::optional<FolderProblem> problem = PrepareDownloadFolder(c.folder);
    ASSERT_EQ(problem.has_value(), c.problem.has_value()) << c.folder;
    if (!problem) {
      EXPECT_TRUE(fs::is_directory(c.folder)) << c.folder;
      // Checking that the folder can be written leaves no probe file behind.
      EXPECT_EQ(fs::is_empty(c.folder), true) << "the test file stays: " << c.folder;
      continue;
    }
    EXPECT_EQ(problem->kind, *c.problem) << c.folder;
    EXPECT_EQ(problem->folder, c.folder);
    if (problem->kind != FolderProblem::kNoFolder) {
      EXPECT_FALSE(problem->reason.empty()) << c.folder;
      // The message names the folder in UTF-8 and then the system's reason.
      EXPECT_EQ(FolderProblemText(*problem),
                "无法创建下载目录 "_u8 + PathToUtf8(c.folder) + "："_u8 + problem->reason);
    }
  }
  // The blocking file is still a file afterwards, not replaced by a folder.
  EXPECT_TRUE(fs::is_regular_file(root.path / "file"));
}

#ifndef _WIN32
TEST(PrepareDownloadFolder, AFolderThatCannotBeWrittenIsTold) {
  TempFolder root;
  test::ReadOnlyFolder locked(root.path / "locked");
  // Some file systems let root write into the folder anyway; the test is skipped there instead of
  // failing.
  if (!locked.Holds()) GTEST_SKIP() << "this file system cannot make a folder read-only for root";
  const std::optional<FolderProblem> there = PrepareDownloadFolder(locked.path());
  ASSERT_TRUE(there.has_value());
  EXPECT_EQ(there->kind, FolderProblem::kNotWritable);
  EXPECT_TRUE(FolderProblemText(*there).value.starts_with("下载目录无法写入 "));
  const std::optional<FolderProblem> below = PrepareDownloadFolder(locked.path() / "a" / "b");
  ASSERT_TRUE(below.has_value());
  // A missing level under a locked folder is a making problem, not a writing one, and no partial
  // level is left behind.
  EXPECT_EQ(below->kind, FolderProblem::kCannotMake);
  EXPECT_FALSE(fs::exists(locked.path() / "a"));
}
#endif

// What a window takes for the folder the user typed.
TEST(WindowDownloadFolder, TakesRelativeNamesAndTildeFromHome) {
  const fs::path home = fs::path("/home/u");
  // "~" alone is the home folder.
  EXPECT_EQ(WindowDownloadFolder("~", home), home);
  const fs::path songs = PathFromUtf8("神曲"_u8);
  EXPECT_EQ(WindowDownloadFolder(PathFromUtf8("~/神曲/日榜"_u8), home),
            home / PathFromUtf8("神曲/日榜"_u8));
  // A relative name is taken under home, not under the working directory.
  EXPECT_EQ(WindowDownloadFolder(songs, home), home / songs);
  // An empty entry stays empty, which PrepareDownloadFolder reports as no folder.
  EXPECT_EQ(WindowDownloadFolder("", home), fs::path());
  EXPECT_EQ(WindowDownloadFolder(home / "x", home), home / "x");
  // Only "~" and "~/" are expanded; "~other" is an ordinary relative name under home.
  EXPECT_EQ(WindowDownloadFolder("~other/x", home), home / "~other/x");
}

TEST(DownloadBusy, DuringAHarvestTheFolderIsMadeButNothingSaved) {
  DownloadFixture f(/*autoClose=*/false);
  test::Reply stall;
  stall.stall = true;
  // The harvest's page never finishes, so the harvest job stays running.
  f.server.Serve("/hot/daily.html", stall);
  f.server.Serve("/v.mp4", "video");
  f.AddRow("歌", "1", f.server.Url("/v.mp4"));
  StartJob(*f.control, HarvestJob({DailyChartSource(f.server.host()), f.server.host()}, f.songs));
  // Waits until the harvest has reached the server, so it surely holds the busy flag before the
  // download starts.
  ASSERT_TRUE(f.window.WaitFor([&] { return !f.server.Requests().empty(); }));
  const fs::path folder = f.folder.path / "new";
  f.window.SetPath(controls::kDownloadFolder, folder, nullptr);
  PrepareDownloadFolder(folder);
  StartJob(*f.control, f.Download(DownloadChoice::kAll, Quick()));
  ASSERT_TRUE(f.window.WaitFor([&] { return f.window.OpenMessages().size() == 1; }));
  // The second job is refused with the busy message while the first still runs.
  EXPECT_EQ(test::U(f.window.OpenMessages()[0].text), "有其他线程正在运行，请稍后");
  EXPECT_TRUE(fs::is_directory(folder));
  // The folder was made before the start, but the refused job wrote nothing into it.
  EXPECT_TRUE(fs::is_empty(folder));
  // Stopping ends the harvest so the workers can finish within the wait.
  StopAllJobs(*f.control);
  ASSERT_TRUE(WaitForWorkers(*f.control, 2s));
  // Only the harvest's page was asked for; the video never was.
  EXPECT_EQ(f.server.RequestedTargets(), std::vector<std::string>{"/hot/daily.html"});
}

// The job's rate, counted on its own clock: whatever the transfers that
// share it, the bytes reserved by any moment are at most the rate times the
// time since the first, plus one chunk; a pause saves no burst up.
TEST(RateLimit, ChunksWaitTheirTurnOnOneSchedule) {
  using namespace std::chrono;
  // 65536 bytes per second, so a 16384-byte chunk takes 250 ms of schedule.
  RateLimit limit(64 * 1024);
  // Every time is given relative to this fixed point, so real time plays no part.
  const RateLimit::Clock::time_point start{};
  const struct {
    milliseconds at;
    int64_t bytes;
    milliseconds wait;
  } chunks[] =
      {
          {0ms, 16384, 0ms},     {0ms, 16384, 250ms},  {0ms, 16384, 500ms},
          {100ms, 16384, 650ms}, {1000ms, 16384, 0ms}, {1000ms, 32768, 250ms},
          {10000ms, 65536, 0ms},  // long after: no burst saved up
          {10000ms, 1, 1000ms},
      };
  for (const auto& c : chunks)
    EXPECT_EQ(duration_cast<milliseconds>(limit.Reserve(c.bytes, start + c.at)), c.wait)
        << c.at.count() << " ms";
}

TEST(ProgressText, Formats) {
  // 12,897,485 of 41,943,040 is 30.75 %, shown as 30, so the percentage is cut down, not rounded.
  // Megabytes are units of 1,048,576 bytes: 12.2999… gives 12.3 and the total gives 40.0.
  EXPECT_EQ(ProgressText(12'897'485, 41'943'040), "30%  12.3/40.0 MB"_t);
  // A negative total means no known length, so only the amount received is shown.
  EXPECT_EQ(ProgressText(12'897'485, -1), "12.3 MB"_t);
  // A zero total gives the plain form, with no percentage.
  EXPECT_EQ(ProgressText(0, 0), "0.0 MB"_t);
  // 100 bytes are under 0.05 MB, so both amounts read 0.0 while the percentage is 100.
  EXPECT_EQ(ProgressText(100, 100), "100%  0.0/0.0 MB"_t);
}

TEST(DownloadStatusText, SeveralRowsKeepTheirCountsInSight) {
  const events::DownloadStarted short_{4, 2, 9, L("演员")},
      exact{4, 2, 9, L("一二三四五六七八九十")}, long_{4, 2, 9, L("一二三四五六七八九十十一")};
  // With several transfers running, the text adds how many are running, how many of the total are
  // done, and the megabytes received, here 12.3.
  EXPECT_EQ(test::U(DownloadStatusText(short_, 3, 1, 12'897'485)),
            "当前下载神曲：演员（2/9）等 3 首  已完成 1/9  共 12.3 MB");
  // A title of exactly ten characters is shown whole.
  EXPECT_EQ(test::U(DownloadStatusText(exact, 2, 0, 0)),
            "当前下载神曲：一二三四五六七八九十（2/9）等 2 首  已完成 0/9  共 0.0 MB");
  // A longer title is cut to ten characters plus an ellipsis, so the counts after it stay visible.
  EXPECT_EQ(test::U(DownloadStatusText(long_, 2, 0, 0)),
            "当前下载神曲：一二三四五六七八九十…（2/9）等 2 首  已完成 0/9  共 0.0 MB");
  const events::Retrying retry{4, 2, 3, 1000, "连接被中断"_u8, 0};
  // The retry form drops the running counts and shows the reason, the pause in seconds (1000 ms as
  // 1) and which try comes next.
  EXPECT_EQ(test::U(DownloadStatusText(short_, retry)),
            "当前下载神曲：演员（2/9）  连接被中断，1 秒后第 2 次尝试");
  EXPECT_EQ(test::U(DownloadStatusText(long_, retry)),
            "当前下载神曲：一二三四五六七八九十…（2/9）  连接被中断，1 秒后第 2 次尝试");
}

}  // namespace
}  // namespace quorrin

namespace quorrin {
namespace {

std::string HeaderOf(const test::RecordedRequest& request, const std::string& name) {
  // Header names are matched exactly, case included; the first match wins.
  for (const auto& [n, value] : request.headers)
    if (n == name) return value;
  // A fixed text for absence, so that expectations can name "no such header".
  return "<none>";
}

// Requests for one path, in the order the server saw them.
std::vector<test::RecordedRequest> RequestsFor(const test::TestServer& server,
                                               const std::string& path) {
  std::vector<test::RecordedRequest> out;
  for (const auto& r : server.Requests())
    if (r.path == path) out.push_back(r);
  return out;
}

// A video that breaks off at 60 % the first time, then comes as `second` says.
struct ResumeCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> firstHeaders;
  std::vector<std::pair<std::string, std::string>> secondHeaders;
  // Whether the second reply answers a Range request with only the asked-for part.
  bool secondHonoursRange;
  // Whether the second reply carries a different video, as a changed upload would.
  bool secondBodyChanged;
  std::string range;    // of the second request
  std::string ifRange;  // of the second request
};

TEST(DownloadRetry, ABreakResumesWithARangeOrStartsAgainWhole) {
  const std::pair<std::string, std::string> ranges{"Accept-Ranges", "bytes"},
      etag1{"ETag", "\"v1\""}, etag2{"ETag", "\"v2\""},
      dated{"Last-Modified", "Wed, 21 Oct 2026 07:28:00 GMT"};
  // A strong ETag, or failing that Last-Modified, goes into If-Range. Without Accept-Ranges no
  // range is asked for, and a weak ETag counts as no validator.
  const ResumeCase cases[] = {
      {"resumes after the ETag",
       {ranges, etag1},
       {ranges, etag1},
       true,
       false,
       "bytes=60000-",
       "\"v1\""},
      {"resumes after the date",
       {ranges, dated},
       {ranges, dated},
       true,
       false,
       "bytes=60000-",
       dated.second},
      {"resumes without a validator", {ranges}, {ranges}, true, false, "bytes=60000-", "<none>"},
      {"the server ignores the range",
       {ranges, etag1},
       {ranges, etag1},
       false,
       false,
       "bytes=60000-",
       "\"v1\""},
      {"the video changed", {ranges, etag1}, {ranges, etag2}, true, true, "bytes=60000-", "\"v1\""},
      {"no ranges announced", {etag1}, {etag1}, true, false, "<none>", "<none>"},
      {"a weak ETag is no validator",
       {ranges, {"ETag", "W/\"w\""}},
       {ranges},
       true,
       false,
       "bytes=60000-",
       "<none>"},
  };
  for (const ResumeCase& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadFixture f;
    const std::string video = Video(7, 100000), changed = Video(8, 100000);
    test::Reply first;
    first.body = video;
    // The first try breaks after 60000 of 100000 bytes, so a resume asks from byte 60000.
    first.breakAfter = 60000;
    first.headers = c.firstHeaders;
    first.honourRange = true;
    test::Reply second;
    second.body = c.secondBodyChanged ? changed : video;
    second.headers = c.secondHeaders;
    second.honourRange = c.secondHonoursRange;
    // The replies are served in turn: the first request gets `first`, the second gets `second`.
    f.server.ServeInTurn("/v.mp4", {first, second});
    f.AddRow("歌", "1", f.server.Url("/v.mp4"));
    f.RunToEnd(f.Download(DownloadChoice::kAll, Quick()));
    // Whether the server resumed, sent the whole video again or sent a new one, the file must
    // equal exactly one whole video, never a splice.
    EXPECT_EQ(f.folder.Read("歌.mp4"), c.secondBodyChanged ? changed : video);  // byte for byte
    EXPECT_EQ(f.folder.Names(), std::vector<std::string>{"歌.mp4"});
    const auto requests = RequestsFor(f.server, "/v.mp4");
    // Exactly one retry, so the break was the only failure.
    ASSERT_EQ(requests.size(), 2u);
    // The first request is the plain one; only a retry asks for a range.
    EXPECT_EQ(HeaderOf(requests[0], "Range"), "<none>");
    EXPECT_EQ(HeaderOf(requests[0], "If-Range"), "<none>");
    EXPECT_EQ(HeaderOf(requests[1], "Range"), c.range);
    EXPECT_EQ(HeaderOf(requests[1], "If-Range"), c.ifRange);
    const auto texts = f.StatusTexts();
    // The retry shows as a status text that names the reason and the next try.
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "当前下载神曲：歌（1/1）  内容不完整，1 秒后第 2 次尝试"),
              texts.end());
    EXPECT_EQ(f.MessageTexts().back().second, "所有神曲下载完成");
  }
}

struct RetryCase {
  const char* name;
  // Each reply after a non-200 status carries an error page as its body.
  std::vector<int> statuses;  // of the tries in turn; 200 sends the video
  size_t requests;
  std::string outcome;  // "" when saved
};

TEST(DownloadRetry, OnlyPassingFailuresAreTriedAgainAndAtMostThrice) {
  const RetryCase cases[] = {
      {"404 is final", {404}, 1, "服务器返回错误（404）"},
      {"403 is final", {403}, 1, "服务器返回错误（403）"},
      {"a busy server is asked again", {503, 429, 200}, 3, ""},
      {"three tries at most", {500, 502, 503, 200}, 3, "服务器返回错误（503）"},
  };
  for (const RetryCase& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadFixture f;
    std::vector<test::Reply> replies;
    for (int status : c.statuses) {
      test::Reply r;
      r.status = status;
      r.body = status == 200 ? "the video" : "<html>error page</html>";
      replies.push_back(r);
    }
    f.server.ServeInTurn("/v.mp4", replies);
    f.AddRow("歌", "1", f.server.Url("/v.mp4"));
    f.RunToEnd(f.Download(DownloadChoice::kAll, Quick()));
    EXPECT_EQ(RequestsFor(f.server, "/v.mp4").size(), c.requests);
    if (c.outcome.empty()) {
      EXPECT_EQ(f.folder.Read("歌.mp4"), "the video");
    } else {
      // The error page of a failed row must not be written as the video.
      EXPECT_TRUE(f.folder.Names().empty());  // an error page is never saved
      // A whole-list run always ends with the summary, which names the row and its reason.
      EXPECT_EQ(f.MessageTexts().back().second,
                "神曲下载完成：成功 0 首，失败 1 首\n歌 " + c.outcome);
    }
  }
}

TEST(DownloadRetry, PassingFailuresAreTheNetworksAndTheBusyServers) {
  const struct {
    FetchFault fault;
    long status;
    bool sinkRefused;
    bool passing;
  } cases[] = {
      {FetchFault::kReset, 200, false, true},
      {FetchFault::kCutShort, 200, false, true},
      {FetchFault::kStalled, 0, false, true},
      {FetchFault::kConnectTimeout, 0, false, true},
      {FetchFault::kNone, 500, false, true},
      {FetchFault::kNone, 503, false, true},
      {FetchFault::kNone, 429, false, true},
      {FetchFault::kNone, 404, false, false},
      {FetchFault::kNone, 403, false, false},
      {FetchFault::kNone, 200, true, false},
      {FetchFault::kNoHost, 0, false, false},
      {FetchFault::kCertificate, 0, false, false},
      {FetchFault::kTooManyRedirects, 0, false, false},
      {FetchFault::kUndecodable, 200, false, false},
  };
  for (const auto& c : cases) {
    FetchResult r;
    r.fault = c.fault;
    r.status = c.status;
    // Status 0 stands for no answer at all, so `responded` follows from the status.
    r.responded = c.status > 0;
    r.sinkRefused = c.sinkRefused;  // the disk is full or the folder unwritable
    EXPECT_EQ(IsPassingFailure(r), c.passing)
        << static_cast<int>(c.fault) << " " << c.status << " " << c.sinkRefused;
  }
}

TEST(DownloadRetry, AStopEndsThePauseAtOnceAndLeavesNothing) {
  DownloadFixture f;
  test::Reply broken;
  broken.body = Video(3, 50000);
  broken.breakAfter = 20000;
  f.server.Serve("/v.mp4", broken);
  f.AddRow("歌", "1", f.server.Url("/v.mp4"));
  DownloadSettings settings;
  // Ten-minute pauses, so the row is surely in its first pause when the stop comes.
  settings.retry.pauses = {std::chrono::minutes(10), std::chrono::minutes(10)};
  StartJob(*f.control, f.Download(DownloadChoice::kAll, settings));
  ASSERT_TRUE(f.window.WaitFor([&] {
    const auto texts = f.StatusTexts();
    // 10 minutes shows as 600 seconds in the retry text.
    return !texts.empty() && texts.back().find("600 秒后第 2 次尝试") != std::string::npos;
  }));
  StopAllJobs(*f.control);
  // Two seconds is far shorter than the pause, so the stop must cut the pause short.
  ASSERT_TRUE(WaitForWorkers(*f.control, 2s));
  EXPECT_TRUE(f.folder.Names().empty());
  // No second try was made after the stop.
  EXPECT_EQ(RequestsFor(f.server, "/v.mp4").size(), 1u);
}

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
    // At 100,000 bytes per second the first video takes about 0.6 s and the others 0.2 s each.
    r.rateBytesPerSecond = 100'000;
    // Both 缺 rows get a 404 page and are served at once.
    if (titles[i] == std::string("缺")) {
      r = test::Reply();
      r.status = 404;
      r.body = "<html>not here</html>";
    }
    f.server.Serve(path, r);
    f.AddRow(titles[i], std::to_string(10 + i), f.server.Url(path));
  }
  // Three transfers at once; the server records how many requests it held at the same time.
  f.RunToEnd(f.Download(DownloadChoice::kAll, Quick(3)));
  EXPECT_EQ(f.server.MostAtOnce(), 3);
  // Names are given in row order, not finishing order, so the slow first row keeps the plain name.
  EXPECT_EQ(f.folder.Read("同名.mp4"), videos[0]);
  EXPECT_EQ(f.folder.Read("同名 (11).mp4"), videos[1]);
  EXPECT_EQ(f.folder.Read("同名 (13).mp4"), videos[3]);
  EXPECT_EQ(f.folder.Read("末.mp4"), videos[5]);
  EXPECT_EQ(f.folder.Names().size(), 4u);
  EXPECT_EQ(
      f.MessageTexts().back().second,
      "神曲下载完成：成功 4 首，失败 2 首\n缺 服务器返回错误（404）\n缺 服务器返回错误（404）");
  EXPECT_EQ(f.StatusTexts().back(), "神曲下载完成：成功 4 首，失败 2 首");
}

TEST(DownloadStop, DuringThreeTransfersLeavesNothing) {
  DownloadFixture f;
  test::Reply slow;
  slow.body = Video(5, 2'000'000);
  slow.rateBytesPerSecond = 100'000;
  // Four rows of about 20 seconds each, one more than the three transfers allowed.
  for (int i = 0; i < 4; ++i) {
    f.server.Serve("/v/" + std::to_string(i) + ".mp4", slow);
    f.AddRow("慢" + std::to_string(i), std::to_string(i),
             f.server.Url("/v/" + std::to_string(i) + ".mp4"));
  }
  StartJob(*f.control, f.Download(DownloadChoice::kAll, Quick(3)));
  ASSERT_TRUE(f.window.WaitFor([&] {
    const auto texts = f.StatusTexts();
    // Waits until three transfers run at once, the status names three rows and some bytes have
    // arrived.
    return f.server.MostAtOnce() == 3 && !texts.empty() &&
           texts.back().find("等 3 首") != std::string::npos &&
           texts.back().find(" 0.0 MB") == std::string::npos;
  }));
  StopAllJobs(*f.control);
  const size_t calls = f.window.CallCount();
  ASSERT_TRUE(WaitForWorkers(*f.control, 2s));
  // No window call comes after the stop once the workers have ended.
  EXPECT_EQ(f.window.CallCount(), calls);
  EXPECT_TRUE(f.folder.Names().empty());
  EXPECT_TRUE(f.window.Messages().empty());
  // The fourth row was never started.
  EXPECT_EQ(f.server.RequestedTargets().size(), 3u);
}

std::string IndexText(const TempFolder& folder) {
  return folder.Read(std::string(kSavedIndexName));
}

TEST(DownloadOnlyNew, ANewWorkOfAKnownTitleIsSavedUnderItsId) {
  DownloadFixture f;
  // The first night: one 小苹果.
  f.server.Serve("/v/1.mp4", "first cover");
  f.AddRow("小苹果", "1", f.server.Url("/v/1.mp4"));
  f.RunToEnd(f.Download(DownloadChoice::kOnlyNew, Quick()));
  // Each saved work is recorded as its ID, a tab, the file's name and a line end.
  EXPECT_EQ(IndexText(f.folder), "1\t小苹果.mp4\n");
  // The index is hidden on every system.
  EXPECT_TRUE(IsHidden(f.folder.path / PathFromUtf8(Utf8(std::string(kSavedIndexName)))));
  // The second night: another anchor's 小苹果 above yesterday's.
  f.songs->Clear(nullptr);
  f.server.Serve("/v/2.mp4", "second cover");
  f.AddRow("小苹果", "2", f.server.Url("/v/2.mp4"));
  f.AddRow("小苹果", "1", f.server.Url("/v/1.mp4"));
  // Requests are cleared so that the list shows only this run's fetches.
  f.server.ClearRequests();
  f.RunToEnd(f.Download(DownloadChoice::kOnlyNew, Quick()));
  // Work 1 is in the index and its file is there, so only the new work 2 is fetched.
  EXPECT_EQ(f.server.RequestedTargets(), std::vector<std::string>{"/v/2.mp4"});
  EXPECT_EQ(f.folder.Read("小苹果.mp4"), "first cover");
  // The plain name belongs to work 1, so work 2 is tagged with its ID.
  EXPECT_EQ(f.folder.Read("小苹果 (2).mp4"), "second cover");
  EXPECT_EQ(IndexText(f.folder), "1\t小苹果.mp4\n2\t小苹果 (2).mp4\n");
  EXPECT_EQ(f.MessageTexts().back().second, "神曲下载完成：成功 1 首，跳过 1 首，失败 0 首");
  // A recorded file that is gone, or empty, is downloaded again under its name.
  f.folder.Write("小苹果 (2).mp4", "");
  f.server.ClearRequests();
  f.RunToEnd(f.Download(DownloadChoice::kOnlyNew, Quick()));
  EXPECT_EQ(f.server.RequestedTargets(), std::vector<std::string>{"/v/2.mp4"});
  // The new copy takes the name that was recorded for the work.
  EXPECT_EQ(f.folder.Read("小苹果 (2).mp4"), "second cover");
  EXPECT_EQ(IndexText(f.folder), "1\t小苹果.mp4\n2\t小苹果 (2).mp4\n");  // nothing twice
}

TEST(SavedIndex, ALineCountsOnlyWithAnIdAndAPlainNameInsideTheFolder) {
  const struct {
    std::string line;
    bool taken;
  } cases[] = {
      {"1\tsong.mp4", true},
      {"1\tsong.mp4\r", true},
      {"1\t../song.mp4", false},
      {"1\t/etc/passwd", false},
      {"1\tsub/song.mp4", false},
      {"1\tsub\\song.mp4", false},
      {"1\tC:song.mp4", false},
      {"1\t..", false},
      {"1\tCON", false},
      {"1\t", false},
      {"\tsong.mp4", false},
      {"1 2\tsong.mp4", false},
      {"1\tsong.mp4 ", false},
      {"song.mp4", false},
      {"1\t" + std::string(300, 'a'), false},
      {std::string(65, '1') + "\tsong.mp4", false},
      {"1\t\xff\xfe.mp4", false},
      {"1\t.quorrin-index", false},
      {"1\tso\tng.mp4", false},
      // Strict UTF-8: overlong forms, a surrogate, past U+10FFFF; C1 controls.
      {"1\t\xC0\xAF.mp4", false},
      {"1\t\xE0\x80\xAF.mp4", false},
      {"1\t\xED\xA0\x80.mp4", false},
      {"1\t\xF4\x90\x80\x80.mp4", false},
      {"1\t\xC2\x85.mp4", false},
      {"1\xC2\x9B\tsong.mp4", false},
      {"1\t\xF0\x9F\x8E\xB5.mp4", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ParseIndexLine(c.line).has_value(), c.taken);
  }
  EXPECT_EQ(IndexLine({"7"_u8, "歌 (7).mp4"_u8}), "7\t歌 (7).mp4\n");
  // A name that could not be read back is not written at all: an empty line is given.
  EXPECT_EQ(IndexLine({"7"_u8, "../歌.mp4"_u8}), "");
}

TEST(DownloadOnlyNew, ADamagedOrForeignIndexIsNeverTrustedForAPath) {
  DownloadFixture f;
  TempFolder outside;
  outside.Write("taken.mp4", "outside the folder");
  f.folder.Write("kept.mp4", "saved before");
  // An absolute path to a file outside the folder, which the index must not point at.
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
  // Sorted because transfers run side by side and can ask in any order.
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"/v/1.mp4", "/v/2.mp4", "/v/4.mp4"}));
  EXPECT_EQ(f.folder.Read("t1.mp4"), "video 1");
  EXPECT_EQ(f.folder.Read("t2.mp4"), "video 2");
  EXPECT_EQ(f.folder.Read("t4.mp4"), "video 4");
  // Neither the file outside the folder nor the one kept inside was touched.
  EXPECT_EQ(outside.Read("taken.mp4"), "outside the folder");
  EXPECT_EQ(f.folder.Read("kept.mp4"), "saved before");
}

#ifndef _WIN32
TEST(DownloadOnlyNew, AnIndexPlantedAsALinkIsNeitherReadNorWrittenThrough) {
  DownloadFixture f;
  TempFolder outside;
  outside.Write("target", "1\tt1.mp4\n");
  // The index name in the folder is a link to a file outside it.
  fs::create_symlink(outside.path / "target", f.folder.path / std::string(kSavedIndexName));
  f.folder.Write("t1.mp4", "old");
  f.server.Serve("/v/1.mp4", "video 1");
  f.AddRow("t1", "1", f.server.Url("/v/1.mp4"));
  f.RunToEnd(f.Download(DownloadChoice::kOnlyNew, Quick()));
  // The record in the linked file is not read, so work 1 is fetched again.
  EXPECT_EQ(f.server.RequestedTargets(), std::vector<std::string>{"/v/1.mp4"});
  EXPECT_EQ(f.folder.Read("t1.mp4"), "video 1");
  // The linked file outside is not appended to.
  EXPECT_EQ(outside.Read("target"), "1\tt1.mp4\n");
}
#endif

}  // namespace
}  // namespace quorrin

namespace quorrin {
namespace {

TEST(DownloadSelected, SeveralSelectedRowsDownloadAsOneJobInRowOrder) {
  DownloadFixture f;
  for (int i = 0; i < 4; ++i) {
    f.server.Serve("/v/" + std::to_string(i) + ".mp4", "video " + std::to_string(i));
    f.AddRow("歌" + std::to_string(i), std::to_string(i),
             f.server.Url("/v/" + std::to_string(i) + ".mp4"));
  }
  // Serving again with a status replaces the earlier reply, so the fourth row gets a 404.
  f.server.Serve("/v/3.mp4", "gone", 404);
  // The selection order is 3, 0, 2, but the rows run in row order.
  f.window.Select(std::vector<int>{3, 0, 2});
  f.RunToEnd(f.Download(DownloadChoice::kSelected, OneAtATime()));
  auto asked = f.server.RequestedTargets();
  // Row 1 is not selected, so its address is never asked for.
  EXPECT_EQ(asked, (std::vector<std::string>{"/v/0.mp4", "/v/2.mp4", "/v/3.mp4"}));
  EXPECT_EQ(f.folder.Names(), (std::vector<std::string>{"歌0.mp4", "歌2.mp4"}));
  const auto texts = f.StatusTexts();
  // Three selected rows show counters out of 3, starting with the first in row order.
  EXPECT_EQ(texts.front(), "当前下载神曲：歌0（1/3）");
  EXPECT_EQ(f.MessageTexts(),
            (std::vector<std::pair<std::string, std::string>>{
                {"下载结果", "神曲下载完成：成功 2 首，失败 1 首\n歌3 服务器返回错误（404）"}}));
}

}  // namespace
}  // namespace quorrin

#ifndef _WIN32
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace quorrin {
namespace {

// Index lines whose names no system can have, or that hold controls, are
// ignored: no job ends on them, every work is downloaded.
TEST(DownloadOnlyNew, AnIndexNameThatIsNoStrictUtf8IsIgnored) {
  DownloadFixture f;
  // Overlong forms, a surrogate, a code point past U+10FFFF, and a C1 control followed by text.
  const char* names[] = {"\xC0\xAF.mp4", "\xE0\x80\xAF.mp4", "\xED\xA0\x80.mp4",
                         "\xF4\x90\x80\x80.mp4",
                         "a\xC2\x9B"
                         "2J.mp4"};
  std::string index;
  for (int i = 0; i < 5; ++i) {
    const std::string id = std::to_string(i + 1);
    index += id + "\t" + names[i] + "\n";
    f.server.Serve("/v/" + id + ".mp4", "video " + id);
    f.AddRow("t" + id, id, f.server.Url("/v/" + id + ".mp4"));
  }
  f.folder.Write(std::string(kSavedIndexName), index);
#ifndef _WIN32
  // Linux takes any bytes as a name: files of those names do not count either.
  for (const char* name : names) f.folder.Write(name, "planted");
#endif
  f.RunToEnd(f.Download(DownloadChoice::kOnlyNew, Quick()));
  // No line was taken, so all five works were fetched.
  EXPECT_EQ(f.server.RequestedTargets().size(), 5u);
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(f.folder.Read("t" + std::to_string(i) + ".mp4"), "video " + std::to_string(i));
  // None is counted as skipped.
  EXPECT_EQ(f.MessageTexts().back().second, "神曲下载完成：成功 5 首，跳过 0 首，失败 0 首");
}

// After a crash in the middle of an append, the next record is never glued
// to the cut line: cut inside the ID, a glued line would name a work that
// does not exist and take the new file.
TEST(SavedIndex, ARecordAfterACutLineStandsOnItsOwnLine) {
  // Cut inside the ID of a second line, cut inside its name, and cut right after the first line's
  // name.
  const std::string cuts[] = {"1\t歌1.mp4\n20", "1\t歌1.mp4\n2002\t歌", "1\t歌1.mp4"};
  for (const std::string& cut : cuts) {
    SCOPED_TRACE(cut);
    TempFolder folder;
    folder.Write(std::string(kSavedIndexName), cut);
    SavedIndex index(folder.path);
    // Appending to a file that does not end in a line end first adds one, so the new record starts
    // its own line.
    ASSERT_TRUE(index.Record("3003"_u8, folder.path / "x.mp4"));
    EXPECT_EQ(IndexText(folder), cut + "\n3003\tx.mp4\n");
    const SavedIndex again(folder.path);
    EXPECT_EQ(again.SavedFile("3003"_u8), folder.path / "x.mp4");
    // A glued line would read as ID "20" followed by this record; the test checks that no such
    // work exists.
    EXPECT_FALSE(again.SavedFile("203003"_u8));
    // The new name is this work's own, not held by another.
    EXPECT_FALSE(again.HeldByOtherWork(folder.path / "x.mp4", "3003"_u8));
  }
}

TEST(SavedIndex, TheLastRecordOfAWorkOrANameCounts) {
  TempFolder folder;
  folder.Write(std::string(kSavedIndexName),
               "1\ta.mp4\n2\tSong.mp4\n1\tb.mp4\n" + std::string(400, 'x') + "\n3\tsong.MP4\n");
  const SavedIndex index(folder.path);
  // A later record of a work replaces its earlier file name.
  EXPECT_EQ(index.SavedFile("1"_u8), folder.path / "b.mp4");
  EXPECT_EQ(index.SavedFile("2"_u8), folder.path / "Song.mp4");
  // Names are compared ignoring case, extension included, so SONG.mp4 is the later record's name,
  // which belongs to work 3.
  EXPECT_TRUE(index.HeldByOtherWork(folder.path / "SONG.mp4", "2"_u8));  // 3's now
  EXPECT_FALSE(index.HeldByOtherWork(folder.path / "SONG.mp4", "3"_u8));
  // a.mp4 was last recorded for work 1, so it stays held by that work even after work 1 moved on
  // to b.mp4.
  EXPECT_TRUE(index.HeldByOtherWork(folder.path / "a.mp4", "2"_u8));
  EXPECT_FALSE(index.SavedFile("4"_u8));
}

TEST(DownloadOnlyNew, AnIndexWithASecondNameIsNeitherReadNorWrittenThrough) {
  DownloadFixture f;
  TempFolder outside;
  outside.Write("target", "1\tt1.mp4\n");
  std::error_code error;
  // A second name for a file outside the folder, made inside as the index.
  fs::create_hard_link(outside.path / "target", f.folder.path / std::string(kSavedIndexName),
                       error);
  ASSERT_FALSE(error) << error.message();
  f.folder.Write("t1.mp4", "old");
  f.server.Serve("/v/1.mp4", "video 1");
  f.AddRow("t1", "1", f.server.Url("/v/1.mp4"));
  f.RunToEnd(f.Download(DownloadChoice::kOnlyNew, Quick()));
  EXPECT_EQ(f.server.RequestedTargets(), std::vector<std::string>{"/v/1.mp4"});
  // The video is saved, but the index is refused, so the row counts as failed with the
  // not-recorded reason.
  EXPECT_EQ(f.folder.Read("t1.mp4"), "video 1");
  EXPECT_EQ(outside.Read("target"), "1\tt1.mp4\n");
  EXPECT_EQ(f.MessageTexts().back().second,
            "神曲下载完成：成功 0 首，跳过 0 首，失败 1 首\nt1 已保存，但无法记入下载记录");
}

// Another download holds the folder: this one waits its while, then fails
// every row with the reason, and touches nothing; once free, it runs.
TEST(DownloadFolder, AFolderAnotherDownloadHoldsFailsTheRowsAfterTheWait) {
  DownloadFixture f;
  f.server.Serve("/v/1.mp4", "video 1");
  f.AddRow("歌", "1", f.server.Url("/v/1.mp4"));
  DownloadSettings settings = Quick();
  // A short wait for the folder keeps the failing run brief.
  settings.folderWait = 300ms;
  {
    FolderLock other;
    // The lock is taken through the index's path, as another download of this folder would take
    // it.
    ASSERT_EQ(other.TryTake(SavedIndexPath(f.folder.path)), FolderLock::kTaken);
    f.RunToEnd(f.Download(DownloadChoice::kAll, settings));
    EXPECT_EQ(f.MessageTexts().back().second,
              "神曲下载完成：成功 0 首，失败 1 首\n歌 另一个下载正在使用此目录");
    // Rows fail before any fetch or write.
    EXPECT_TRUE(f.server.Requests().empty());
    EXPECT_TRUE(f.folder.Names().empty());
  }
  // The lock ended with the scope, so the same settings now save the video.
  f.RunToEnd(f.Download(DownloadChoice::kAll, settings));
  EXPECT_EQ(f.folder.Read("歌.mp4"), "video 1");
}

#ifndef _WIN32
// Root writes to a read-only file; without CAP_DAC_OVERRIDE (in this thread
// and the threads it starts meanwhile) it is refused as for anyone.
struct AsAnyUser {
  explicit AsAnyUser(const fs::path&) {
    // A user who is not root cannot write a read-only file anyway, so nothing changes.
    if (geteuid() != 0) return;
    // The raw calls read and set the capabilities of the calling thread only, as the header's zero
    // pid asks.
    syscall(SYS_capget, &header, data);
    saved = data[0].effective;
    // CAP_DAC_OVERRIDE is bit 1, in the first of the two 32-bit words.
    data[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
    // Restoring the old set is done only when dropping worked.
    dropped = syscall(SYS_capset, &header, data) == 0;
  }
  ~AsAnyUser() {
    if (!dropped) return;
    data[0].effective = saved;
    syscall(SYS_capset, &header, data);
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  // Version 3 of the capability structure uses two words for each set.
  __user_cap_data_struct data[2]{};
  unsigned saved = 0;
  bool dropped = false;
};
#else
// Wine run by root lets root write to a read-only file, as Linux does; a
// handle that shares no writing refuses every writer on Windows and Wine.
struct AsAnyUser {
  // A second handle that shares only reading makes every later write to the index fail.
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
  // Only the first name matches the part-file pattern. The others lack the leading dot, have too
  // few parts, or contain 'g', which is not a hex digit.
  const std::string left = ".歌.mp4.0123abcd.part",
                    notOurs[] = {"notes.part", ".x.part", ".歌.mp4.0123abcg.part"};
  f.folder.Write(left, "half a video");
  for (const auto& name : notOurs) f.folder.Write(name, "the user's");
  // The index can be read but not written, so the record fails after the save.
  fs::permissions(f.folder.path / std::string(kSavedIndexName), fs::perms::owner_read,
                  fs::perm_options::replace);
  f.server.Serve("/v/1.mp4", "video 1");
  f.AddRow("歌", "1", f.server.Url("/v/1.mp4"));
  {
    AsAnyUser anyUser(f.folder.path / std::string(kSavedIndexName));
    // The scope ends before the checks, giving root its rights back or closing the Windows handle.
    f.RunToEnd(f.Download(DownloadChoice::kOnlyNew, Quick()));
  }
  // The owner gets full rights back once the job has ended.
  fs::permissions(f.folder.path / std::string(kSavedIndexName), fs::perms::owner_all,
                  fs::perm_options::replace);
  EXPECT_EQ(f.folder.Read("歌.mp4"), "video 1");
  // The record of work 9 is still there, and the new record was not added.
  EXPECT_EQ(IndexText(f.folder), "9\tother.mp4\n");
  EXPECT_EQ(f.MessageTexts().back().second,
            "神曲下载完成：成功 0 首，跳过 0 首，失败 1 首\n歌 已保存，但无法记入下载记录");
  // The left part file went once the job held the folder; files that only look similar are still
  // there.
  EXPECT_EQ(f.folder.Names(), (std::vector<std::string>{".x.part", ".歌.mp4.0123abcg.part",
                                                        "notes.part", "other.mp4", "歌.mp4"}));
}

TEST(PartFiles, OnlyTheProgramsOwnPatternIsAPartFile) {
  const struct {
    const char* name;
    bool part;
  } cases[] = {
      {".歌.mp4.0123abcd.part", true},   {".a.ffffffff.part", true},
      {"..0123abcd.part", false},        {".歌.mp4.0123ABCD.part", false},
      {".歌.mp4.0123abc.part", false},   {"歌.0123abcd.part", false},
      {".歌.mp4.0123abcd.part2", false}, {".歌.mp4-0123abcd.part", false},
      {".quorrin-index", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsPartFileName(Utf8(std::string(c.name))), c.part) << c.name;
}

// A server that ignores If-Range and answers a resume with a part of a new
// version: the part is refused and the video fetched again whole.
TEST(DownloadRetry, APartOfAChangedVideoIsNeverSpliced) {
  const std::pair<std::string, std::string> ranges{"Accept-Ranges", "bytes"},
      etag1{"ETag", "\"v1\""}, etag2{"ETag", "\"v2\""},
      date1{"Last-Modified", "Wed, 21 Oct 2026 07:28:00 GMT"},
      date2{"Last-Modified", "Thu, 22 Oct 2026 07:28:00 GMT"},
      part{"Content-Range", "bytes 60000-99999/100000"};
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> first, second;
  } cases[] = {
      {"another ETag", {ranges, etag1}, {ranges, etag2, part}},
      {"no ETag", {ranges, etag1}, {ranges, part}},
      {"another date", {ranges, date1}, {ranges, date2, part}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadFixture f;
    const std::string video = Video(7, 100000), changed = Video(8, 100000);
    test::Reply first;
    first.body = video;
    first.breakAfter = 60000;
    first.headers = c.first;
    test::Reply second;
    // A partial reply holding the changed video's tail, as if the server had answered the range
    // without checking If-Range.
    second.status = 206;
    second.body = changed.substr(60000);
    second.headers = c.second;
    test::Reply whole;
    whole.body = changed;
    // The three replies are served in turn: a broken first reply, the mismatched part, and then
    // the changed video whole.
    f.server.ServeInTurn("/v.mp4", {first, second, whole});
    f.AddRow("歌", "1", f.server.Url("/v.mp4"));
    f.RunToEnd(f.Download(DownloadChoice::kAll, Quick()));
    // The file is the changed video from the third reply, with no part from the first.
    EXPECT_EQ(f.folder.Read("歌.mp4"), changed);
    const auto requests = RequestsFor(f.server, "/v.mp4");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(HeaderOf(requests[1], "Range"), "bytes=60000-");
    // After the refused part, the third request asks for the whole video, with no Range.
    EXPECT_EQ(HeaderOf(requests[2], "Range"), "<none>");
  }
}

}  // namespace
}  // namespace quorrin
