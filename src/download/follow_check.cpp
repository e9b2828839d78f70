#include "download/follow_check.h"

#include "download/saved_index.h"
#include "harvest/followed_source.h"
#include "harvest/harvest_job.h"
#include "webtext/codepage.h"

namespace quorrin {

std::vector<Text> CheckHeading(const std::vector<AnchorChecked>& anchors) {
  std::vector<Text> lines;
  for (const AnchorChecked& a : anchors) {
    const Text number{std::string(a.yyNumber)};
    lines.push_back(a.failed ? number + Utf8ToLocal("：检查失败"_u8)
                             : number + Utf8ToLocal("：新作品 "_u8) + NumberText(a.newWorks) +
                                   Utf8ToLocal(" 首"_u8));
  }
  return lines;
}

Job FollowCheckJob(FollowCheckRequest request, std::shared_ptr<SongList> songs) {
  return [request = std::move(request), songs = std::move(songs)](JobContext& job) {
    if (!BeginJob(job)) return;
    // What the folder holds, as only-new takes it, read once for the walk.
    const auto index = std::make_shared<SavedIndex>(request.folder);
    auto isSaved = [index](const Utf8& workId) { return HoldsSavedWork(*index, workId); };
    auto checked = std::make_shared<std::vector<AnchorChecked>>();
    const HarvestRequest harvest{
        FollowedAnchorsSource(request.mainHost, request.anchors, isSaved, checked),
        request.shenquHost, request.settings.proxy};
    // Once the listings are walked, before the first play page: what each
    // anchor gave is remembered and told, and heads the summary.
    PipelineHooks hooks;
    hooks.collected = [&job, &request, checked](DownloadRequest& download) {
      if (request.remember) request.remember(*checked);
      job.Tell(events::AnchorsChecked{*checked});
      download.heading = CheckHeading(*checked);
    };
    hooks.downloadWhenEmpty = true;  // the summary names what each anchor gave
    // Only new, so that a work saved meanwhile (by another program) is skipped.
    const DownloadRequest download{DownloadChoice::kOnlyNew, {}, request.folder, request.settings};
    if (HarvestAndDownloadRows(job, harvest, download, songs, hooks)) FinishJob(job);
  };
}

}  // namespace quorrin
