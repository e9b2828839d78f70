// The terminal program's command line and the work list it reads from
// standard input, without the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/addresses.h"
#include "cli/options.h"
#include "cli/work_list.h"
#include "support/memory_window.h"
#include "ui/commands.h"
#include "webtext/path_text.h"

namespace quorrin::cli {
namespace {

// Arguments are converted to Utf8 and parsed as a whole command line, the program's name not
// included.
ParsedCommand Parse(const std::vector<std::string>& args) {
  std::vector<Utf8> utf8;
  for (const auto& a : args) utf8.emplace_back(a);
  return ParseCommandLine(utf8);
}

// Same bracketed form as the follow tests, so that empty arguments such as "" after --name or
// --proxy are visible.
std::string Shown(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) out += "[" + a + "]";
  return out;
}

// When nothing is given there is no folder and 3 transfers. -o and --download are one option, in
// both the spaced and the "=" forms. "--jobs 03" reads as 3. The operands of get keep their order
// and duplicates, an address gives its ID, and "-" reads standard input and may be followed by
// options.
TEST(CliOptions, DownloadFolderJobsAndNamedWorks) {
  struct Case {
    std::vector<std::string> args;
    Source source;
    std::string folder;  // "" for none
    int transfers;
    std::vector<std::string> ids;
    bool fromInput;
  };
  // A 64-character ID must be accepted, both as an operand and beside an address with an
  // upper-case scheme, a host with a hyphen and a port.
  const std::string many(64, '7');
  const Case cases[] = {
      {{"daily"}, Source::kDaily, "", 3, {}, false},
      {{"-o", "视频 dir", "daily"}, Source::kDaily, "视频 dir", 3, {}, false},
      {{"-o=d", "monthly"}, Source::kMonthly, "d", 3, {}, false},
      {{"--download", "d", "--jobs", "1", "home"}, Source::kHome, "d", 1, {}, false},
      {{"--jobs=8", "daily"}, Source::kDaily, "", 8, {}, false},
      {{"--jobs", "03", "daily"}, Source::kDaily, "", 3, {}, false},
      {{"get", "1001", "http://h.example/play/id_3002.html", "2001", "1001"},
       Source::kNamedWorks,
       "",
       3,
       {"1001", "3002", "2001", "1001"},
       false},
      {{"--only-new", "-o", "d", "get", "HTTPS://Mirror-1.example:8080/play/id_aZ_0-9.html", many},
       Source::kNamedWorks,
       "d",
       3,
       {"aZ_0-9", many},
       false},
      {{"get", "--", "-5"}, Source::kNamedWorks, "", 3, {"-5"}, false},
      {{"get", "-", "--jobs", "2"}, Source::kNamedWorks, "", 2, {}, true},
  };
  for (const auto& c : cases) {
    const ParsedCommand p = Parse(c.args);
    // ASSERT stops this case when parsing fails, so the options below are never read from a
    // refused command.
    ASSERT_EQ(p.action, ParsedCommand::kRun) << Shown(c.args) << " " << p.error.value;
    EXPECT_EQ(p.options.source, c.source) << Shown(c.args);
    // An empty folder in the table means downloadDir is absent, not an empty path.
    EXPECT_EQ(p.options.downloadDir.has_value(), !c.folder.empty()) << Shown(c.args);
    if (p.options.downloadDir) {
      EXPECT_EQ(*p.options.downloadDir, PathFromUtf8(Utf8(c.folder))) << Shown(c.args);
    }
    EXPECT_EQ(p.options.transfers, c.transfers) << Shown(c.args);
    EXPECT_EQ(p.options.workIds, c.ids) << Shown(c.args);
    EXPECT_EQ(p.options.workIdsFromInput, c.fromInput) << Shown(c.args);
  }
}

// Each misuse gives kBadUsage and one message. --jobs takes only digits worth 1 to 8: signs,
// spaces, an empty value and 18446744073709551619 (above the largest 64-bit unsigned value) are
// refused, as are twenty zeros and --retries 001000. --name and --only-new need a folder. Giving
// an option twice is refused, with -o and --download counting as one.
TEST(CliOptions, BadUsageSaysWhatWasWrong) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--jobs", "0", "daily"}, "--jobs needs a number from 1 to 8, not \"0\""},
      {{"--jobs", "9", "daily"}, "--jobs needs a number from 1 to 8, not \"9\""},
      {{"--jobs=", "daily"}, "--jobs needs a number from 1 to 8, not \"\""},
      {{"--jobs", "3x", "daily"}, "--jobs needs a number from 1 to 8, not \"3x\""},
      {{"--jobs", "-1", "daily"}, "--jobs needs a number from 1 to 8, not \"-1\""},
      {{"--jobs", "+3", "daily"}, "--jobs needs a number from 1 to 8, not \"+3\""},
      {{"--jobs", " 3", "daily"}, "--jobs needs a number from 1 to 8, not \" 3\""},
      {{"--jobs", "18446744073709551619", "daily"},
       "--jobs needs a number from 1 to 8, not \"18446744073709551619\""},
      {{"--jobs", "00000000000000000000", "daily"},
       "--jobs needs a number from 1 to 8, not \"00000000000000000000\""},
      {{"daily", "--jobs"}, "--jobs needs a value"},
      {{"--retries", "11", "daily"}, "--retries needs a number from 0 to 10, not \"11\""},
      {{"--retries", "-1", "daily"}, "--retries needs a number from 0 to 10, not \"-1\""},
      {{"--retries=", "daily"}, "--retries needs a number from 0 to 10, not \"\""},
      {{"--retries", "001000", "daily"}, "--retries needs a number from 0 to 10, not \"001000\""},
      {{"--retries", "1", "--retries", "1", "daily"}, "--retries given twice"},
      {{"--limit-rate", "1K", "daily"},
       "--limit-rate needs bytes a second such as 500K or 2M, at least 2K, not \"1K\""},
      {{"--limit-rate=2T", "daily"},
       "--limit-rate needs bytes a second such as 500K or 2M, at least 2K, not \"2T\""},
      {{"--limit-rate", "K", "daily"},
       "--limit-rate needs bytes a second such as 500K or 2M, at least 2K, not \"K\""},
      {{"--limit-rate", "2M", "--limit-rate", "2M", "daily"}, "--limit-rate given twice"},
      {{"-o", "d", "--name", "", "daily"}, "--name needs a template such as \"{number} {title}\""},
      {{"-o", "d", "--name", "{name}", "daily"},
       "--name knows the fields {title}, {id} and {number}, not \"{name}\""},
      {{"-o", "d", "--name", "a {title", "daily"},
       "--name knows the fields {title}, {id} and {number}, not \"{title\""},
      {{"--name", "{id}", "daily"}, "--name needs -o or --download"},
      {{"--jobs", "2", "--jobs", "2", "daily"}, "--jobs given twice"},
      {{"daily", "-o"}, "-o needs a value"},
      {{"-o", "", "daily"}, "-o needs a folder"},
      {{"-o", "daily"}, "no source given"},
      {{"-o", "a", "--download", "b", "daily"}, "--download given twice (-o is --download)"},
      {{"--only-new", "get", "1"}, "--only-new needs -o or --download"},
      {{"get"}, "get needs work IDs or play addresses, or -"},
      {{"get", "-", "1001"}, "get - reads standard input and takes nothing else"},
      {{"get", "1001", "-"}, "get - reads standard input and takes nothing else"},
      {{"get", "1001", "10/01"}, "not a work ID or play address: \"10/01\""},
      {{"get", "http://h/play/id_1.html?x=1"},
       "not a work ID or play address: \"http://h/play/id_1.html?x=1\""},
  };
  for (const auto& c : cases) {
    const ParsedCommand p = Parse(c.args);
    EXPECT_EQ(p.action, ParsedCommand::kBadUsage) << Shown(c.args);
    EXPECT_EQ(p.error.value, c.error) << Shown(c.args);
  }
}

// An operand names a work either as a bare ID of letters, digits, "_" and "-", at most
// kMaxWorkIdLength long, or as an http or https address whose path is exactly /play/id_<ID>.html.
// Scheme and host may be any case, but the path may not. A user, port 0, an empty host, a query, a
// fragment or a trailing slash name nothing.
TEST(CliOptions, WhatAnOperandNames) {
  struct Case {
    std::string operand;
    std::string id;  // "" when it names no work
  };
  // kMaxWorkIdLength letters is the longest ID; one letter more is refused both bare and inside an
  // address.
  const std::string longest(kMaxWorkIdLength, 'a');
  const Case cases[] = {
      {"1001", "1001"},
      {"aZ_-9", "aZ_-9"},
      {longest, longest},
      {longest + "a", ""},
      {"", ""},
      {" 1001", ""},
      {"10.01", ""},
      {"１００１", ""},  // full-width digits
      {"10%2F01", ""},
      {"http://shenqu.yy.com/play/id_1001.html", "1001"},
      {"https://127.0.0.1:8080/play/id_x-1.html", "x-1"},
      {"HtTp://H.EXAMPLE/play/id_7.html", "7"},
      {"http://h/play/id__17.html", "_17"},
      {"http://h/play/id_.html", ""},
      {"http://h/play/id1001.html", ""},
      {"http://h/play/id_1001.html/", ""},
      {"http://h/play/id_1001.htm", ""},
      {"http://h/play/id_1001.HTML", ""},
      {"http://h/PLAY/id_1001.html", ""},
      {"http://h/x/play/id_1001.html", ""},
      {"http://h/play/id_10/01.html", ""},
      {"http://h/play/id_1001.html#top", ""},
      {"http://u@h/play/id_1001.html", ""},
      {"http://h:0/play/id_1001.html", ""},
      {"http:///play/id_1001.html", ""},
      {"ftp://h/play/id_1001.html", ""},
      {"//h/play/id_1001.html", ""},
      {"/play/id_1001.html", ""},
      {"http://h/play/id_" + longest + "a.html", ""},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> id = WorkIdOfOperand(c.operand);
    // value_or("") lets the table's "" stand for an operand that names no work.
    EXPECT_EQ(id.value_or(""), c.id) << c.operand;
  }
}

// A stream of `text`, then the end.
std::function<int()> Stream(const std::string& text) {
  // The lambda owns a copy of the text and its own position. Each byte is returned as unsigned
  // char, 0 to 255, so a byte such as 0xE4 never comes out negative and is never taken for EOF.
  return [text, at = size_t{0}]() mutable {
    return at < text.size() ? static_cast<unsigned char>(text[at++]) : EOF;
  };
}

// Lines may end in LF or CRLF, and the last may have no line break. Blank lines, even of spaces
// and tabs, are skipped and spaces around an entry are trimmed. A bad line is reported by its
// 1-based number and skipped. A lone carriage return stays inside its line and makes it bad.
TEST(CliWorkList, LinesBlankCrLfAndBad) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> ids;
    std::vector<std::string> problems;
  };
  const std::string line = "quorrin-cli: standard input, line ";
  const Case cases[] = {
      {"empty", "", {}, {}},
      {"only blank lines", "\n\r\n \t\n", {}, {}},
      {"blank, CRLF, no final line break",
       "1001\n\n 2002\t\r\nhttp://h/play/id_3003.html",
       {"1001", "2002", "3003"},
       {}},
      {"bad lines are told and skipped",
       "1001\nbad/x\n\x1b[2J\r\n1002\n",
       {"1001", "1002"},
       {line + "2: not a work ID or play address: \"bad/x\"",
        line + "3: not a work ID or play address: \"\x1b[2J\""}},
      {"a carriage return alone inside a line",
       "10\r01\n",
       {},
       {line + "1: not a work ID or play address: \"10\r01\""}},
  };
  for (const auto& c : cases) {
    const WorkList list = ReadWorkList(Stream(c.input));
    EXPECT_EQ(list.ids, c.ids) << c.name;
    std::vector<std::string> problems;
    for (const auto& p : list.problems) problems.push_back(p.value);
    EXPECT_EQ(problems, c.problems) << c.name;
  }
}

// kMaxWorkLineBytes, 1024 in the message, counts the line without its ending. A line of exactly
// that length is read with any ending. One byte more is reported, and nothing after it is read,
// not even the following "8".
TEST(CliWorkList, LongLinesAtTheBound) {
  // A play address of exactly the longest line, and one byte more.
  const std::string prefix = "http://", suffix = "/play/id_1.html";
  // The host is filled with 'h' until the whole address is exactly the bound, which the ASSERT
  // below confirms.
  const std::string longest =
      prefix + std::string(kMaxWorkLineBytes - prefix.size() - suffix.size(), 'h') + suffix;
  ASSERT_EQ(longest.size(), kMaxWorkLineBytes);
  for (const char* end : {"\n", "\r\n", ""}) {
    const WorkList list = ReadWorkList(Stream("7\n" + longest + end));
    EXPECT_EQ(list.ids, (std::vector<std::string>{"7", "1"})) << end;
    EXPECT_TRUE(list.problems.empty()) << end;
  }
  // An extra 'h' right after the scheme makes the address one byte over the bound while it stays a
  // well-formed play address.
  const std::string over = prefix + "h" + longest.substr(prefix.size());
  for (const char* end : {"\n", "\r\n", ""}) {
    const WorkList list = ReadWorkList(Stream("7\n" + over + end + "8\n"));
    EXPECT_EQ(list.ids, std::vector<std::string>{"7"}) << end;
    ASSERT_EQ(list.problems.size(), 1u);
    EXPECT_EQ(list.problems[0].value,
              "quorrin-cli: standard input, line 2: longer than 1024 bytes; the rest is not read");
  }
}

TEST(CliWorkList, AnEndlessStreamIsReadOnlyToItsBounds) {
  // One endless line, and endless short lines: reading stops, and it asked
  // for no more than the bounds allow.
  size_t asked = 0;
  // A source that returns 'x' forever: the reader must give up after the line bound plus at most
  // two more reads, with one problem and no IDs.
  const WorkList line = ReadWorkList([&asked] {
    ++asked;
    return 'x';
  });
  EXPECT_TRUE(line.ids.empty());
  ASSERT_EQ(line.problems.size(), 1u);
  EXPECT_LE(asked, kMaxWorkLineBytes + 2);

  asked = 0;
  const WorkList lines = ReadWorkList([&asked] { return ++asked % 2 ? '5' : '\n'; });
  EXPECT_EQ(lines.ids, std::vector<std::string>(kMaxWorkLines, "5"));
  ASSERT_EQ(lines.problems.size(), 1u);
  EXPECT_EQ(lines.problems[0].value,
            "quorrin-cli: standard input holds more than 10000 lines; the rest is not read");
  EXPECT_EQ(asked, 2u * kMaxWorkLines + 1);

  // Exactly the most lines, blank ones counted: nothing is said.
  std::string exact;
  // 10000 lines alternating "6" and blank give 5000 IDs. Nothing follows the last line, so
  // reaching the bound alone is no problem.
  for (int i = 0; i < kMaxWorkLines; ++i) exact += i % 2 ? "\n" : "6\n";
  const WorkList full = ReadWorkList(Stream(exact));
  EXPECT_EQ(full.ids.size(), static_cast<size_t>(kMaxWorkLines / 2));
  EXPECT_TRUE(full.problems.empty());
}

// Every occurrence of each field is replaced, and all other text, a slash included, is kept as
// written.
TEST(CliNameTemplate, FieldsAreReplacedAndTheRestKept) {
  const struct {
    const char* name;
    const char* expanded;
  } cases[] = {
      {"{title}", "红昭愿"},         {"{number} {title} ({id})", "7 红昭愿 (5001)"},
      {"{id}{id}", "50015001"},      {"{title}.{id}", "红昭愿.5001"},
      {"a/b {title}", "a/b 红昭愿"},  // made safe later, as a title is
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NameTemplateProblem(c.name), "") << c.name;
    EXPECT_EQ(ExpandNameTemplate(Utf8(std::string(c.name)), "红昭愿"_u8, "5001"_u8, "7"_u8).value,
              c.expanded)
        << c.name;
  }
}

struct NoDesktop : ui::Desktop {
  void OpenAddress(const Utf8&) override {}
  std::filesystem::path ChooseFolder(const Utf8&) override { return {}; }
  void CopyToClipboard(const Utf8&) override {}
  void ShowModal(const Utf8&, const Utf8&) override {}
  void OpenFolder(const std::filesystem::path&) override {}
};

// By default there are two retry pauses, 1 s and then 3 s. --retries N gives N pauses, the first 1
// s and the rest 3 s, and 0 gives none. An empty --proxy stays distinct from no proxy. For
// --limit-rate, K and k mean 1024 and M means 1024 × 1024, a bare number is bytes a second, and 0
// is no limit.
TEST(CliOptions, JobsRetriesAndProxyReachTheCommands) {
  struct Case {
    std::vector<std::string> args;
    int transfers;
    std::optional<std::string> proxy;
    std::vector<std::chrono::milliseconds> pauses = {std::chrono::seconds(1),
                                                     std::chrono::seconds(3)};
    int64_t limitRate = 0;
  };
  using std::chrono::seconds;
  const Case cases[] = {
      {{"daily"}, kDefaultTransfers, std::nullopt},
      {{"--jobs", "1", "--proxy", "", "daily"}, 1, ""},
      {{"--jobs=7", "--proxy", "p:1", "get", "-"}, 7, "p:1"},
      {{"--retries", "0", "daily"}, kDefaultTransfers, std::nullopt, {}},
      {{"--retries=004", "daily"},
       kDefaultTransfers,
       std::nullopt,
       {seconds(1), seconds(3), seconds(3), seconds(3)}},
      {{"--retries", "10", "daily"},
       kDefaultTransfers,
       std::nullopt,
       std::vector<std::chrono::milliseconds>(10, seconds(3))},
      {{"--limit-rate", "500k", "daily"},
       kDefaultTransfers,
       std::nullopt,
       {seconds(1), seconds(3)},
       500 * 1024},
      {{"--limit-rate=2M", "daily"},
       kDefaultTransfers,
       std::nullopt,
       {seconds(1), seconds(3)},
       2 * 1024 * 1024},
      {{"--limit-rate", "4096", "daily"},
       kDefaultTransfers,
       std::nullopt,
       {seconds(1), seconds(3)},
       4096},
  };
  for (const auto& c : cases) {
    const DownloadSettings settings = DownloadSettingsOf(Parse(c.args).options);
    EXPECT_EQ(settings.transfers, c.transfers) << Shown(c.args);
    EXPECT_EQ(settings.proxy, c.proxy) << Shown(c.args);
    std::vector<std::chrono::milliseconds> pauses = c.pauses;
    // The ten-retry row is written as ten 3 s pauses; the first is set to 1 s here to match the
    // rule.
    if (pauses.size() == 10) pauses[0] = seconds(1);
    EXPECT_EQ(settings.retry.pauses, pauses) << Shown(c.args);
    EXPECT_EQ(settings.limitRate, c.limitRate) << Shown(c.args);
  }
}

}  // namespace
}  // namespace quorrin::cli
