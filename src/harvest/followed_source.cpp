#include "harvest/followed_source.h"

#include <algorithm>
#include <set>
#include <utility>

#include "harvest/anchor_listing.h"
#include "webtext/fetch.h"
#include "webtext/fetch_failure.h"

namespace quorrin {
namespace {

// The entries of one listing page; nothing, with the anchor marked failed
// and the failure told, when the page did not arrive whole.
std::vector<ListingEntry> PageEntries(HarvestEnv& env, const std::string& mainHost,
                                      const Page& page, AnchorChecked& anchor) {
  if (page.cancelled) return {};
  if (!page.Arrived()) {
    anchor.failed = true;
    if (env.tell)
      env.tell({events::SourceEmpty::kNoResponse, page.fault, page.status,
                FailureWords(page.fault, page.status)});
    return {};
  }
  std::vector<ListingEntry> entries = ListingEntries(mainHost, page.text);
  const Utf8 status = FailureWords(FetchFault::kNone, page.status);
  if (entries.empty() && !status.empty()) {
    anchor.failed = true;
    if (env.tell)
      env.tell({events::SourceEmpty::kNoResponse, FetchFault::kNone, page.status, status});
  }
  return entries;
}

}  // namespace

WorkIdSource FollowedAnchorsSource(std::string mainHost, std::vector<std::string> anchors,
                                   std::function<bool(const Utf8&)> isSaved,
                                   std::shared_ptr<std::vector<AnchorChecked>> checked) {
  return {[mainHost = std::move(mainHost), anchors = std::move(anchors),
           isSaved = std::move(isSaved), checked = std::move(checked)](HarvestEnv& env) {
    std::set<std::string> taken;  // work IDs collected so far, of every anchor
    for (const std::string& yy : anchors) {
      if (env.stop.stop_requested()) return;
      AnchorChecked anchor{yy};
      const Text number{std::string(yy)};  // digits: the same in the local text
      // The walk as a harvest of one anchor walks it: the count page 1
      // states, up to kMaxListingPages, ending at a page without works.
      Page first = FetchPage(ListingAddress(mainHost, number, 1), env.stop, env.network);
      const int pages = std::min(PageCountOf(first.text), kMaxListingPages);
      std::vector<ListingEntry> entries = PageEntries(env, mainHost, first, anchor);
      first.text = Text();
      // A first page without works is told, as a harvest of the anchor tells
      // it: the number may be wrong.
      if (entries.empty() && !anchor.failed && !first.cancelled && env.tell)
        env.tell(events::SourceEmpty{});  // kNothingFound
      for (int p = 2; !entries.empty(); ++p) {
        anchor.works += static_cast<int>(entries.size());
        for (const ListingEntry& entry : NewEntries(entries, isSaved)) {
          if (!taken.insert(entry.workId.value).second) continue;
          env.ids.push_back(entry.workId);
          ++anchor.newWorks;
        }
        if (p > pages || env.stop.stop_requested()) break;
        const Page page = FetchPage(ListingAddress(mainHost, number, p), env.stop, env.network);
        entries = PageEntries(env, mainHost, page, anchor);
      }
      if (env.stop.stop_requested()) return;
      if (checked) checked->push_back(anchor);
    }
  }};
}

}  // namespace quorrin
