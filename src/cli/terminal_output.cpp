#include "cli/terminal_output.h"

#include <cerrno>
#include <string>

namespace quorrin::cli {
// A row that cannot be written is work lost: the first failure on standard
// output is kept for the program to act on. Standard error has nowhere to
// tell its own.
void TerminalOutput::Write(std::FILE* file, const Utf8& text) {
  errno = 0;
  const bool written =
      std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
  if (!written && file == out_) {
    int expected = 0;
    outputError_.compare_exchange_strong(expected, errno != 0 ? errno : EIO);
  }
}

void TerminalOutput::ClearLiveLine() {
  if (liveWidth_ == 0) return;
  std::string blank(liveWidth_ + 2, ' ');
  blank.front() = blank.back() = '\r';
  Write(err_, Utf8(std::move(blank)));
  liveWidth_ = 0;
}

void TerminalOutput::ShowLive(const Utf8& line) {
  // Writing into the last column wraps on some terminals, and a wrapped line
  // can no longer be rewritten.
  const size_t width = DisplayWidth(line);
  const size_t pad = liveWidth_ > width ? liveWidth_ - width : 0;
  Write(err_, "\r"_u8 + line + Utf8(std::string(pad, ' ')));
  liveWidth_ = width;
}

void TerminalOutput::Row(const RowCells& cells) {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearLiveLine();
  Write(out_, (settings_.json ? JsonRow(cells) : TabSeparatedRow(cells)) + "\n"_u8);
}

void TerminalOutput::Message(const Utf8& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearLiveLine();
  Write(err_, WithoutControls(text, "\n") + "\n"_u8);
}

void TerminalOutput::Progress(const RunProgress& shown, Clock::time_point now) {
  if (!settings_.progress || !settings_.live) return;
  RunProgress run = shown;
  run.title = WithoutControls(run.title);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!running_) {
    speed_.Restart(now);
    running_ = true;
  } else {
    speed_.Add(now, run.receivedMB);
  }
  ShowLive(
      ProgressLine(run, speed_.MBPerSecond(), settings_.columns > 1 ? settings_.columns - 1 : 0));
}

void TerminalOutput::RowEnded(const Utf8& line) {
  if (!settings_.progress || settings_.live) return;
  std::lock_guard<std::mutex> lock(mutex_);
  Write(err_, WithoutControls(line) + "\n"_u8);
}

void TerminalOutput::EndProgress() {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearLiveLine();
  running_ = false;
}

}  // namespace quorrin::cli
