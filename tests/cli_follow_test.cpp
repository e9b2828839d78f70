// quorrin-cli follow add|remove|list: its command line, its runs on a
// settings store in a temporary folder, and what follow list prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/follow_commands.h"
#include "support/temp_folder.h"
#include "ui/settings.h"

namespace quorrin::cli {
namespace {

namespace fs = std::filesystem;

// Each plain string becomes a Utf8 argument, the form the follow parser takes; an empty list gives
// an empty vector, which the parser must also handle.
std::vector<Utf8> Args(const std::vector<std::string>& args) {
  std::vector<Utf8> out;
  for (const auto& a : args) out.emplace_back(a);
  return out;
}

// Each argument is put in brackets so that empty arguments and spaces show in a failure message:
// {"add", "--", "-1"} is shown as [add][--][-1].
std::string Shown(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) out += "[" + a + "]";
  return out;
}

// Only the first argument decides: "follow" in a later place does not count, and an empty command
// line is not a follow command.
TEST(FollowCommand, IsTheFirstArgument) {
  EXPECT_TRUE(IsFollowCommand(Args({"follow", "list"})));
  EXPECT_FALSE(IsFollowCommand(Args({"anchor", "follow"})));
  EXPECT_FALSE(IsFollowCommand(Args({})));
}

// Parsing checks only the shape of the command. Numbers come through as written, "--json" may
// stand before or after "list", "--" makes a dash-led word like "-1" a number, and "--help" or
// "-h" gives kHelp even after an action.
TEST(FollowCommand, ParsesItsActions) {
  struct Case {
    std::vector<std::string> args;
    FollowCommand::Action action;
    std::vector<std::string> yyNumbers;
    bool json;
  };
  const Case cases[] = {
      {{"add", "123", "456"}, FollowCommand::kAdd, {"123", "456"}, false},
      {{"remove", "123"}, FollowCommand::kRemove, {"123"}, false},
      // Bad numbers are the run's to refuse, one by one.
      {{"add", "12a"}, FollowCommand::kAdd, {"12a"}, false},
      {{"list"}, FollowCommand::kList, {}, false},
      {{"--json", "list"}, FollowCommand::kList, {}, true},
      {{"list", "--json"}, FollowCommand::kList, {}, true},
      {{"add", "--", "-1"}, FollowCommand::kAdd, {"-1"}, false},
      {{"add", "--help"}, FollowCommand::kHelp, {}, false},
      {{"-h"}, FollowCommand::kHelp, {}, false},
  };
  for (const auto& c : cases) {
    const ParsedFollow p = ParseFollowCommand(Args(c.args));
    // ASSERT rather than EXPECT, so that a failed parse never reaches the dereferences below; the
    // parser's own error is printed with the arguments.
    ASSERT_TRUE(p.command) << Shown(c.args) << ": " << p.error.value;
    EXPECT_EQ(p.command->action, c.action) << Shown(c.args);
    EXPECT_EQ(p.command->yyNumbers, c.yyNumbers) << Shown(c.args);
    EXPECT_EQ(p.command->json, c.json) << Shown(c.args);
  }
}

// A misuse gives no command and exactly one message. A word starting with a dash, even "-5", is an
// option unless it follows "--", and "remove --" has no numbers left.
TEST(FollowCommand, BadUsageSaysWhatWasWrong) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{}, "follow needs add, remove or list"},
      {{"add"}, "follow add needs YY numbers"},
      {{"remove", "--"}, "follow remove needs YY numbers"},
      {{"list", "123"}, "unexpected \"123\""},
      {{"add", "123", "--json"}, "--json goes with follow list"},
      {{"check"}, "unknown follow command \"check\""},
      {{"list", "--jobs=2"}, "unknown option --jobs for follow"},
      {{"add", "-5"}, "unknown option -5 for follow"},
  };
  for (const auto& c : cases) {
    const ParsedFollow p = ParseFollowCommand(Args(c.args));
    EXPECT_FALSE(p.command) << Shown(c.args);
    EXPECT_EQ(p.error.value, c.error) << Shown(c.args);
  }
}

// The anchor's second value is its last check in seconds, printed last. Zero prints "-" in text
// and null in JSON, e.g. 87654321. An empty list prints nothing as text but "[]" and a line break
// as JSON.
TEST(FollowCommand, ListPrintsTabsOrJson) {
  const std::vector<FollowedAnchor> followed = {{"28581146", 1765600000, 12, 1},
                                                {"87654321", 0, 0, 0}};
  EXPECT_EQ(FollowedList(followed, false),
            "28581146\t12\t1\t2025-12-13T04:26:40Z\n"
            "87654321\t0\t0\t-\n");
  EXPECT_EQ(FollowedList(followed, true),
            "[{\"yyNumber\":\"28581146\",\"works\":12,\"new\":1,"
            "\"lastCheck\":\"2025-12-13T04:26:40Z\"},"
            "{\"yyNumber\":\"87654321\",\"works\":0,\"new\":0,\"lastCheck\":null}]\n");
  EXPECT_EQ(FollowedList({}, false), "");
  EXPECT_EQ(FollowedList({}, true), "[]\n");
}

// Seconds since 1970 go to a UTC date with the Gregorian leap rule. 2000 is divisible by 400 and
// has February 29, so 951782400 is that day. 2100 is divisible by 100 only, so 4107542400 is March
// 1.
TEST(FollowCommand, IsoUtcCountsTheCalendar) {
  const std::pair<int64_t, std::string> cases[] = {
      {1, "1970-01-01T00:00:01Z"},
      {951782399, "2000-02-28T23:59:59Z"},
      {951782400, "2000-02-29T00:00:00Z"},   // a leap day of a century divisible by 400
      {4107542400, "2100-03-01T00:00:00Z"},  // 2100 has none
      {253402300799, "9999-12-31T23:59:59Z"},
  };
  for (const auto& [seconds, iso] : cases) EXPECT_EQ(IsoUtc(seconds), iso) << seconds;
}

// A settings store in a fresh temporary folder. Run fails the test when its arguments do not
// parse, and then returns an empty outcome so the step's own checks fail instead of crashing.
struct Store : test::TempFolder {
  Store() : test::TempFolder("quorrin-follow-") {}
  FollowOutcome Run(const std::vector<std::string>& args) {
    const ParsedFollow p = ParseFollowCommand(Args(args));
    EXPECT_TRUE(p.command) << p.error.value;
    return p.command ? RunFollowCommand(*p.command, path) : FollowOutcome{};
  }
  // Loads the store again from disk, so the check sees what the run saved, not what it held in
  // memory.
  std::vector<std::string> Followed() const {
    std::vector<std::string> out;
    for (const auto& a : LoadSettings(path).settings.followed) out.push_back(a.yyNumber);
    return out;
  }
};

std::vector<std::string> Messages(const FollowOutcome& outcome) {
  std::vector<std::string> out;
  for (const auto& m : outcome.messages) out.push_back(m.value);
  return out;
}

// The steps share one store, so each starts from the list the step before left. In the second step
// 789 is added once, and its repeat is "already following". Any refusal makes the status 1, while
// the good numbers are still saved, in order.
TEST(FollowCommand, EachNumberIsTakenOrRefusedInTurn) {
  struct Step {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> messages;
    std::vector<std::string> followed;  // after the step
  };
  const Step steps[] = {
      {{"add", "123", "456"}, 0, {}, {"123", "456"}},
      {{"add", "456", "12a", "789", "789", "123456789012345678901"},
       1,
       {"quorrin-cli: already following 456",
        "quorrin-cli: not a YY number (1 to 20 digits): \"12a\"",
        "quorrin-cli: already following 789",
        "quorrin-cli: not a YY number (1 to 20 digits): \"123456789012345678901\""},
       {"123", "456", "789"}},
      {{"remove", "456", "999"}, 1, {"quorrin-cli: not following 999"}, {"123", "789"}},
      {{"remove", "123", "789"}, 0, {}, {}},
  };
  Store store;
  for (const auto& s : steps) {
    const FollowOutcome outcome = store.Run(s.args);
    EXPECT_EQ(outcome.status, s.status) << Shown(s.args);
    EXPECT_EQ(Messages(outcome), s.messages) << Shown(s.args);
    EXPECT_EQ(outcome.out, "") << Shown(s.args);
    EXPECT_EQ(store.Followed(), s.followed) << Shown(s.args);
  }
}

// Settings are written directly and then "add" runs, so "add" must keep the fields it does not
// touch. Those are the folder, transfers and the first anchor's counts. List prints in stored
// order.
TEST(FollowCommand, ListReadsTheStoreAndKeepsWhatTheWindowRemembers) {
  Store store;
  EXPECT_EQ(store.Run({"list"}).out, "");
  Settings settings;
  settings.downloadFolder = Utf8(std::string("/home/用户/神曲"));
  settings.transfers = 3;
  settings.followed = {{"28581146", 1765600000, 12, 1}};
  ASSERT_EQ(SaveSettings(store.path, settings), "");
  ASSERT_EQ(store.Run({"add", "87654321"}).status, 0);
  const FollowOutcome list = store.Run({"list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, "28581146\t12\t1\t2025-12-13T04:26:40Z\n87654321\t0\t0\t-\n");
  // The added anchor holds only its number; its other fields are zero, which list shows as 0, 0
  // and "-".
  settings.followed.push_back({"87654321"});
  EXPECT_EQ(LoadSettings(store.path).settings, settings);
}

TEST(FollowCommand, AFullListRefusesMore) {
  Store store;
  Settings settings;
  // Fills the store to exactly kMaxFollowedAnchors. The refusal below names 1000 as that size, and
  // the saved list must not grow.
  for (size_t i = 0; i < kMaxFollowedAnchors; ++i)
    settings.followed.push_back({std::to_string(i + 1)});
  ASSERT_EQ(SaveSettings(store.path, settings), "");
  const FollowOutcome outcome = store.Run({"add", "5000000"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(Messages(outcome), std::vector<std::string>{"quorrin-cli: cannot follow 5000000: the "
                                                        "list is full (1000 anchors)"});
  EXPECT_EQ(store.Followed().size(), kMaxFollowedAnchors);
}

TEST(FollowCommand, AStoreThatCannotBeWrittenIsTold) {
  Store store;
  // A file where the settings folder should be: it cannot be made.
  const fs::path blocked = store.path / "blocked";
  std::ofstream(blocked) << "x";
  const ParsedFollow add = ParseFollowCommand(Args({"add", "123"}));
  ASSERT_TRUE(add.command);
  // The blocked path is passed as the settings folder itself, so saving must fail. The message is
  // checked only for its prefix, because the rest comes from the system.
  const FollowOutcome outcome = RunFollowCommand(*add.command, blocked);
  EXPECT_EQ(outcome.status, 1);
  ASSERT_EQ(outcome.messages.size(), 1u);
  EXPECT_TRUE(outcome.messages[0].value.starts_with("quorrin-cli: 无法保存设置："))
      << outcome.messages[0].value;
  // With no folder at all, the run is refused before anything is read or written.
  const FollowOutcome nowhere = RunFollowCommand(*add.command, std::nullopt);
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_EQ(Messages(nowhere), std::vector<std::string>{"quorrin-cli: no folder for the settings: "
                                                        "set QUORRIN_CONFIG_DIR"});
}

}  // namespace
}  // namespace quorrin::cli
