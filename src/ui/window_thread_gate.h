// What every native window layer shares: a call made from any thread runs on
// the window thread, through the job's gate, and returns its result. A front
// end gives only its two primitives: whether the caller is on the window
// thread, and running a call there while the caller waits.
#pragma once

#include <functional>
#include <utility>

#include "jobs/job_token.h"

namespace quorrin {

class WindowThreadGate {
 public:
  using RunThere = std::function<void(const std::function<void()>& call)>;

  // `runThere` returns once the window thread has run the call, or at once
  // when the window is gone (the call then does not run).
  WindowThreadGate(std::function<bool()> onWindowThread, RunThere runThere)
      : onWindowThread_(std::move(onWindowThread)), runThere_(std::move(runThere)) {}

  // Runs `apply` on the window thread unless the job (null: none) has ended,
  // and gives its result; a value-initialised one when it did not run.
  template <class F>
  auto Run(JobToken* job, F&& apply) const {
    using R = decltype(apply());
    R result{};
    if (job && job->Ended()) return result;
    const std::function<void()> run = [&] {
      if (job) {
        job->Apply([&] { result = apply(); });
      } else {
        result = apply();
      }
    };
    if (onWindowThread_()) {
      run();
    } else {
      runThere_(run);
    }
    return result;
  }

 private:
  std::function<bool()> onWindowThread_;
  RunThere runThere_;
};

}  // namespace quorrin
