// What the terminal shows: rows on standard output, messages and download
// progress on standard error. Safe to call from any thread.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>

#include "cli/progress.h"
#include "cli/row_format.h"

namespace quorrin::cli {

struct OutputSettings {
  bool json = false;
  bool progress = true;  // off with --quiet
  bool live = false;     // standard error is a terminal: one line, rewritten
  size_t columns = 80;   // of that terminal
};

class TerminalOutput {
 public:
  TerminalOutput(std::FILE* out, std::FILE* err, OutputSettings settings)
      : out_(out), err_(err), settings_(settings) {}

  void Row(const RowCells& cells);
  void Message(const Utf8& text);
  // On a terminal: the download job's line, rewritten as it moves on.
  void Progress(const RunProgress& run, Clock::time_point now);
  // Elsewhere (a pipe, a log): one line for a row that ended, which the
  // caller gives in row order.
  void RowEnded(const Utf8& line);
  // Clears the live line, so that whatever follows starts on a clean line.
  void EndProgress();

  // The first failed write to standard output: its errno, 0 while none
  // failed. EPIPE means the reader went away.
  int OutputError() const { return outputError_.load(); }

 private:
  void ClearLiveLine();
  void ShowLive(const Utf8& line);
  void Write(std::FILE* file, const Utf8& text);

  std::mutex mutex_;
  std::FILE* out_;
  std::FILE* err_;
  OutputSettings settings_;
  bool running_ = false;  // a job's line has been shown since the last end
  SpeedMeter speed_;
  size_t liveWidth_ = 0;  // columns the live line takes now; 0: none shown
  std::atomic<int> outputError_{0};
};

}  // namespace quorrin::cli
