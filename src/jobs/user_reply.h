// A job that waits for the user: it tells an event that shows a message and
// waits on a UserReply until the presenter says the user closed the message,
// or until the job is ended, which takes the message away.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include "jobs/job_token.h"

namespace quorrin {

class UserReply {
 public:
  // Presenter, any thread: the user closed the message.
  void Answer();
  // Presenter, once the message shows: how to take it away when the job is
  // ended first. Runs at once when the job already has been.
  void SetDismiss(std::function<void()> dismiss);

  // Job: waits for the answer; false when the job was ended first, which
  // wakes the wait at once and takes the message away.
  bool Wait(JobToken& job);

 private:
  void Dismiss();

  std::mutex mutex_;
  std::condition_variable answered_;
  bool answer_ = false;
  bool dismissed_ = false;
  std::function<void()> dismiss_;
};

}  // namespace quorrin
