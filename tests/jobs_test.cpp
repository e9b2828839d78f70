/*
 * Drives job control through a Fixture that builds a worker registry, points it at a presenter
 * over an in-memory window, and opens it for jobs. Jobs are lambdas that call BeginJob to take the
 * shared busy flag and FinishJob to give it back, and they report through Tell and Ask, which the
 * window records as texts, messages and calls. The tests check that only one job holds the flag at
 * a time. They also check that StopAllJobs wakes sleeping and asking jobs and drops their later
 * calls, and that a stopped job's late release does not free a newer job's hold.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "jobs/job_control.h"
#include "support/local_text.h"
#include "support/memory_window.h"
#include "ui/window_presenter.h"

namespace quorrin {
namespace {

using namespace std::chrono_literals;
using test::L;

struct Fixture {
  // With autoClose false, the tests see boxes stay in OpenMessages until CloseByUser or a stop
  // closes them.
  explicit Fixture(bool autoClose = true) : window(autoClose) {
    control = CreateWorkerRegistry();
    control->presenter = &presenter;
    OpenForJobs(*control);
  }
  // The body runs before the members are destroyed, so every worker is joined while the window and
  // presenter it reports to still exist.
  ~Fixture() {
    EndAllJobs(*control);
    JoinWorkersAndRelease(*control);
  }
  MemoryWindow window;
  ui::WindowPresenter presenter{window};
  // Declared last, so it is built after the presenter it points to and destroyed before it.
  std::unique_ptr<JobControl> control;
};

// Tells an event that the window shows in its status line, as
// "当前下载神曲：" + `text`.
void Say(JobContext& job, const char* text) {
  events::DownloadUnderway where;
  where.first.title = Text(std::string(text));
  where.underway = 1;
  job.Tell(where);
}
Text Said(const char* text) {
  return L("当前下载神曲：") + Text(std::string(text));
}
// Tells an event that shows a message and waits until it is closed.
bool AskUser(JobContext& job) {
  return job.Ask(events::FolderMissing{"x"});
}

// A job that takes the flag, writes one text and waits until released.
Job HoldingJob(std::atomic<bool>& release, std::atomic<int>& admitted) {
  // Captures both atomics by reference, so they must outlive the job's thread; each test keeps
  // them on its stack until WaitForWorkers returns.
  return [&release, &admitted](JobContext& job) {
    if (!BeginJob(job)) return;
    ++admitted;
    Say(job, "working");
    // After setting release, the tests call Notify on the token so this wait rechecks its
    // predicate; StopAllJobs also ends it.
    job.token().WaitUntil([&] { return release.load(); });
    FinishJob(job);
  };
}

// A new flag starts busy, so nothing can take it until SetIdle. Release with an id other than the
// holder's leaves it taken.
TEST(BusyFlag, BusyUntilSetIdleThenOneHolderAtATime) {
  BusyFlag flag;
  EXPECT_FALSE(flag.Idle());
  EXPECT_FALSE(flag.TryTake(1));
  flag.SetIdle();
  EXPECT_TRUE(flag.TryTake(1));
  EXPECT_FALSE(flag.TryTake(2));
  flag.Release(2);  // not its hold
  EXPECT_FALSE(flag.Idle());
  flag.Release(1);
  EXPECT_TRUE(flag.Idle());
}

// Every cleanup registered on a job's stop token runs once when it ends,
// however often it is ended.
TEST(JobToken, EveryCleanupRegisteredRunsOnceAtItsEnd) {
  JobToken token;
  int partsRemoved = 0, messagesDismissed = 0;
  // A std::stop_callback runs when its token's stop is requested, and a stop is requested at most
  // once, so two Ends give each count one.
  const std::stop_callback removeParts(token.StopToken(), [&] { ++partsRemoved; });
  const std::stop_callback dismiss(token.StopToken(), [&] { ++messagesDismissed; });
  EXPECT_EQ(partsRemoved + messagesDismissed, 0);
  token.End();
  token.End();
  EXPECT_EQ(partsRemoved, 1);
  EXPECT_EQ(messagesDismissed, 1);
}

// Both jobs start before either finishes. The one that finds the flag held gets one error message
// and never increments admitted.
TEST(JobControl, TwoJobsTogetherAdmitExactlyOne) {
  Fixture f;
  std::atomic<bool> release{false};
  std::atomic<int> admitted{0};
  StartJob(*f.control, HoldingJob(release, admitted));
  StartJob(*f.control, HoldingJob(release, admitted));
  ASSERT_TRUE(f.window.WaitFor([&] { return f.window.Messages().size() == 1; }));
  EXPECT_EQ(admitted.load(), 1);
  const auto m = f.window.Messages()[0];
  EXPECT_EQ(m.text, L("有其他线程正在运行，请稍后"));
  EXPECT_EQ(m.title, L("错误"));
  release = true;
  // Notify makes each worker's token recheck its WaitUntil predicate, which now sees release set.
  for (auto& w : f.control->registry) w.token->Notify();
  ASSERT_TRUE(WaitForWorkers(*f.control, 5s));
  EXPECT_TRUE(f.control->flag.Idle());
  // The refused job changed nothing: one status text only.
  int statusWrites = 0;
  // rfind from position 0 is a starts-with test. Only the admitted job's Say should have written
  // status text.
  for (const auto& c : f.window.Calls()) statusWrites += c.rfind("SetText", 0) == 0;
  EXPECT_EQ(statusWrites, 1);
}

// The first job blocks in Ask with its box open and still holds the flag, so the second job is
// refused with a second box.
TEST(JobControl, WaitingInItsMessageStillHoldsTheFlag) {
  Fixture f(/*autoClose=*/false);
  StartJob(*f.control, [](JobContext& job) {
    if (!BeginJob(job)) return;
    AskUser(job);
    Say(job, "after");
    FinishJob(job);
  });
  ASSERT_TRUE(f.window.WaitFor([&] { return f.window.OpenMessages().size() == 1; }));
  std::atomic<int> admitted{0};
  std::atomic<bool> release{true};
  StartJob(*f.control, HoldingJob(release, admitted));
  ASSERT_TRUE(f.window.WaitFor([&] { return f.window.OpenMessages().size() == 2; }));
  EXPECT_EQ(admitted.load(), 0);
  EXPECT_EQ(f.window.OpenMessages()[1].text, L("有其他线程正在运行，请稍后"));
  // The user closes both boxes; the first job finishes and frees the flag.
  for (const auto& m : f.window.OpenMessages()) f.window.CloseByUser(m.id);
  ASSERT_TRUE(WaitForWorkers(*f.control, 5s));
  // The status shows the text the first job wrote after its box closed; the refused job wrote
  // nothing.
  EXPECT_EQ(f.window.TextOf(controls::kStatusLine), Said("after"));
  EXPECT_TRUE(f.control->flag.Idle());
}

TEST(JobControl, StopEndsTheJobAtOnceAndDropsItsLateCalls) {
  Fixture f;
  std::atomic<int> loops{0};
  StartJob(*f.control, [&](JobContext& job) {
    if (!BeginJob(job)) return;
    while (true) {
      job.Tell(events::RowAdded{});
      ++loops;
      std::this_thread::yield();  // keeps writing after the stop, as a careless job would
      if (loops > 2000000) break;
      // Once ended, the job writes one more status text, and that call must not reach the window.
      if (job.Ended() && loops % 1000 == 0) {
        Say(job, "late");
        break;
      }
    }
    FinishJob(job);
  });
  ASSERT_TRUE(f.window.WaitFor([&] { return loops.load() > 100; }));
  const auto begin = std::chrono::steady_clock::now();
  StopAllJobs(*f.control);
  // StopAllJobs must return promptly instead of waiting for the looping job to finish.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
  // Calls are counted at the stop. The same count after the worker joins shows that every later
  // Tell was dropped.
  const size_t callsAtStop = f.window.CallCount();
  // The flag is idle as soon as StopAllJobs returns, before the worker reaches FinishJob.
  EXPECT_TRUE(f.control->flag.Idle());
  ASSERT_TRUE(WaitForWorkers(*f.control, 5s));
  EXPECT_EQ(f.window.CallCount(), callsAtStop);
  // What shows is the stop, not the job's late text.
  EXPECT_EQ(f.window.TextOf(controls::kStatusLine), L("已停止当前进行操作"));
}

// Only the first job takes the flag. Each job's wait (SleepFor, SleepUntil or an open message)
// lasts far longer than the 2s join limit unless the stop wakes it.
TEST(JobControl, StopWakesPacingAndMessageWaits) {
  Fixture f(/*autoClose=*/false);
  StartJob(*f.control, [](JobContext& job) {
    if (!BeginJob(job)) return;
    job.token().SleepFor(60s);
    Say(job, "late");
  });
  StartJob(*f.control, [](JobContext& job) {
    job.token().SleepUntil(std::chrono::steady_clock::now() + 60s);
    Say(job, "late");
  });
  StartJob(*f.control, [](JobContext& job) {
    AskUser(job);  // stays open until stop
    Say(job, "late");
  });
  ASSERT_TRUE(f.window.WaitFor([&] { return f.window.OpenMessages().size() == 1; }));
  StopAllJobs(*f.control);
  ASSERT_TRUE(WaitForWorkers(*f.control, 2s));
  EXPECT_TRUE(f.window.OpenMessages().empty());  // the ended job's box was closed
  EXPECT_EQ(f.window.TextOf(controls::kStatusLine), L("已停止当前进行操作"));
}

// Stopping twice with no job running records no window call at all.
TEST(JobControl, StopWithNothingRunningLeavesTheFlagIdle) {
  Fixture f;
  StopAllJobs(*f.control);
  StopAllJobs(*f.control);
  EXPECT_TRUE(f.control->flag.Idle());
  EXPECT_EQ(f.window.CallCount(), 0u);
}

// The first job ignores the stop and reaches FinishJob only after a newer job holds the flag, and
// the flag must stay with that newer holder.
TEST(JobControl, EndedJobsLateReleaseKeepsNewerJobsFlag) {
  Fixture f;
  std::atomic<bool> go{false};
  StartJob(*f.control, [&](JobContext& job) {
    if (!BeginJob(job)) return;
    while (!go) std::this_thread::sleep_for(1ms);  // ignores the stop for a while
    FinishJob(job);
  });
  ASSERT_TRUE(f.window.WaitFor([&] { return !f.control->flag.Idle(); }));
  StopAllJobs(*f.control);
  std::atomic<bool> release{false};
  std::atomic<int> admitted{0};
  StartJob(*f.control, HoldingJob(release, admitted));
  ASSERT_TRUE(f.window.WaitFor([&] { return admitted.load() == 1; }));
  go = true;  // the ended job now reaches its SetIdle
  // Gives the ended job's FinishJob time to run before checking that it did not free the flag.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(f.control->flag.Idle());
  release = true;
  // The newer job's worker is the last registry entry, and Notify wakes its wait.
  f.control->registry.back().token->Notify();
  ASSERT_TRUE(WaitForWorkers(*f.control, 5s));
  EXPECT_TRUE(f.control->flag.Idle());
}

TEST(JobControl, AJobStoppedJustBeforeItTakesTheFlagLeavesItIdle) {
  Fixture f;
  std::atomic<bool> reached{false}, stopped{false};
  f.control->beforeTake = [&] {  // the stop lands between the job's look and its take
    reached = true;
    while (!stopped) std::this_thread::sleep_for(1ms);
  };
  std::atomic<int> admitted{0};
  auto job = [&](JobContext& job) {
    if (!BeginJob(job)) return;
    ++admitted;
    FinishJob(job);
  };
  StartJob(*f.control, job);
  ASSERT_TRUE(f.window.WaitFor([&] { return reached.load(); }));
  // The stop lands while beforeTake blocks the job, so BeginJob must fail and leave the flag idle
  // instead of taking it.
  StopAllJobs(*f.control);
  stopped = true;
  ASSERT_TRUE(WaitForWorkers(*f.control, 2s));
  EXPECT_EQ(admitted.load(), 0);
  EXPECT_TRUE(f.control->flag.Idle());

  // With the hook cleared, the same job is admitted normally and no refusal message appears.
  f.control->beforeTake = nullptr;
  StartJob(*f.control, job);
  ASSERT_TRUE(WaitForWorkers(*f.control, 2s));
  EXPECT_EQ(admitted.load(), 1);
  EXPECT_TRUE(f.control->flag.Idle());
  EXPECT_TRUE(f.window.Messages().empty());
}

// Unlike StopAllJobs, EndAllJobs ends the worker but leaves the flag taken by it.
TEST(JobControl, EndAllWorkersLeavesTheFlagAsItIs) {
  Fixture f;
  std::atomic<bool> release{false};
  std::atomic<int> admitted{0};
  StartJob(*f.control, HoldingJob(release, admitted));
  ASSERT_TRUE(f.window.WaitFor([&] { return admitted.load() == 1; }));
  EndAllJobs(*f.control);
  ASSERT_TRUE(WaitForWorkers(*f.control, 2s));
  EXPECT_FALSE(f.control->flag.Idle());
}

TEST(JobControl, FinishedWorkersLeaveRunningOnesStay) {
  Fixture f;
  for (int i = 0; i < 5; ++i) {
    StartJob(*f.control, [](JobContext& job) {
      if (BeginJob(job)) FinishJob(job);
    });
    // Each short job is joined before the next starts, so five finished workers would otherwise
    // pile up in the registry.
    ASSERT_TRUE(WaitForWorkers(*f.control, 2s));
  }
  std::atomic<bool> release{false};
  std::atomic<int> admitted{0};
  StartJob(*f.control, HoldingJob(release, admitted));
  // After five finished jobs and one new start, at most two entries remain and exactly one of them
  // is running.
  EXPECT_LE(f.control->registry.size(), 2u);
  EXPECT_EQ(RunningWorkers(*f.control), 1);
  StopAllJobs(*f.control);
  ASSERT_TRUE(WaitForWorkers(*f.control, 2s));
}

// Set values are kept whether recording is on or off. Only the call log depends on it: four calls
// when recording, none otherwise.
TEST(MemoryWindow, WithoutRecordingKeepsEveryValueButNoCalls) {
  for (const bool record : {true, false}) {
    MemoryWindow window(/*autoClose=*/true, record);
    window.SetText(controls::kStatusLine, "s"_t, nullptr);
    window.AppendRow(nullptr);
    window.SetCell(0, 1, "t"_t, nullptr);
    window.OpenMessage("m"_t, "x"_t, nullptr, nullptr);
    EXPECT_EQ(window.TextOf(controls::kStatusLine), "s"_t);
    EXPECT_EQ(window.CellText(0, 1, nullptr), "t"_t);
    EXPECT_EQ(window.Messages().size(), 1u);
    EXPECT_EQ(window.CallCount(), record ? 4u : 0u) << record;
  }
}

}  // namespace
}  // namespace quorrin
