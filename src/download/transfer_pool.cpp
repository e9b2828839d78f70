/*
 * Runs each row's transfer on its own thread and lets the job's thread collect what happened. A
 * transfer thread writes only its own slot under mutex_ (bytes, retries, outcome) and wakes
 * changed_. Drain sleeps on changed_ until news, a stop or due progress, then copies every slot
 * under way into News, clears its retries and fresh flag, and joins ended threads after dropping
 * the lock. Progress is told at most once per interval, timed from lastTold_.
 */
#include "download/transfer_pool.h"

#include <algorithm>
#include <system_error>

namespace quorrin {

std::jthread TransferPool::StartThread(std::function<void()> work) {
  return std::jthread(std::move(work));
}

// lastTold_ starts at construction, so no progress is told sooner than one interval after the pool
// is made.
TransferPool::TransferPool(size_t slots, std::stop_token stop,
                           std::chrono::milliseconds progressInterval, ThreadStarter starter)
    : stop_(std::move(stop)),
      interval_(progressInterval),
      starter_(std::move(starter)),
      slots_(slots),
      lastTold_(std::chrono::steady_clock::now()),
      threads_(slots) {}

// Transfer threads use slots_, mutex_ and changed_, so they are joined here before any member is
// destroyed.
TransferPool::~TransferPool() {
  JoinAll();
}

std::function<void(int64_t, int64_t)> TransferPool::ProgressOf(size_t slot) {
  return [this, slot](int64_t received, int64_t total) {
    bool first;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Slot& s = slots_[slot];
      s.received = received;
      s.total = total;
      // Only the change from not fresh to fresh wakes Drain; later bytes while still fresh just
      // overwrite the counts.
      first = !s.fresh;
      s.fresh = true;
    }
    // Only the first fresh bytes wake a drain that waits with no time limit.
    if (first) changed_.notify_all();
  };
}

std::function<void(const events::Retrying&)> TransferPool::RetryingOf(size_t slot) {
  return [this, slot](const events::Retrying& retry) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slots_[slot].retries.push_back(retry);
    }
    changed_.notify_all();
  };
}

bool TransferPool::Start(size_t slot, std::function<RowOutcome()> transfer) {
  try {
    threads_[slot] = starter_([this, slot, transfer = std::move(transfer)] {
      const RowOutcome outcome = transfer();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slots_[slot].outcome = outcome;
        slots_[slot].done = true;
      }
      changed_.notify_all();
    });
  } catch (const std::system_error&) {
    return false;
  }
  underway_.push_back(slot);
  return true;
}

int64_t TransferPool::BytesUnderway() {
  std::lock_guard<std::mutex> lock(mutex_);
  int64_t bytes = 0;
  for (size_t i : underway_) bytes += slots_[i].received;
  return bytes;
}

bool TransferPool::NewsLocked() const {
  for (size_t i : underway_)
    if (slots_[i].done || !slots_[i].retries.empty()) return true;
  return false;
}

bool TransferPool::FreshLocked() const {
  for (size_t i : underway_)
    if (slots_[i].fresh) return true;
  return false;
}

std::vector<TransferPool::News> TransferPool::Drain(
    std::optional<std::chrono::steady_clock::time_point> until) {
  std::vector<News> seen;
  std::unique_lock<std::mutex> lock(mutex_);
  const auto news = [this] { return NewsLocked(); };
  for (;;) {
    if (stop_.stop_requested() || NewsLocked()) break;
    const auto now = std::chrono::steady_clock::now();
    if (until && now >= *until) break;
    // With a 500 ms interval told at 0 ms and fresh bytes at 200 ms, the wait runs to 500 ms (or
    // `until`), waking early only for news; the next turn then breaks.
    const auto due = lastTold_ + interval_;
    if (FreshLocked()) {
      if (now >= due) break;
      changed_.wait_until(lock, stop_, until ? std::min(due, *until) : due, news);
    } else if (until) {
      changed_.wait_until(lock, stop_, *until, [this] { return NewsLocked() || FreshLocked(); });
    } else {
      // Nothing to tell until a row ends, retries or sends its first bytes.
      changed_.wait(lock, stop_, [this] { return NewsLocked() || FreshLocked(); });
    }
    ++wakeUps_;
  }
  const bool progressDue = std::chrono::steady_clock::now() - lastTold_ >= interval_;
  bool told = false;
  for (size_t i : underway_) {
    Slot& slot = slots_[i];
    News n;
    n.slot = i;
    n.received = slot.received;
    n.total = slot.total;
    n.retries = std::move(slot.retries);
    slot.retries.clear();
    n.done = slot.done;
    n.outcome = slot.outcome;
    // An ended row never asks for progress; it leaves underway_ below.
    if (!slot.done && progressDue && slot.fresh) {
      slot.fresh = false;
      n.progressToTell = told = true;
    }
    seen.push_back(std::move(n));
  }
  if (told) lastTold_ = std::chrono::steady_clock::now();
  // The join happens outside the lock, so other transfers' callbacks can keep taking mutex_ while
  // an ended thread finishes.
  lock.unlock();
  for (const News& n : seen) {
    if (!n.done) continue;
    threads_[n.slot].join();
    underway_.erase(std::find(underway_.begin(), underway_.end(), n.slot));
  }
  return seen;
}

void TransferPool::JoinAll() {
  // Skips slots never started and threads Drain has already joined.
  for (auto& thread : threads_)
    if (thread.joinable()) thread.join();
}

int TransferPool::WakeUps() {
  std::lock_guard<std::mutex> lock(mutex_);
  return wakeUps_;
}

}  // namespace quorrin
