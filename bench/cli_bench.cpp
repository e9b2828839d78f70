// quorrin-cli harvesting one work and downloading its video without a proxy,
// as a script on a server runs it, against curl fetching the same video:
// whole processes in turn, each with a bare environment (no proxy, no
// desktop session). For each: the time from start to exit, the peak memory
// the kernel counts (the child's ru_maxrss), and how long after the start
// its first request reaches the server. A third peer is quorrin-cli inside a
// desktop session (XDG_CURRENT_DESKTOP set), where the proxy lookup loads
// libproxy and its PAC runner: what every run cost before the lookup was
// decided from the environment first. Every file written is compared.
//   cli_bench [rounds] [KiB]   (default 15 rounds of a 1024 KiB video)
#include <fcntl.h>
#include <httplib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "paired.h"

namespace fs = std::filesystem;

namespace {

struct Run {
  double seconds = -1, firstRequest = -1;
  long peakKiB = 0;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The first request's arrival since the epoch of the steady clock, in ns;
// 0 until one arrives.
std::atomic<long long> firstArrival{0};

void NoteArrival() {
  long long none = 0;
  const long long now = bench::Clock::now().time_since_epoch().count();
  firstArrival.compare_exchange_strong(none, now);
}

// Runs `argv` with `env`, output to /dev/null; `out` must then hold `video`.
Run RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const fs::path& out, const std::string& video) {
  Run run;
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  fs::remove(out);
  firstArrival = 0;
  const auto begin = bench::Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return run;
  const auto end = bench::Clock::now();
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && ReadAll(out) == video;
  fs::remove(out);
  if (!ok || firstArrival == 0) return run;
  run.seconds = std::chrono::duration<double>(end - begin).count();
  run.firstRequest = std::chrono::duration<double>(bench::Clock::duration(firstArrival.load()) -
                                                   begin.time_since_epoch())
                         .count();
  run.peakKiB = usage.ru_maxrss;
  return run;
}

void PrintKiB(const char* name, const std::vector<double>& kib) {
  const bench::Spread s = bench::SpreadOf(kib);
  std::printf("  %-44s min %8.1f  median %8.1f  max %8.1f MiB\n", name, s.min / 1024,
              s.median / 1024, s.max / 1024);
}

std::string Which(const char* program) {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const fs::path p = fs::path(dir) / program;
    if (access(p.c_str(), X_OK) == 0) return p.string();
  }
  return std::string();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  const size_t kib = argc > 2 ? static_cast<size_t>(std::atol(argv[2])) : 1024;
  const std::string curl = Which("curl");
  if (rounds < 1 || kib < 1 || curl.empty()) {
    std::fprintf(stderr, "usage: cli_bench [rounds] [KiB] (needs curl)\n");
    return 2;
  }
  std::string video(kib * 1024, '\0');
  for (size_t i = 0; i < video.size(); ++i) video[i] = static_cast<char>((i * 131) >> 3);

  httplib::Server server;
  int port = 0;
  server.Get("/play/id_1001.html", [&](const httplib::Request&, httplib::Response& res) {
    NoteArrival();
    res.set_content(
        "<html><head><meta charset=\"utf-8\"><title>bench-在线播放-YY神曲</title>"
        "</head><body><script>var pageInfo = {worksId:\"1001\",worksUrl:\"http://"
        "127.0.0.1:" +
            std::to_string(port) +
            "/video.mp4\",worksName:\"bench\"};</script>"
            "</body></html>",
        "text/html");
  });
  server.Get("/video.mp4", [&](const httplib::Request&, httplib::Response& res) {
    NoteArrival();
    res.set_content(video, "video/mp4");
  });
  port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });

  const fs::path folder =
      fs::temp_directory_path() / ("quorrin-cli-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string site = "127.0.0.1:" + std::to_string(port);
  const std::vector<std::string> bare = {"PATH=/usr/bin:/bin", "HOME=" + folder.string(),
                                         "LANG=C.UTF-8"};
  std::vector<std::string> desktop = bare;
  desktop.push_back("XDG_CURRENT_DESKTOP=GNOME");
  const std::vector<std::string> cli = {QUORRIN_CLI, "--quiet", "-o",  folder.string(),
                                        "--site",    site,      "get", "1001"};
  const std::vector<std::string> fetch = {curl, "-s", "-o", (folder / "curl.mp4").string(),
                                          "http://" + site + "/video.mp4"};

  std::printf(
      "quorrin-cli get (one play page, one %zu KiB video) against curl -s -o (the video),"
      "\nno proxy; %d rounds after a warm-up, in turn\n",
      kib, rounds);
  std::vector<Run> runs[3];
  for (int round = -1; round < rounds; ++round) {
    const Run r[3] = {RunProcess(cli, bare, folder / "bench.mp4", video),
                      RunProcess(fetch, bare, folder / "curl.mp4", video),
                      RunProcess(cli, desktop, folder / "bench.mp4", video)};
    for (int p = 0; p < 3; ++p) {
      if (r[p].seconds < 0) {
        std::printf("  run failed: peer %d, round %d\n", p + 1, round);
        server.stop();
        serving.join();
        fs::remove_all(folder);
        return 1;
      }
      if (round >= 0) runs[p].push_back(r[p]);
    }
  }
  server.stop();
  serving.join();
  fs::remove_all(folder);

  const char* names[] = {"quorrin-cli, no desktop session", "curl",
                         "quorrin-cli, in a desktop session"};
  std::vector<double> seconds[3], first[3], peak[3];
  for (int p = 0; p < 3; ++p)
    for (const Run& r : runs[p]) {
      seconds[p].push_back(r.seconds);
      first[p].push_back(r.firstRequest);
      peak[p].push_back(static_cast<double>(r.peakKiB));
    }
  std::printf("start to exit\n");
  for (int p = 0; p < 3; ++p) bench::PrintTimes(names[p], seconds[p]);
  std::printf("start to the first request at the server\n");
  for (int p = 0; p < 3; ++p) bench::PrintTimes(names[p], first[p]);
  std::printf("peak memory (ru_maxrss)\n");
  for (int p = 0; p < 3; ++p) PrintKiB(names[p], peak[p]);
  bench::PrintRatio("peak quorrin-cli / curl", peak[0], peak[1]);
  bench::PrintRatio("peak in a desktop session / without", peak[2], peak[0]);
  return 0;
}
