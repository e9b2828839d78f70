#include "jobs/user_reply.h"

namespace quorrin {

void UserReply::Answer() {
  answer_.store(true);
  job_->Notify();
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

bool UserReply::Wait() {
  // The token's wait wakes at once when the job is ended, and at Answer.
  if (job_->WaitUntil([this] { return answer_.load(); })) return true;
  Dismiss();  // the message goes with the job
  return false;
}

}  // namespace quorrin
