// A harvest: empties the song list, lets a source collect work IDs, then
// builds one row per ID from the work's play page.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "harvest/song_list.h"
#include "harvest/sources.h"
#include "jobs/job_control.h"

namespace quorrin {

// The least time from the start of one play-page request to the start of the
// next, so that the platform is asked at a gentle pace; a harvest lasts at
// least this long past its last request's start.
inline constexpr std::chrono::milliseconds RowPacing{300};

struct ResolvedWork {
  Text title;
  Text downloadAddress;
  Utf8 failure;  // why the play page did not arrive whole; empty when it did
};

// One fetch of a play page: its title and the address of its video file.
// A page that did not arrive whole gives neither, and its failure's words.
ResolvedWork ResolveWork(const Text& playAddress, std::stop_token stop,
                         const Network& network = {});

// "http://" + host + "/play/id_" + id + ".html"
Text PlayAddress(const std::string& shenquHost, const WorkId& id);

// What a harvest is asked for, read on the window thread when its command
// runs: the source (with what it needs of the user), the host of the play
// pages and the proxy (as Network::proxy: unset for the system's).
struct HarvestRequest {
  WorkIdSource source;
  std::string shenquHost;
  std::optional<std::string> proxy = std::nullopt;
};

// The job for StartJob: fills `songs` (which forgets the outcomes of earlier
// downloads with their rows) and tells each row as it goes in.
Job HarvestJob(HarvestRequest request, std::shared_ptr<SongList> songs);
// The harvest inside a job that holds the flag: false when it was ended.
bool HarvestRows(JobContext& job, const HarvestRequest& request,
                 const std::shared_ptr<SongList>& songs);

// A harvest taken a step at a time, so that a job can do other work between
// its play pages: Collect empties the list and gathers the source's IDs,
// each ResolveNext builds the next row once NextDue allows, and Finish tells
// the harvest's end once the pace allows.
class RowHarvest {
 public:
  using Clock = std::chrono::steady_clock;
  RowHarvest(JobContext& job, const HarvestRequest& request, std::shared_ptr<SongList> songs);
  void Collect();
  size_t Count() const { return ids_.size(); }
  size_t Resolved() const { return resolved_; }
  // When the next play page (or, after the last, the harvest's end) may
  // come; unset: at once.
  std::optional<Clock::time_point> NextDue() const { return nextRequest_; }
  // Adds the next row, fetches its play page and tells both; gives its row.
  int ResolveNext();
  // Tells JobFinished for every row; false when the job was ended.
  bool Finish();
  bool Finished() const { return finished_; }

 private:
  JobContext& job_;
  const HarvestRequest& request_;
  std::shared_ptr<SongList> songs_;
  Network network_;
  std::vector<WorkId> ids_;
  size_t resolved_ = 0;
  bool finished_ = false;
  std::optional<Clock::time_point> nextRequest_;
};

}  // namespace quorrin
