/*
 * Turns each job event into window calls: the song list's rows and caption, the status line, and
 * message boxes a job waits on. OnEvent dispatches on the event's kind with std::visit, and its
 * calls carry the job's token so the window layer drops those of an ended job. Messages go through
 * Show, which opens a box whose closing sets an optional status text and answers the job's waiting
 * reply; the reply in turn may close the box early. It also defines ShownMessageTitle, declared
 * with the window layer.
 */
#include "ui/window_presenter.h"

#include "download/download_job.h"
#include "harvest/capture_collection.h"
#include "harvest/song_list.h"
#include "jobs/overloaded.h"
#include "webtext/codepage.h"
#include "webtext/path_text.h"

namespace quorrin::ui {
namespace {

// The status line while a download runs: alone, a row shows its own bytes
// once they are told; several rows show how far the job is in all.
Text UnderwayText(const events::DownloadUnderway& where) {
  // With several rows underway the status shows the job's totals (first row, rows underway, rows
  // done, bytes); with one row, its own progress once known, otherwise just the row.
  if (where.underway > 1)
    return DownloadStatusText(where.first, where.underway, where.done, where.bytes);
  return where.firstProgress ? DownloadStatusText(where.first, *where.firstProgress)
                             : DownloadStatusText(where.first);
}

}  // namespace

}  // namespace quorrin::ui

namespace quorrin {

Text ShownMessageTitle(const Text& title) {
  // Converted on each call because the layer takes local text while the default title is kept as
  // UTF-8.
  return title.empty() ? Utf8ToLocal(kDefaultMessageTitle) : title;
}

}  // namespace quorrin

namespace quorrin::ui {

void WindowPresenter::Show(const EventSource& source, const Text& text, const Text& title,
                           std::optional<Text> statusAfter) {
  // The close callback may run on any thread after Show returns, so it captures the layer and
  // copies of the shared reply and token rather than `this` or `source`.
  WindowLayer& window = window_;
  const std::shared_ptr<UserReply> reply = source.reply;
  const std::shared_ptr<JobToken> job = source.job;
  const MessageId id = window.OpenMessage(
      text, title,
      [&window, reply, job, statusAfter = std::move(statusAfter)] {
        // The token still gates this write, so a status of a job that ended before the box closed
        // is dropped.
        if (statusAfter) window.SetText(controls::kStatusLine, *statusAfter, job.get());
        if (reply) reply->Answer();
      },
      job.get());
  // A box that did not open belongs to an ended job, whose wait has woken.
  if (id != 0 && reply) reply->SetDismiss([&window, id] { window.CloseMessage(id); });
}

void WindowPresenter::OnEvent(const JobEvent& event, const EventSource& source) {
  JobToken* job = source.job.get();
  WindowLayer& w = window_;
  auto caption = [&](const Utf8& text) {
    w.SetCaption(controls::kSongGroup, Utf8ToLocal(text), job);
  };
  // Event kinds without a branch of their own reach the last, generic lambda and change nothing.
  std::visit(Overloaded{
                 [&](const events::RowsCleared&) {
                   w.ClearRows(job);
                   // An admitted harvest starts with a clean caption, so an earlier
                   // failure text never stands over a good list.
                   caption(kSongCaption);
                 },
                 [&](const events::RowAdded& r) {
                   // The row is appended before its cells are set, so that row `r.row` exists when
                   // SetCell reaches it.
                   w.AppendRow(job);
                   w.SetCell(r.row, kNumberColumn, r.number, job);
                   w.SetCell(r.row, kWorkIdColumn, r.workId, job);
                   w.SetCell(r.row, kPlayAddressColumn, r.playAddress, job);
                 },
                 [&](const events::RowResolved& r) {
                   w.SetCell(r.row, kTitleColumn, r.title, job);
                   w.SetCell(r.row, kDownloadAddressColumn, r.downloadAddress, job);
                   // A page failure replaces the group caption; the row keeps what it was given.
                   if (!r.failure.empty()) caption(PageFailureCaption(r.failure));
                 },
                 [&](const events::SourceEmpty& e) { caption(SourceEmptyCaption(e)); },
                 [&](const events::DownloadUnderway& u) {
                   w.SetText(controls::kStatusLine, UnderwayText(u), job);
                 },
                 [&](const events::Retrying& r) {
                   // Rebuilds the started-download record from the retry's own fields, so a retry
                   // shows the same status form as a first try.
                   const events::DownloadStarted row{r.row, r.index, r.count, r.title};
                   w.SetText(controls::kStatusLine, DownloadStatusText(row, r), job);
                 },
                 [&](const events::DownloadEnded& e) {
                   DownloadMessage m = MessageOf(e);
                   // The status line changes only once the user closes the box.
                   Show(source, m.text, m.title, std::move(m.statusAfter));
                 },
                 [&](const events::NothingToDownload& e) {
                   const DownloadMessage m = MessageOf(e);
                   Show(source, m.text, m.title);
                 },
                 [&](const events::FolderMissing& e) {
                   Show(source, Utf8ToLocal("下载目录不存在："_u8 + PathToUtf8(e.folder)),
                        Utf8ToLocal("提示"_u8));
                 },
                 [&](const events::Refused&) {
                   Show(source, Utf8ToLocal(events::kBusyMessage), Utf8ToLocal(events::kBusyTitle));
                 },
                 [&](const events::AnchorsChecked&) {
                   // Skipped without a job or a callback; run through the token's Apply, so it
                   // gets the same ended-job check as the window calls.
                   if (followedChanged_ && source.job)
                     source.job->Apply([&] { followedChanged_(); });
                 },
                 [&](const events::Stopped&) {
                   // Passes no token, so this write does not depend on the job that the stop
                   // ended.
                   w.SetText(controls::kStatusLine, Utf8ToLocal(kStoppedStatus), nullptr);
                 },
                 // The rest changes nothing a window shows.
                 [](const auto&) {},
             },
             event);
}

}  // namespace quorrin::ui
