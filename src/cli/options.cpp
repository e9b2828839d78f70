/*
 * Turns the terminal program's arguments into a ParsedCommand. ParseCommandLine reads options and
 * operands in one pass and checks each option's value with the helpers here. It then picks the
 * source from the first operand and checks how the options combine. Any error returns at once
 * through Bad as kBadUsage with a one-line message, and --help or --version end the pass, so later
 * arguments go unchecked. DownloadSettingsOf, RetryPolicyOf and HostsFor turn the resulting
 * Options into what a run uses, and UsageText builds the help from the same limits the checks use.
 */
#include "cli/options.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "cli/addresses.h"
#include "cli/work_list.h"
#include "webtext/path_text.h"

namespace quorrin::cli {
namespace {

// A whole number from `low` to `high` (both under 100), leading zeros aside.
std::optional<int> NumberIn(std::string_view value, int low, int high) {
  if (!AllDigits(value)) return std::nullopt;
  while (value.size() > 1 && value.front() == '0') value.remove_prefix(1);
  // Leading zeros go first and one zero is kept, so "007" reads as 7 and "0" as 0. More than two
  // digits left is out of range, since both bounds are under 100.
  if (value.size() > 2) return std::nullopt;
  const int n = std::stoi(std::string(value));
  if (n < low || n > high) return std::nullopt;
  return n;
}

// The value of --limit-rate as curl writes it: bytes a second, or with K, M
// or G (any case) kibibytes, mebibytes or gibibytes; at least kMinLimitRate.
std::optional<int64_t> RateOf(std::string_view value) {
  // A trailing K, M or G scales by 1024, 1048576 or 1073741824. Any other last byte leaves unit at
  // 1 and stays in place for AllDigits to judge.
  int64_t unit = 1;
  if (!value.empty()) {
    switch (value.back()) {
      case 'k':
      case 'K':
        unit = int64_t{1} << 10;
        break;
      case 'm':
      case 'M':
        unit = int64_t{1} << 20;
        break;
      case 'g':
      case 'G':
        unit = int64_t{1} << 30;
        break;
      default:
        break;
    }
    if (unit > 1) value.remove_suffix(1);
  }
  if (!AllDigits(value)) return std::nullopt;
  while (value.size() > 1 && value.front() == '0') value.remove_prefix(1);
  // At most 12 significant digits keeps stoll within a 64-bit integer.
  if (value.size() > 12) return std::nullopt;
  const int64_t rate = std::stoll(std::string(value)) * unit;
  // For example "500K" gives 500 * 1024 = 512000, but "1k" gives 1024, under 2048, and is refused.
  if (rate < kMinLimitRate) return std::nullopt;
  return rate;
}

// A proxy as libcurl takes it: "" (none), or [SCHEME://]HOST[:PORT] with an
// http, https or socks scheme, and nothing a blank or control byte could split.
bool ValidProxy(std::string_view proxy) {
  if (proxy.empty()) return true;
  for (char c : proxy) {
    // A space, control byte or DEL anywhere refuses the whole proxy.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  }
  const size_t scheme = proxy.find("://");
  if (scheme != std::string_view::npos) {
    const std::string_view name = proxy.substr(0, scheme);
    if (name != "http" && name != "https" && name != "socks4" && name != "socks4a" &&
        name != "socks5" && name != "socks5h")
      return false;
    // Only a listed scheme name may come before "://"; the check below then applies to what
    // follows it.
    proxy.remove_prefix(scheme + 3);
  }
  return !proxy.empty() && proxy.front() != '/' && proxy.front() != ':';
}

// The result keeps default Options, and only action and error carry the failure.
ParsedCommand Bad(std::string message) {
  ParsedCommand parsed;
  parsed.action = ParsedCommand::kBadUsage;
  parsed.error = Utf8(std::move(message));
  return parsed;
}

}  // namespace

ParsedCommand ParseCommandLine(const std::vector<Utf8>& args) {
  ParsedCommand parsed;
  Options& o = parsed.options;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  // Holds every value-taking option seen except -o and --download, so a repeat is caught. The
  // combination checks after the loop also use it to tell whether --name was actually given.
  std::set<std::string> given;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i].value;
    // After "--", a lone "-", or anything not starting with '-' is an operand. This is how "get -"
    // reaches the source checks.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value" or "--name value" for the options that take a value.
    const size_t equals = arg.find('=');
    // The split is at the first '=', so "--jobs=3" is name "--jobs" with value "3", and
    // "--name=a=b" keeps "a=b".
    const std::string name = arg.substr(0, equals);
    std::optional<std::string> value;
    if (equals != std::string::npos) value = arg.substr(equals + 1);
    const bool takesValue = name == "--download" || name == "-o" || name == "--site" ||
                            name == "--proxy" || name == "--jobs" || name == "--retries" ||
                            name == "--name" || name == "--limit-rate";
    if (takesValue && !value) {
      if (i + 1 == args.size()) return Bad(name + " needs a value");
      // The next argument is taken whatever it looks like, so "--name -q" uses "-q" as the
      // template.
      value = args[++i].value;
    }
    // A flag written with '=' is refused here, e.g. "--json=1", before the name is looked up.
    if (!takesValue && value) return Bad(name + " takes no value");
    // An option with a value is given once (-o and --download say more).
    if (takesValue && name != "-o" && name != "--download" && !given.insert(name).second)
      return Bad(name + " given twice");

    if (name == "--help" || name == "-h") {
      parsed.action = ParsedCommand::kHelp;
      return parsed;
    }
    if (name == "--version") {
      parsed.action = ParsedCommand::kVersion;
      return parsed;
    }
    if (name == "--download" || name == "-o") {
      // -o and --download fill the same field, so two of them in any mix are caught by the field
      // already being set.
      if (o.downloadDir) return Bad(name + " given twice (-o is --download)");
      if (value->empty()) return Bad(name + " needs a folder");
      o.downloadDir = PathFromUtf8(Utf8(*value));
    } else if (name == "--jobs") {
      const std::optional<int> transfers = NumberIn(*value, 1, kMaxTransfers);
      if (!transfers)
        return Bad("--jobs needs a number from 1 to " + std::to_string(kMaxTransfers) + ", not \"" +
                   *value + "\"");
      o.transfers = *transfers;
    } else if (name == "--retries") {
      const std::optional<int> retries = NumberIn(*value, 0, kMaxRetries);
      if (!retries)
        return Bad("--retries needs a number from 0 to " + std::to_string(kMaxRetries) +
                   ", not \"" + *value + "\"");
      o.retries = *retries;
    } else if (name == "--limit-rate") {
      const std::optional<int64_t> rate = RateOf(*value);
      if (!rate)
        return Bad("--limit-rate needs bytes a second such as 500K or 2M, at least 2K, not \"" +
                   *value + "\"");
      o.limitRate = *rate;
    } else if (name == "--name") {
      // NameTemplateProblem gives an empty string for a good template, else the message to report.
      if (const std::string problem = NameTemplateProblem(*value); !problem.empty())
        return Bad(problem);
      o.nameTemplate = Utf8(*value);
    } else if (name == "--site") {
      if (!ValidSite(*value)) return Bad("--site needs HOST or HOST:PORT, not \"" + *value + "\"");
      o.site = *value;
    } else if (name == "--proxy") {
      if (!ValidProxy(*value))
        return Bad("--proxy needs [SCHEME://]HOST[:PORT] or \"\", not \"" + *value + "\"");
      o.proxy = *value;
    } else if (name == "--only-new") {
      o.onlyNew = true;
    } else if (name == "--json") {
      o.json = true;
    } else if (name == "--quiet" || name == "-q") {
      o.quiet = true;
    } else {
      return Bad("unknown option " + name);
    }
  }

  if (operands.empty()) return Bad("no source given");
  const std::string& source = operands[0];
  // Counts the operands the source uses; the first one beyond that is reported as unexpected
  // below.
  size_t expected = 1;
  if (source == "home") {
    o.source = Source::kHome;
  } else if (source == "daily") {
    o.source = Source::kDaily;
  } else if (source == "monthly") {
    o.source = Source::kMonthly;
  } else if (source == "anchor") {
    o.source = Source::kAnchor;
    if (operands.size() < 2) return Bad("anchor needs a YY number");
    // Only digits are checked here, so an empty string passes as far as AllDigits allows.
    if (!AllDigits(operands[1])) return Bad("a YY number has only digits: \"" + operands[1] + "\"");
    o.anchorNumber = Utf8(operands[1]);
    expected = 2;
  } else if (source == "get") {
    o.source = Source::kNamedWorks;
    if (operands.size() < 2) return Bad("get needs work IDs or play addresses, or -");
    // All operands belong to get, so none can be unexpected.
    expected = operands.size();
    // "-" is accepted only as get's single operand; mixed with IDs it is refused in the loop
    // below.
    if (operands.size() == 2 && operands[1] == "-") {
      o.workIdsFromInput = true;
    } else {
      for (size_t i = 1; i < operands.size(); ++i) {
        if (operands[i] == "-") return Bad("get - reads standard input and takes nothing else");
        std::optional<std::string> id = WorkIdOfOperand(operands[i]);
        if (!id) return Bad("not a work ID or play address: \"" + operands[i] + "\"");
        o.workIds.push_back(std::move(*id));
      }
    }
  } else if (source == "follow" && operands.size() >= 2 && operands[1] == "check") {
    // Into -o's folder, else the one the settings remember: checked when run.
    o.source = Source::kFollowed;
    expected = 2;
  } else {
    return Bad("unknown source \"" + source + "\"");
  }
  // For example "daily extra" has expected 1 and reports "extra".
  if (operands.size() > expected) return Bad("unexpected \"" + operands[expected] + "\"");
  if (o.onlyNew && !o.downloadDir) return Bad("--only-new needs -o or --download");
  // For follow check, naming is fixed to titles and the new works are chosen by the run itself. So
  // --only-new and a given --name are refused, even though nameTemplate still holds its default.
  if (o.source == Source::kFollowed && (o.onlyNew || given.count("--name")))
    return Bad("follow check takes only the new works, under their titles");
  if (given.count("--name") && !o.downloadDir) return Bad("--name needs -o or --download");
  parsed.action = ParsedCommand::kRun;
  return parsed;
}

RetryPolicy RetryPolicyOf(int retries) {
  RetryPolicy policy;
  // Drops whatever pauses RetryPolicy starts with, so the count follows retries alone: 3 gives 1
  // s, 3 s, 3 s; 0 gives none.
  policy.pauses.clear();
  for (int k = 0; k < retries; ++k)
    policy.pauses.push_back(k == 0 ? std::chrono::seconds(1) : std::chrono::seconds(3));
  return policy;
}

DownloadSettings DownloadSettingsOf(const Options& options) {
  // Fields not set here keep the DownloadSettings defaults.
  DownloadSettings settings;
  settings.proxy = options.proxy;
  settings.transfers = options.transfers;
  settings.retry = RetryPolicyOf(options.retries);
  settings.limitRate = options.limitRate;
  return settings;
}

SiteHosts HostsFor(const Options& options, const SiteHosts& compiled) {
  // Without --site the build's hosts pass through unchanged. With it, only the main and shenqu
  // sites move, and any other host field is kept.
  if (!options.site) return compiled;
  SiteHosts hosts = compiled;
  hosts.mainSite = *options.site;
  hosts.shenquSite = *options.site;
  return hosts;
}

Utf8 UsageText(const SiteHosts& compiled) {
  // The limits and host names are spliced in from the same constants the checks use, so the help
  // matches what the parser accepts.
  return Utf8(
      "Usage: quorrin-cli [OPTIONS] home|daily|monthly\n"
      "       quorrin-cli [OPTIONS] anchor YYNUMBER\n"
      "       quorrin-cli [OPTIONS] get ID|PLAY-ADDRESS...\n"
      "       quorrin-cli [OPTIONS] get -\n"
      "       quorrin-cli follow add|remove YYNUMBER...\n"
      "       quorrin-cli follow list [--json]\n"
      "       quorrin-cli [OPTIONS] follow check\n"
      "\n"
      "Collects the shenqu works of one source from the YY platform and prints one\n"
      "line per work as it resolves: number, title, play address, download address\n"
      "and work ID, separated by tabs (a tab or line break inside a field becomes a\n"
      "space). Works are asked for 300 ms apart, as the window program does.\n"
      "\n"
      "Sources:\n"
      "  home                the shenqu front page\n"
      "  daily               the daily chart\n"
      "  monthly             the monthly chart\n"
      "  anchor YYNUMBER     every work of the anchor with that YY number\n"
      "  get ID|PLAY-ADDRESS...\n"
      "                      the works named, in that order: a work ID (letters,\n"
      "                      digits, _ and -) or a play address\n"
      "                      http(s)://HOST/play/id_ID.html, whose work is then\n"
      "                      asked for at the run's shenqu site\n"
      "  get -               the same, one per line from standard input (blank\n"
      "                      lines skipped; at most " +
      std::to_string(kMaxWorkLines) + " lines of " + std::to_string(kMaxWorkLineBytes) +
      " bytes); a\n"
      "                      line that names no work is told and fails the run\n"
      "\n"
      "Followed anchors:\n"
      "  follow add YYNUMBER...     follow these anchors\n"
      "  follow remove YYNUMBER...  follow them no more\n"
      "  follow list                print the followed anchors, one line each: YY\n"
      "                             number, works, new works at the last check and\n"
      "                             the last check (UTC, ISO 8601; - for never),\n"
      "                             separated by tabs; with --json one JSON array\n"
      "                             of objects with the keys yyNumber, works, new\n"
      "                             and lastCheck\n"
      "  follow check               walk every followed anchor's listing and\n"
      "                             download only the works the download folder\n"
      "                             does not hold: -o DIR, else the folder the\n"
      "                             settings remember; a work already saved costs\n"
      "                             no request beyond its listing page. Exit status\n"
      "                             1 when an anchor or a row failed, 3 when no\n"
      "                             anchor could be checked\n"
      "  The list is kept in the settings file quorrin.ini, which the window shares:\n"
      "  in $QUORRIN_CONFIG_DIR when set, else in $XDG_CONFIG_HOME/quorrin or\n"
      "  ~/.config/quorrin (Windows: beside the program when a quorrin.ini is\n"
      "  there, else %APPDATA%\\Quorrin). A YY number that is not 1 to 20 digits,\n"
      "  is followed already (add) or is not followed (remove) is told and makes\n"
      "  the exit status 1, as does a settings file that cannot be written; the\n"
      "  other numbers still count.\n"
      "\n"
      "Options:\n"
      "  -o, --download DIR  then download every row's video into DIR, named in row\n"
      "                      order; DIR is created with its parents and checked\n"
      "                      before the first request\n"
      "  --only-new          with -o: skip the works that DIR's index\n"
      "                      (.quorrin-index) records as saved\n"
      "  --jobs N            download N videos at once, 1 to " +
      std::to_string(kMaxTransfers) + " (default " + std::to_string(kDefaultTransfers) +
      ");\n"
      "                      --jobs 1 downloads them one after another\n"
      "  --retries N         try a transfer that failed for a passing reason (a\n"
      "                      broken connection, 5xx, 429) N more times, 0 to " +
      std::to_string(kMaxRetries) + "\n                      (default " +
      std::to_string(kDefaultRetries) +
      "), after 1 s, then 3 s each\n"
      "  --limit-rate RATE   receive at most RATE bytes a second in all, whatever\n"
      "                      the transfers at once: 500K, 2M, 1G (1024-based, as\n"
      "                      curl takes them); at least 2K\n"
      "  --name TEMPLATE     with -o: name each file from the fields {title}, {id}\n"
      "                      and {number} (default {title}); the name is made\n"
      "                      safe and unique as a title is, and .mp4 is added\n"
      "  --json              print one JSON object per row instead, with the keys\n"
      "                      number, title, playAddress, downloadAddress, workId\n"
      "  -q, --quiet         no download progress on standard error\n"
      "  --site HOST[:PORT]  take the platform's main and shenqu sites from HOST,\n"
      "                      a mirror, instead of " +
      compiled.mainSite + " and " + compiled.shenquSite +
      "\n"
      "  --proxy URL         send every request through the proxy URL\n"
      "                      ([http://]HOST:PORT, https:// or socks5://...);\n"
      "                      --proxy \"\" connects directly. Without it the\n"
      "                      proxy comes from http_proxy, https_proxy, all_proxy\n"
      "                      and no_proxy, else from the system's settings\n"
      "  -h, --help          show this text\n"
      "  --version           show the version\n"
      "\n"
      "Messages and download progress go to standard error.\n"
      "\n"
      "Examples:\n"
      "  quorrin-cli get 1001 http://" +
      compiled.shenquSite +
      "/play/id_1002.html\n"
      "  quorrin-cli -o videos --jobs 2 get 1001 1002\n"
      "  quorrin-cli --only-new -o videos get - < works.txt\n"
      "\n"
      "Exit status:\n"
      "  0    every row harvested, every download saved or skipped\n"
      "  1    some row failed: a work without a download address, a download that\n"
      "       failed (the summary names them), a listing page that gave nothing,\n"
      "       or a line of standard input that named no work (get -), or standard\n"
      "       output could not be written\n"
      "  2    bad usage, or a download folder that cannot be made or written\n"
      "  3    nothing could be harvested (the reason is printed)\n"
      "  130  stopped by Ctrl+C, SIGTERM or SIGHUP; no part file is left behind\n"
      "  141  the reader of standard output went away (quorrin-cli daily | head -1)\n");
}

}  // namespace quorrin::cli
