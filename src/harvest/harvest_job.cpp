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
  {
    JobToken* token = &job.token();
    // Each row goes into the song list first, then is told, so that what a
    // window shows of it is already the list's.
    songs->Clear(token);
    job.Tell(events::RowsCleared{});
    HarvestEnv env{[&job](const events::SourceEmpty& empty) { job.Tell(empty); }, job.StopToken(),
                   Network::ForJob(request.proxy)};
    request.source.CollectIds(env);
    const std::vector<WorkId>& ids = env.ids;
    // The earliest start of the next play-page request: the pace is kept by
    // the requests' starts, so a page's round trip is not added to it.
    std::optional<std::chrono::steady_clock::time_point> nextRequest;
    for (size_t i = 0; i < ids.size() && !job.Ended(); ++i) {
      if (nextRequest && !job.token().SleepUntil(*nextRequest)) return false;
      const int row = static_cast<int>(i);
      const WorkId& id = ids[i];
      const Text number = NumberText(static_cast<long long>(i) + 1);
      const Text play = PlayAddress(request.shenquHost, id);
      songs->AppendRow(token);
      songs->SetCell(row, kNumberColumn, number, token);
      songs->SetCell(row, kWorkIdColumn, id, token);
      songs->SetCell(row, kPlayAddressColumn, play, token);
      job.Tell(events::RowAdded{row, number, play, id});
      nextRequest = std::chrono::steady_clock::now() + RowPacing;
      const ResolvedWork work = ResolveWork(play, job.StopToken(), env.network);
      songs->SetCell(row, kTitleColumn, work.title, token);
      songs->SetCell(row, kDownloadAddressColumn, work.downloadAddress, token);
      job.Tell(events::RowResolved{row, number, work.title, play, work.downloadAddress, id,
                                   work.failure});
    }
    // The job holds the flag until the pace allows another request, so a
    // harvest started right after keeps the pace too.
    if (nextRequest && !job.token().SleepUntil(*nextRequest)) return false;
    job.Tell(events::JobFinished{events::JobFinished::kHarvest, static_cast<int>(ids.size())});
    return !job.Ended();
  }
}

}  // namespace quorrin
