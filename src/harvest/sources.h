// The work-ID sources: the shenqu front page, the daily and monthly charts,
// and every work of one anchor, each of which fetches its page or pages and
// hands each text to CollectCaptures; and a list of works named beforehand.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "jobs/job_window.h"
#include "webtext/fetch.h"
#include "webtext/text.h"

namespace quorrin {

// What a source needs while it collects: the job's window, its stop token
// (stopped when the job is ended) and its way to the servers.
struct HarvestEnv {
  JobWindow& window;
  std::stop_token stop = {};
  Network network = {};
};

struct WorkIdSource {
  std::function<void(HarvestEnv&)> CollectIds;
};

// "<a href *= *['#引号]/play/id_*(\S+).html[#引号']", in the local text.
Text PlayLinkPattern();

WorkIdSource HomePageSource(const std::string& shenquHost);
WorkIdSource DailyChartSource(const std::string& shenquHost);
WorkIdSource MonthlyChartSource(const std::string& shenquHost);
WorkIdSource AnchorWorksSource(const std::string& mainHost);
// The given IDs, in their order, repeats kept; fetches nothing. An ID that
// is empty or holds a line break, which would not come back from the ID
// buffer as itself, is left out.
WorkIdSource NamedWorksSource(std::vector<Text> ids);

// The most listing pages one anchor's walk reads, well above any real anchor.
inline constexpr int kMaxListingPages = 500;

// Address of page `page` (from 1) of an anchor's works listing.
Text ListingAddress(const std::string& mainHost, const Text& yyNumber, int page);
// The page count stated on page 1 of a listing; 0 when it states none.
int PageCountOf(const Text& firstPage);
// The pattern of a work link in a listing on `mainHost`.
Text WorksLinkPattern(const std::string& mainHost);
// The integer value of a text: leading blanks, an optional sign, digits.
int IntegerValue(const Text& text);

}  // namespace quorrin
