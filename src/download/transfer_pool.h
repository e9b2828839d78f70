// The threads of a download job's transfers: starts a row's transfer on a
// thread of its own, hands the job's thread what the transfers left (ended
// rows, retries, fresh progress) and joins them all. The job's thread alone
// calls Start, Drain and JoinAll; the transfers only report through the
// callbacks the pool gives them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "jobs/job_events.h"

namespace quorrin {

class TransferPool {
 public:
  // Starts a thread running `work`; throws std::system_error when the
  // system gives no thread, as the std::jthread constructor does.
  using ThreadStarter = std::function<std::jthread(std::function<void()> work)>;
  static std::jthread StartThread(std::function<void()> work);

  // What one row left since the last drain.
  struct News {
    size_t slot = 0;
    int64_t received = 0, total = -1;
    std::vector<events::Retrying> retries;
    bool done = false;
    RowOutcome outcome;           // when done
    bool progressToTell = false;  // fresh bytes, and the interval is up
  };

  // `slots` rows at most; Drain wakes at once when `stop` is requested.
  TransferPool(size_t slots, std::stop_token stop, std::chrono::milliseconds progressInterval,
               ThreadStarter starter = StartThread);
  ~TransferPool();
  TransferPool(const TransferPool&) = delete;
  TransferPool& operator=(const TransferPool&) = delete;

  // Callbacks for the transfer of `slot`: its bytes so far, its retries.
  std::function<void(int64_t received, int64_t total)> ProgressOf(size_t slot);
  std::function<void(const events::Retrying&)> RetryingOf(size_t slot);

  // Runs `transfer` for `slot` on a thread of its own; false, running
  // nothing, when no thread could be started.
  bool Start(size_t slot, std::function<RowOutcome()> transfer);

  // The slots under way, in the order they started.
  const std::vector<size_t>& Underway() const { return underway_; }
  // Bytes received by the rows under way.
  int64_t BytesUnderway();

  // Waits until a row ended or retries, the stop is requested, or fresh
  // progress is due (never sooner than the interval after the last told);
  // without fresh progress it waits until `until` (with none: no time
  // limit). Gives every row under way, in start order; an ended row's thread
  // is joined and it is no longer under way.
  std::vector<News> Drain(std::optional<std::chrono::steady_clock::time_point> until = {});

  // Joins every thread started.
  void JoinAll();

  // How many times Drain's wait has woken, for tests.
  int WakeUps();

 private:
  struct Slot {
    int64_t received = 0, total = -1;
    bool fresh = false;  // bytes arrived since the job last told them
    std::vector<events::Retrying> retries;
    bool done = false;
    RowOutcome outcome;
  };
  bool NewsLocked() const;
  bool FreshLocked() const;

  std::stop_token stop_;
  std::chrono::milliseconds interval_;
  ThreadStarter starter_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::vector<Slot> slots_;
  std::vector<size_t> underway_;
  std::chrono::steady_clock::time_point lastTold_;
  int wakeUps_ = 0;
  std::vector<std::jthread> threads_;  // last: joined before the slots go
};

}  // namespace quorrin
