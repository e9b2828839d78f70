// quorrin-cli follow add|remove|list: the anchors the user follows, kept in
// the settings store (ui/settings.h) that the window shares.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ui/settings.h"
#include "webtext/text.h"

namespace quorrin::cli {

// Whether the command line is a follow command: its first argument is "follow".
bool IsFollowCommand(const std::vector<Utf8>& args);

struct FollowCommand {
  enum Action { kAdd, kRemove, kList, kHelp } action = kList;
  std::vector<std::string> yyNumbers;  // for kAdd and kRemove, as typed
  bool json = false;                   // for kList
};

struct ParsedFollow {
  std::optional<FollowCommand> command;
  Utf8 error;  // without a command: what was wrong, one line
};

// The command the arguments after "follow" give.
ParsedFollow ParseFollowCommand(const std::vector<Utf8>& args);

// What a follow command did: the exit status, what goes to standard output,
// and the messages for standard error, one line each.
struct FollowOutcome {
  int status = 0;
  std::string out;
  std::vector<Utf8> messages;
};

// Runs `command` on the settings in `settingsFolder` (none: no folder could
// be found). Adds and removes each YY number in turn; one that is refused
// is told and makes the status 1, the others still count.
FollowOutcome RunFollowCommand(const FollowCommand& command,
                               const std::optional<std::filesystem::path>& settingsFolder);

// "YYYY-MM-DDTHH:MM:SSZ" for seconds since 1970 (UTC).
std::string IsoUtc(int64_t seconds);
// The followed anchors as follow list prints them: a line each, "YY number,
// works, new at last check, last check (or -)" separated by tabs; or with
// `json` one JSON array of objects with the keys yyNumber, works, new and
// lastCheck (null when never checked).
std::string FollowedList(const std::vector<FollowedAnchor>& followed, bool json);

// The whole of a follow command line: parsed, run on the user's settings
// and printed. `usage` is the --help text. Gives the exit status.
int FollowMain(const std::vector<Utf8>& args, const Utf8& usage);

}  // namespace quorrin::cli
