/*
 * Runs harvest jobs end to end against a local test server and checks what reaches the window, the
 * shared song list and the server's request log. Each job takes a work-ID source (a given list,
 * the home page, the daily or monthly chart, named works, or an anchor's paged listing) and an
 * address host, then builds one row per collected ID by fetching that ID's play page. SiteFixture
 * bundles the server, a recording window and a worker registry, and its RunToEnd starts a job and
 * waits for it. Other tests drive SongList, CollectCaptures and PageCountOf directly, or time the
 * pacing between play-page requests, stops mid-job, and refusal while another job holds the busy
 * flag.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "harvest/capture_collection.h"
#include "harvest/harvest_job.h"
#include "harvest/song_list.h"
#include "harvest/sources.h"
#include "support/harvest_fixture.h"
#include "support/local_text.h"

namespace quorrin {
namespace {

using namespace std::chrono_literals;
using test::L;
using test::SiteFixture;
using Row = std::array<Text, 5>;

// A source that collects the given IDs.
WorkIdSource GivenIds(std::vector<Text> ids) {
  // The IDs are moved into the closure once, and each run assigns a copy to env.ids, replacing
  // whatever the environment already held.
  return {[ids = std::move(ids)](HarvestEnv& env) { env.ids = ids; }};
}

// Picks one cell from every row, keeping the row order, so a whole column can be compared in one
// assertion.
std::vector<Text> Column(const std::vector<Row>& rows, int column) {
  std::vector<Text> out;
  for (const auto& r : rows) out.push_back(r[column]);
  return out;
}

// rfind with start position 0 only matches at the front, so this keeps only targets that begin
// with "/play/".
std::vector<std::string> PlayRequests(const test::TestServer& server) {
  std::vector<std::string> out;
  for (const auto& t : server.RequestedTargets()) {
    if (t.rfind("/play/", 0) == 0) out.push_back(t);
  }
  return out;
}

TEST(HarvestJob, BuildsOneRowPerIdInCellOrder) {
  SiteFixture f;
  // Two IDs should give two rows, numbered 1 and 2, each with a play address built from the server
  // host and the video address found on that play page.
  f.RunToEnd(HarvestJob({GivenIds({"1001"_t, "2001"_t}), f.server.host()}, f.songs));
  const auto rows = f.window.Rows();
  ASSERT_EQ(rows.size(), 2u);
  const Text host(f.server.host());
  EXPECT_EQ(rows[0], (Row{"1"_t, L("小幸运"), "http://"_t + host + "/play/id_1001.html"_t,
                          "http://v.fixture.test/shenqu/1001.mp4"_t, "1001"_t}));
  EXPECT_EQ(rows[1], (Row{"2"_t, L("光年之外"), "http://"_t + host + "/play/id_2001.html"_t,
                          "http://v.fixture.test/shenqu/2001.mp4"_t, "2001"_t}));
  // A job that ran to its end must leave the busy flag idle, or the next job would be refused.
  EXPECT_TRUE(f.control->flag.Idle());
  // The list control shows the song list.
  std::vector<Row> listed;
  for (const SongRow& song : f.songs->Rows())
    listed.push_back(
        {song.number, song.title, song.playAddress, song.downloadAddress, song.workId});
  EXPECT_EQ(listed, rows);
  // The cells of a row appear in the order number, ID, play address, title, video.
  std::vector<std::string> cells;
  for (const auto& c : f.window.Calls()) {
    // "SetCell " is 8 characters long, so substr(8, 3) yields the "row,column" pair, for example
    // "0,4". Three characters are enough here because row 0 only has single-digit columns.
    if (c.rfind("SetCell 0,", 0) == 0) cells.push_back(c.substr(8, 3));
  }
  EXPECT_EQ(cells, (std::vector<std::string>{"0,0", "0,4", "0,2", "0,1", "0,3"}));
}

TEST(HarvestJob, NoIdsGiveNoRowsAndAnIdleFlag) {
  SiteFixture f;
  // Plants a leftover row, so the assertions below prove that a harvest clears the list even when
  // it finds no IDs.
  f.window.AppendRow(nullptr);  // rows of an earlier harvest
  f.RunToEnd(HarvestJob({GivenIds({}), f.server.host()}, f.songs));
  EXPECT_TRUE(f.window.Rows().empty());
  EXPECT_TRUE(f.control->flag.Idle());
  // With no IDs there is nothing to look up, so not a single play page may be requested.
  EXPECT_TRUE(PlayRequests(f.server).empty());
}

TEST(HarvestJob, SecondHarvestClearsAndNumbersAgain) {
  SiteFixture f;
  f.RunToEnd(HarvestJob({GivenIds({"1001"_t, "1002"_t, "1003"_t}), f.server.host()}, f.songs));
  f.RunToEnd(HarvestJob({GivenIds({"2001"_t}), f.server.host()}, f.songs));
  const auto rows = f.window.Rows();
  ASSERT_EQ(rows.size(), 1u);
  // Numbering starts again at 1 for the second harvest, rather than continuing after the three
  // earlier rows.
  EXPECT_EQ(rows[0][0], "1"_t);
  EXPECT_EQ(rows[0][4], "2001"_t);
  // The song list holds what the list control shows; the hidden ID box is
  // never written.
  ASSERT_EQ(f.songs->RowCount(), 1);
  EXPECT_EQ(f.songs->Row(0)->workId, "2001"_t);
  // An empty Text here shows that the harvest wrote its IDs only to the list and the song list.
  EXPECT_EQ(f.window.TextOf(controls::kIdBuffer), Text());
}

TEST(HarvestJob, PlayPageFailuresLeaveTheirCellsEmpty) {
  SiteFixture f;
  // 7777 has no play page (404 body), 4001 lacks "-在线播放-", 4002 lacks the video.
  f.RunToEnd(
      HarvestJob({GivenIds({"7777"_t, "4001"_t, "4002"_t, "1002"_t}), f.server.host()}, f.songs));
  const auto rows = f.window.Rows();
  ASSERT_EQ(rows.size(), 4u);
  // A 404 page still gives the row its number, play address and ID, while the title and video
  // cells stay empty.
  EXPECT_EQ(rows[0], (Row{"1"_t, ""_t, f.server.Url("/play/id_7777.html"), ""_t, "7777"_t}));
  EXPECT_EQ(rows[1][1], ""_t);
  // 4001 has no title marker but does have the video, so only its title cell stays empty and the
  // video is still taken.
  EXPECT_EQ(rows[1][3], "http://v.fixture.test/shenqu/4001.mp4"_t);
  EXPECT_EQ(rows[2][1], L("无视频"));
  EXPECT_EQ(rows[2][3], ""_t);
  EXPECT_EQ(rows[3][1], L("演员"));
}

TEST(HarvestJob, UnreachableSiteStillBuildsRows) {
  SiteFixture f;
  // This host has no server behind it, so every fetch made through it fails.
  const std::string dead = "127.0.0.1:" + std::to_string(test::RefusedPort());
  f.RunToEnd(HarvestJob({GivenIds({"1"_t, "2"_t}), dead}, f.songs));
  const auto rows = f.window.Rows();
  ASSERT_EQ(rows.size(), 2u);
  // Even with every play page unreachable, each row keeps its number, its constructed play address
  // and its ID.
  EXPECT_EQ(rows[1],
            (Row{"2"_t, ""_t, "http://"_t + Text(dead) + "/play/id_2.html"_t, ""_t, "2"_t}));
}

using Clock = std::chrono::steady_clock;

// When each play-page request arrived at the server, in order.
std::vector<Clock::time_point> PlayRequestTimes(const test::TestServer& server) {
  // Each logged request carries its arrival time; only play-page requests are kept, in arrival
  // order.
  std::vector<Clock::time_point> times;
  for (const auto& r : server.Requests()) {
    if (r.path.rfind("/play/", 0) == 0) times.push_back(r.at);
  }
  return times;
}

// A window that notes, in order, when each row's play address is about to be
// written: the row's play-page request starts after that.
// When each row was told as added, which is just before its play page is
// asked for.
class BegunRows : public JobListener {
 public:
  void OnEvent(const JobEvent& event, const EventSource&) override {
    if (std::holds_alternative<events::RowAdded>(event)) {
      std::lock_guard<std::mutex> lock(mutex_);
      // The lock pairs with Begun, which copies the list under the same mutex, so a reader never
      // sees a half-grown vector.
      begun_.push_back(Clock::now());
    }
  }
  std::vector<Clock::time_point> Begun() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return begun_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Clock::time_point> begun_;
};

TEST(HarvestJob, PlayPageRequestsStartAtLeastThePacingApart) {
  // The pace is kept by the requests' starts, whether a page answers at once
  // or takes most of the pacing. Request i may start no earlier than
  // RowPacing after request i-1 did, so it reaches the server no earlier than
  // RowPacing after row i-1 was begun. (Measured from arrival to arrival, a
  // late arrival of request i-1, under load, would shorten the gap.)
  for (const auto latency : {0ms, 200ms}) {
    test::TestServer server;
    server.ServeFolder(std::string(QUORRIN_FIXTURES) + "/site");
    for (const char* id : {"1001", "1002", "1003"}) {
      test::Reply page;
      page.body = test::ReadFixture(std::string("site/play/id_") + id + ".html");
      page.delay = latency;
      server.Serve(std::string("/play/id_") + id + ".html", page);
    }
    BegunRows begunRows;
    MemoryWindow window;
    ui::WindowPresenter presenter(window);
    auto control = CreateWorkerRegistry();
    control->presenter = &presenter;
    control->observers.push_back(&begunRows);
    // Wires the presenter and the timing listener into the registry before opening it, so every
    // RowAdded event of this job is recorded.
    OpenForJobs(*control);
    StartJob(*control, HarvestJob({HomePageSource(server.host()), server.host()},
                                  std::make_shared<SongList>()));
    // Waits up to 60 s for the workers; the job fetches four paced play pages, so this bounds the
    // whole harvest.
    ASSERT_TRUE(WaitForWorkers(*control, 60s));
    JoinWorkersAndRelease(*control);

    const auto arrived = PlayRequestTimes(server);
    const auto begun = begunRows.Begun();
    // The fixture home page links 1001 twice, so four IDs give four requests and four begun rows.
    // The latency is printed to tell the two rounds apart.
    ASSERT_EQ(arrived.size(), 4u) << latency.count();
    ASSERT_EQ(begun.size(), 4u) << latency.count();
    for (size_t i = 1; i < arrived.size(); ++i) {
      // Example: if row 0 began at t and RowPacing is P, request 1 must not arrive before t + P,
      // however late request 0 itself arrived.
      EXPECT_GE(arrived[i] - begun[i - 1], RowPacing) << latency.count() << " ms, request " << i;
    }
    EXPECT_EQ(PlayRequests(server),
              (std::vector<std::string>{"/play/id_1001.html", "/play/id_1002.html",
                                        "/play/id_1003.html", "/play/id_1001.html"}));
    const auto rows = window.Rows();
    EXPECT_EQ(Column(rows, kWorkIdColumn),
              (std::vector<Text>{"1001"_t, "1002"_t, "1003"_t, "1001"_t}));
    EXPECT_EQ(Column(rows, kTitleColumn),
              (std::vector<Text>{L("小幸运"), L("演员"), L("告白气球"), L("小幸运")}));
    // Rows are written strictly one after another: no cell of a row before
    // the previous row's last one.
    int row = -1;
    for (const auto& c : window.Calls()) {
      if (c.rfind("AppendRow", 0) == 0) {
        ++row;
      } else if (c.rfind("SetCell ", 0) == 0) {
        // std::stoi stops at the comma, so "SetCell 2,1 …" gives row 2, which must be the row most
        // recently appended.
        EXPECT_EQ(std::stoi(c.substr(8)), row) << c;
      }
    }
    // A final value of 3 means exactly four AppendRow calls were seen.
    EXPECT_EQ(row, 3);
  }
}

TEST(Sources, EachSourceEndToEnd) {
  struct Case {
    const char* name;
    // Every source factory takes only the host, so one table can drive all three page-based
    // sources.
    WorkIdSource (*make)(const std::string&);
    std::vector<std::string> ids;
    std::vector<std::string> titles;
  };
  const Case cases[] = {
      {"home",
       HomePageSource,
       {"1001", "1002", "1003", "1001"},
       {"小幸运", "演员", "告白气球", "小幸运"}},
      {"daily", DailyChartSource, {"2001", "2002", "2003"}, {"光年之外", "说散就散", "体面"}},
      {"monthly", MonthlyChartSource, {"3001", "3002"}, {"沙漠骆驼", "学猫叫"}},
  };
  for (const auto& c : cases) {
    SiteFixture f;
    // The source reads its page from the same host the play addresses are built from.
    f.RunToEnd(HarvestJob({c.make(f.server.host()), f.server.host()}, f.songs));
    const auto rows = f.window.Rows();
    std::vector<Text> ids;
    for (const auto& id : c.ids) ids.push_back(test::T(id));
    EXPECT_EQ(Column(rows, kWorkIdColumn), ids) << c.name;
    std::vector<Text> titles;
    for (const auto& t : c.titles) titles.push_back(L(t));
    EXPECT_EQ(Column(rows, kTitleColumn), titles) << c.name;
    // A successful harvest leaves the group caption as the plain title, with no failure suffix.
    EXPECT_EQ(f.window.Caption(controls::kSongGroup), L("神曲")) << c.name;
    // One page fetch, then one play page per row; header and footer links never.
    const auto targets = f.server.RequestedTargets();
    ASSERT_FALSE(targets.empty());
    // Example: the daily case has three IDs, so it expects four requests, one for the chart and
    // three play pages.
    EXPECT_EQ(targets.size(), 1 + c.ids.size()) << c.name;
    for (const auto& t : targets) EXPECT_EQ(t.find("/play/id_900"), std::string::npos) << t;
  }
}

TEST(Sources, NamedWorksGiveTheirRowsInTheirOrderAndFetchNothingElse) {
  SiteFixture f;
  // The empty ID and the one with a line break name no work; a repeat stays.
  f.RunToEnd(HarvestJob(
      {NamedWorksSource({"2001"_t, ""_t, "3001\r\n3002"_t, "1001"_t, "2001"_t}), f.server.host()},
      f.songs));
  const auto rows = f.window.Rows();
  // Of the five inputs only three are usable, the two kept 2001 entries appear twice, and the
  // dropped ones cause no request.
  EXPECT_EQ(Column(rows, 4), (std::vector<Text>{"2001"_t, "1001"_t, "2001"_t}));
  EXPECT_EQ(Column(rows, 1), (std::vector<Text>{L("光年之外"), L("小幸运"), L("光年之外")}));
  EXPECT_EQ(
      f.server.RequestedTargets(),
      (std::vector<std::string>{"/play/id_2001.html", "/play/id_1001.html", "/play/id_2001.html"}));
  EXPECT_EQ(f.window.Caption(controls::kSongGroup), L("神曲"));
}

TEST(Sources, PlayLinkPatternTable) {
  struct Case {
    std::string link;
    // Only the table's expectations define what counts as a matching link here.
    std::string id;  // empty: not collected
  };
  const Case cases[] = {
      {"<a href=\"/play/id_11.html\">", "11"},
      {"<a href='/play/id_12.html'>", "12"},
      {"<A HREF=\"/PLAY/ID_13.HTML\">", "13"},
      {"<a href = \"/play/id_14.html\">", "14"},
      {"<a href  =\"/play/id_15.html\">", "15"},
      {"<a href=\"/play/id16.html\">", "16"},
      {"<a href=\"/play/id__17.html\">", "17"},
      {"<a href=\"http://other/play/id_18.html\">", ""},
      {"<a class=\"x\" href=\"/play/id_19.html\">", ""},
      {"<a  href=\"/play/id_20.html\">", ""},
      {"<a href=\"/play/id_21.htm\">", ""},
      {"<a href=\"/play/id_22.html\" title=\"x.html\"", "22"},
      {"<a href=\"/play/id_23.html\"title=\"a.html\"", "23.html\"title=\"a"},
  };
  for (const auto& c : cases) {
    SiteFixture f;
    // Wraps the single link in the section's start and end markers, with CRLF line ends, so only
    // the link itself varies between cases.
    f.server.Serve("/hot/daily.html", "<html>\r\n<div class=\"sq-ranklist-content\">\r\n" + c.link +
                                          "\r\n<div class=\"sq-rank-tips\">\r\n</html>\r\n");
    f.RunToEnd(HarvestJob({DailyChartSource(f.server.host()), f.server.host()}, f.songs));
    const auto ids = Column(f.window.Rows(), kWorkIdColumn);
    if (c.id.empty()) {
      EXPECT_TRUE(ids.empty()) << c.link;
      // A link that yields no ID leaves no rows and sets the match-failure caption on the song
      // group.
      EXPECT_EQ(f.window.Caption(controls::kSongGroup), L("神曲（匹配内容数据失败......）"));
    } else {
      EXPECT_EQ(ids, std::vector<Text>{test::T(c.id)}) << c.link;
    }
  }
}

TEST(Sources, MissingSectionGivesNoRowsAndTheFailureCaption) {
  struct Case {
    const char* why;
    std::string page;
  };
  std::string lfOnly = test::ReadFixture("site/hot/daily.html");
  // Removing every '\r' leaves the real chart with LF-only line ends, which the source must treat
  // as a missing section.
  lfOnly.erase(std::remove(lfOnly.begin(), lfOnly.end(), '\r'), lfOnly.end());
  const Case cases[] = {
      {"LF-only line ends", lfOnly},
      {"no section", "<html><a href=\"/play/id_1.html\"></a></html>"},
      {"empty section", "<div class=\"sq-ranklist-content\">\r\n<div class=\"sq-rank-tips\">\r\n"},
  };
  for (const auto& c : cases) {
    SiteFixture f;
    f.server.Serve("/hot/daily.html", c.page);
    f.RunToEnd(HarvestJob({DailyChartSource(f.server.host()), f.server.host()}, f.songs));
    EXPECT_TRUE(f.window.Rows().empty()) << c.why;
    EXPECT_EQ(f.window.Caption(controls::kSongGroup), L("神曲（匹配内容数据失败......）")) << c.why;
    // A source that finds no IDs must not go on to any play page.
    EXPECT_TRUE(PlayRequests(f.server).empty());
  }
  SiteFixture down;
  const std::string dead = "127.0.0.1:" + std::to_string(test::RefusedPort());
  // A failed connection gets its own caption, different from the match-failure one.
  down.RunToEnd(HarvestJob({MonthlyChartSource(dead), dead}, down.songs));
  EXPECT_EQ(down.window.Caption(controls::kSongGroup), L("神曲（无法连接服务器......）"));
}

TEST(Sources, SuccessfulHarvestClearsAnEarlierFailureCaption) {
  SiteFixture f;
  f.server.Serve("/hot/monthly.html", "<html>nothing here</html>");
  f.RunToEnd(HarvestJob({MonthlyChartSource(f.server.host()), f.server.host()}, f.songs));
  // ASSERT stops the test here if the failure caption was never set, since the next step checks
  // that it is replaced.
  ASSERT_EQ(f.window.Caption(controls::kSongGroup), L("神曲（匹配内容数据失败......）"));
  // A later successful harvest from another source must restore the plain caption.
  f.RunToEnd(HarvestJob({DailyChartSource(f.server.host()), f.server.host()}, f.songs));
  EXPECT_EQ(f.window.Rows().size(), 3u);
  EXPECT_EQ(f.window.Caption(controls::kSongGroup), L("神曲"));
}

// The song list takes the writes of a running job and drops those of an
// ended one; a download's outcomes replace the last download's.
TEST(SongList, DropsAnEndedJobsWritesAndKeepsTheLastOutcomes) {
  SongList songs;
  JobToken job;
  songs.AppendRow(&job);
  songs.AppendRow(&job);
  songs.SetCell(1, kTitleColumn, "t"_t, &job);
  // Row 2 does not exist with two rows, and kColumnCount is one past the last column, so both
  // writes are dropped without growing the list.
  songs.SetCell(2, kTitleColumn, "outside"_t, &job);
  songs.SetCell(0, kColumnCount, "outside"_t, &job);
  ASSERT_EQ(songs.RowCount(), 2);
  EXPECT_EQ(songs.Row(1)->title, "t"_t);
  // Row returns an empty optional for an index past the end instead of failing.
  EXPECT_FALSE(songs.Row(2).has_value());
  EXPECT_FALSE(songs.Outcome(0).has_value());
  const RowOutcome failed{RowOutcome::kFailed, "x"_t, RowOutcome::kFetchFailed};
  // Outcomes come as (row, outcome) pairs; only row 0 failed, so FailedRows lists just 0.
  songs.SetOutcomes({{0, failed}, {1, {RowOutcome::kSaved, {}}}}, &job);
  EXPECT_EQ(songs.FailedRows(), std::vector<int>{0});
  // A new set of outcomes replaces the old one outright, so row 0's earlier failure is gone rather
  // than merged.
  songs.SetOutcomes({{1, failed}}, &job);
  EXPECT_EQ(songs.FailedRows(), std::vector<int>{1});
  EXPECT_FALSE(songs.Outcome(0).has_value());
  job.End();
  // Once the token has ended, Clear, AppendRow and SetCell through it are all ignored. The count
  // stays 2 and row 0's title stays empty.
  songs.Clear(&job);
  songs.AppendRow(&job);
  songs.SetCell(0, kTitleColumn, "late"_t, &job);
  EXPECT_EQ(songs.RowCount(), 2);
  EXPECT_EQ(songs.Row(0)->title, Text());
  // A null token ties the call to no job, so this clear is applied.
  songs.Clear(nullptr);
  EXPECT_EQ(songs.RowCount(), 0);
}

// A source's environment that keeps the caption of the last page that gave
// nothing, as the window would show it.
struct CaptionedEnv {
  Utf8 caption;
  // caption is declared before env, so it is already built when env stores the callback that
  // writes to it through this.
  HarvestEnv env{[this](const events::SourceEmpty& e) { caption = SourceEmptyCaption(e); }};
};

TEST(CollectCaptures, AppendsEveryCaptureOrSaysWhyNot) {
  CaptionedEnv c;
  std::vector<WorkId>& ids = c.env.ids;
  // Every capture is appended in match order, repeats included, and a successful collection leaves
  // the caption untouched.
  CollectCaptures(c.env, "id_(\\d+)"_t, "id_1 id_2 id_1"_t);
  EXPECT_EQ(ids, (std::vector<WorkId>{"1"_t, "2"_t, "1"_t}));
  EXPECT_EQ(c.caption, ""_u8);
  // "(" is not a valid pattern, so no ID is added and the caption reports that getting the content
  // failed.
  CollectCaptures(c.env, "("_t, "id_1"_t);
  EXPECT_EQ(c.caption, "神曲（获取内容失败......）"_u8);
  // A valid pattern with no match sets the match-failure caption.
  CollectCaptures(c.env, "id_(\\d+)"_t, ""_t);
  EXPECT_EQ(c.caption, "神曲（匹配内容数据失败......）"_u8);
  CollectCaptures(c.env, "id_(\\d*)"_t, "id_ x"_t);  // an empty capture is appended unchanged
  EXPECT_EQ(ids, (std::vector<WorkId>{"1"_t, "2"_t, "1"_t, ""_t}));
  EXPECT_EQ(c.caption, "神曲（匹配内容数据失败......）"_u8);
}

TEST(AnchorWorks, PageCountTable) {
  struct Case {
    std::string page;
    int count;
  };
  const Case cases[] = {
      {"{\"pages\":3,\"data\":[]}", 3},
      {"{\"pages\":  12,\"data\":[]}", 12},
      {"{\"pages\":+4,\"data\":[]}", 4},
      {"{\"pages\":-2,\"data\":[]}", -2},
      {"{\"pages\":7x,\"data\":[]}", 7},
      {"{\"pages\":x7,\"data\":[]}", 0},
      {"{\"pages\":,\"data\":[]}", 0},
      {"{\"pages\":3}", 0},
      {"{\"count\":3,\"data\":[]}", 0},
      {"", 0},
      {"{\"pages\":99999999999,\"data\":[]}", 2147483647},
  };
  // Per the table: leading blanks and a sign are accepted, reading stops at the first non-digit,
  // no digits gives 0, a count not followed by ",\"data\"" gives 0, and an overflowing count
  // clamps to 2147483647.
  for (const auto& c : cases) EXPECT_EQ(PageCountOf(test::T(c.page)), c.count) << c.page;
}

TEST(AnchorWorks, ReadsEveryListingPageInOrder) {
  SiteFixture f;
  f.ServeListing("12345678");
  f.RunToEnd(
      HarvestJob({AnchorWorksSource(f.server.host(), "12345678"_t), f.server.host()}, f.songs));
  EXPECT_EQ(Column(f.window.Rows(), kWorkIdColumn),
            (std::vector<Text>{"5001"_t, "5002"_t, "5003"_t, "5004"_t, "5005"_t}));
  EXPECT_EQ(f.window.Rows()[2][kTitleColumn], L("野狼disco"));
  auto targets = f.server.RequestedTargets();
  // Keeps only the first four requests: all three listing pages come before the first play page,
  // so the walk ends before any row is built.
  targets.resize(4);
  EXPECT_EQ(targets, (std::vector<std::string>{
                         "/u/works/s?yyno=12345678&p=1", "/u/works/s?yyno=12345678&p=2",
                         "/u/works/s?yyno=12345678&p=3", "/play/id_5001.html"}));
}

TEST(AnchorWorks, OnePageWhenTheCountIsZeroOrOne) {
  // Zero, one, negative and unreadable counts all lead to a single listing request and one row.
  for (const char* pages : {"0", "1", "-3", "none"}) {
    SiteFixture f;
    f.server.Serve("/u/works/s?yyno=42&p=1", std::string("{\"pages\":") + pages +
                                                 ",\"data\":[\r\n{\"u\":\"http://" +
                                                 f.server.host() + "/s/5001\",\"be\":1}\r\n]}");
    f.RunToEnd(HarvestJob({AnchorWorksSource(f.server.host(), "42"_t), f.server.host()}, f.songs));
    const auto targets = f.server.RequestedTargets();
    EXPECT_EQ(std::count_if(targets.begin(), targets.end(),
                            [](const std::string& t) { return t.rfind("/u/", 0) == 0; }),
              1)
        << pages;
    EXPECT_EQ(f.window.Rows().size(), 1u);
  }
}

TEST(AnchorWorks, EntriesWithoutWhiteSpaceAreOneMatch) {
  SiteFixture f;
  const std::string h = f.server.host();
  f.server.Serve("/u/works/s?yyno=7&p=1", "{\"pages\":1,\"data\":[{\"u\":\"http://" + h +
                                              "/s/1\",\"be\":1},{\"u\":\"http://" + h +
                                              "/s/2\",\"be\":2}]}\r\n{\"u\":\"http:\\/\\/" + h +
                                              "\\/s\\/3\",\"be\":3}");
  f.RunToEnd(HarvestJob({AnchorWorksSource(h, "7"_t), h}, f.songs));
  // With two entries on one line, the capture runs from the first "/s/" to the last entry end on
  // that line, giving one odd ID. The third entry uses escaped slashes and yields nothing.
  EXPECT_EQ(Column(f.window.Rows(), kWorkIdColumn),
            (std::vector<Text>{"1\",\"be\":1},{\"u\":\"http://"_t + Text(h) + "/s/2"_t}));
}

TEST(AnchorWorks, FailedLaterPageEndsTheWalkWithItsCaption) {
  SiteFixture f;
  f.ServeListing("9");
  f.server.Serve("/u/works/s?yyno=9&p=2", "", 500);
  f.RunToEnd(HarvestJob({AnchorWorksSource(f.server.host(), "9"_t), f.server.host()}, f.songs));
  // Both works from page 1 are kept even though page 2 failed with status 500.
  EXPECT_EQ(Column(f.window.Rows(), kWorkIdColumn), (std::vector<Text>{"5001"_t, "5002"_t}));
  EXPECT_EQ(f.window.Caption(controls::kSongGroup), L("神曲（服务器返回错误（500）......）"));
  // A failed page ends the walk, so page 3 is never requested.
  for (const auto& target : f.server.RequestedTargets()) EXPECT_NE(target, "/u/works/s?yyno=9&p=3");
}

// A listing page of one work, `id`, that states `pages` pages.
std::string OneWorkListing(const std::string& host, const std::string& pages,
                           const std::string& id) {
  return "{\"pages\":" + pages + ",\"data\":[\r\n{\"u\":\"http://" + host + "/s/" + id +
         "\",\"be\":1}\r\n]}";
}

size_t ListingRequests(const test::TestServer& server) {
  size_t n = 0;
  // The bool comparison adds 1 for each target under /u/works/ and 0 for the rest.
  for (const auto& t : server.RequestedTargets()) n += t.rfind("/u/works/", 0) == 0;
  return n;
}

TEST(AnchorWorks, TheWalkIsBounded) {
  // The source alone, so that no row is built (300 ms each).
  struct Case {
    const char* name;
    bool laterPagesEmpty;
    size_t requests;
    size_t ids;
  };
  const Case cases[] = {
      // Every page has a work: the stated count is not trusted past the bound.
      {"a count of 2147483647", false, static_cast<size_t>(kMaxListingPages),
       static_cast<size_t>(kMaxListingPages)},
      // The walk ends at the first page that gives no work.
      {"a page without work", true, 2, 1},
  };
  for (const auto& c : cases) {
    test::TestServer server;
    const std::string h = server.host();
    server.Serve("/u/works/s?yyno=3&p=1", OneWorkListing(h, "2147483647", "1"));
    // Every later page: one work, or none.
    server.Serve("/u/works/s", c.laterPagesEmpty ? "{\"pages\":2147483647,\"data\":[]}"
                                                 : OneWorkListing(h, "2147483647", "2"));
    CaptionedEnv e;
    // Calls the source directly rather than through HarvestJob, so the test measures the listing
    // walk alone.
    AnchorWorksSource(h, "3"_t).CollectIds(e.env);
    EXPECT_EQ(ListingRequests(server), c.requests) << c.name;
    EXPECT_EQ(e.env.ids.size(), c.ids) << c.name;
    if (c.laterPagesEmpty) {
      EXPECT_EQ(e.caption, "神曲（匹配内容数据失败......）"_u8) << c.name;
    }
  }
}

TEST(AnchorWorks, APageCutShortEndsTheWalkWithItsCause) {
  // Page 2 of three announces its length, sends a part of it and closes.
  SiteFixture f;
  f.ServeListing("9");
  test::Reply cut;
  cut.body = test::ReadFixture("listing/page2.txt");
  for (size_t at = cut.body.find("{{MAIN_HOST}}"); at != std::string::npos;
       at = cut.body.find("{{MAIN_HOST}}", at))
    cut.body.replace(at, 13, f.server.host());
  // Cuts the connection after half of the page, so the body arrives incomplete.
  cut.breakAfter = static_cast<long>(cut.body.size() / 2);
  f.server.Serve("/u/works/s?yyno=9&p=2", cut);
  f.RunToEnd(HarvestJob({AnchorWorksSource(f.server.host(), "9"_t), f.server.host()}, f.songs));
  // Nothing of the broken page is taken, and no later page is read.
  EXPECT_EQ(Column(f.window.Rows(), kWorkIdColumn), (std::vector<Text>{"5001"_t, "5002"_t}));
  EXPECT_EQ(f.window.Caption(controls::kSongGroup), L("神曲（内容不完整......）"));
  // Two listing requests means page 3 was never asked for after page 2 broke.
  EXPECT_EQ(ListingRequests(f.server), 2u);
}

TEST(Sources, APageThatDidNotArriveIsToldByItsCause) {
  struct Case {
    const char* name;
    std::function<test::Reply(const std::string& page)> reply;
    std::string caption;
  };
  const Case cases[] = {
      {"over the page limit once decoded",
       [](const std::string& page) {
         test::Reply r;
         // The chart, then enough blanks that it decodes past the limit.
         r.body = test::Encoded(page + std::string(kPageLimitBytes, ' '), "gzip");
         r.contentEncoding = "gzip";
         return r;
       },
       "神曲（内容过大......）"},
      {"cut short",
       [](const std::string& page) {
         test::Reply r;
         r.body = page;
         // Closes 100 bytes before the end of the real chart, so its end marker never arrives.
         r.breakAfter = static_cast<long>(page.size() - 100);
         return r;
       },
       "神曲（内容不完整......）"},
      {"an error status without the chart",
       [](const std::string&) {
         test::Reply r;
         r.status = 503;
         // The body lacks the section, so the caption names the status code.
         r.body = "<html>busy</html>";
         return r;
       },
       "神曲（服务器返回错误（503）......）"},
  };
  for (const auto& c : cases) {
    SiteFixture f;
    f.server.Serve("/hot/daily.html", c.reply(test::ReadFixture("site/hot/daily.html")));
    f.RunToEnd(HarvestJob({DailyChartSource(f.server.host()), f.server.host()}, f.songs));
    EXPECT_TRUE(f.window.Rows().empty()) << c.name;
    EXPECT_EQ(f.window.Caption(controls::kSongGroup), L(c.caption)) << c.name;
  }
}

TEST(HarvestJob, APlayPageCutShortLeavesItsCellsEmptyAndSaysWhy) {
  SiteFixture f;
  test::Reply cut;
  cut.body = test::ReadFixture("site/play/id_1002.html");
  // Cutting 10 bytes before the end loses the page's tail, which leaves row 1's title and video
  // empty while row 0 stays complete.
  cut.breakAfter = static_cast<long>(cut.body.size() - 10);
  f.server.Serve("/play/id_1002.html", cut);
  f.RunToEnd(HarvestJob({GivenIds({"1001"_t, "1002"_t}), f.server.host()}, f.songs));
  const auto rows = f.window.Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][kTitleColumn], L("小幸运"));
  EXPECT_EQ(rows[1][kTitleColumn], ""_t);
  EXPECT_EQ(rows[1][kDownloadAddressColumn], ""_t);
  EXPECT_EQ(f.window.Caption(controls::kSongGroup), L("神曲（内容不完整......）"));
}

TEST(HarvestStop, DuringCollectingAndDuringRowBuilding) {
  for (bool duringRows : {false, true}) {
    SiteFixture f;
    if (!duringRows) {
      test::Reply stall;
      // The server never answers the chart, so the stop lands while IDs are still being collected.
      stall.stall = true;
      f.server.Serve("/hot/daily.html", stall);
    }
    StartJob(*f.control, HarvestJob({DailyChartSource(f.server.host()), f.server.host()}, f.songs));
    if (duringRows) {
      // Two rows exist while the third row's play page is still pending, so the stop lands
      // mid-build.
      ASSERT_TRUE(f.window.WaitFor([&] { return f.window.Rows().size() == 2; }));
    } else {
      ASSERT_TRUE(f.window.WaitFor([&] { return !f.server.Requests().empty(); }));
    }
    StopAllJobs(*f.control);
    const size_t calls = f.window.CallCount();
    // The flag is checked right after StopAllJobs, before the workers are joined, so stopping
    // frees it at once.
    EXPECT_TRUE(f.control->flag.Idle());
    ASSERT_TRUE(WaitForWorkers(*f.control, 2s));
    // No window call may follow the stop, even from a worker still winding down.
    EXPECT_EQ(f.window.CallCount(), calls);
    EXPECT_EQ(f.window.Rows().size(), duringRows ? 2u : 0u);
    // A harvest started right after is admitted and fills the list.
    f.server.Serve("/hot/daily.html", test::ReadFixture("site/hot/daily.html"));
    f.RunToEnd(HarvestJob({DailyChartSource(f.server.host()), f.server.host()}, f.songs));
    EXPECT_EQ(f.window.Rows().size(), 3u);
    // The fresh harvest must not be refused with a busy message after the stop.
    EXPECT_TRUE(f.window.Messages().empty());
  }
}

TEST(HarvestStop, DuringThePacingWait) {
  // Pages answer at once, so after row 1 the job waits out the pacing.
  SiteFixture f;
  StartJob(*f.control,
           HarvestJob({GivenIds({"1001"_t, "1002"_t, "1003"_t}), f.server.host()}, f.songs));
  ASSERT_TRUE(f.window.WaitFor([&] {
    const auto rows = f.window.Rows();
    // The video cell is written last, so row 0 being complete means the job is now in the pacing
    // wait before row 1.
    return !rows.empty() && !rows[0][kDownloadAddressColumn].empty();
  }));
  StopAllJobs(*f.control);
  const size_t calls = f.window.CallCount();
  ASSERT_EQ(PlayRequests(f.server).size(), 1u) << "the stop came after the pacing wait";
  EXPECT_TRUE(f.control->flag.Idle());
  ASSERT_TRUE(WaitForWorkers(*f.control, 2s));
  // Past the time the next request was due, none has come, and nothing was written.
  std::this_thread::sleep_for(RowPacing + 100ms);
  EXPECT_EQ(PlayRequests(f.server).size(), 1u);
  EXPECT_EQ(f.window.CallCount(), calls);
  EXPECT_EQ(f.window.Rows().size(), 1u);
}

TEST(HarvestBusy, RefusedWhileAnotherJobRuns) {
  // Message boxes stay open until closed, so the test can read the refusal and close it itself.
  SiteFixture f(/*autoClose=*/false);
  f.window.AppendRow(nullptr);
  f.window.SetCell(0, 1, "kept"_t, nullptr);
  std::atomic<bool> release{false};
  StartJob(*f.control, [&](JobContext& job) {
    // BeginJob takes the busy flag; the job then blocks until released, which keeps the flag
    // taken.
    if (!BeginJob(job)) return;
    job.token().WaitUntil([&] { return release.load(); });
    FinishJob(job);
  });
  ASSERT_TRUE(f.window.WaitFor([&] { return !f.control->flag.Idle(); }));
  // A harvest started while the flag is held is refused with a message instead of running.
  StartJob(*f.control, HarvestJob({HomePageSource(f.server.host()), f.server.host()}, f.songs));
  ASSERT_TRUE(f.window.WaitFor([&] { return f.window.OpenMessages().size() == 1; }));
  EXPECT_EQ(f.window.OpenMessages()[0].text, L("有其他线程正在运行，请稍后"));
  f.window.CloseByUser(f.window.OpenMessages()[0].id);
  release = true;
  // Notify wakes the token's wait so the blocking job checks release again, sees true and
  // finishes.
  f.control->registry.front().token->Notify();
  ASSERT_TRUE(WaitForWorkers(*f.control, 5s));
  EXPECT_EQ(f.window.Rows().size(), 1u);
  // The refused harvest cleared nothing and fetched nothing, so the planted row and its cell
  // remain.
  EXPECT_EQ(f.window.Rows()[0][1], "kept"_t);
  EXPECT_TRUE(f.server.Requests().empty());
}

}  // namespace
}  // namespace quorrin
