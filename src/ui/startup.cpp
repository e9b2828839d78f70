/*
 * Runs the window's start and close steps. An update flag, fetched under a time limit, decides
 * whether the program runs on. The start download folder comes from the remembered settings. At
 * exit, jobs are ended and their workers waited for while the window keeps being served. The about
 * page is fetched from the same update host.
 */
#include "ui/startup.h"

#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "ui/settings.h"
#include "ui/settings_folder.h"
#include "webtext/fetch.h"
#include "webtext/path_text.h"

namespace quorrin::ui {

UpdateVerdict CheckUpdateFlag(const std::string& updateHost, std::chrono::milliseconds limit) {
  if (updateHost.empty()) return UpdateVerdict::kRun;
  const Text address = "http://"_t + Text(updateHost) + "/yy.txt"_t;
  std::stop_source stop;
  // The fetch runs on its own thread with a stop token, so the wait below can give up after limit.
  auto pending = std::async(std::launch::async, [address, token = stop.get_token()] {
    FetchOptions options;
    options.stop = token;
    return Fetch(address, options);
  });
  if (pending.wait_for(limit) != std::future_status::ready) {
    // On timeout the fetch is asked to stop and is waited for before returning, so no fetch thread
    // outlives the call.
    stop.request_stop();
    pending.wait();
    return UpdateVerdict::kRun;
  }
  return UpdateFlagVerdict(pending.get());
}

UpdateVerdict UpdateFlagVerdict(const FetchResult& r) {
  if (!r.responded || !r.whole || r.status < 200 || r.status > 299) return UpdateVerdict::kRun;
  // The flag is a few bytes of plain text. Anything else (a login page of a
  // hotel's network answers 200 with its own HTML) is no flag at all.
  std::string_view flag = r.body.view();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!flag.empty() && blank(flag.front())) flag.remove_prefix(1);
  while (!flag.empty() && blank(flag.back())) flag.remove_suffix(1);
  // Example: " 1\r\n" trims to "1" and lets the program run, "2" asks for an update, and a 9-byte
  // flag or "<html>" lets it run.
  if (flag.empty() || flag.size() > kUpdateFlagMaxBytes) return UpdateVerdict::kRun;
  for (char c : flag) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == '<' || c == '>') return UpdateVerdict::kRun;
  }
  return flag == "1" ? UpdateVerdict::kRun : UpdateVerdict::kUpdate;
}

bool WindowCreated(App& app, const std::function<void(int)>& applySkin,
                   const std::function<void()>& running, std::chrono::milliseconds updateLimit) {
  if (applySkin) applySkin(6);
  OpenForJobs(app.jobs);
  if (running) running();
  // The update check comes last, after the skin, the idle busy flag and running. No answer within
  // updateLimit counts as run.
  if (CheckUpdateFlag(app.hosts.update, updateLimit) == UpdateVerdict::kRun) return true;
  app.desktop.ShowModal("有新的更新"_u8, "更新"_u8);
  app.desktop.OpenAddress("http://"_u8 + Utf8(app.hosts.update) + "/yy.html"_u8);
  return false;
}

std::filesystem::path StartFolder(const std::filesystem::path& fallback) {
  const std::optional<std::filesystem::path> settings = SettingsFolder();
  if (!settings) return fallback;
  const Utf8 remembered = LoadSettings(*settings).settings.downloadFolder;
  // A name that has no path here (not UTF-8 on Windows) is no folder.
  const std::filesystem::path folder = PathFromUtf8(remembered);
  return folder.empty() ? fallback : folder;
}

void EndJobsOnClose(App& app) {
  EndAllJobs(app.jobs);
}

void WaitForJobsAtExit(JobControl& jobs, const std::function<void()>& serveWindow,
                       std::chrono::milliseconds limit) {
  EndAllJobs(jobs);
  const auto until = std::chrono::steady_clock::now() + limit;
  // Polls every 2 ms until no worker runs or the limit passes. The workers are joined and released
  // either way.
  while (RunningWorkers(jobs) > 0 && std::chrono::steady_clock::now() < until) {
    if (serveWindow) serveWindow();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  JoinWorkersAndRelease(jobs);
}

Utf8 FetchAboutPage(const SiteHosts& hosts, std::stop_token stop) {
  if (hosts.update.empty()) return Utf8();
  FetchOptions options;
  options.stop = stop;
  const FetchResult r = Fetch("http://"_t + Text(hosts.update) + "/y.html"_t, options);
  if (!r.responded || !r.whole || r.status < 200 || r.status > 299 || r.body.empty()) return Utf8();
  // A stop that came during the fetch discards its answer, so the caller keeps the built-in text.
  if (stop.stop_requested()) return Utf8();
  return BytesToText(r.body);
}

}  // namespace quorrin::ui
