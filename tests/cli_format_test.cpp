// The terminal program's control-character rule, over seeded random fields.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "cli/progress.h"
#include "cli/row_format.h"
#include "webtext/utf8.h"

namespace quorrin::cli {
namespace {

bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Random bytes drawn from pieces a hostile page may hold: escape sequences,
// C1 controls as UTF-8 and as bare bytes, broken sequences, wide characters.
std::string RandomField(std::mt19937& random) {
  static const char* const kPieces[] = {
      "a",    " ",    "\t",       "\r",           "\n",       "\x1b[2J",     "\x1b]0;x\x07",
      "\x7f", "\x01", "\xc2\x9b", "\xc2\x85",     "\x9b",     "\xe4\xb8",    "\xff",
      "神",   "曲",   "😀",        "\xef\xbf\xbd", "\xc2\xa0", "\xe2\x80\xae"};
  std::string field;
  const int count = static_cast<int>(random() % 12);
  for (int i = 0; i < count; ++i) field += kPieces[random() % std::size(kPieces)];
  return field;
}

// What a field keeps of its text: every valid character that is not a control.
std::u32string Printable(const std::string& s, std::u32string_view keep = {}) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const utf8::Step step = utf8::At(s, i);
    if (step.valid && (!IsControl(step.code) || keep.find(step.code) != std::u32string::npos))
      out += step.code;
    i += step.length;
  }
  return out;
}

std::u32string WithoutReplacements(std::u32string s) {
  std::erase(s, U'\uFFFD');
  return s;
}

TEST(TerminalText, RandomFieldsReachTheTerminalWithoutControls) {
  std::mt19937 random(20261212);
  for (int round = 0; round < 3000; ++round) {
    const std::string field = RandomField(random);
    const std::string shown = WithoutControls(Utf8(field), "\n").value;
    for (size_t i = 0; i < shown.size();) {
      const utf8::Step step = utf8::At(shown, i);
      ASSERT_TRUE(step.valid) << field;
      ASSERT_TRUE(!IsControl(step.code) || step.code == U'\n') << field;
      i += step.length;
    }
    // Nothing else is lost or added: the printable text stays, in order.
    EXPECT_EQ(WithoutReplacements(Printable(shown, U"\n")),
              WithoutReplacements(Printable(field, U"\n")))
        << field;

    RowCells cells;
    for (auto& cell : cells) cell = Utf8(RandomField(random));
    const std::string row = TabSeparatedRow(cells).value;
    size_t tabs = 0;
    for (size_t i = 0; i < row.size();) {
      const utf8::Step step = utf8::At(row, i);
      ASSERT_TRUE(step.valid) << row;
      tabs += step.code == U'\t';
      ASSERT_TRUE(!IsControl(step.code) || step.code == U'\t') << row;
      i += step.length;
    }
    EXPECT_EQ(tabs, cells.size() - 1) << row;
  }
}

// Columns as a terminal draws them: CJK, hangul and emoji take two, marks
// that combine with the character before take none, so a title of any script
// is cut to the terminal's width without parting a character from its marks.
TEST(ProgressLine, DisplayWidthOfTitlesOfEveryScript) {
  const struct {
    const char* text;
    size_t columns;
  } cases[] = {
      {"abc", 3},
      {"光年之外", 8},
      {"사랑해요", 8},
      {"สวัสดี", 4},                // two of its six characters are marks
      {"नमस्ते", 4},                // two marks
      {"e\u0301", 1},             // e and a combining acute
      {"\u200F\u062D\u0628", 2},  // a right-to-left mark takes none
      {"🎵🚀", 4},
      {"👍🏽", 2},  // a skin tone joins its emoji
      {"❤\uFE0F", 1},   // a variation selector takes none
  };
  for (const auto& c : cases)
    EXPECT_EQ(DisplayWidth(Utf8(std::string(c.text))), c.columns) << c.text;

  RunProgress run;
  run.done = 1;
  run.count = 1;
  run.receivedMB = 1;
  run.title = "สวัสดีครับสวัสดีครับ"_u8;  // marks after most bases
  for (size_t columns = 18; columns <= 40; ++columns) {
    const Utf8 line = ProgressLine(run, std::nullopt, columns);
    EXPECT_LE(DisplayWidth(line), columns) << columns;
    // A cut keeps the marks of the last character it keeps.
    const std::string head = "[1/1] ";
    const size_t dots = line.value.find("...");
    if (dots == std::string::npos || dots < head.size()) continue;
    const std::string kept = line.value.substr(head.size(), dots - head.size());
    ASSERT_EQ(run.title.value.compare(0, kept.size(), kept), 0) << line.value;
    const utf8::Step next = utf8::At(run.title.value, kept.size());
    EXPECT_FALSE(next.code == 0x0E31 || (next.code >= 0x0E34 && next.code <= 0x0E3A) ||
                 (next.code >= 0x0E47 && next.code <= 0x0E4E))
        << line.value;
  }
}

// The whole run's line: rows done of all, bytes, speed and time left, a bar
// only beside a whole line, and the title cut first where room is short.
TEST(ProgressLine, RowsBytesSpeedTimeLeftAndABar) {
  RunProgress run;
  run.done = 2;
  run.count = 5;
  run.title = "光年之外"_u8;
  run.receivedMB = 10;
  const struct {
    std::optional<double> totalMB;
    std::optional<double> speed;
    size_t columns;
    const char* line;
  } cases[] = {
      {std::nullopt, std::nullopt, 0, "[2/5] 光年之外  10.0 MB"},
      {40.0, 1.5, 0, "[2/5] 光年之外  10.0/40.0 MB  1.5 MB/s  剩余 0:20"},
      {40.0, 1.5, 80, "[2/5] 光年之外  10.0/40.0 MB  1.5 MB/s  剩余 0:20  [##........]"},
      {std::nullopt, std::nullopt, 80, "[2/5] 光年之外  10.0 MB  [####......]"},  // by rows
      {40.0, 1.5, 49, "[2/5] 光年之外  10.0/40.0 MB  1.5 MB/s  剩余 0:20"},
      {40.0, 1.5, 48, "[2/5] 光年...  10.0/40.0 MB  1.5 MB/s  剩余 0:20"},
      {40.0, 1.5, 20, "[2/5]   10.0/40.0 MB"},
  };
  for (const auto& c : cases) {
    run.totalMB = c.totalMB;
    EXPECT_EQ(ProgressLine(run, c.speed, c.columns).value, c.line) << c.columns;
    if (c.columns > 0) {
      EXPECT_LE(DisplayWidth(ProgressLine(run, c.speed, c.columns)), c.columns);
    }
  }
  EXPECT_EQ(DurationText(59.6).value, "1:00");
  EXPECT_EQ(DurationText(3725).value, "1:02:05");
}

}  // namespace
}  // namespace quorrin::cli
