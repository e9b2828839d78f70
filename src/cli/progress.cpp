#include "cli/progress.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "webtext/utf8.h"

namespace quorrin::cli {
namespace {

constexpr auto kSpeedWindow = std::chrono::seconds(5);
constexpr auto kShortestSpan = std::chrono::milliseconds(200);

// Characters a terminal draws in no column of their own: combining marks (of
// Latin, Thai, Devanagari, Arabic ...), joiners and direction marks,
// variation selectors and emoji skin tones, which join the character before.
bool ZeroWidth(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) ||
         (c >= 0x0591 && c <= 0x05BD) || (c >= 0x0610 && c <= 0x061A) ||
         (c >= 0x064B && c <= 0x065F) || c == 0x0670 || (c >= 0x06D6 && c <= 0x06ED) ||
         (c >= 0x0900 && c <= 0x0903) || (c >= 0x093A && c <= 0x094F) ||
         (c >= 0x0951 && c <= 0x0957) || (c >= 0x0962 && c <= 0x0963) || c == 0x0E31 ||
         (c >= 0x0E34 && c <= 0x0E3A) || (c >= 0x0E47 && c <= 0x0E4E) ||
         (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x2064) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
         (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0000 && c <= 0xE01EF);
}

// Characters a terminal draws two columns wide: CJK, hangul, full-width forms
// and emoji.
bool Wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x1F680 && c <= 0x1F6FF) || (c >= 0x1F900 && c <= 0x1F9FF) ||
         (c >= 0x1FA70 && c <= 0x1FAFF) || (c >= 0x20000 && c <= 0x3FFFD);
}

size_t Columns(const utf8::Step& step) {
  if (!step.valid) return 1;  // shown as one replacement character
  return ZeroWidth(step.code) ? 0 : Wide(step.code) ? 2 : 1;
}

// The longest start of `text` that takes at most `columns` columns; the
// marks that join its last character stay with it.
Utf8 CutToWidth(const Utf8& text, size_t columns) {
  const std::string& s = text.value;
  size_t width = 0, i = 0;
  while (i < s.size()) {
    const utf8::Step step = utf8::At(s, i);
    const size_t w = Columns(step);
    if (width + w > columns) break;
    width += w;
    i += step.length;
  }
  return Utf8(s.substr(0, i));
}

}  // namespace

void SpeedMeter::Restart(Clock::time_point now) {
  samples_.clear();
  samples_.emplace_back(now, 0.0);
}

void SpeedMeter::Add(Clock::time_point now, double receivedMB) {
  samples_.emplace_back(now, receivedMB);
  while (samples_.size() > 2 && samples_[1].first <= now - kSpeedWindow) samples_.pop_front();
}

std::optional<double> SpeedMeter::MBPerSecond() const {
  if (samples_.size() < 2) return std::nullopt;
  const auto span = samples_.back().first - samples_.front().first;
  if (span < kShortestSpan) return std::nullopt;
  const double seconds = std::chrono::duration<double>(span).count();
  const double mb = samples_.back().second - samples_.front().second;
  return mb < 0 ? 0.0 : mb / seconds;
}

size_t DisplayWidth(const Utf8& text) {
  size_t width = 0;
  for (size_t i = 0; i < text.value.size();) {
    const utf8::Step step = utf8::At(text.value, i);
    width += Columns(step);
    i += step.length;
  }
  return width;
}

Utf8 DurationText(double seconds) {
  const long long total = seconds < 0 ? 0 : static_cast<long long>(seconds + 0.5);
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                  total % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  return Utf8(std::string(text));
}

Utf8 ProgressLine(const RunProgress& run, std::optional<double> mbPerSecond, size_t columns) {
  const Utf8 head("[" + std::to_string(run.done) + "/" + std::to_string(run.count) + "] ");
  char text[96];
  if (run.totalMB)
    std::snprintf(text, sizeof text, "  %.1f/%.1f MB", run.receivedMB, *run.totalMB);
  else
    std::snprintf(text, sizeof text, "  %.1f MB", run.receivedMB);
  Utf8 tail{std::string(text)};
  if (mbPerSecond) {
    std::snprintf(text, sizeof text, "  %.1f MB/s", *mbPerSecond);
    tail += Utf8(std::string(text));
    if (run.totalMB && *mbPerSecond > 0)
      tail +=
          "  剩余 "_u8 + DurationText(std::max(0.0, *run.totalMB - run.receivedMB) / *mbPerSecond);
  }
  Utf8 line = head + run.title + tail;
  if (columns == 0) return line;
  // A bar of the bytes (or of the rows, while no length is known) when the
  // terminal leaves at least kBarWidth columns beside the whole line.
  constexpr size_t kBarWidth = 12;
  if (DisplayWidth(line) + 2 + kBarWidth <= columns) {
    const double part = run.totalMB && *run.totalMB > 0 ? run.receivedMB / *run.totalMB
                        : run.count > 0                 ? static_cast<double>(run.done) / run.count
                                                        : 0.0;
    const size_t inner = kBarWidth - 2;
    const size_t filled = static_cast<size_t>(std::clamp(part, 0.0, 1.0) * inner);
    return line + "  ["_u8 + Utf8(std::string(filled, '#') + std::string(inner - filled, '.')) +
           "]"_u8;
  }
  if (DisplayWidth(line) <= columns) return line;
  // The title gives way first; on a very narrow terminal the line is cut.
  const size_t fixed = DisplayWidth(head) + DisplayWidth(tail);
  if (columns >= fixed + 4)
    return head + CutToWidth(run.title, columns - fixed - 3) + "..."_u8 + tail;
  return CutToWidth(head + tail, columns);
}

}  // namespace quorrin::cli
