// A byte rate shared by every transfer of a download job (--limit-rate):
// each chunk that arrives reserves its bytes on one schedule, and its
// transfer waits until the schedule reaches them, so the job as a whole
// receives at most the rate, whatever the transfers at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace quorrin {

class RateLimit {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RateLimit(int64_t bytesPerSecond) : bytesPerSecond_(bytesPerSecond) {}

  // Reserves `bytes` received at `now`: how long to wait before taking
  // more. A schedule that fell behind (nothing arrived for a while) starts
  // again at `now`, so no burst is saved up.
  Clock::duration Reserve(int64_t bytes, Clock::time_point now);

  int64_t bytesPerSecond() const { return bytesPerSecond_; }

 private:
  std::mutex mutex_;
  const int64_t bytesPerSecond_;
  Clock::time_point due_{};  // when the bytes reserved so far may have arrived
};

}  // namespace quorrin
