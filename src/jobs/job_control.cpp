#include "jobs/job_control.h"

#include <system_error>

namespace quorrin {
namespace {

void EndEvery(JobControl& control) {
  const size_t n = control.registry.size();
  for (size_t i = 0; i < n; ++i) {
    if (control.registry[i].token) control.registry[i].token->End();
  }
}

// Finished workers leave the registry; running ones all stay reachable.
void DropFinished(JobControl& control) {
  auto& r = control.registry;
  for (auto it = r.begin(); it != r.end();) {
    if (!it->finished || it->finished->load()) {
      if (it->thread.joinable()) it->thread.join();
      it = r.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

bool BusyFlag::TryTake(uint64_t job) {
  uint64_t expected = kIdle;
  return holder_.compare_exchange_strong(expected, job);
}

void BusyFlag::Release(uint64_t job) {
  uint64_t expected = job;
  holder_.compare_exchange_strong(expected, kIdle);
}

void JobContext::TellAll(const JobEvent& event, const EventSource& source) {
  // The presenter waits on the window, so it is called outside the gate and
  // passes the token on; observers only take note, inside it.
  if (control_.presenter) control_.presenter->OnEvent(event, source);
  if (control_.observers.empty()) return;
  token_->Apply([&] {
    for (JobListener* observer : control_.observers) observer->OnEvent(event, source);
  });
}

void JobContext::Tell(const JobEvent& event) {
  if (!token_->Ended()) TellAll(event, {token_, nullptr});
}

bool JobContext::Ask(const JobEvent& event) {
  if (token_->Ended()) return false;
  if (!control_.presenter) {
    TellAll(event, {token_, nullptr});
    return !token_->Ended();
  }
  auto reply = std::make_shared<UserReply>(token_);
  TellAll(event, {token_, reply});
  return reply->Wait();
}

std::unique_ptr<JobControl> CreateWorkerRegistry() {
  return std::make_unique<JobControl>();
}

void StartJob(JobControl& control, Job job) {
  DropFinished(control);
  Worker worker;
  worker.token = std::make_shared<JobToken>();
  worker.finished = std::make_shared<std::atomic<bool>>(false);
  const uint64_t id = control.nextJob++;
  try {
    worker.thread = std::thread(
        [&control, token = worker.token, finished = worker.finished, id, job = std::move(job)] {
          JobContext context(control, token, id);
          job(context);
          {
            std::lock_guard<std::mutex> lock(control.waitMutex);
            finished->store(true);
          }
          control.workerLeft.notify_all();
        });
  } catch (const std::system_error&) {
    // The thread could not be started: nothing runs, the entry stays empty.
    worker.token.reset();
    worker.finished.reset();
  }
  control.registry.push_back(std::move(worker));
}

bool BeginJob(JobContext& job) {
  if (job.Ended()) return false;
  if (job.control().beforeTake) job.control().beforeTake();
  // The take passes the job's gate, as its window calls do: a stop that ends
  // the job first leaves the flag alone, and a stop that comes after the take
  // finds the flag taken and sets it idle itself.
  bool taken = false;
  if (!job.token().Apply([&] { taken = job.flag().TryTake(job.id()); })) return false;
  if (taken) return true;
  job.Ask(events::Refused{});
  return false;
}

void OpenForJobs(JobControl& control) {
  control.flag.SetIdle();
}

void FinishJob(JobContext& job) {
  // An ended job changes nothing, the flag included: a newer job may hold it.
  job.token().Apply([&] { job.flag().Release(job.id()); });
}

void StopAllJobs(JobControl& control) {
  const bool running = RunningWorkers(control) > 0;
  EndEvery(control);
  control.flag.SetIdle();
  if (!running) return;
  // Every job has ended now and tells nothing more, so what a listener
  // shows of the stop stays until the next job.
  const EventSource none;
  if (control.presenter) control.presenter->OnEvent(events::Stopped{}, none);
  for (JobListener* observer : control.observers) observer->OnEvent(events::Stopped{}, none);
}

void EndAllJobs(JobControl& control) {
  EndEvery(control);
}

void JoinWorkersAndRelease(JobControl& control) {
  EndEvery(control);
  for (auto& w : control.registry) {
    if (w.thread.joinable()) w.thread.join();
  }
  control.registry.clear();
  control.flag.SetReleased();
}

int RunningWorkers(const JobControl& control) {
  int n = 0;
  for (const auto& w : control.registry) {
    if (w.finished && !w.finished->load()) ++n;
  }
  return n;
}

bool WaitForWorkers(JobControl& control, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(control.waitMutex);
  return control.workerLeft.wait_for(lock, timeout, [&] { return RunningWorkers(control) == 0; });
}

bool WaitForWorkersUnless(JobControl& control, const std::function<bool()>& cancel) {
  std::unique_lock<std::mutex> lock(control.waitMutex);
  control.workerLeft.wait(lock, [&] { return RunningWorkers(control) == 0 || cancel(); });
  return RunningWorkers(control) == 0;
}

void WakeWaiters(JobControl& control) {
  { std::lock_guard<std::mutex> lock(control.waitMutex); }
  control.workerLeft.notify_all();
}

}  // namespace quorrin
