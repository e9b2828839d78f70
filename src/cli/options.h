// The terminal program's command line: one source, and what to do with the
// rows it gives.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/name_template.h"
#include "download/download_job.h"
#include "ui/hosts.h"
#include "webtext/text.h"

namespace quorrin::ui {
struct App;
}

namespace quorrin::cli {

// kFollowed: "follow check", every followed anchor's new works.
enum class Source { kHome, kDaily, kMonthly, kAnchor, kNamedWorks, kFollowed };

// Tries of a failed transfer after the first, unless told otherwise.
inline constexpr int kDefaultRetries = 2;
inline constexpr int kMaxRetries = 10;
// The lowest --limit-rate: slower, a transfer would trip the stall time-out
// (under 1 KB/s for 60 s).
inline constexpr int64_t kMinLimitRate = 2048;

// The pauses of `retries` tries after the first: 1 s, then 3 s each.
RetryPolicy RetryPolicyOf(int retries);

struct Options {
  Source source = Source::kHome;
  Utf8 anchorNumber;  // digits, for kAnchor
  // For kNamedWorks: the works named on the command line, in their order, or
  // (get -) none there, as they are read from standard input.
  std::vector<std::string> workIds;
  bool workIdsFromInput = false;
  std::optional<std::filesystem::path> downloadDir;  // -o, --download DIR
  int transfers = kDefaultTransfers;                 // --jobs N
  int retries = kDefaultRetries;                     // --retries N
  Utf8 nameTemplate = Utf8(kDefaultNameTemplate);    // --name TEMPLATE
  int64_t limitRate = 0;                             // --limit-rate RATE, bytes a second; 0: none
  bool onlyNew = false;
  bool json = false;
  bool quiet = false;
  std::optional<std::string> site;  // --site HOST[:PORT]
  // --proxy URL: every request through that proxy; "" for none. Unset: the
  // system's proxy.
  std::optional<std::string> proxy;
};

struct ParsedCommand {
  enum Action { kRun, kHelp, kVersion, kBadUsage } action = kBadUsage;
  Options options;
  Utf8 error;  // for kBadUsage: what was wrong, one line
};

ParsedCommand ParseCommandLine(const std::vector<Utf8>& args);

// How the run's jobs transfer: the proxy, the transfers at once, the tries
// and the rate limit.
DownloadSettings DownloadSettingsOf(const Options& options);

// The hosts a run talks to: the build's, or both sites on the --site host.
SiteHosts HostsFor(const Options& options, const SiteHosts& compiled);

// The --help text; `compiled` names the build's sites.
Utf8 UsageText(const SiteHosts& compiled);

}  // namespace quorrin::cli
