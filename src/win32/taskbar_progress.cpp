/*
 * Turns job events from the workers into taskbar-button calls run through `post_`. Each posted
 * call carries the generation it was made under. Clear raises the generation and clears the button
 * at once, so calls still queued from before are dropped.
 */
#include "win32/taskbar_progress.h"

namespace quorrin::win32 {

void TaskbarProgress::PostCall(std::function<void(TaskbarButton&)> call) {
  // The lambda keeps its own copy of the shared counter and compares it when it runs on the window
  // thread.
  const uint64_t posted = generation_->load();
  post_([generation = generation_, posted, &button = button_, call = std::move(call)] {
    if (generation->load() == posted) call(button);
  });
}

void TaskbarProgress::OnEvent(const JobEvent& event, const EventSource& source) {
  if (std::holds_alternative<events::Stopped>(event)) {
    Clear();
    return;
  }
  // An observer hears a job inside its gate already: nothing is posted for
  // a job that has ended.
  if (source.job) Show(event);
}

void TaskbarProgress::Show(const JobEvent& event) {
  // Several rows at once: the button follows the first of them.
  std::lock_guard<std::mutex> lock(mutex_);
  if (const auto* u = std::get_if<events::DownloadUnderway>(&event)) {
    if (u->first.row != first_) {
      first_ = u->first.row;
      // A new first row resets the bar to indeterminate until its byte counts arrive.
      PostCall([](TaskbarButton& b) { b.ShowProgress(0, 0); });
    }
    if (!u->firstProgress) return;
    const events::Progress& p = *u->firstProgress;
    // Negative counts become zero; an unknown total keeps the bar indeterminate.
    const uint64_t done = p.received > 0 ? static_cast<uint64_t>(p.received) : 0;
    const uint64_t total = p.total > 0 ? static_cast<uint64_t>(p.total) : 0;
    PostCall([done, total](TaskbarButton& b) { b.ShowProgress(total ? done : 0, total); });
  } else if (const auto* end = std::get_if<events::JobFinished>(&event);
             end && end->kind == events::JobFinished::kDownload) {
    // Forgetting the row makes the next download's first event reset the bar again.
    first_ = -1;
    PostCall([](TaskbarButton& b) {
      b.ClearProgress();
      b.FlashIfBehind();
    });
  }
}

void TaskbarProgress::Clear() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    first_ = -1;
  }
  // Raised after `first_` is reset; Clear runs on the window thread, so the button is cleared
  // directly.
  generation_->fetch_add(1);
  button_.ClearProgress();
}

}  // namespace quorrin::win32
