// A job run in this process over a window held in memory, timed from its
// start until it tells that it ran to its end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <variant>

#include "jobs/job_control.h"
#include "paired.h"
#include "ui/window_presenter.h"

namespace bench {

// Wakes a waiter when the job tells JobFinished.
class EndOfJob : public quorrin::JobListener {
 public:
  void OnEvent(const quorrin::JobEvent& event, const quorrin::EventSource&) override {
    if (const auto* end = std::get_if<quorrin::events::JobFinished>(&event)) {
      std::lock_guard<std::mutex> lock(mutex_);
      end_ = *end;
      told_.notify_all();
    }
  }
  std::optional<quorrin::events::JobFinished> Wait(std::chrono::minutes timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    told_.wait_for(lock, timeout, [this] { return end_.has_value(); });
    return end_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable told_;
  std::optional<quorrin::events::JobFinished> end_;
};

// Starts `job` over `window` and gives its seconds until it told JobFinished
// (`end` gets what it told), or -1 when it told nothing within five minutes.
// Its worker is joined before this returns, outside the time.
inline double TimeJobToItsEnd(quorrin::WindowLayer& window, quorrin::Job job,
                              quorrin::events::JobFinished* end) {
  EndOfJob listener;
  auto control = quorrin::CreateWorkerRegistry();
  const quorrin::ui::JobsShownIn shown(*control, window);
  control->observers.push_back(&listener);
  quorrin::OpenForJobs(*control);
  std::optional<quorrin::events::JobFinished> told;
  const double seconds = Seconds([&] {
    quorrin::StartJob(*control, std::move(job));
    told = listener.Wait(std::chrono::minutes(5));
  });
  const bool finished = quorrin::WaitForWorkers(*control, std::chrono::minutes(5));
  if (!finished) quorrin::EndAllJobs(*control);
  quorrin::JoinWorkersAndRelease(*control);
  if (!told || !finished) return -1;
  *end = *told;
  return seconds;
}

}  // namespace bench
