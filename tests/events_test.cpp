// The events the jobs tell: what a listener hears of a harvest, of a
// download with failures, and of a stopped job.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "download/download_job.h"
#include "harvest/capture_collection.h"
#include "harvest/harvest_job.h"
#include "harvest/song_list.h"
#include "harvest/sources.h"
#include "jobs/overloaded.h"
#include "support/harvest_fixture.h"
#include "support/local_text.h"
#include "support/temp_folder.h"
#include "webtext/codepage.h"

namespace quorrin {
namespace {

using namespace std::chrono_literals;
using test::L;
using test::U;

// Every event heard, in order, kept whole and as one line of text.
class Recorder : public JobListener {
 public:
  // Jobs can report from worker threads, so each event is appended under the lock that Events()
  // also takes. The event source is ignored.
  void OnEvent(const JobEvent& event, const EventSource&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
  }
  // Returns a copy made under the lock, so a test can walk it while a running job keeps appending.
  std::vector<JobEvent> Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  // The lines of every event but progress and where a download stands,
  // whose number depends on timing.
  std::vector<std::string> Lines() const {
    // Events() is called once, so the filtering works on one consistent snapshot.
    std::vector<std::string> out;
    for (const auto& e : Events()) {
      if (!std::holds_alternative<events::Progress>(e) &&
          !std::holds_alternative<events::DownloadUnderway>(e))
        out.push_back(Line(e));
    }
    return out;
  }
  static std::string Line(const JobEvent& event) {
    // The generic lambda at the end catches any alternative not listed here and writes "other". A
    // new event kind then shows up as a mismatch in the expected lines instead of a compile error.
    return std::visit(
        Overloaded{
            [](const events::RowsCleared&) { return std::string("cleared"); },
            [](const events::RowResolved& r) {
              // Only whether a play address exists is written ("play" or nothing), while the
              // download address is written whole and the failure words come last, empty on
              // success. Example: a row whose page broke off gives "row 1: 2||play||1002|内容不完整".
              return "row " + std::to_string(r.row) + ": " + U(r.number) + "|" + U(r.title) + "|" +
                     (r.playAddress.empty() ? "" : "play") + "|" + U(r.downloadAddress) + "|" +
                     U(r.workId) + "|" + r.failure.value;
            },
            [](const events::SourceEmpty& e) {
              // The fault is written as its integer value, so expectations compare against
              // static_cast<int> of a FetchFault.
              return "empty " + std::to_string(e.why) + " fault " +
                     std::to_string(static_cast<int>(e.fault)) + " status " +
                     std::to_string(e.status) + " " + e.words.value;
            },
            [](const events::DownloadStarted& d) {
              return "start " + std::to_string(d.row) + " " + std::to_string(d.index) + "/" +
                     std::to_string(d.count) + " " + U(d.title);
            },
            [](const events::Progress& p) { return "progress " + std::to_string(p.row); },
            [](const events::Retrying& r) {
              return "retry " + std::to_string(r.row) + " try " + std::to_string(r.attempt) + "/" +
                     std::to_string(r.tries) + " from " + std::to_string(r.resumeFrom) + " " +
                     r.words.value;
            },
            [](const events::RowFinished& f) {
              return "finished " + std::to_string(f.row) + " " + U(f.title) + " kind " +
                     std::to_string(f.outcome.kind) + " cause " + std::to_string(f.outcome.cause) +
                     " " + U(f.outcome.reason);
            },
            [](const events::JobFinished& f) {
              return "end " + std::to_string(f.kind) + " rows " + std::to_string(f.rows) + " " +
                     std::to_string(f.saved) + "/" + std::to_string(f.skipped) + "/" +
                     std::to_string(f.failed);
            },
            [](const events::RowAdded& r) {
              return "added " + std::to_string(r.row) + ": " + U(r.number) + "|" + U(r.workId);
            },
            [](const events::DownloadEnded& e) {
              // The third count is the number of failure texts, and each failure follows after a
              // "|". Example: one saved, none skipped, two failed gives "summary 1/0/2|乙 没有下载地址|丙
              // 服务器返回错误（404）".
              std::string line = "summary " + std::to_string(e.saved) + "/" +
                                 std::to_string(e.skipped) + "/" +
                                 std::to_string(e.failures.size());
              for (const Text& failure : e.failures) line += "|" + U(failure);
              return line;
            },
            [](const events::Stopped&) { return std::string("stopped"); },
            [](const auto&) { return std::string("other"); },
        },
        event);
  }

 private:
  // Mutable so that the const Events() can lock it.
  mutable std::mutex mutex_;
  std::vector<JobEvent> events_;
};

// The ids are moved into the lambda, and each run of the source copies the same list into env.ids.
WorkIdSource GivenIds(std::vector<Text> ids) {
  return {[ids = std::move(ids)](HarvestEnv& env) { env.ids = ids; }};
}

struct EventFixture : test::SiteFixture {
  // The recorder joins the observers before any job is started, so the first event ("cleared") is
  // heard.
  EventFixture() { control->observers.push_back(&recorder); }
  std::vector<std::string> StatusTexts() const {
    return window.TextsWritten(controls::kStatusLine);
  }
  void AddRow(const std::string& title, const std::string& id, const Text& address) {
    // Numbers the row one past the current count (the first row is "1"), leaves the third field
    // empty and puts the given address fourth.
    AddSong({NumberText(songs->RowCount() + 1), L(title), Text(), address, test::T(id)});
  }
  Recorder recorder;
};

TEST(HarvestEvents, RowsAsTheyResolveAFailedPlayPageAndTheEnd) {
  EventFixture f;
  test::Reply cut;
  cut.body = test::ReadFixture("site/play/id_1002.html");
  // Ten bytes before the end of the page the connection breaks. The row still gets its number and
  // ID, but no title or download address, and it carries the failure words.
  cut.breakAfter = static_cast<long>(cut.body.size() - 10);
  f.server.Serve("/play/id_1002.html", cut);
  // Two IDs are given, so the expected lines hold two added/resolved pairs before the end.
  f.RunToEnd(HarvestJob({GivenIds({"1001"_t, "1002"_t}), f.server.host()}, f.songs));
  EXPECT_EQ(f.recorder.Lines(),
            (std::vector<std::string>{
                "cleared",
                "added 0: 1|1001",
                "row 0: 1|小幸运|play|http://v.fixture.test/shenqu/1001.mp4|1001|",
                "added 1: 2|1002",
                "row 1: 2||play||1002|内容不完整",
                "end 0 rows 2 0/0/0",
            }));
  // The caption is made from the same words the event carries.
  EXPECT_EQ(f.window.Caption(controls::kSongGroup),
            Utf8ToLocal(PageFailureCaption("内容不完整"_u8)));
}

TEST(HarvestEvents, ASourceThatGaveNothingSaysWhy) {
  struct Case {
    const char* name;
    std::string host;  // of the source's page
    std::string line;  // of its SourceEmpty event
  };
  test::TestServer empty;
  empty.Serve("/", "<html>nothing here</html>");
  test::TestServer missing;  // serves nothing: every page is a 404
  // Port 1 on the loopback has nothing listening, and the expected line carries
  // FetchFault::kRefused.
  const Case cases[] = {
      {"no server", "127.0.0.1:1",
       "empty 0 fault " + std::to_string(static_cast<int>(FetchFault::kRefused)) +
           " status 0 无法连接服务器"},
      {"error status", missing.host(), "empty 0 fault 0 status 404 服务器返回错误（404）"},
      {"page without works", empty.host(), "empty 1 fault 0 status 0 "},
  };
  for (const auto& c : cases) {
    EventFixture f;
    // The home page comes from the case's host while the fixture's own server stays the song site.
    f.RunToEnd(HarvestJob({HomePageSource(c.host), f.server.host()}, f.songs));
    const auto events = f.recorder.Events();
    EXPECT_EQ(f.recorder.Lines(),
              (std::vector<std::string>{"cleared", c.line, "end 0 rows 0 0/0/0"}))
        << c.name;
    // The window's caption is the one the event stands for.
    ASSERT_EQ(events.size(), 3u) << c.name;
    EXPECT_EQ(f.window.Caption(controls::kSongGroup),
              Utf8ToLocal(SourceEmptyCaption(std::get<events::SourceEmpty>(events[1]))))
        << c.name;
  }
}

// The rows one after another, so that their events come in row order.
DownloadSettings OneAtATime() {
  DownloadSettings settings;
  // With one transfer, a row starts only after the one before it has finished.
  settings.transfers = 1;
  return settings;
}

TEST(DownloadEvents, EachRowStartsAndEndsWithItsOutcomeThenTheCounts) {
  EventFixture f;
  test::TempFolder folder("quorrin-ev-");
  f.window.SetPath(controls::kDownloadFolder, folder.path, nullptr);
  // 300,000 bytes of body, so the transfer takes more than one read.
  f.server.Serve("/ok.mp4", std::string(300'000, 'v'));
  f.AddRow("甲", "1", f.server.Url("/ok.mp4"));
  f.AddRow("乙", "2", Text());
  f.AddRow("丙", "3", f.server.Url("/missing.mp4"));
  // Row 1 has no address and row 2 answers 404, so the expected end counts are 1 saved, 0 skipped,
  // 2 failed.
  f.RunToEnd(f.Download(DownloadChoice::kAll, OneAtATime()));
  EXPECT_EQ(f.recorder.Lines(), (std::vector<std::string>{
                                    "start 0 1/3 甲",
                                    "finished 0 甲 kind 0 cause 0 ",
                                    "start 1 2/3 乙",
                                    "finished 1 乙 kind 1 cause 1 没有下载地址",
                                    "start 2 3/3 丙",
                                    "finished 2 丙 kind 1 cause 4 服务器返回错误（404）",
                                    "end 1 rows 3 1/0/2",
                                    "summary 1/0/2|乙 没有下载地址|丙 服务器返回错误（404）",
                                }));
  // Where the job stood, told after each start: the row just begun is the
  // first under way, and the rows before it have ended.
  std::vector<std::string> where;
  for (const auto& e : f.recorder.Events()) {
    // Underway events flagged firstProgress are left out because their timing varies. The rest
    // come one per start with a single transfer.
    if (const auto* u = std::get_if<events::DownloadUnderway>(&e); u && !u->firstProgress)
      where.push_back(std::to_string(u->first.row) + " " + std::to_string(u->underway) + " " +
                      std::to_string(u->done));
  }
  // Each entry is row, rows under way, rows done. "1 1 1" means row 1 has just begun, it is the
  // one under way, and row 0 has ended.
  EXPECT_EQ(where, (std::vector<std::string>{"0 1 0", "1 1 1", "2 1 2"}));
}

TEST(DownloadEvents, NothingIsHeardAfterAStop) {
  EventFixture f;
  test::TempFolder folder("quorrin-ev-");
  f.window.SetPath(controls::kDownloadFolder, folder.path, nullptr);
  test::Reply slow;
  // 2,000,000 bytes at 100,000 bytes per second would take about twenty seconds, so the stop falls
  // in the middle of the first transfer.
  slow.body = std::string(2'000'000, 's');
  slow.rateBytesPerSecond = 100'000;
  f.server.Serve("/slow.mp4", slow);
  f.AddRow("慢", "1", f.server.Url("/slow.mp4"));
  f.AddRow("后", "2", f.server.Url("/slow.mp4"));
  StartJob(*f.control, f.Download(DownloadChoice::kAll, OneAtATime()));
  // Waits for a Progress event, so the stop comes while bytes are actually flowing.
  ASSERT_TRUE(f.window.WaitFor([&] {
    for (const auto& e : f.recorder.Events())
      if (std::holds_alternative<events::Progress>(e)) return true;
    return false;
  }));
  StopAllJobs(*f.control);
  // The count is taken right after the stop, before the workers are joined.
  const size_t heard = f.recorder.Events().size();
  // Fails if the workers have not left within two seconds.
  ASSERT_TRUE(WaitForWorkers(*f.control, 2s));
  // An equal count means nothing was reported after the stop.
  EXPECT_EQ(f.recorder.Events().size(), heard);
  const auto lines = f.recorder.Lines();
  // The second row never starts, and neither a finished row, an end nor a summary follows
  // "stopped".
  EXPECT_EQ(lines, (std::vector<std::string>{"start 0 1/2 慢", "stopped"}));
}

}  // namespace
}  // namespace quorrin
