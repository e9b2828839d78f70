/*
 * Turns job events into terminal output and keeps the tally the exit status is read from. OnEvent
 * picks a handler by each event's type, all under one mutex, so Tally never sees a half-updated
 * tally. Resolved rows and failures go straight to the output. Downloads underway are kept in a
 * map keyed by row, so the progress line follows the lowest-numbered one. A RowsCleared event
 * resets the tally, so it describes the latest harvest.
 */
#include "cli/event_printer.h"

#include "download/download_job.h"
#include "harvest/capture_collection.h"
#include "webtext/codepage.h"

namespace quorrin::cli {
namespace {

// Merges the lambdas below into one callable with each of their operator() overloads, so
// std::visit can choose a handler by the event's type.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

constexpr double kMB = 1024.0 * 1024.0;

}  // namespace

void EventPrinter::Failure(const Utf8& caption) {
  tally_.sourceFailed = true;
  // Only a caption equal to the one just printed is skipped: "A, B, A" prints all three, and each
  // still sets sourceFailed.
  if (caption == lastFailure_) return;
  lastFailure_ = caption;
  output_.Message(caption);
}

void EventPrinter::OnEvent(const JobEvent& event) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::visit(
      Overloaded{
          [&](const events::RowsCleared&) {
            tally_ = RunTally();
            lastFailure_ = Utf8();
          },
          [&](const events::RowResolved& r) {
            output_.Row({LocalToUtf8(r.number), LocalToUtf8(r.title), LocalToUtf8(r.playAddress),
                         LocalToUtf8(r.downloadAddress), LocalToUtf8(r.workId)});
            if (!r.failure.empty()) Failure(PageFailureCaption(r.failure));
            if (r.downloadAddress.empty()) {
              // Lines are joined by "\n" with none after the last, so the text prints as one
              // message.
              if (!tally_.rowsWithoutAddress.empty()) tally_.rowsWithoutAddress += "\n"_u8;
              tally_.rowsWithoutAddress +=
                  LocalToUtf8(r.number + " "_t + r.title + " "_t) + "没有下载地址"_u8;
            }
          },
          [&](const events::SourceEmpty& e) { Failure(SourceEmptyCaption(e)); },
          [&](const events::DownloadStarted& d) {
            // Only a whole-list download has a place to show.
            if (d.count == 0) return;
            // Every row is named as it starts; the bytes that follow are the
            // first underway row's.
            underway_[d.row] = DownloadStatus{LocalToUtf8(d.title), d.index, d.count, Utf8(), 0};
            output_.Progress(underway_[d.row], Clock::now());
          },
          [&](const events::Progress& p) {
            const auto it = underway_.find(p.row);
            if (it == underway_.end()) return;
            it->second.progress = LocalToUtf8(ProgressText(p.received, p.total));
            // For 3145728 bytes received this gives 3.0.
            it->second.receivedMB = static_cast<double>(p.received) / kMB;
            // Several rows at once: the line follows the first of them.
            if (it == underway_.begin()) output_.Progress(it->second, Clock::now());
          },
          [&](const events::Retrying& r) {
            const auto it = underway_.find(r.row);
            Utf8 text = RetryText(r);
            if (it != underway_.end()) {
              const DownloadStatus& s = it->second;
              text = Utf8("[" + std::to_string(s.index) + "/" + std::to_string(s.count) + "] ") +
                     s.title + "："_u8 + text;
            }
            output_.Message(text);
          },
          [&](const events::RowFinished& f) {
            // A row never shown, or no download left, changes nothing. Otherwise, if the finished
            // row's number is below the new first key, it was the one shown, and the line moves to
            // the row that is now first.
            if (underway_.erase(f.row) == 0 || underway_.empty()) return;
            if (f.row < underway_.begin()->first)
              output_.Progress(underway_.begin()->second, Clock::now());
          },
          [&](const events::JobFinished& f) {
            if (f.kind == events::JobFinished::kHarvest) tally_.rows = f.rows;
            if (f.kind == events::JobFinished::kDownload) tally_.downloadsFailed = f.failed;
          },
      },
      event);
}

RunTally EventPrinter::Tally() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tally_;
}

}  // namespace quorrin::cli
