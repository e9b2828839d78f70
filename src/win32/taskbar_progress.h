// A download's progress on the window's taskbar button, from the jobs'
// events, cleared when the job ends or is stopped; the button flashes when a
// job ends while the window is not in front.
//
// Events arrive on the workers; the button is touched on the window thread
// only, through `post`. A stop (told on the window thread) clears the button
// at once, and a call posted before the stop that arrives after it is
// dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "jobs/job_events.h"

namespace quorrin::win32 {

// The taskbar button's calls (window thread): the seam the tests fill in,
// since Wine draws no taskbar progress.
class TaskbarButton {
 public:
  virtual ~TaskbarButton() = default;
  // `total` 0: the size is not known, the bar only shows that work goes on.
  virtual void ShowProgress(uint64_t done, uint64_t total) = 0;
  virtual void ClearProgress() = 0;
  // Flashes the button unless the window is in front.
  virtual void FlashIfBehind() = 0;
};

class TaskbarProgress : public JobListener {
 public:
  using Post = std::function<void(std::function<void()>)>;
  TaskbarProgress(TaskbarButton& button, Post post) : button_(button), post_(std::move(post)) {}

  void OnEvent(const JobEvent& event, const EventSource& source) override;

 private:
  void Show(const JobEvent& event);
  // Window thread, once a stop has ended the jobs.
  void Clear();
  void PostCall(std::function<void(TaskbarButton&)> call);

  TaskbarButton& button_;
  Post post_;
  // Raised by Clear: a call posted under an older value is dropped.
  std::mutex mutex_;
  int first_ = -1;  // the row the button follows; -1: none
  std::shared_ptr<std::atomic<uint64_t>> generation_ = std::make_shared<std::atomic<uint64_t>>(0);
};

}  // namespace quorrin::win32
