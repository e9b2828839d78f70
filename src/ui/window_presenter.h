// Shows the jobs' events in a window, the same for every front end: the song
// list's rows and caption, the status line, and the messages a job waits on.
// It is the one place that turns what a job tells into window calls; each
// call passes the job's token, so nothing of an ended job reaches a control.
#pragma once

#include <functional>

#include "jobs/job_control.h"
#include "jobs/job_events.h"
#include "ui/window_layer.h"

namespace quorrin::ui {

// The status line after a stop that ended a running job.
inline const Utf8 kStoppedStatus = "已停止当前进行操作"_u8;

class WindowPresenter : public JobListener {
 public:
  explicit WindowPresenter(WindowLayer& window) : window_(window) {}
  void OnEvent(const JobEvent& event, const EventSource& source) override;
  // Runs, on the job's worker, once a check has remembered what the followed
  // anchors gave, so that the window redraws their list (on its own thread).
  void SetFollowedChanged(std::function<void()> changed) { followedChanged_ = std::move(changed); }

 private:
  // Opens a message the job waits on; once the user closes it, the status
  // line takes `statusAfter` (when given) and the job goes on.
  void Show(const EventSource& source, const Text& text, const Text& title,
            std::optional<Text> statusAfter = std::nullopt);

  WindowLayer& window_;
  std::function<void()> followedChanged_;
};

// While it lives, the jobs of `jobs` are shown in `window`.
class JobsShownIn {
 public:
  JobsShownIn(JobControl& jobs, WindowLayer& window) : jobs_(jobs), presenter_(window) {
    jobs_.presenter = &presenter_;
  }
  ~JobsShownIn() {
    if (jobs_.presenter == &presenter_) jobs_.presenter = nullptr;
  }
  WindowPresenter& presenter() { return presenter_; }
  JobsShownIn(const JobsShownIn&) = delete;
  JobsShownIn& operator=(const JobsShownIn&) = delete;

 private:
  JobControl& jobs_;
  WindowPresenter presenter_;
};

}  // namespace quorrin::ui
