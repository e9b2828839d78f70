// The source of a check of the followed anchors: each anchor's listing is
// walked, and only the works the download folder does not hold are
// collected, so a check costs the listing pages and the play pages of what
// is new, nothing more.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harvest/sources.h"
#include "jobs/job_events.h"

namespace quorrin {

// Collects, anchor after anchor, the works of their listings that `isSaved`
// (asked with each work ID in UTF-8) says the folder does not hold, each
// work once. What it learnt of each anchor goes into `checked`, in the
// anchors' order. A listing page that does not arrive whole is told as
// SourceEmpty and ends that anchor's walk, which counts as failed.
WorkIdSource FollowedAnchorsSource(std::string mainHost, std::vector<std::string> anchors,
                                   std::function<bool(const Utf8&)> isSaved,
                                   std::shared_ptr<std::vector<AnchorChecked>> checked);

}  // namespace quorrin
