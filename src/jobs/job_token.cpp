#include "jobs/job_token.h"

namespace quorrin {

void JobToken::End() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_.exchange(true)) return;
  }
  wake_.notify_all();
  // Outside the gate: a cleanup may take its time without holding up a
  // window call's check of whether the job has ended.
  stop_.request_stop();
}

bool JobToken::SleepFor(std::chrono::milliseconds duration) {
  return SleepUntil(std::chrono::steady_clock::now() + duration);
}

bool JobToken::SleepUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  return !wake_.wait_until(lock, deadline, [this] { return ended_.load(); });
}

bool JobToken::WaitUntil(const std::function<bool()>& done) {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock, [&] { return ended_.load() || done(); });
  return !ended_.load();
}

void JobToken::Notify() {
  { std::lock_guard<std::mutex> lock(mutex_); }
  wake_.notify_all();
}

}  // namespace quorrin
