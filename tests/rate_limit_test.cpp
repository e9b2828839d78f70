#include <gtest/gtest.h>

#include <chrono>

#include "download/rate_limit.h"

namespace quorrin {
namespace {

// The job's rate, counted on its own clock: whatever the transfers that
// share it, the bytes reserved by any moment are at most the rate times the
// time since the first, plus one chunk; a pause saves no burst up.
TEST(RateLimit, ChunksWaitTheirTurnOnOneSchedule) {
  using namespace std::chrono;
  RateLimit limit(64 * 1024);
  const RateLimit::Clock::time_point start{};
  const struct {
    milliseconds at;
    int64_t bytes;
    milliseconds wait;
  } chunks[] =
      {
          {0ms, 16384, 0ms},     {0ms, 16384, 250ms},  {0ms, 16384, 500ms},
          {100ms, 16384, 650ms}, {1000ms, 16384, 0ms}, {1000ms, 32768, 250ms},
          {10000ms, 65536, 0ms},  // long after: no burst saved up
          {10000ms, 1, 1000ms},
      };
  for (const auto& c : chunks)
    EXPECT_EQ(duration_cast<milliseconds>(limit.Reserve(c.bytes, start + c.at)), c.wait)
        << c.at.count() << " ms";
}

}  // namespace
}  // namespace quorrin
