/*
 * Parses, runs and prints the follow subcommands that add, remove or list followed anchors in the
 * settings store. FollowMain drops the leading "follow" and hands the rest to ParseFollowCommand,
 * which gives a FollowCommand or a one-line error. RunFollowCommand then loads the settings,
 * applies the action and saves only when something changed. FollowMain writes the messages to
 * standard error and the result to standard output. The exit status is 0 on success, 1 when
 * anything was refused or could not be saved or written, and 2 for a bad command line.
 */
#include "cli/follow_commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ui/settings_folder.h"

namespace quorrin::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

// A result with no command, which FollowMain reports as bad usage with status 2.
ParsedFollow Bad(std::string message) {
  ParsedFollow parsed;
  parsed.error = Utf8(std::move(message));
  return parsed;
}

bool IsFollowing(const Settings& settings, const std::string& yyNumber) {
  return std::any_of(settings.followed.begin(), settings.followed.end(),
                     [&](const FollowedAnchor& a) { return a.yyNumber == yyNumber; });
}

Utf8 Told(const std::string& text) {
  return Utf8("quorrin-cli: " + text);
}

// Why `yyNumber` cannot be added; empty when it can.
std::string AddProblem(const Settings& settings, const std::string& yyNumber) {
  if (!IsYyNumber(yyNumber)) return "not a YY number (1 to 20 digits): \"" + yyNumber + "\"";
  if (IsFollowing(settings, yyNumber)) return "already following " + yyNumber;
  if (settings.followed.size() >= kMaxFollowedAnchors)
    return "cannot follow " + yyNumber + ": the list is full (" +
           std::to_string(kMaxFollowedAnchors) + " anchors)";
  return {};
}

// The day (year, month, day) of a count of days since 1970-01-01, in the
// proleptic Gregorian calendar, by whole eras of 400 years.
void CivilDay(int64_t days, int64_t& year, int& month, int& day) {
  // Traced for 0: days becomes 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306 and
  // monthFromMarch 10. That gives day 1, month 1 and year 369 + 1600 + 1 = 1970.
  days += 719468;  // from 0000-03-01, so that a leap day ends its year
  // Subtracting 146096 before dividing makes a negative count round down rather than toward zero,
  // so days before 0000-03-01 fall in era -1 or earlier.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

bool IsFollowCommand(const std::vector<Utf8>& args) {
  // "follow check" runs jobs, as the sources do: the options' parser takes it.
  const bool check = args.size() > 1 && args[1].value == "check";
  return !args.empty() && args[0].value == "follow" && !check;
}

ParsedFollow ParseFollowCommand(const std::vector<Utf8>& args) {
  FollowCommand command;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (const Utf8& arg : args) {
    const std::string& a = arg.value;
    // A lone "-" is under two characters and so counts as an operand. Options may come before or
    // after the operands; everything after "--" is an operand.
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      operands.push_back(a);
    } else if (a == "--") {
      optionsEnded = true;
    } else if (a == "--help" || a == "-h") {
      // --help is taken as soon as it is seen, whatever the operands are, but an unknown option
      // earlier in the list is reported instead.
      command.action = FollowCommand::kHelp;
      return {command, {}};
    } else if (a == "--json") {
      command.json = true;
    } else {
      // For "--color=auto" only "--color" is named.
      return Bad("unknown option " + a.substr(0, a.find('=')) + " for follow");
    }
  }
  if (operands.empty()) return Bad("follow needs add, remove or list");
  const std::string& name = operands[0];
  if (name == "add" || name == "remove") {
    command.action = name == "add" ? FollowCommand::kAdd : FollowCommand::kRemove;
    if (operands.size() < 2) return Bad("follow " + name + " needs YY numbers");
    // This is checked after the operand count, so "add --json" reports the missing YY numbers
    // first.
    if (command.json) return Bad("--json goes with follow list");
    command.yyNumbers.assign(operands.begin() + 1, operands.end());
  } else if (name == "list") {
    command.action = FollowCommand::kList;
    if (operands.size() > 1) return Bad("unexpected \"" + operands[1] + "\"");
  } else {
    return Bad("unknown follow command \"" + name + "\"");
  }
  return {command, {}};
}

FollowOutcome RunFollowCommand(const FollowCommand& command,
                               const std::optional<std::filesystem::path>& settingsFolder) {
  FollowOutcome outcome;
  if (command.action == FollowCommand::kHelp) return outcome;
  if (!settingsFolder) {
    outcome.status = kExitRefused;
    outcome.messages.push_back(Told("no folder for the settings: set QUORRIN_CONFIG_DIR"));
    return outcome;
  }
  Settings settings = LoadSettings(*settingsFolder).settings;
  if (command.action == FollowCommand::kList) {
    outcome.out = FollowedList(settings.followed, command.json);
    return outcome;
  }
  bool changed = false;
  // Each number is checked against the settings as changed so far. "add 5 5" adds 5 once and
  // refuses the second as already followed; the status becomes 1, but the first still counts.
  for (const std::string& yy : command.yyNumbers) {
    std::string problem;
    if (command.action == FollowCommand::kAdd) {
      problem = AddProblem(settings, yy);
      if (problem.empty()) Follow(settings, yy);
    } else if (!IsYyNumber(yy)) {
      problem = "not a YY number (1 to 20 digits): \"" + yy + "\"";
    } else if (!Unfollow(settings, yy)) {
      problem = "not following " + yy;
    }
    if (problem.empty()) {
      changed = true;
    } else {
      outcome.status = kExitRefused;
      outcome.messages.push_back(Told(problem));
    }
  }
  // Nothing is written when every number was refused. A failed save sets the status to 1 even
  // though the changes were made in memory.
  if (changed) {
    if (const std::string failed = SaveSettings(*settingsFolder, settings); !failed.empty()) {
      outcome.status = kExitRefused;
      outcome.messages.push_back(Told(failed));
    }
  }
  return outcome;
}

std::string IsoUtc(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t inDay = seconds % 86400;
  // Division truncates toward zero, so -1 second gives days 0 and inDay -1. Stepping one day back
  // yields 86399 and "1969-12-31T23:59:59Z".
  if (inDay < 0) {
    inDay += 86400;
    --days;
  }
  int64_t year = 0;
  int month = 0, day = 0;
  CivilDay(days, year, month, day);
  char out[64];
  std::snprintf(out, sizeof out, "%04lld-%02d-%02dT%02d:%02d:%02dZ", static_cast<long long>(year),
                month, day, static_cast<int>(inDay / 3600), static_cast<int>(inDay / 60 % 60),
                static_cast<int>(inDay % 60));
  return out;
}

std::string FollowedList(const std::vector<FollowedAnchor>& followed, bool json) {
  std::string out = json ? "[" : "";
  for (const FollowedAnchor& a : followed) {
    // A lastCheck of 0 or less counts as never checked: null in JSON, "-" in text.
    const std::string lastCheck = a.lastCheck > 0 ? IsoUtc(a.lastCheck) : std::string();
    if (json) {
      // out starts as "[", so a comma precedes every object but the first. An empty list gives
      // "[]\n" in JSON and empty text otherwise.
      if (out.size() > 1) out += ",";
      // A YY number is digits alone: it needs no escaping.
      out += "{\"yyNumber\":\"" + a.yyNumber + "\",\"works\":" + std::to_string(a.works) +
             ",\"new\":" + std::to_string(a.newAtLastCheck) +
             ",\"lastCheck\":" + (lastCheck.empty() ? "null" : "\"" + lastCheck + "\"") + "}";
    } else {
      out += a.yyNumber + "\t" + std::to_string(a.works) + "\t" + std::to_string(a.newAtLastCheck) +
             "\t" + (lastCheck.empty() ? "-" : lastCheck) + "\n";
    }
  }
  if (json) out += "]\n";
  return out;
}

int FollowMain(const std::vector<Utf8>& args, const Utf8& usage) {
  const ParsedFollow parsed =
      ParseFollowCommand(std::vector<Utf8>(args.begin() + (args.empty() ? 0 : 1), args.end()));
  if (!parsed.command) {
    std::fprintf(stderr, "quorrin-cli: %s\nTry 'quorrin-cli --help' for more information.\n",
                 parsed.error.value.c_str());
    return kExitUsage;
  }
  if (parsed.command->action == FollowCommand::kHelp) {
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    return kExitOk;
  }
  FollowOutcome outcome = RunFollowCommand(*parsed.command, SettingsFolder());
  for (const Utf8& message : outcome.messages) std::fprintf(stderr, "%s\n", message.value.c_str());
  std::fwrite(outcome.out.data(), 1, outcome.out.size(), stdout);
  // Output is buffered, so a failed write to standard output may only show here. It sets the
  // status to 1 after the messages have already gone to standard error.
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "quorrin-cli: 无法写入标准输出：%s\n", std::strerror(errno));
    return kExitRefused;
  }
  return outcome.status;
}

}  // namespace quorrin::cli
