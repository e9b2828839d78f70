// A check of the followed anchors as one job: each anchor's listing is
// walked, only the works the download folder does not hold get their play
// pages asked for, and those are downloaded into the folder. The summary
// names what each anchor gave.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "download/download_job.h"
#include "harvest/song_list.h"
#include "jobs/job_control.h"

namespace quorrin {

struct FollowCheckRequest {
  std::vector<std::string> anchors;  // YY numbers, in the order checked
  std::string mainHost, shenquHost;
  std::filesystem::path folder;  // made ready before
  DownloadSettings settings = {};
  // Runs on the job's worker once the listings are walked, before anything
  // is downloaded: where the program remembers what each anchor gave.
  std::function<void(const std::vector<AnchorChecked>&)> remember = nullptr;
};

// The summary's first lines: "28581146：新作品 2 首", or "28581146：检查失败".
std::vector<Text> CheckHeading(const std::vector<AnchorChecked>& anchors);

// The job for StartJob: fills `songs` with the new works only, tells
// AnchorsChecked, then downloads them and ends with the summary.
Job FollowCheckJob(FollowCheckRequest request, std::shared_ptr<SongList> songs);

}  // namespace quorrin
