#include "harvest/harvest_job.h"

#include "harvest/capture_collection.h"
#include "harvest/song_list.h"
#include "webtext/codepage.h"
#include "webtext/fetch.h"
#include "webtext/fetch_failure.h"

namespace quorrin {

ResolvedWork ResolveWork(const Text& playAddress, std::stop_token stop, const Network& network) {
  const Page page = FetchPage(playAddress, std::move(stop), network);
  ResolvedWork work;
  if (!page.Arrived()) {
    if (!page.cancelled) work.failure = FailureWords(page.fault, page.status);
    return work;
  }
  work.title = TextBetween(page.text, "<title>"_t, Utf8ToLocal("-在线播放-"_u8));
  work.downloadAddress = TextBetween(page.text, "worksUrl:\""_t, "\",worksName"_t);
  return work;
}

Text PlayAddress(const std::string& shenquHost, const WorkId& id) {
  return "http://"_t + Text(shenquHost) + "/play/id_"_t + id + ".html"_t;
}

Job HarvestJob(HarvestRequest request, std::shared_ptr<SongList> songs) {
  return [request = std::move(request), songs = std::move(songs)](JobContext& job) {
    if (BeginJob(job) && HarvestRows(job, request, songs)) FinishJob(job);
  };
}

bool HarvestRows(JobContext& job, const HarvestRequest& request,
                 const std::shared_ptr<SongList>& songs) {
  RowHarvest harvest(job, request, songs);
  harvest.Collect();
  while (harvest.Resolved() < harvest.Count() && !job.Ended()) {
    if (const auto due = harvest.NextDue(); due && !job.token().SleepUntil(*due)) return false;
    harvest.ResolveNext();
  }
  return harvest.Finish();
}

RowHarvest::RowHarvest(JobContext& job, const HarvestRequest& request,
                       std::shared_ptr<SongList> songs)
    : job_(job), request_(request), songs_(std::move(songs)) {}

void RowHarvest::Collect() {
  // Each row goes into the song list first, then is told, so that what a
  // window shows of it is already the list's.
  songs_->Clear(&job_.token());
  job_.Tell(events::RowsCleared{});
  HarvestEnv env{[this](const events::SourceEmpty& empty) { job_.Tell(empty); }, job_.StopToken(),
                 Network::ForJob(request_.proxy)};
  request_.source.CollectIds(env);
  ids_ = std::move(env.ids);
  network_ = std::move(env.network);
}

int RowHarvest::ResolveNext() {
  JobToken* token = &job_.token();
  const int row = static_cast<int>(resolved_);
  const WorkId& id = ids_[resolved_++];
  const Text number = NumberText(static_cast<long long>(row) + 1);
  const Text play = PlayAddress(request_.shenquHost, id);
  songs_->AppendRow(token);
  songs_->SetCell(row, kNumberColumn, number, token);
  songs_->SetCell(row, kWorkIdColumn, id, token);
  songs_->SetCell(row, kPlayAddressColumn, play, token);
  job_.Tell(events::RowAdded{row, number, play, id});
  // The pace is kept by the requests' starts, so a page's round trip is not
  // added to it.
  nextRequest_ = Clock::now() + RowPacing;
  const ResolvedWork work = ResolveWork(play, job_.StopToken(), network_);
  songs_->SetCell(row, kTitleColumn, work.title, token);
  songs_->SetCell(row, kDownloadAddressColumn, work.downloadAddress, token);
  job_.Tell(
      events::RowResolved{row, number, work.title, play, work.downloadAddress, id, work.failure});
  return row;
}

bool RowHarvest::Finish() {
  // The job holds the flag until the pace allows another request, so a
  // harvest started right after keeps the pace too.
  if (nextRequest_ && !job_.token().SleepUntil(*nextRequest_)) return false;
  finished_ = true;
  job_.Tell(events::JobFinished{events::JobFinished::kHarvest, static_cast<int>(ids_.size())});
  return !job_.Ended();
}

}  // namespace quorrin
