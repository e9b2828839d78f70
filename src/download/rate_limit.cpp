/*
 * Reserves bytes on one locked schedule: the caller waits out the schedule's lead over now, then
 * the schedule moves on by the bytes' time.
 */
#include "download/rate_limit.h"

namespace quorrin {

RateLimit::Clock::duration RateLimit::Reserve(int64_t bytes, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (due_ < now) due_ = now;
  const Clock::duration wait = due_ - now;
  // For example, 65,536 bytes at 1,000,000 bytes a second add 65,536,000 ns, about 65.5 ms, to the
  // schedule.
  const auto nanos = static_cast<double>(bytes) * 1e9 / static_cast<double>(bytesPerSecond_);
  due_ +=
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::nano>(nanos));
  return wait;
}

}  // namespace quorrin
