// The taskbar button as the download events drive it, through a recording
// button (Wine draws no taskbar progress) and a queue standing for the
// window thread.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "win32/taskbar_progress.h"

namespace quorrin::win32 {
namespace {

struct RecordedButton : TaskbarButton {
  void ShowProgress(uint64_t done, uint64_t total) override {
    calls.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
  }
  void ClearProgress() override { calls.push_back("clear"); }
  void FlashIfBehind() override { calls.push_back("flash"); }
  std::vector<std::string> calls;
};

struct Taskbar {
  // Runs what was posted, as the window thread does when it gets to it.
  void RunPosted() {
    auto posted = std::move(queue);
    queue.clear();
    for (auto& call : posted) call();
  }
  RecordedButton button;
  std::vector<std::function<void()>> queue;
  TaskbarProgress progress{
      button, [this](std::function<void()> call) { queue.push_back(std::move(call)); }};
};

TEST(TaskbarProgress, FollowsADownloadAndFlashesAtItsEnd) {
  Taskbar t;
  t.progress.OnEvent(events::RowsCleared{});  // not a download's: nothing
  t.progress.OnEvent(events::DownloadStarted{0, 1, 2, {}});
  t.progress.OnEvent(events::Progress{0, 300, 1000});
  t.progress.OnEvent(events::RowFinished{});
  t.progress.OnEvent(events::DownloadStarted{1, 2, 2, {}});
  t.progress.OnEvent(events::Progress{1, 500, -1});  // no size announced
  EXPECT_TRUE(t.button.calls.empty());               // nothing off the window thread
  t.progress.OnEvent(events::JobFinished{events::JobFinished::kDownload, 2, 2, 0, 0});
  t.RunPosted();
  EXPECT_EQ(t.button.calls,
            (std::vector<std::string>{"progress 0/0", "progress 300/1000", "progress 0/0",
                                      "progress 0/0", "clear", "flash"}));
}

TEST(TaskbarProgress, AStopClearsItAndDropsWhatWasStillOnItsWay) {
  Taskbar t;
  t.progress.OnEvent(events::DownloadStarted{0, 1, 1, {}});
  t.RunPosted();
  t.progress.OnEvent(events::Progress{0, 10, 100});  // posted, not yet run
  t.progress.Clear();                                // the stop
  t.RunPosted();
  EXPECT_EQ(t.button.calls, (std::vector<std::string>{"progress 0/0", "clear"}));
  // A later job shows its progress again.
  t.progress.OnEvent(events::Progress{0, 50, 100});
  t.RunPosted();
  EXPECT_EQ(t.button.calls.back(), "progress 50/100");
}

}  // namespace
}  // namespace quorrin::win32
