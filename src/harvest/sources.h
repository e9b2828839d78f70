// The work-ID sources: the shenqu front page, the daily and monthly charts,
// and every work of one anchor, each of which fetches its page or pages and
// hands each text to CollectCaptures; and a list of works named beforehand.
// What a source needs of the user (the anchor's number) it is given when it
// is made, on the window thread; a source reads no control.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "harvest/song_list.h"
#include "jobs/job_events.h"
#include "webtext/fetch.h"
#include "webtext/text.h"

namespace quorrin {

// What a source needs while it collects: where it tells a page that gave
// nothing, its stop token (stopped when the job is ended), its way to the
// servers, and the work IDs collected so far, in order.
struct HarvestEnv {
  std::function<void(const events::SourceEmpty&)> tell;
  std::stop_token stop = {};
  Network network = {};
  std::vector<WorkId> ids = {};
};

struct WorkIdSource {
  std::function<void(HarvestEnv&)> CollectIds;
};

// "<a href *= *['#引号]/play/id_*(\S+).html[#引号']", in the local text.
Text PlayLinkPattern();

WorkIdSource HomePageSource(const std::string& shenquHost);
WorkIdSource DailyChartSource(const std::string& shenquHost);
WorkIdSource MonthlyChartSource(const std::string& shenquHost);
// Every work of the anchor whose YY number is `yyNumber`, as typed.
WorkIdSource AnchorWorksSource(const std::string& mainHost, Text yyNumber);
// The given IDs, in their order, repeats kept; fetches nothing. An ID that
// is empty or holds a line break, which no play link can hold, is left out.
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
