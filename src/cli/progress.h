// Download progress for the terminal, from the download job's events, with a
// speed measured from successive readings.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <utility>

#include "webtext/text.h"

namespace quorrin::cli {

using Clock = std::chrono::steady_clock;

// A whole download job as the terminal's live line shows it.
struct RunProgress {
  int done = 0;           // rows ended (saved, failed or skipped)
  int count = 0;          // rows of the job
  Utf8 title;             // the first row under way; empty when none
  double receivedMB = 0;  // all rows' bytes so far
  // The job's bytes in all, estimated from the lengths the rows announced;
  // unset while none did.
  std::optional<double> totalMB;
};

// Average speed over the last few seconds of a job.
class SpeedMeter {
 public:
  void Restart(Clock::time_point now);
  void Add(Clock::time_point now, double receivedMB);
  // Nothing until the readings span a fifth of a second.
  std::optional<double> MBPerSecond() const;

 private:
  std::deque<std::pair<Clock::time_point, double>> samples_;
};

// "[2/5] 光年之外  12.3/40.0 MB  1.5 MB/s  剩余 0:19  [#####.....]": rows
// done of all, the first row under way, the bytes, the speed, the time left
// and, when `columns` leaves room for it, a bar. At most `columns` terminal
// columns (0: no limit, no bar): the bar goes first, then the title is cut,
// then the line.
Utf8 ProgressLine(const RunProgress& run, std::optional<double> mbPerSecond, size_t columns = 0);

// "m:ss" or "h:mm:ss".
Utf8 DurationText(double seconds);

// Terminal columns `text` takes: two for an East Asian wide character, one
// for any other.
size_t DisplayWidth(const Utf8& text);

}  // namespace quorrin::cli
