#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>
#include <thread>

#include "download/download_job.h"
#include "download/saved_index.h"
#include "download/transfer_pool.h"
#include "support/harvest_fixture.h"
#include "support/local_text.h"
#include "support/temp_folder.h"
#include "support/test_server.h"
#include "webtext/path_text.h"

namespace quorrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits (without a limit of its own; the test's timeout bounds it) until
// `done` holds.
template <class F>
void Await(F done) {
  while (!done()) std::this_thread::sleep_for(1ms);
}

// The system gives no thread for the second row: that row fails with its
// reason and the others are saved.
TEST(TransferPool, ARowWhoseThreadCannotStartFailsAndTheOthersAreSaved) {
  test::SiteFixture f;
  test::TempFolder folder("quorrin-pool-");
  f.window.SetPath(controls::kDownloadFolder, folder.path, nullptr);
  for (int i = 0; i < 3; ++i) {
    const std::string id = std::to_string(i);
    f.server.Serve("/v/" + id + ".mp4", "video " + id);
    f.AddSong({NumberText(i + 1), test::L("歌" + id), Text(), f.server.Url("/v/" + id + ".mp4"),
               test::T(id)});
  }
  DownloadSettings settings;
  settings.transfers = 1;
  int starts = 0;
  settings.startThread = [&](std::function<void()> work) {
    if (++starts == 2)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::jthread(std::move(work));
  };
  f.RunToEnd(f.Download(DownloadChoice::kAll, settings));
  EXPECT_EQ(starts, 3);
  EXPECT_TRUE(fs::exists(folder.path / PathFromUtf8("歌0.mp4"_u8)));
  EXPECT_FALSE(fs::exists(folder.path / PathFromUtf8("歌1.mp4"_u8)));
  EXPECT_TRUE(fs::exists(folder.path / PathFromUtf8("歌2.mp4"_u8)));
  ASSERT_EQ(f.window.Messages().size(), 1u);
  EXPECT_EQ(test::U(f.window.Messages()[0].text),
            "神曲下载完成：成功 2 首，失败 1 首\n歌1 无法启动下载线程");
}

// One row's transfer as a job runs it, reporting to `pool`'s slot 0.
struct PoolRow {
  explicit PoolRow(const Text& address) : pool(1, token.StopToken(), 250ms) {
    task = {0, address, "1"_u8, folder.path / "v.mp4"};
  }
  RowOutcome Run(const RowSeams& seams, SavedIndex* index) {
    const TransferEnv env{
        token, {}, parts, index, seams, {}, pool.ProgressOf(0), pool.RetryingOf(0)};
    return TransferRow(env, task);
  }
  test::TempFolder folder{"quorrin-pool-"};
  JobToken token;
  std::shared_ptr<PartFiles> parts = std::make_shared<PartFiles>();
  std::stop_callback<std::function<void()>> removeParts{token.StopToken(),
                                                        [p = parts] { p->RemoveAll(); }};
  TransferPool pool;
  RowTask task;
};

// While a transfer stalls there is nothing to tell: the drain sleeps with no
// timed poll, and the stop wakes it at once, one wake-up in all.
TEST(TransferPool, TheDrainSleepsThroughAStallAndWakesOnceOnTheStop) {
  test::TestServer server;
  test::Reply stall;
  stall.body = std::string(1000, 'v');
  stall.stall = true;
  server.Serve("/v.mp4", stall);
  PoolRow row(server.Url("/v.mp4"));
  ASSERT_TRUE(row.pool.Start(0, [&] { return row.Run({}, nullptr); }));
  std::vector<TransferPool::News> drained;
  std::jthread drain([&] { drained = row.pool.Drain(); });
  Await([&] { return server.Requests().size() == 1; });
  // Longer than two progress intervals: a timed poll would have woken.
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(row.pool.WakeUps(), 0);
  row.token.End();
  drain.join();
  EXPECT_EQ(row.pool.WakeUps(), 1);
  ASSERT_EQ(drained.size(), 1u);
  EXPECT_FALSE(drained[0].progressToTell);
  row.pool.JoinAll();
  EXPECT_TRUE(fs::is_empty(row.folder.path));
}

// Fresh bytes make the drain wait for the progress interval, then tell them.
TEST(TransferPool, FreshProgressIsToldOnceTheIntervalIsUp) {
  test::TestServer server;
  test::Reply slow;
  slow.body = std::string(4000, 'v');
  slow.rateBytesPerSecond = 1000;
  server.Serve("/v.mp4", slow);
  PoolRow row(server.Url("/v.mp4"));
  ASSERT_TRUE(row.pool.Start(0, [&] { return row.Run({}, nullptr); }));
  std::vector<TransferPool::News> drained;
  do {
    drained = row.pool.Drain();
    ASSERT_EQ(drained.size(), 1u);
  } while (!drained[0].progressToTell && !drained[0].done);
  EXPECT_TRUE(drained[0].progressToTell);
  EXPECT_GT(drained[0].received, 0);
  row.token.End();
}

// A small download's disk calls (the part file, its bytes, the move onto
// the name, the index record) never run while the job's gate is held.
TEST(TransferPool, NoDiskCallRunsUnderTheJobsGate) {
  test::TestServer server;
  server.Serve("/v.mp4", "a whole video");
  PoolRow row(server.Url("/v.mp4"));
  SavedIndex index(row.folder.path);
  int calls = 0, underGate = 0;
  RowSeams seams;
  seams.diskCall = [&] {
    ++calls;
    if (row.token.HeldByThisThread()) ++underGate;
  };
  EXPECT_EQ(row.Run(seams, &index).kind, RowOutcome::kSaved);
  EXPECT_EQ(underGate, 0);
  EXPECT_GE(calls, 5);  // open, a write, close, move, record
  EXPECT_TRUE(fs::exists(row.folder.path / "v.mp4"));
  EXPECT_TRUE(index.SavedFile("1"_u8).has_value());
}

}  // namespace
}  // namespace quorrin
