// A harvest that downloads as it goes, from a server on 127.0.0.1 in this
// process:
//  - pipeline: HarvestAndDownloadJob over 50 works of 5 MiB, each
//    connection capped at 2 MB/s, with 3 transfers at once, from its start
//    until it tells the download's end, against the same videos fetched by
//    three connections at once with no harvest (the floor the cap sets);
//    every file is compared with its source;
//  - follow check: FollowCheckJob over 20 anchors of 100 works each, all of
//    them already in the folder: the requests it makes and its seconds.
//   pipeline_bench [rounds] [pipeline|follow...]   (default 1 round, both)
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "download/download_job.h"
#include "download/follow_check.h"
#include "download/saved_index.h"
#include "harvest/harvest_job.h"
#include "harvest/song_list.h"
#include "paired.h"
#include "support/memory_window.h"
#include "ui/window_presenter.h"
#include "webtext/fetch.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// An HTTP server on 127.0.0.1 on a thread of this process, one thread per
// connection (up to eight at once); counts the requests it answers.
class LocalServer {
 public:
  // Each connection gets a task from a pool of eight threads. The pre-routing handler counts every
  // request, including those later answered with 404, and returns Unhandled so routing still goes
  // on to the routes.
  LocalServer() {
    server_.new_task_queue = [] { return new httplib::ThreadPool(8); };
    server_.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
      ++requests_;
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }
  // stop() has to come before the join: listen_after_bind only returns once the server stops, so
  // joining first would hang.
  ~LocalServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  httplib::Server& routes() { return server_; }
  bool Start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(1ms);
    return server_.is_running();
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  long Requests() const { return requests_.load(); }
  void ClearRequests() { requests_ = 0; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = -1;
  std::atomic<long> requests_{0};
};

// Parses the first regex capture as a decimal index and gives -1 outside [0, count). For example,
// "/f/50.mp4" with count 50 gives -1, which the routes answer with 404.
long IndexIn(const httplib::Request& req, long count) {
  const long k = std::strtol(req.matches[1].str().c_str(), nullptr, 10);
  return k >= 0 && k < count ? k : -1;
}

// Wakes a waiter when the job tells the JobFinished of `kind`.
class EndOf : public quorrin::JobListener {
 public:
  explicit EndOf(quorrin::events::JobFinished::Kind kind) : kind_(kind) {}
  void OnEvent(const quorrin::JobEvent& event, const quorrin::EventSource&) override {
    // The counter is checked before it goes up, so only the first failed row that this listener
    // sees prints its reason; later failures are counted silently.
    if (const auto* row = std::get_if<quorrin::events::RowFinished>(&event);
        row && row->outcome.kind == quorrin::RowOutcome::kFailed && failures_++ == 0)
      std::printf("  a row failed: %s\n", row->outcome.reason.value.c_str());
    const auto* end = std::get_if<quorrin::events::JobFinished>(&event);
    // Every event other than a JobFinished of kind_ is ignored, so a JobFinished of another kind
    // leaves the waiter asleep.
    if (!end || end->kind != kind_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    end_ = *end;
    told_.notify_all();
  }
  // The predicate also covers an end told before Wait was called. After five minutes without one,
  // this gives an empty optional.
  std::optional<quorrin::events::JobFinished> Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    told_.wait_for(lock, std::chrono::minutes(5), [this] { return end_.has_value(); });
    return end_;
  }

 private:
  quorrin::events::JobFinished::Kind kind_;
  std::atomic<int> failures_{0};
  std::mutex mutex_;
  std::condition_variable told_;
  std::optional<quorrin::events::JobFinished> end_;
};

// Runs `job` over a window in memory: its seconds until it told the end of
// `kind` (`end` gets it), or -1 when it told none within five minutes.
double TimeJob(quorrin::Job job, quorrin::events::JobFinished::Kind kind,
               quorrin::events::JobFinished* end) {
  quorrin::MemoryWindow window(/*autoClose=*/true, /*recordCalls=*/false);
  EndOf listener(kind);
  auto control = quorrin::CreateWorkerRegistry();
  const quorrin::ui::JobsShownIn shown(*control, window);
  // The listener is added before the registry opens and the job starts, so no event of the job can
  // go by unseen.
  control->observers.push_back(&listener);
  quorrin::OpenForJobs(*control);
  std::optional<quorrin::events::JobFinished> told;
  // The time runs from StartJob to the matching JobFinished. Joining the worker happens after
  // this, outside the time.
  const double seconds = bench::Seconds([&] {
    quorrin::StartJob(*control, std::move(job));
    told = listener.Wait();
  });
  const bool finished = quorrin::WaitForWorkers(*control, std::chrono::minutes(5));
  // On a timeout, all jobs are ended first, so the join below does not wait on a job that is still
  // running.
  if (!finished) quorrin::EndAllJobs(*control);
  quorrin::JoinWorkersAndRelease(*control);
  // A run counts as failed even when its end was told, if its workers did not finish in time.
  if (!told || !finished) return -1;
  *end = *told;
  return seconds;
}

// ---- pipeline ----

constexpr long kWorks = 50;
// 5 << 20 = 5,242,880 bytes. At 2e6 B/s, one video takes 2.62144 s on its connection.
constexpr size_t kVideoBytes = 5 << 20;
constexpr double kConnectionBytesPerSecond = 2e6;
constexpr size_t kPiece = 16 * 1024;
constexpr int kTransfers = 3;

// Byte `at` of video k: the same in every run, made as it is sent.
char VideoByte(long k, size_t at) {
  // Each byte depends only on k and at, so a video can be checked as it is read back, without a
  // stored copy.
  const uint32_t x = static_cast<uint32_t>(at) * 2654435761u + static_cast<uint32_t>(k) * 40503u;
  return static_cast<char>(x >> 24);
}

// A wrong size fails before any byte is compared; an empty string from a missing file fails the
// same way.
bool IsVideo(long k, const std::string& bytes) {
  if (bytes.size() != kVideoBytes) return false;
  for (size_t at = 0; at < bytes.size(); ++at)
    if (bytes[at] != VideoByte(k, at)) return false;
  return true;
}

std::string Title(long k) {
  // Indexes under 10 get a leading zero: 7 gives "work07", 42 gives "work42". The same name is
  // used for the page title, worksName and the expected file name.
  std::string title = k < 10 ? "work0" : "work";
  title += std::to_string(k);
  return title;
}

void ServeWorks(LocalServer& server) {
  // The play page for work k has the title and a worksUrl that points back at this server's
  // /f/k.mp4; an index outside 0..49 gets 404.
  server.routes().Get(
      R"(/play/id_(\d+)\.html)", [&server](const httplib::Request& req, httplib::Response& res) {
        const long k = IndexIn(req, kWorks);
        if (k < 0) {
          res.status = 404;
          return;
        }
        res.set_content("<html><head><title>" + Title(k) +
                            "-在线播放-</title></head><script>var w={worksUrl:\"http://" +
                            server.host() + "/f/" + std::to_string(k) + ".mp4\",worksName:\"" +
                            Title(k) + "\"};</script></html>",
                        "text/html; charset=utf-8");
      });
  server.routes().Get(R"(/f/(\d+)\.mp4)", [](const httplib::Request& req, httplib::Response& res) {
    const long k = IndexIn(req, kWorks);
    if (k < 0) {
      res.status = 404;
      return;
    }
    // Each piece waits until the time its last byte is due at the cap,
    // counted from the request's arrival.
    res.set_content_provider(
        kVideoBytes, "video/mp4",
        [k, start = bench::Clock::now()](size_t offset, size_t length, httplib::DataSink& sink) {
          // A piece is at most 16 KiB and never runs past the end. The piece ending at byte 16,384
          // is due 8.192 ms after the request, and the last one is due at 2.62144 s. sleep_until
          // returns at once for a time already past, so a lagging client is not slowed further.
          const size_t n = std::min({length, kPiece, kVideoBytes - offset});
          std::string piece(n, '\0');
          for (size_t i = 0; i < n; ++i) piece[i] = VideoByte(k, offset + i);
          const std::chrono::duration<double> due(static_cast<double>(offset + n) /
                                                  kConnectionBytesPerSecond);
          std::this_thread::sleep_until(start +
                                        std::chrono::duration_cast<bench::Clock::duration>(due));
          // The write's result is returned, so a failed write ends the provider.
          return sink.write(piece.data(), n);
        });
  });
}

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The harvest and download as one job: its seconds, or -1 when a row was
// not saved whole.
double RunPipeline(const std::string& host, const fs::path& folder) {
  // The folder is emptied before and after each run, so no file from an earlier run can pass the
  // check.
  fs::remove_all(folder);
  fs::create_directories(folder);
  quorrin::WorkIdSource ids{[](quorrin::HarvestEnv& env) {
    for (long k = 0; k < kWorks; ++k) env.ids.push_back(quorrin::NumberText(k));
  }};
  quorrin::DownloadRequest request{quorrin::DownloadChoice::kAll, {}, folder};
  // Three transfers, the same number of connections as the three-way peer uses.
  request.settings.transfers = kTransfers;
  quorrin::events::JobFinished end;
  const double seconds = TimeJob(
      quorrin::HarvestAndDownloadJob({ids, host}, request, std::make_shared<quorrin::SongList>()),
      quorrin::events::JobFinished::kDownload, &end);
  // The job must tell all 50 as saved. Then each file, found by its title, must be its own video
  // byte for byte.
  bool ok = seconds >= 0 && end.saved == kWorks;
  if (!ok) std::printf("  the job told %d saved of %ld\n", end.saved, kWorks);
  for (long k = 0; ok && k < kWorks; ++k) {
    ok = IsVideo(k, ReadAll(folder / (Title(k) + ".mp4")));
    if (!ok) std::printf("  %s is not its video\n", Title(k).c_str());
  }
  fs::remove_all(folder);
  return ok ? seconds : -1;
}

// The videos alone, three connections at once, each taking the next video.
double RunThreeWay(const std::string& host) {
  // The threads share one counter: each takes next++ until it reaches 50. With three threads, that
  // is at most 17 videos in turn on one connection.
  std::atomic<long> next{0};
  std::atomic<bool> ok{true};
  const double seconds = bench::Seconds([&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kTransfers; ++t) {
      threads.emplace_back([&] {
        for (long k; (k = next++) < kWorks;) {
          const quorrin::FetchResult r =
              quorrin::Fetch(quorrin::Text("http://" + host + "/f/" + std::to_string(k) + ".mp4"));
          // A failure clears ok but the threads go on, so the run still takes all the videos.
          if (!r.whole || !IsVideo(k, r.body.value)) ok = false;
        }
      });
    }
    for (auto& t : threads) t.join();
  });
  return ok ? seconds : -1;
}

bool BenchPipeline(int rounds) {
  LocalServer server;
  ServeWorks(server);
  if (!server.Start()) return false;
  const fs::path folder =
      fs::temp_directory_path() / ("quorrin-pipebench-" + std::to_string(::getpid()));
  std::printf(
      "\n== %ld works of %.0f MiB, each connection capped at %.1f MB/s, %d at once: "
      "HarvestAndDownloadJob (play pages paced at %lld ms) from its start until it tells the "
      "download's end, against three bare Fetches at once over the same videos; pairs: %d after "
      "a warm-up pair; every file compared with its source\n",
      kWorks, static_cast<double>(kVideoBytes) / (1 << 20), kConnectionBytesPerSecond / 1e6,
      kTransfers, static_cast<long long>(quorrin::RowPacing.count()), rounds);
  // Pipeline and three-way run in turn after a warm-up pair that is not counted. Both share one
  // server and its 8 connection threads.
  const auto t = bench::RunRounds(rounds, {
                                              [&] { return RunPipeline(server.host(), folder); },
                                              [&] { return RunThreeWay(server.host()); },
                                          });
  if (t.empty()) return false;
  // ceil(50 / 3) = 17 videos in sequence × 2.62144 s = 44.56448 s, the least time that three
  // capped connections allow.
  const double floor = static_cast<double>((kWorks + kTransfers - 1) / kTransfers) *
                       static_cast<double>(kVideoBytes) / kConnectionBytesPerSecond;
  bench::PrintTimes("HarvestAndDownloadJob", t[0]);
  bench::PrintTimes("three-way fetch, no harvest", t[1]);
  std::printf("  %-44s %8.2f ms\n", "the cap's floor, 17 rounds of one video", floor * 1e3);
  // The gaps between 50 play pages, 49 of them, each taken as RowPacing's count in milliseconds.
  std::printf("  %-44s %8.2f ms\n", "the play pages' pace alone, 49 x 300 ms",
              (kWorks - 1) * static_cast<double>(quorrin::RowPacing.count()));
  bench::PrintRatio("ratio pipeline / three-way fetch (goal <= 1.05)", t[0], t[1]);
  return true;
}

// ---- follow check ----

constexpr int kAnchors = 20;
constexpr int kKnownWorks = 100;

// For example, anchor 3 and work 7 give "103007"; ids stay distinct while work is below 1000.
std::string WorkId(int anchor, int work) {
  return std::to_string(100000 + anchor * 1000 + work);
}

bool BenchFollow(int rounds) {
  LocalServer server;
  // The anchor is yyno minus 1000, so "1003" gives anchor 3. Each listing has 100 works whose
  // worksUrl points to /s/<id>, ended by an empty "{}" entry. /s/ has no route here.
  server.routes().Get(
      R"(/u/works/s)", [&server](const httplib::Request& req, httplib::Response& res) {
        const int anchor = std::atoi(req.get_param_value("yyno").c_str()) - 1000;
        std::string page = "{\"result\":0,\"msg\":\"ok\",\"pages\":1,\"data\":[\r\n";
        for (int w = 0; w < kKnownWorks; ++w)
          page += "{\"worksName\":\"" + Title(w) + "\",\"worksUrl\":\"http://" + server.host() +
                  "/s/" + WorkId(anchor, w) + "\",\"beginTime\":\"2019-05-20\"},\r\n";
        res.set_content(page + "{}]}\r\n", "text/html; charset=utf-8");
      });
  if (!server.Start()) return false;
  const fs::path folder =
      fs::temp_directory_path() / ("quorrin-followbench-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  {
    // Every work is saved already: a file of its own, recorded in the index.
    quorrin::SavedIndex index(folder);
    for (int a = 0; a < kAnchors; ++a)
      for (int w = 0; w < kKnownWorks; ++w) {
        const fs::path file = folder / (WorkId(a, w) + ".mp4");
        // A one-byte file is enough to stand for a saved work.
        std::ofstream(file, std::ios::binary) << "v";
        if (!index.Record(quorrin::Utf8(WorkId(a, w)), file)) return false;
      }
  }
  std::printf(
      "\n== follow check of %d anchors of %d works each, every work in the folder already: "
      "FollowCheckJob from its start until it tells the download's end, runs: %d after a "
      "warm-up\n",
      kAnchors, kKnownWorks, rounds);
  std::vector<double> seconds;
  long requests = 0;
  bool ok = true;
  // The loop stops at the first failure. Round -1 is the warm-up and is not kept.
  for (int r = -1; r < rounds && ok; ++r) {
    quorrin::FollowCheckRequest request;
    for (int a = 0; a < kAnchors; ++a) request.anchors.push_back(std::to_string(1000 + a));
    // Both hosts point to the local server, so every request of the job is counted.
    request.mainHost = request.shenquHost = server.host();
    request.folder = folder;
    // The count is cleared each round, so after the loop it holds the last run's requests only.
    server.ClearRequests();
    quorrin::events::JobFinished end;
    const double s =
        TimeJob(quorrin::FollowCheckJob(request, std::make_shared<quorrin::SongList>()),
                quorrin::events::JobFinished::kDownload, &end);
    // rows == 0 means the job found nothing new to download.
    ok = s >= 0 && end.rows == 0;
    requests = server.Requests();
    if (r >= 0) seconds.push_back(s);
  }
  fs::remove_all(folder);
  if (!ok) {
    std::printf("  run failed\n");
    return false;
  }
  bench::PrintTimes("FollowCheckJob, nothing new", seconds);
  std::printf("  %-44s %8ld (listing pages: %d)\n", "requests of the last run", requests, kAnchors);
  // Success needs exactly 20 requests, one listing per anchor; any request for a work page would
  // raise the count.
  return requests == kAnchors;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 1;
  if (rounds < 1) return 2;
  // With no section named, both run; naming one or more runs only those.
  bool pipeline = argc <= 2, follow = argc <= 2;
  for (int k = 2; k < argc; ++k) {
    const std::string section = argv[k];
    if (section == "pipeline") {
      pipeline = true;
    } else if (section == "follow") {
      follow = true;
    } else {
      std::fprintf(stderr, "usage: pipeline_bench [rounds] [pipeline|follow...]\n");
      return 2;
    }
  }
  bool ok = true;
  // Follow runs before pipeline, and a failure in one still lets the other run.
  if (follow) ok = BenchFollow(rounds) && ok;
  if (pipeline) ok = BenchPipeline(rounds) && ok;
  return ok ? 0 : 1;
}
