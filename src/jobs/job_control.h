// Admits one job at a time and runs every job on a worker thread of its own.
//
// The busy flag records which job holds it, so a job's own release frees
// only its own hold; stopping sets it idle outright. Workers are ended by
// request: their token is ended, which wakes every wait and fetch of theirs
// and silences them. Neither stopping nor ending waits for a worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "jobs/job_events.h"
#include "jobs/job_token.h"

namespace quorrin {

class BusyFlag {
 public:
  // Busy from the start until the window has been created and set it idle.
  BusyFlag() = default;
  bool Idle() const { return holder_.load() == kIdle; }
  // Takes the flag for `job` when it is idle, in one atomic step.
  bool TryTake(uint64_t job);
  // Frees the flag only when `job` holds it.
  void Release(uint64_t job);
  void SetIdle() { holder_.store(kIdle); }
  void SetReleased() { holder_.store(kUnset); }

 private:
  static constexpr uint64_t kIdle = 0;
  static constexpr uint64_t kUnset = UINT64_MAX;
  std::atomic<uint64_t> holder_{kUnset};
};

class JobContext;
using Job = std::function<void(JobContext&)>;

struct Worker {
  std::shared_ptr<JobToken> token;  // null for a worker that could not be started
  std::shared_ptr<std::atomic<bool>> finished;
  std::thread thread;
};

// Busy flag, worker registry and who hears the jobs.
struct JobControl {
  // Shows what the jobs tell and answers the messages they wait on; none when
  // null (a job's message then counts as closed at once). Set, as the
  // observers, before any job starts.
  JobListener* presenter = nullptr;
  // Hear every event too, answer nothing, and are called inside the job's
  // gate: once a job has been ended, no event of it reaches them. An
  // observer must neither wait for the window thread nor pass the job's
  // gate itself (it holds it already).
  std::vector<JobListener*> observers;
  BusyFlag flag;
  std::vector<Worker> registry;  // window thread only
  uint64_t nextJob = 1;          // window thread only
  // For tests: runs on the worker inside BeginJob, after its first look at
  // whether the job was ended and before it takes the flag.
  std::function<void()> beforeTake;
  // Woken when a worker finishes, and by WakeWaiters.
  std::mutex waitMutex;
  std::condition_variable_any workerLeft;
};

// What a running job has: its token, its place in the flag and its listeners.
class JobContext {
 public:
  JobContext(JobControl& control, std::shared_ptr<JobToken> token, uint64_t id)
      : control_(control), token_(std::move(token)), id_(id) {}

  JobToken& token() { return *token_; }
  bool Ended() const { return token_->Ended(); }
  std::stop_token StopToken() const { return token_->StopToken(); }
  uint64_t id() const { return id_; }
  // Tells `event` to the presenter and the observers, unless the job has ended.
  void Tell(const JobEvent& event);
  // Tells `event`, which shows a message, and waits until the user has closed
  // it; false when the job was ended first.
  bool Ask(const JobEvent& event);
  BusyFlag& flag() { return control_.flag; }
  JobControl& control() { return control_; }

 private:
  void TellAll(const JobEvent& event, const EventSource& source);

  JobControl& control_;
  std::shared_ptr<JobToken> token_;
  uint64_t id_;
};

// Creates the empty registry (and a busy, unset flag).
std::unique_ptr<JobControl> CreateWorkerRegistry();
// Window thread: starts `job` on a new worker and returns at once.
void StartJob(JobControl& control, Job job);
// On the job's worker: takes the flag, or tells Refused, waits until its
// message is closed and gives false.
bool BeginJob(JobContext& job);
// Window thread, at start-up: the flag becomes idle.
void OpenForJobs(JobControl& control);
// A job's last act: frees the flag when the job still holds it and has not
// been ended.
void FinishJob(JobContext& job);
// Winding down has three steps, each named for when it is taken: the user's
// stop (StopAllJobs), the window closing (EndAllJobs) and the exit
// (JoinWorkersAndRelease).
// Window thread: ends every worker, then sets the flag idle; tells Stopped
// when a job was running.
void StopAllJobs(JobControl& control);
// Window thread, before the window goes: ends every worker.
void EndAllJobs(JobControl& control);
// At exit: waits for the ended workers to leave and releases flag and registry.
void JoinWorkersAndRelease(JobControl& control);

// Number of workers that have not yet finished (tests and shut-down).
int RunningWorkers(const JobControl& control);
// Waits until every worker has finished; false on time-out.
bool WaitForWorkers(JobControl& control, std::chrono::milliseconds timeout);
// Waits until every worker has finished or `cancel()` holds (checked when a
// worker leaves and at each WakeWaiters); false when cancelled.
bool WaitForWorkersUnless(JobControl& control, const std::function<bool()>& cancel);
// Any thread: wakes WaitForWorkersUnless to look at its `cancel` again.
void WakeWaiters(JobControl& control);

}  // namespace quorrin
