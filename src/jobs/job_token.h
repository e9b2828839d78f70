// The life of one job: whether it has been ended, a wait that wakes when it
// is, and the gate through which its window calls pass.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace quorrin {

class JobToken {
 public:
  JobToken() = default;
  JobToken(const JobToken&) = delete;
  JobToken& operator=(const JobToken&) = delete;

  bool Ended() const { return ended_.load(); }
  // For fetches and waits that know nothing of jobs: stopped when the job is
  // ended.
  std::stop_token StopToken() const { return stop_.get_token(); }

  // Ends the job: from here on no call of it is applied. Waits only for a
  // call being applied at this moment, then stops the stop token, which runs
  // every std::stop_callback registered on it (the job's cleanups).
  void End();

  // Runs `apply` unless the job has ended.
  template <class F>
  bool Apply(F&& apply) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_.load()) return false;
    holder_.store(std::this_thread::get_id());
    apply();
    holder_.store(std::thread::id());
    return true;
  }
  // True while the calling thread runs a call through Apply: for tests that
  // check that no slow call (a disk call) holds the gate.
  bool HeldByThisThread() const { return holder_.load() == std::this_thread::get_id(); }

  // Sleeps for `duration`, or until `deadline` (on the steady clock); false
  // when the job was ended meanwhile, which wakes the sleep at once.
  bool SleepFor(std::chrono::milliseconds duration);
  bool SleepUntil(std::chrono::steady_clock::time_point deadline);
  // Waits until `done()` holds (re-checked on Notify) or the job is ended;
  // false when ended.
  bool WaitUntil(const std::function<bool()>& done);
  void Notify();

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> ended_{false};
  std::atomic<std::thread::id> holder_{};
  std::stop_source stop_;
};

// Runs `apply` under `mutex`, through the gate of `job` when there is one, and
// gives its result; a value-initialised one when the job had ended. For the
// window layers held in memory.
template <class F>
auto ApplyLocked(std::mutex& mutex, JobToken* job, F&& apply) {
  using R = decltype(apply());
  R result{};
  auto run = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    result = apply();
  };
  if (job) {
    job->Apply(run);
  } else {
    run();
  }
  return result;
}

}  // namespace quorrin
