// A harvest: empties the song list, lets a source collect work IDs, then
// builds one row per ID from the work's play page.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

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

}  // namespace quorrin
