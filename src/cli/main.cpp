// quorrin-cli: the window program's harvests and downloads from a terminal.
// Its arguments become the jobs' requests; what it prints and its exit
// status come from the jobs' events, through its own presenter.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cli/console.h"
#include "cli/follow_commands.h"
#include "cli/options.h"
#include "cli/terminal_output.h"
#include "cli/terminal_presenter.h"
#include "cli/work_list.h"
#include "download/download_folder.h"
#include "download/download_job.h"
#include "download/follow_check.h"
#include "harvest/harvest_job.h"
#include "harvest/song_list.h"
#include "ui/hosts.h"
#include "ui/program_about.h"
#include "ui/settings.h"
#include "ui/settings_folder.h"
#include "webtext/codepage.h"
#include "webtext/path_text.h"

namespace quorrin::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNothing = 3;
constexpr int kExitStopped = 130;     // 128 + SIGINT, as shells report it
constexpr int kExitReaderGone = 141;  // 128 + SIGPIPE, as other programs end on a closed pipe

// The source the arguments name.
WorkIdSource SourceOf(const Options& options, const SiteHosts& hosts) {
  switch (options.source) {
    case Source::kHome:
      return HomePageSource(hosts.shenquSite);
    case Source::kDaily:
      return DailyChartSource(hosts.shenquSite);
    case Source::kMonthly:
      return MonthlyChartSource(hosts.shenquSite);
    case Source::kAnchor:
      return AnchorWorksSource(hosts.mainSite, Utf8ToLocal(options.anchorNumber));
    case Source::kNamedWorks: {
      std::vector<Text> ids;
      for (const std::string& id : options.workIds)
        ids.emplace_back(id);  // ASCII: the same in the local text
      return NamedWorksSource(std::move(ids));
    }
    case Source::kFollowed:
      break;  // a check has a job of its own
  }
  return HomePageSource(hosts.shenquSite);
}

// Whether the program must stop before its work is done: interrupted, or
// standard output can no longer take the rows.
bool MustStop(const TerminalOutput& output) {
  return Interrupted() != Interruption::kNone || output.OutputError() != 0;
}

// The exit status of a program that had to stop.
int StoppedStatus(const TerminalOutput& output) {
  const int error = output.OutputError();
  if (Interrupted() == Interruption::kReaderGone || error == EPIPE) return kExitReaderGone;
  return error != 0 ? kExitFailed : kExitStopped;
}

// Starts `job` and waits for its end. An interrupt or a failed write stops
// it the way the window's stop command does; false then.
bool RunJob(JobControl& jobs, Job job, const TerminalOutput& output) {
  StartJob(jobs, std::move(job));
  if (WaitForWorkersUnless(jobs, [&] { return MustStop(output); }) && !MustStop(output))
    return true;
  StopAllJobs(jobs);
  return false;
}

// What one run has: its jobs, the song list they fill and read, and how
// they reach the servers.
struct RunContext {
  JobControl& jobs;
  const SiteHosts& hosts;
  std::shared_ptr<SongList> songs;
  DownloadSettings settings;
};

// follow check: every followed anchor's new works into -o's folder, else
// the remembered one; then each anchor's check is remembered.
int CheckFollowed(const Options& options, RunContext& run, const TerminalPresenter& printer,
                  TerminalOutput& output) {
  const std::optional<std::filesystem::path> settingsFolder = SettingsFolder();
  const Settings settings = settingsFolder ? LoadSettings(*settingsFolder).settings : Settings{};
  if (settings.followed.empty()) {
    output.Message("quorrin-cli: 没有关注的主播（quorrin-cli follow add YYNUMBER）"_u8);
    return kExitNothing;
  }
  std::filesystem::path folder;
  if (options.downloadDir) {
    std::error_code error;
    folder = std::filesystem::absolute(*options.downloadDir, error);
    if (error) folder = *options.downloadDir;
  } else if (!settings.downloadFolder.empty()) {
    folder = PathFromUtf8(settings.downloadFolder);
  } else {
    output.Message("quorrin-cli: follow check needs -o DIR: no download folder is remembered"_u8);
    return kExitUsage;
  }
  if (const std::optional<FolderProblem> problem = PrepareDownloadFolder(folder)) {
    output.Message("quorrin-cli: "_u8 + FolderProblemText(*problem));
    return kExitUsage;
  }
  // A check with -o makes its folder the one a later check (the timer's) takes.
  if (options.downloadDir) {
    if (const std::string problem = RememberDownloadFolder(*settingsFolder, folder);
        !problem.empty())
      output.Message("quorrin-cli: "_u8 + Utf8(problem));
  }
  FollowCheckRequest request{{}, run.hosts.mainSite, run.hosts.shenquSite, folder, run.settings};
  for (const FollowedAnchor& anchor : settings.followed) request.anchors.push_back(anchor.yyNumber);
  request.remember = [&output, at = *settingsFolder](const std::vector<AnchorChecked>& anchors) {
    if (const std::string problem = RememberCheck(at, anchors); !problem.empty())
      output.Message("quorrin-cli: "_u8 + Utf8(problem));
  };
  const bool ran = RunJob(run.jobs, FollowCheckJob(std::move(request), run.songs), output);
  output.EndProgress();
  if (!ran) return StoppedStatus(output);

  const RunTally tally = printer.Tally();
  const bool checked = std::any_of(tally.anchors.begin(), tally.anchors.end(),
                                   [](const AnchorChecked& a) { return !a.failed; });
  if (!checked) return kExitNothing;
  return tally.sourceFailed || tally.downloadsFailed > 0 ? kExitFailed : kExitOk;
}

int HarvestAndDownload(const Options& options, RunContext& run, const TerminalPresenter& printer,
                       TerminalOutput& output) {
  if (options.source == Source::kFollowed) return CheckFollowed(options, run, printer, output);
  // The folder is made and checked before the first request, so that a
  // folder that cannot be used is told at once, not after the harvest.
  if (options.downloadDir) {
    if (const std::optional<FolderProblem> problem = PrepareDownloadFolder(*options.downloadDir)) {
      output.Message("quorrin-cli: "_u8 + FolderProblemText(*problem));
      return kExitUsage;
    }
  }
  HarvestRequest harvest{SourceOf(options, run.hosts), run.hosts.shenquSite, run.settings.proxy};
  if (!options.downloadDir) {
    if (!RunJob(run.jobs, HarvestJob(std::move(harvest), run.songs), output))
      return StoppedStatus(output);
    // Each failure was printed as it came.
    const RunTally harvested = printer.Tally();
    if (harvested.rows == 0) {
      if (!harvested.sourceFailed) output.Message("没有获取到神曲"_u8);
      return kExitNothing;
    }
    const Utf8& missing = harvested.rowsWithoutAddress;
    if (!missing.empty()) output.Message(missing);
    return harvested.sourceFailed || !missing.empty() ? kExitFailed : kExitOk;
  }

  // Absolute, so that the folder keeps the working folder's meaning of it.
  std::error_code error;
  std::filesystem::path folder = std::filesystem::absolute(*options.downloadDir, error);
  if (error) folder = *options.downloadDir;
  const DownloadChoice choice = options.onlyNew ? DownloadChoice::kOnlyNew : DownloadChoice::kAll;
  DownloadRequest download{choice, {}, folder, run.settings};
  // Each row downloads as soon as it resolves; with --name it takes the
  // template's name first.
  PipelineHooks hooks;
  if (options.nameTemplate.value != kDefaultNameTemplate)
    hooks.title = [nameTemplate = options.nameTemplate](const SongRow& row) {
      return Utf8ToLocal(ExpandNameTemplate(nameTemplate, LocalToUtf8(row.title),
                                            LocalToUtf8(row.workId), LocalToUtf8(row.number)));
    };
  const bool ran = RunJob(
      run.jobs, HarvestAndDownloadJob(std::move(harvest), std::move(download), run.songs, hooks),
      output);
  output.EndProgress();
  if (!ran) return StoppedStatus(output);
  // Each failure was printed as it came; a harvest of no rows downloads
  // nothing. The summary, printed as the job's message, names the failed rows.
  const RunTally tally = printer.Tally();
  if (tally.rows == 0) {
    if (!tally.sourceFailed) output.Message("没有获取到神曲"_u8);
    return kExitNothing;
  }
  return tally.sourceFailed || tally.downloadsFailed > 0 ? kExitFailed : kExitOk;
}

int Run(Options options, const SiteHosts& hosts) {
  OutputSettings settings;
  settings.json = options.json;
  settings.progress = !options.quiet;
  settings.live = StandardErrorIsTerminal();
  if (const int columns = StandardErrorColumns(); columns > 0) settings.columns = columns;
  TerminalOutput output(stdout, stderr, settings);
  // Standard input is read whole before the interrupt keys are caught, so
  // that until then Ctrl+C ends a program that waits for its input.
  bool inputFailed = false;
  if (options.workIdsFromInput) {
    WorkList list = ReadWorkList([] { return std::getc(stdin); });
    for (const Utf8& problem : list.problems) output.Message(problem);
    inputFailed = !list.problems.empty();
    options.workIds = std::move(list.ids);
  }
  std::unique_ptr<JobControl> jobs = CreateWorkerRegistry();
  CatchInterrupts([&jobs] { WakeWaiters(*jobs); });
  TerminalPresenter printer(output, [&jobs] { WakeWaiters(*jobs); });
  jobs->presenter = &printer;
  OpenForJobs(*jobs);
  RunContext run{*jobs, hosts, std::make_shared<SongList>(), DownloadSettingsOf(options)};
  int status = HarvestAndDownload(options, run, printer, output);
  // A line of standard input that named no work fails a run that went well.
  if (status == kExitOk && inputFailed) status = kExitFailed;
  // A row lost on the way out fails the run, also when it was the last one;
  // a closed pipe ends quietly, as other programs do.
  if (const int error = output.OutputError(); error != 0) {
    status = StoppedStatus(output);
    if (status == kExitFailed)
      output.Message("quorrin-cli: 无法写入标准输出："_u8 +
                     Utf8(std::string(std::strerror(error))));
  }
  JoinWorkersAndRelease(*jobs);
  return status;
}

}  // namespace
}  // namespace quorrin::cli

int main(int argc, char** argv) {
  using namespace quorrin;
  using namespace quorrin::cli;
  PrepareConsole();
  const SiteHosts compiled = CompiledHosts();
  const std::vector<Utf8> args = CommandLineArguments(argc, argv);
  if (IsFollowCommand(args)) return FollowMain(args, UsageText(compiled));
  const ParsedCommand parsed = ParseCommandLine(args);
  switch (parsed.action) {
    case ParsedCommand::kHelp: {
      const Utf8 usage = UsageText(compiled);
      std::fwrite(usage.data(), 1, usage.size(), stdout);
      return kExitOk;
    }
    case ParsedCommand::kVersion:
      std::fputs(ui::VersionText("quorrin-cli").c_str(), stdout);
      return kExitOk;
    case ParsedCommand::kBadUsage:
      // One line that says what was wrong, and where the rest is.
      std::fprintf(stderr, "quorrin-cli: %s\nTry 'quorrin-cli --help' for more information.\n",
                   parsed.error.value.c_str());
      return kExitUsage;
    case ParsedCommand::kRun:
      break;
  }
  return Run(parsed.options, HostsFor(parsed.options, compiled));
}
