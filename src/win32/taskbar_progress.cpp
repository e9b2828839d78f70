#include "win32/taskbar_progress.h"

namespace quorrin::win32 {

void TaskbarProgress::PostCall(std::function<void(TaskbarButton&)> call) {
  const uint64_t posted = generation_->load();
  post_([generation = generation_, posted, &button = button_, call = std::move(call)] {
    if (generation->load() == posted) call(button);
  });
}

void TaskbarProgress::OnEvent(const JobEvent& event) {
  // Several rows at once: the button follows the first of them.
  std::unique_lock<std::mutex> lock(mutex_);
  if (const auto* s = std::get_if<events::DownloadStarted>(&event)) {
    underway_.insert(s->row);
    if (*underway_.begin() != s->row) return;
    PostCall([](TaskbarButton& b) { b.ShowProgress(0, 0); });
  } else if (const auto* f = std::get_if<events::RowFinished>(&event)) {
    underway_.erase(f->row);
  } else if (const auto* p = std::get_if<events::Progress>(&event)) {
    if (!underway_.empty() && *underway_.begin() != p->row) return;
    const uint64_t done = p->received > 0 ? static_cast<uint64_t>(p->received) : 0;
    const uint64_t total = p->total > 0 ? static_cast<uint64_t>(p->total) : 0;
    PostCall([done, total](TaskbarButton& b) { b.ShowProgress(total ? done : 0, total); });
  } else if (std::holds_alternative<events::JobFinished>(event)) {
    underway_.clear();
    PostCall([](TaskbarButton& b) {
      b.ClearProgress();
      b.FlashIfBehind();
    });
  }
}

void TaskbarProgress::Clear() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    underway_.clear();
  }
  generation_->fetch_add(1);
  button_.ClearProgress();
}

}  // namespace quorrin::win32
