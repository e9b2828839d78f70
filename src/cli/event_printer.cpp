#include "cli/event_printer.h"

#include "download/download_job.h"
#include "harvest/capture_collection.h"
#include "webtext/codepage.h"

namespace quorrin::cli {
namespace {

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
              if (!tally_.rowsWithoutAddress.empty()) tally_.rowsWithoutAddress += "\n"_u8;
              tally_.rowsWithoutAddress +=
                  LocalToUtf8(r.number + " "_t + r.title + " "_t) + "没有下载地址"_u8;
            }
          },
          [&](const events::SourceEmpty& e) { Failure(SourceEmptyCaption(e)); },
          [&](const events::DownloadStarted& d) {
            // Only a whole-list download has a place to show.
            if (d.count == 0) return;
            row_ = DownloadStatus{LocalToUtf8(d.title), d.index, d.count, Utf8(), 0};
            output_.Progress(row_, Clock::now());
          },
          [&](const events::Progress& p) {
            if (row_.count == 0) return;
            DownloadStatus shown = row_;
            shown.progress = LocalToUtf8(ProgressText(p.received, p.total));
            shown.receivedMB = static_cast<double>(p.received) / kMB;
            output_.Progress(shown, Clock::now());
          },
          [&](const events::RowFinished&) {},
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
