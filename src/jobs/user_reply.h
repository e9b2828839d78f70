// A job that waits for the user: it tells an event that shows a message and
// waits on a UserReply until the presenter says the user closed the message,
// or until the job is ended, which takes the message away.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "jobs/job_token.h"

namespace quorrin {

class UserReply {
 public:
  explicit UserReply(std::shared_ptr<JobToken> job) : job_(std::move(job)) {}

  // Presenter, any thread: the user closed the message.
  void Answer();
  // Presenter, once the message shows: how to take it away when the job is
  // ended first. Runs at once when it already has been taken away.
  void SetDismiss(std::function<void()> dismiss);

  // Job: waits, on the job's own wait that its end wakes, for the answer;
  // false when the job was ended first, and the message is taken away.
  bool Wait();

 private:
  void Dismiss();

  std::shared_ptr<JobToken> job_;
  std::atomic<bool> answer_{false};
  std::mutex mutex_;
  bool dismissed_ = false;
  std::function<void()> dismiss_;
};

}  // namespace quorrin
