#include "jobs/user_reply.h"

#include <stop_token>

namespace quorrin {

void UserReply::Answer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = true;
  }
  answered_.notify_all();
}

void UserReply::SetDismiss(std::function<void()> dismiss) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!dismissed_) {
      dismiss_ = std::move(dismiss);
      return;
    }
  }
  if (dismiss) dismiss();
}

void UserReply::Dismiss() {
  std::function<void()> dismiss;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (dismissed_) return;
    dismissed_ = true;
    dismiss = std::move(dismiss_);
    dismiss_ = nullptr;
  }
  if (dismiss) dismiss();
}

bool UserReply::Wait(JobToken& job) {
  const std::stop_token stop = job.StopToken();
  {
    // Runs inside JobToken::End, so that the message goes with the job.
    std::stop_callback takeAway(stop, [this] { Dismiss(); });
    std::unique_lock<std::mutex> lock(mutex_);
    answered_.wait(lock, stop, [this] { return answer_; });
    if (answer_ && !job.Ended()) return true;
  }
  return false;
}

}  // namespace quorrin
