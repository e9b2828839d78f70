// One row's transfer: its part file and final move, its failures and which
// of them pass, its retries and how a broken transfer resumes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "download/download_job.h"
#include "download/row_transfer.h"
#include "support/download_fixture.h"
#include "support/local_text.h"
#include "webtext/path_text.h"

namespace quorrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::DownloadFixture;
using test::IsHidden;
using test::Quick;
using test::Video;
using TempFolder = test::DownloadTempFolder;

// Both replies send the same 5000-byte body; at one byte a second the trickle would need over
// eighty minutes, so in both cases only the one-second stall limit can end the fetch, and both
// must give the same time-out text.
TEST(FailureReason, SlowAndStalledTransfersAreTimeOuts) {
  // The job fetches with the sixty-second limit; the same fetch with a
  // one-second limit shows the reason it gives.
  test::Reply trickle;
  trickle.body = Video(7, 5000);
  trickle.rateBytesPerSecond = 1;
  test::Reply stall;
  stall.body = Video(7, 5000);
  stall.stall = true;
  // Each reply gets a server of its own, so "/v.mp4" answers with that reply alone.
  for (const auto& reply : {trickle, stall}) {
    test::TestServer server;
    server.Serve("/v.mp4", reply);
    FetchOptions options;
    options.stallSeconds = 1;
    EXPECT_EQ(test::U(FailureReason(Fetch(server.Url("/v.mp4"), options))), "服务器响应超时")
        << (reply.stall ? "stall" : "trickle");
  }
}

// One row per fault kind or status class: passing failures are the ones the download tries again,
// and every other one ends the row at once.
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
    // Only a positive status counts as an answer, so the status 0 rows model a fetch that never
    // got one, like a reset before any header or an unknown host.
    r.responded = c.status > 0;
    r.sinkRefused = c.sinkRefused;  // the disk is full or the folder unwritable
    EXPECT_EQ(IsPassingFailure(r), c.passing)
        << static_cast<int>(c.fault) << " " << c.status << " " << c.sinkRefused;
  }
}

// The accepted pattern is a dot, a non-empty name, a dot, exactly eight lowercase hex digits and
// ".part"; each rejected name breaks one rule: empty name, uppercase digits, seven digits, no
// leading dot, a longer suffix, or a dash instead of the dot.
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

// ".<name>.<eight hex digits>.part": the part file of `name`.
bool IsPartName(const std::string& entry, const std::string& name) {
  // For "歌.mp4" the head ".歌.mp4." is 9 bytes (歌 takes 3 in UTF-8), so a matching entry has
  // exactly 9 + 8 + 5 = 22 bytes.
  const std::string head = "." + name + ".", tail = ".part";
  if (entry.size() != head.size() + 8 + tail.size() || entry.rfind(head, 0) != 0 ||
      entry.compare(entry.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  // The search starts after the head and stops at the first non-hex byte; the '.' that opens
  // ".part" is not hex, so the result is head.size() + 8 exactly when all eight middle bytes are
  // lowercase hex.
  return entry.find_first_not_of("0123456789abcdef", head.size()) == head.size() + 8;
}

// Runs one row of a whole-list download in a job of its own, with seams.
// One row's transfer as a job runs it, ending the job removing its part files.
RowOutcome RunRow(DownloadFixture& f, const RowSeams& seams, JobToken*& token) {
  // The token is owned here and handed out as a raw pointer so that seams can end the job; that
  // pointer is only good until RunRow returns.
  auto owned = std::make_shared<JobToken>();
  token = owned.get();
  auto parts = std::make_shared<PartFiles>();
  // When the job's stop is requested while this callback is registered, the part files are
  // removed; the callback is unregistered when RunRow returns, so a later stop does nothing here.
  const std::stop_callback removeParts(owned->StopToken(), [parts] { parts->RemoveAll(); });
  const TransferEnv env{*owned, {}, parts, nullptr, seams, {}, nullptr, nullptr};
  const SongRow row = *f.songs->Row(0);
  // Only the first row is run, with no written files so far, so the target is the title's own name
  // in the folder.
  RowTask task{0, row.downloadAddress, Utf8(),
               TargetPath(f.folder.path, row.title, Text(), WrittenFiles{})};
  return TransferRow(env, task);
}

TEST(DownloadRow, ThePartFileIsHiddenAndTheSavedFileIsNot) {
  DownloadFixture f;
  f.folder.Write("歌.mp4", "old");
  f.server.Serve("/v.mp4", "new video");
  f.AddRow("歌", "1", f.server.Url("/v.mp4"));
  JobToken* token = nullptr;
  RowSeams seams;
  std::vector<std::pair<std::string, bool>> beforeMove;  // name, hidden
  // The seam runs after the body is written and before the part file is moved, so it sees both
  // files side by side.
  seams.beforeMove = [&] {
    for (const auto& e : fs::directory_iterator(f.folder.path))
      beforeMove.emplace_back(PathToUtf8(e.path().filename()).value, IsHidden(e.path()));
    // std::string compares bytes as unsigned, so the part file, which begins with '.', sorts
    // before "歌.mp4", whose first byte is above 0x7F.
    std::sort(beforeMove.begin(), beforeMove.end());
  };
  EXPECT_EQ(RunRow(f, seams, token).kind, RowOutcome::kSaved);
  // Two entries: the earlier file stays untouched until the move replaces it.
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
  // Ending the job after the transfer has finished but before the move must still count as a stop.
  seams.beforeMove = [&] { token->End(); };
  EXPECT_EQ(RunRow(f, seams, token).kind, RowOutcome::kStopped);
  EXPECT_EQ(f.folder.Read("歌.mp4"), "old");
  EXPECT_EQ(f.folder.Names(), std::vector<std::string>{"歌.mp4"});  // no part file either
}

TEST(DownloadStop, AStopBeforeThePartFileOpensLeavesTheFolderUntouched) {
  DownloadFixture f;
  f.server.Serve("/v.mp4", "video");
  f.AddRow("歌", "1", f.server.Url("/v.mp4"));
  JobToken* token = nullptr;
  RowSeams seams;
  bool partSeen = false;
  // Ending the job here, before the part file is opened, must stop the row before it asks the
  // server for anything.
  seams.beforeOpen = [&] { token->End(); };
  seams.beforeMove = [&] { partSeen = true; };
  EXPECT_EQ(RunRow(f, seams, token).kind, RowOutcome::kStopped);
  EXPECT_FALSE(partSeen);
  EXPECT_TRUE(f.folder.Names().empty());
  EXPECT_TRUE(f.server.Requests().empty());
}

// A download never writes through an entry planted in the folder: links at
// the old part file's name or at the target, or a folder of the target's
// name. The row fails with its reason; nothing outside the folder changes.
TEST(DownloadAll, PlantedLinksAndFoldersNeverTakeTheVideo) {
  DownloadFixture f;
  TempFolder elsewhere;
  elsewhere.Write("victim", "keep me");
  std::vector<std::string> titles = {"歌", "夹"};
  // A folder at 夹's target name must make that row fail rather than be written into.
  fs::create_directory(f.folder.path / PathFromUtf8("夹.mp4"_u8));
#ifndef _WIN32
  // A link sits at the name ".歌.mp4.part"; row 歌 must still save its video at "歌.mp4" without
  // writing through the link, which stays a link (checked at the end).
  fs::create_symlink(elsewhere.path / "victim", f.folder.path / PathFromUtf8(".歌.mp4.part"_u8));
  fs::create_symlink(elsewhere.path / "victim", f.folder.path / PathFromUtf8("链.mp4"_u8));
  // 链 only becomes a row where the links can be made, so the count of failed rows in the message
  // depends on the platform.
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
  // Only 歌 is saved, so every other title counts as failed: 1 such title without links, 2 with
  // them.
  std::string expected = "神曲下载完成：成功 1 首，失败 " + std::to_string(titles.size() - 1) +
                         " 首\n夹 同名的文件夹或链接已存在";
#ifndef _WIN32
  expected += "\n链 同名的文件夹或链接已存在";
  EXPECT_TRUE(fs::is_symlink(f.folder.path / PathFromUtf8("链.mp4"_u8)));
  EXPECT_TRUE(fs::is_symlink(f.folder.path / PathFromUtf8(".歌.mp4.part"_u8)));
#endif
  EXPECT_EQ(f.MessageTexts(),
            (std::vector<std::pair<std::string, std::string>>{{"下载结果", expected}}));
}

TEST(DownloadAll, AnEarlierFileIsReplacedOnlyByAWholeVideo) {
  DownloadFixture f;
  f.folder.Write("歌.mp4", "old");
  test::Reply broken;
  // Every try of this run breaks after 1000 of the 100000 bytes, so the row never gets a whole
  // video and the old file must stay.
  broken.body = Video(4, 100000);
  broken.breakAfter = 1000;
  f.server.Serve("/v.mp4", broken);
  f.AddRow("歌", "1", f.server.Url("/v.mp4"));
  f.RunToEnd(f.Download(DownloadChoice::kAll, Quick()));
  EXPECT_EQ(f.folder.Read("歌.mp4"), "old");
  // Serving a whole reply at the same path replaces the broken one, so the second run saves the
  // video and leaves no part file behind.
  f.server.Serve("/v.mp4", "new video");
  f.RunToEnd(f.Download(DownloadChoice::kAll, Quick()));
  EXPECT_EQ(f.folder.Read("歌.mp4"), "new video");
  EXPECT_EQ(f.folder.Names(), std::vector<std::string>{"歌.mp4"});
}

std::string HeaderOf(const test::RecordedRequest& request, const std::string& name) {
  for (const auto& [n, value] : request.headers)
    if (n == name) return value;
  return "<none>";
}

std::vector<test::RecordedRequest> RequestsFor(const test::TestServer& server,
                                               const std::string& path) {
  std::vector<test::RecordedRequest> out;
  // Keeps the server's order of requests, so index 0 is the first try.
  for (const auto& r : server.Requests())
    if (r.path == path) out.push_back(r);
  return out;
}

// A video that breaks off at 60 % the first time, then comes as `second` says.
struct ResumeCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> firstHeaders;
  std::vector<std::pair<std::string, std::string>> secondHeaders;
  // False makes the second reply send the whole body with no regard to a Range header.
  bool secondHonoursRange;
  bool secondBodyChanged;
  std::string range;    // of the second request
  std::string ifRange;  // of the second request
};

// Downloads the row of the resume tests to its end: its video breaks off
// after 60000 bytes the first time, with `headers`; `then` answers the
// requests after that in turn.
void DownloadAfterABreak(DownloadFixture& f, const std::string& video,
                         std::vector<std::pair<std::string, std::string>> headers,
                         std::vector<test::Reply> then) {
  test::Reply first;
  first.body = video;
  // The break at 60000 bytes is why every resume in these tests asks for "bytes=60000-".
  first.breakAfter = 60000;
  first.headers = std::move(headers);
  first.honourRange = true;  // the first request asks for no range
  // The broken first reply goes in front, so the server answers the first request with it and
  // later requests with `then` in order.
  then.insert(then.begin(), std::move(first));
  f.server.ServeInTurn("/v.mp4", then);
  f.AddRow("歌", "1", f.server.Url("/v.mp4"));
  f.RunToEnd(f.Download(DownloadChoice::kAll, Quick()));
}

TEST(DownloadRetry, ABreakResumesWithARangeOrStartsAgainWhole) {
  const std::pair<std::string, std::string> ranges{"Accept-Ranges", "bytes"},
      etag1{"ETag", "\"v1\""}, etag2{"ETag", "\"v2\""},
      dated{"Last-Modified", "Wed, 21 Oct 2026 07:28:00 GMT"};
  // Without "Accept-Ranges: bytes" the retry asks for no range; a weak ETag ("W/" prefix) sends no
  // If-Range but still a range; when the server ignores the range, the whole body it sends must
  // become the file.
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
    // A new fixture per case, so no server state, folder or message carries over between cases.
    DownloadFixture f;
    const std::string video = Video(7, 100000), changed = Video(8, 100000);
    test::Reply second;
    second.body = c.secondBodyChanged ? changed : video;
    second.headers = c.secondHeaders;
    second.honourRange = c.secondHonoursRange;
    DownloadAfterABreak(f, video, c.firstHeaders, {second});
    EXPECT_EQ(f.folder.Read("歌.mp4"), c.secondBodyChanged ? changed : video);  // byte for byte
    EXPECT_EQ(f.folder.Names(), std::vector<std::string>{"歌.mp4"});
    const auto requests = RequestsFor(f.server, "/v.mp4");
    // Exactly two requests: the broken one and a single retry that ends the row.
    ASSERT_EQ(requests.size(), 2u);
    // The first request is the plain one; only a retry asks for a range.
    EXPECT_EQ(HeaderOf(requests[0], "Range"), "<none>");
    EXPECT_EQ(HeaderOf(requests[0], "If-Range"), "<none>");
    EXPECT_EQ(HeaderOf(requests[1], "Range"), c.range);
    EXPECT_EQ(HeaderOf(requests[1], "If-Range"), c.ifRange);
    const auto texts = f.StatusTexts();
    // The status line must announce the second try after a one-second pause, whatever the retry
    // then asked for.
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "当前下载神曲：歌（1/1）  内容不完整，1 秒后第 2 次尝试"),
              texts.end());
    EXPECT_EQ(f.MessageTexts().back().second, "所有神曲下载完成");
  }
}

struct RetryCase {
  const char* name;
  std::vector<int> statuses;  // of the tries in turn; 200 sends the video
  // How many requests the server must see, which can be fewer than the statuses listed.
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
      // Error statuses come with an HTML body, so an error page saved by mistake would show up in
      // the folder.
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
      EXPECT_TRUE(f.folder.Names().empty());  // an error page is never saved
      EXPECT_EQ(f.MessageTexts().back().second,
                "神曲下载完成：成功 0 首，失败 1 首\n歌 " + c.outcome);
    }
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
  // Two ten-minute pauses: the first one is the "600 秒" the status text is waited for below.
  settings.retry.pauses = {std::chrono::minutes(10), std::chrono::minutes(10)};
  StartJob(*f.control, f.Download(DownloadChoice::kAll, settings));
  ASSERT_TRUE(f.window.WaitFor([&] {
    const auto texts = f.StatusTexts();
    return !texts.empty() && texts.back().find("600 秒后第 2 次尝试") != std::string::npos;
  }));
  StopAllJobs(*f.control);
  // Workers ending within two seconds shows that the stop cuts the ten-minute pause short instead
  // of waiting it out.
  ASSERT_TRUE(WaitForWorkers(*f.control, 2s));
  EXPECT_TRUE(f.folder.Names().empty());
  // One request only: after the stop no second try is made.
  EXPECT_EQ(RequestsFor(f.server, "/v.mp4").size(), 1u);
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
    test::Reply second;
    second.status = 206;
    second.body = changed.substr(60000);
    second.headers = c.second;
    test::Reply whole;
    whole.body = changed;
    // Three replies in turn: the break, the refused part of the new version, then the new version
    // whole.
    DownloadAfterABreak(f, video, c.first, {second, whole});
    EXPECT_EQ(f.folder.Read("歌.mp4"), changed);
    const auto requests = RequestsFor(f.server, "/v.mp4");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(HeaderOf(requests[1], "Range"), "bytes=60000-");
    // The third request asks for no range: after the part is refused the video is fetched again
    // from its first byte.
    EXPECT_EQ(HeaderOf(requests[2], "Range"), "<none>");
  }
}

}  // namespace
}  // namespace quorrin
