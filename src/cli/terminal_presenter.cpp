/*
 * Turns job events into terminal output and into the tally the exit status is built from. OnEvent
 * runs Show through the event's job, if it has one, then answers a waiting message and wakes the
 * program once standard output has failed. Show works under one lock: it prints rows and failures,
 * and it keeps the download job's rows under way, their bytes and announced lengths, and a per-row
 * slot in ended_. DownloadUnderway and RowFinished redraw the live line through ShowProgress.
 */
#include "cli/terminal_presenter.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "download/download_job.h"
#include "harvest/capture_collection.h"
#include "jobs/overloaded.h"
#include "webtext/codepage.h"

namespace quorrin::cli {
namespace {

// Binary megabytes: bytes are divided by 1024 × 1024 to give the MB values shown.
constexpr double kMB = 1024.0 * 1024.0;

}  // namespace

void TerminalPresenter::ShowProgress() {
  if (count_ == 0) return;
  RunProgress run;
  run.done = done_;
  run.count = count_;
  int64_t received = endedBytes_;
  for (const auto& [row, u] : underway_) received += u.received;
  if (!underway_.empty()) run.title = firstTitle_;
  run.receivedMB = static_cast<double>(received) / kMB;
  if (knownTotals_ > 0) {
    // The rows without a known length are taken at the known rows' average.
    const int unknown = std::max(0, count_ - skipped_ - knownTotals_);
    const double average = static_cast<double>(knownTotal_) / knownTotals_;
    run.totalMB = (static_cast<double>(knownTotal_) + unknown * average) / kMB;
  }
  output_.Progress(run, Clock::now());
}

void TerminalPresenter::FlushEndedRows() {
  // ended_ is ordered by row, so the loop stops at the lowest row not yet ended. With rows 1 to 3
  // started and row 2 ended first, row 2's line waits until row 1 ends, then both print. An empty
  // line, as a skipped row leaves, is dropped unprinted.
  while (!ended_.empty() && ended_.begin()->second) {
    if (!ended_.begin()->second->empty()) output_.RowEnded(*ended_.begin()->second);
    ended_.erase(ended_.begin());
  }
}

void TerminalPresenter::Failure(const Utf8& caption) {
  // A repeated failure still marks the tally; only its message is held back.
  tally_.sourceFailed = true;
  if (caption == lastFailure_) return;
  lastFailure_ = caption;
  output_.Message(caption);
}

void TerminalPresenter::OnEvent(const JobEvent& event, const EventSource& source) {
  // Without a job the event is always shown; with one, Apply's result decides. A waiting reply is
  // answered only when the event was shown.
  const bool shown = !source.job || source.job->Apply([&] { Show(event); });
  // A terminal has no box to click: the message counts as closed at once.
  if (shown && source.reply) source.reply->Answer();
  if (output_.OutputError() != 0 && wake_) wake_();
}

void TerminalPresenter::Show(const JobEvent& event) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::visit(
      Overloaded{
          [&](const events::RowsCleared&) {
            // Clearing lastFailure_ lets a failure seen in the previous harvest print again in the
            // new one.
            tally_ = RunTally();
            lastFailure_ = Utf8();
          },
          [&](const events::RowResolved& r) {
            output_.Row({LocalToUtf8(r.number), LocalToUtf8(r.title), LocalToUtf8(r.playAddress),
                         LocalToUtf8(r.downloadAddress), LocalToUtf8(r.workId)});
            if (!r.failure.empty()) Failure(PageFailureCaption(r.failure));
            if (r.downloadAddress.empty()) {
              if (!tally_.rowsWithoutAddress.empty()) tally_.rowsWithoutAddress += "\n"_u8;
              tally_.rowsWithoutAddress +=
                  LocalToUtf8(r.number + " "_t + r.title + " "_t) + kNoDownloadAddress;
            }
          },
          [&](const events::SourceEmpty& e) { Failure(SourceEmptyCaption(e)); },
          [&](const events::DownloadStarted& d) {
            // Only a whole-list download has a place to show.
            if (d.count == 0) return;
            // The first start after count_ went back to 0 resets all download state, so nothing
            // from an earlier job reaches the line.
            if (count_ == 0) {
              count_ = d.count;
              done_ = skipped_ = knownTotals_ = 0;
              endedBytes_ = knownTotal_ = 0;
              underway_.clear();
              ended_.clear();
            }
            underway_[d.row] = Underway{LocalToUtf8(d.title), d.index};
            // This empty slot holds back the lines of later rows until this row ends.
            ended_[d.row] = std::nullopt;
          },
          [&](const events::DownloadUnderway& u) {
            if (count_ == 0) return;
            firstTitle_ = LocalToUtf8(u.first.title);
            ShowProgress();
          },
          [&](const events::Progress& p) {
            const auto it = underway_.find(p.row);
            if (it == underway_.end()) return;
            Underway& u = it->second;
            // Only the first positive length a row announces is added, so repeated Progress events
            // never count a row twice.
            if (u.total < 0 && p.total > 0) {
              u.total = p.total;
              knownTotal_ += p.total;
              ++knownTotals_;
            }
            u.received = p.received;
          },
          [&](const events::Retrying& r) {
            const auto it = underway_.find(r.row);
            Utf8 text = RetryText(r);
            if (it != underway_.end()) {
              const Underway& u = it->second;
              text = Utf8("[" + std::to_string(u.index) + "/" + std::to_string(count_) + "] ") +
                     u.title + "："_u8 + text;
            }
            output_.Message(text);
          },
          [&](const events::RowFinished& f) {
            if (count_ == 0) return;
            ++done_;
            if (f.outcome.kind == RowOutcome::kSkipped) ++skipped_;
            const auto it = underway_.find(f.row);
            if (it != underway_.end()) {
              const Underway& u = it->second;
              // A row that ended counts as whole, so that the bytes left
              // are those of the rows still to come.
              endedBytes_ += u.total > 0 ? u.total : u.received;
              Utf8 line;
              const Utf8 head =
                  Utf8("[" + std::to_string(u.index) + "/" + std::to_string(count_) + "] ") +
                  u.title + "  "_u8;
              // A skipped row gets neither line, so its slot ends empty and FlushEndedRows drops
              // it.
              if (f.outcome.kind == RowOutcome::kSaved) line = head + "已保存"_u8;
              if (f.outcome.kind == RowOutcome::kFailed)
                line = head + "失败："_u8 + LocalToUtf8(f.outcome.reason);
              ended_[f.row] = line;
              underway_.erase(it);
            }
            FlushEndedRows();
            ShowProgress();
          },
          [&](const events::JobFinished& f) {
            if (f.kind == events::JobFinished::kHarvest) tally_.rows = f.rows;
            if (f.kind == events::JobFinished::kDownload) {
              tally_.downloadsFailed = f.failed;
              // With count_ at 0, ShowProgress draws nothing and the next DownloadStarted begins a
              // new job.
              count_ = 0;
            }
          },
          [&](const events::DownloadEnded& e) { output_.Message(LocalToUtf8(MessageOf(e).text)); },
          [&](const events::NothingToDownload& e) {
            output_.Message(LocalToUtf8(MessageOf(e).text));
          },
          [&](const events::AnchorsChecked& a) { tally_.anchors = a.anchors; },
          [&](const events::Refused&) { output_.Message(events::kBusyMessage); },
          // The rest shows nothing on a terminal: the live line follows the
          // rows themselves, and a stop is told by the exit status.
          [](const auto&) {},
      },
      event);
}

RunTally TerminalPresenter::Tally() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tally_;
}

}  // namespace quorrin::cli
