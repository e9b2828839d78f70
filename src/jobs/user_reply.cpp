#include "jobs/user_reply.h"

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
  answered_.notify_all();
  if (dismiss) dismiss();
}

bool UserReply::Wait(JobToken& job) {
  {
    // Runs inside JobToken::End (or here, when the job has ended already):
    // the message goes with the job, and the wait below wakes at once.
    const std::stop_callback takeAway(job.StopToken(), [this] { Dismiss(); });
    std::unique_lock<std::mutex> lock(mutex_);
    answered_.wait(lock, [this] { return answer_ || dismissed_; });
    if (answer_ && !dismissed_ && !job.Ended()) return true;
  }
  return false;
}

}  // namespace quorrin
