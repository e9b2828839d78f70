// The jobs against servers that are slow the way the platform's are, from a
// server on 127.0.0.1 in this process:
//  - harvest: HarvestJob over 30 work IDs whose play pages answer after
//    100 ms and after 300 ms, from its start until it tells its end, beside
//    what a pause after each page would cost, n x (RowPacing + latency), and
//    the floor of the pacing, n x RowPacing;
//  - transfers: DownloadJob over 12 rows of 1 MiB, each connection capped
//    at 2 MiB/s, with 1 and with 3 transfers at once, in turn, from its start
//    until it tells its end; every file written is compared with its source.
//   slow_server_bench [rounds] [harvest|transfers...]   (default 2 rounds, both)
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "download/download_job.h"
#include "harvest/harvest_job.h"
#include "harvest/song_list.h"
#include "job_timing.h"
#include "paired.h"
#include "support/memory_window.h"
#include "webtext/fetch.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// An HTTP server on 127.0.0.1 on a thread of this process, one thread per
// connection (up to eight at once).
class LocalServer {
 public:
  LocalServer() {
    server_.new_task_queue = [] { return new httplib::ThreadPool(8); };
  }
  ~LocalServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  httplib::Server& routes() { return server_; }
  // Listens on a free port; false when it cannot.
  bool Start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(1ms);
    return server_.is_running();
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = -1;
};

// The number in a path such as "/play/id_7.html", or -1 when it is not below `count`.
long IndexIn(const httplib::Request& req, long count) {
  const long k = std::strtol(req.matches[1].str().c_str(), nullptr, 10);
  return k >= 0 && k < count ? k : -1;
}

double Ms(std::chrono::milliseconds d) {
  return static_cast<double>(d.count());
}

// ---- harvest ----

constexpr int kHarvestRows = 30;

std::string WorkTitle(long k) {
  return "Work " + std::to_string(k);
}
std::string VideoAddress(long k) {
  return "http://v.bench.test/" + std::to_string(k) + ".mp4";
}

// A harvest over the IDs 0 .. rows-1: its seconds, or -1 when it failed or a
// row lacks its title or video address.
double RunHarvest(const std::string& host, int rows) {
  quorrin::MemoryWindow window(/*autoClose=*/true, /*recordCalls=*/false);
  quorrin::WorkIdSource ids{[rows](quorrin::HarvestEnv& env) {
    for (int k = 0; k < rows; ++k) env.ids.push_back(quorrin::NumberText(k));
  }};
  quorrin::events::JobFinished end;
  const double seconds = bench::TimeJobToItsEnd(
      window, quorrin::HarvestJob({ids, host}, std::make_shared<quorrin::SongList>()), &end);
  const auto table = window.Rows();
  bool ok = seconds >= 0 && end.rows == rows && table.size() == static_cast<size_t>(rows);
  for (int k = 0; ok && k < rows; ++k) {
    ok = table[k][quorrin::kTitleColumn] == quorrin::Text(WorkTitle(k)) &&
         table[k][quorrin::kDownloadAddressColumn] == quorrin::Text(VideoAddress(k));
  }
  return ok ? seconds : -1;
}

bool BenchHarvest(int rounds) {
  bool ok = true;
  for (const auto latency : {100ms, 300ms}) {
    LocalServer server;
    server.routes().Get(R"(/play/id_(\d+)\.html)", [latency](const httplib::Request& req,
                                                             httplib::Response& res) {
      std::this_thread::sleep_for(latency);
      const long k = IndexIn(req, kHarvestRows);
      if (k < 0) {
        res.status = 404;
        return;
      }
      res.set_content("<html><head><title>" + WorkTitle(k) +
                          "-在线播放-</title></head><script>var w={worksUrl:\"" + VideoAddress(k) +
                          "\",worksName:\"" + WorkTitle(k) + "\"};</script></html>",
                      "text/html; charset=utf-8");
    });
    if (!server.Start()) return false;
    std::printf(
        "\n== harvest of %d rows whose play pages answer after %lld ms, runs: %d, from the job's "
        "start until it tells its end; every row checked\n",
        kHarvestRows, static_cast<long long>(latency.count()), rounds);
    std::vector<double> measured;
    for (int r = 0; r < rounds; ++r) {
      const double s = RunHarvest(server.host(), kHarvestRows);
      if (s < 0) {
        std::printf("  run failed: round %d\n", r);
        ok = false;
        break;
      }
      measured.push_back(s);
    }
    if (measured.empty()) continue;
    const double oldModel = kHarvestRows * (Ms(quorrin::RowPacing) + Ms(latency)) / 1e3;
    const double ideal = kHarvestRows * Ms(quorrin::RowPacing) / 1e3;
    bench::PrintTimes("HarvestJob", measured);
    std::printf("  %-44s %8.2f ms\n", "old model, n x (300 ms + latency)", oldModel * 1e3);
    std::printf("  %-44s %8.2f ms\n", "ideal, n x 300 ms", ideal * 1e3);
    bench::PrintRatio("ratio old model / HarvestJob",
                      std::vector<double>(measured.size(), oldModel), measured, "runs");
  }
  return ok;
}

// ---- transfers ----

constexpr long kFiles = 12;
constexpr size_t kFileBytes = 1 << 20;
constexpr double kConnectionBytesPerSecond = 2.0 * (1 << 20);
constexpr size_t kPiece = 16 * 1024;

// File k's bytes: a sequence of its own, the same in every run.
std::string FileBytes(long k) {
  std::string bytes(kFileBytes, '\0');
  uint32_t x = 2463534242u + static_cast<uint32_t>(k);
  for (auto& c : bytes) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

std::string FileTitle(long k) {
  return (k < 10 ? "file0" : "file") + std::to_string(k);
}

bool SameBytes(const fs::path& path, const std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  const std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return read == bytes;
}

// DownloadJob with `transfers` at once over one row per file: its seconds,
// or -1 when a row was not saved or a file does not hold its bytes.
// Bare fetches of files 0 .. n-1, all at once: their seconds, or -1 when one
// did not give its file whole. A cap per connection lets n files take one
// file's time.
double FetchAtOnce(const std::string& host, const std::vector<std::string>& files, long n) {
  std::atomic<bool> ok{true};
  const double seconds = bench::Seconds([&] {
    std::vector<std::thread> threads;
    for (long k = 0; k < n; ++k) {
      threads.emplace_back([&, k] {
        const quorrin::FetchResult r =
            quorrin::Fetch(quorrin::Text("http://" + host + "/f/" + std::to_string(k) + ".mp4"));
        if (!r.whole || r.body.value != files[k]) ok = false;
      });
    }
    for (auto& t : threads) t.join();
  });
  return ok ? seconds : -1;
}

double RunDownload(const std::string& host, int transfers, const std::vector<std::string>& files,
                   const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  quorrin::MemoryWindow window(/*autoClose=*/true, /*recordCalls=*/false);
  auto songs = std::make_shared<quorrin::SongList>();
  for (long k = 0; k < static_cast<long>(files.size()); ++k) {
    const int row = static_cast<int>(k);
    songs->AppendRow(nullptr);
    songs->SetCell(row, quorrin::kNumberColumn, quorrin::NumberText(k + 1), nullptr);
    songs->SetCell(row, quorrin::kTitleColumn, quorrin::Text(FileTitle(k)), nullptr);
    songs->SetCell(row, quorrin::kDownloadAddressColumn,
                   quorrin::Text("http://" + host + "/f/" + std::to_string(k) + ".mp4"), nullptr);
    songs->SetCell(row, quorrin::kWorkIdColumn, quorrin::NumberText(k), nullptr);
  }
  quorrin::events::JobFinished end;
  quorrin::DownloadRequest request{quorrin::DownloadChoice::kAll, {}, folder};
  request.settings.transfers = transfers;
  const double seconds = bench::TimeJobToItsEnd(window, quorrin::DownloadJob(request, songs), &end);
  bool ok = seconds >= 0 && end.saved == static_cast<int>(files.size());
  for (size_t k = 0; ok && k < files.size(); ++k) {
    ok = SameBytes(folder / (FileTitle(static_cast<long>(k)) + ".mp4"), files[k]);
  }
  fs::remove_all(folder);
  return ok ? seconds : -1;
}

bool BenchTransfers(int rounds) {
  std::vector<std::string> files;
  for (long k = 0; k < kFiles; ++k) files.push_back(FileBytes(k));
  LocalServer server;
  server.routes().Get(R"(/f/(\d+)\.mp4)", [&files](const httplib::Request& req,
                                                   httplib::Response& res) {
    const long k = IndexIn(req, kFiles);
    if (k < 0) {
      res.status = 404;
      return;
    }
    const std::string& body = files[k];
    // This connection's pace: each piece waits until the time its last byte
    // is due at the cap, counted from the request's arrival.
    res.set_content_provider(body.size(), "video/mp4",
                             [&body, start = bench::Clock::now()](size_t offset, size_t length,
                                                                  httplib::DataSink& sink) {
                               const size_t n = std::min({length, kPiece, body.size() - offset});
                               const std::chrono::duration<double> due(
                                   static_cast<double>(offset + n) / kConnectionBytesPerSecond);
                               std::this_thread::sleep_until(
                                   start + std::chrono::duration_cast<bench::Clock::duration>(due));
                               return sink.write(body.data() + offset, n);
                             });
  });
  if (!server.Start()) return false;
  const fs::path folder =
      fs::temp_directory_path() / ("quorrin-slowbench-" + std::to_string(::getpid()));
  const double megabytes = static_cast<double>(kFiles * kFileBytes) / (1 << 20);
  std::printf(
      "\n== list download of %ld files of %.0f MiB, each connection capped at %.0f MiB/s; "
      "DownloadJob with 1 and with 3 transfers at once, in turn, pairs: %d after a warm-up "
      "pair, from the job's start until it tells its end; every file compared with its source\n",
      kFiles, static_cast<double>(kFileBytes) / (1 << 20), kConnectionBytesPerSecond / (1 << 20),
      rounds);
  const auto t =
      bench::RunRounds(rounds, {
                                   [&] { return RunDownload(server.host(), 1, files, folder); },
                                   [&] { return RunDownload(server.host(), 3, files, folder); },
                               });
  if (t.empty()) return false;
  const double oneFile = static_cast<double>(kFileBytes) / kConnectionBytesPerSecond;
  const double three = FetchAtOnce(server.host(), files, 3);
  std::printf("  %-44s %8.2f ms (one file at the cap: %.2f ms)\n",
              "the cap, checked: 3 bare Fetches at once", three * 1e3, oneFile * 1e3);
  bench::PrintTimes("DownloadJob, 1 transfer", t[0]);
  bench::PrintTimes("DownloadJob, 3 transfers", t[1]);
  std::printf("  %-44s %8.2f ms\n", "the cap's floor for 1 transfer",
              megabytes / (kConnectionBytesPerSecond / (1 << 20)) * 1e3);
  std::printf("  %-44s %8.2f ms\n", "the cap's floor for 3 transfers",
              megabytes / (3 * kConnectionBytesPerSecond / (1 << 20)) * 1e3);
  bench::PrintRatio("ratio 1 transfer / 3 transfers", t[0], t[1]);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 2;
  if (rounds < 1) return 2;
  bool harvest = argc <= 2, transfers = argc <= 2;
  for (int k = 2; k < argc; ++k) {
    const std::string section = argv[k];
    if (section == "harvest") {
      harvest = true;
    } else if (section == "transfers") {
      transfers = true;
    } else {
      std::fprintf(stderr, "usage: slow_server_bench [rounds] [harvest|transfers...]\n");
      return 2;
    }
  }
  bool ok = true;
  if (harvest) ok = BenchHarvest(rounds) && ok;
  if (transfers) ok = BenchTransfers(rounds) && ok;
  return ok ? 0 : 1;
}
