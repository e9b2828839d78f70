// The taskbar button as the download events drive it, through a recording
// button (Wine draws no taskbar progress) and a queue standing for the
// window thread.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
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

// Where the download stands, with the first row's bytes when told.
events::DownloadUnderway Where(int first, std::optional<events::Progress> bytes = std::nullopt) {
  events::DownloadUnderway where;
  where.first.row = first;
  where.underway = 1;
  where.firstProgress = bytes;
  return where;
}

TEST(TaskbarProgress, FollowsADownloadAndFlashesAtItsEnd) {
  Taskbar t;
  const EventSource job{std::make_shared<JobToken>(), nullptr};
  t.progress.OnEvent(events::RowsCleared{}, job);  // not a download's: nothing
  t.progress.OnEvent(Where(0), job);
  t.progress.OnEvent(Where(0, events::Progress{0, 300, 1000}), job);
  t.progress.OnEvent(Where(1), job);
  t.progress.OnEvent(Where(1, events::Progress{1, 500, -1}), job);  // no size announced
  EXPECT_TRUE(t.button.calls.empty());                              // nothing off the window thread
  t.progress.OnEvent(events::JobFinished{events::JobFinished::kDownload, 2, 2, 0, 0}, job);
  t.RunPosted();
  EXPECT_EQ(t.button.calls,
            (std::vector<std::string>{"progress 0/0", "progress 300/1000", "progress 0/0",
                                      "progress 0/0", "clear", "flash"}));
}

TEST(TaskbarProgress, AStopClearsItAndDropsWhatWasStillOnItsWay) {
  Taskbar t;
  const auto token = std::make_shared<JobToken>();
  const EventSource job{token, nullptr};
  t.progress.OnEvent(Where(0), job);
  t.RunPosted();
  t.progress.OnEvent(Where(0, events::Progress{0, 10, 100}), job);  // posted, not yet run
  token->End();
  t.progress.OnEvent(events::Stopped{}, {});  // the stop, on the window thread
  t.RunPosted();
  EXPECT_EQ(t.button.calls, (std::vector<std::string>{"progress 0/0", "clear"}));
  // A later job shows its progress again.
  const EventSource next{std::make_shared<JobToken>(), nullptr};
  t.progress.OnEvent(Where(0, events::Progress{0, 50, 100}), next);
  t.RunPosted();
  EXPECT_EQ(t.button.calls.back(), "progress 50/100");
  EXPECT_EQ(t.button.calls.size(), 4u);  // 0/0 and 50/100 of the later job
}

}  // namespace
}  // namespace quorrin::win32
