/*
 * Builds the WorkIdSource lambdas a harvest runs. The home page and the two charts each fetch one
 * page, cut out one marked section and match play links in it; an anchor's works walk its numbered
 * listing pages; named works take a given list. Each lambda captures its address, markers or IDs
 * by value and appends to env.ids, mostly through CollectFromPage. ListingAddress, PageCountOf and
 * WorksLinkPattern are shared with the followed-anchors check, so both walk the same pages and
 * take the same IDs.
 */
#include "harvest/sources.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "harvest/capture_collection.h"
#include "webtext/codepage.h"
#include "webtext/fetch.h"

namespace quorrin {
namespace {

// A source that cuts one section out of one page and collects its play links.
WorkIdSource SectionSource(Text address, Text startMarker, Text endMarker) {
  return {[address = std::move(address), startMarker = std::move(startMarker),
           endMarker = std::move(endMarker)](HarvestEnv& env) {
    Page page = FetchPage(address, env.stop, env.network);
    // The section is cut out and the page let go before the matcher takes it,
    // so that no more than one copy of the page stands beside it.
    Text section = TextBetween(page.text, startMarker, endMarker);
    page.text = Text();
    CollectFromPage(env, PlayLinkPattern(), page, std::move(section));
  }};
}

// Both charts share these markers; each ends in a carriage return, so it matches only where the
// tag is directly followed by one.
Text RankStart() {
  return "<div class=\"sq-ranklist-content\">\r"_t;
}
Text RankEnd() {
  return "<div class=\"sq-rank-tips\">\r"_t;
}

Text ShenquAddress(const std::string& host, const Text& path) {
  return "http://"_t + Text(host) + path;
}

}  // namespace

Text PlayLinkPattern() {
  return Utf8ToLocal("<a href *= *['#引号]/play/id_*(\\S+).html[#引号']"_u8);
}

WorkIdSource HomePageSource(const std::string& shenquHost) {
  return SectionSource(ShenquAddress(shenquHost, "/"_t), "<div class=\"section-content\">\r"_t,
                       "<div class=\"footer\">\r"_t);
}

WorkIdSource DailyChartSource(const std::string& shenquHost) {
  return SectionSource(ShenquAddress(shenquHost, "/hot/daily.html"_t), RankStart(), RankEnd());
}

WorkIdSource MonthlyChartSource(const std::string& shenquHost) {
  return SectionSource(ShenquAddress(shenquHost, "/hot/monthly.html"_t), RankStart(), RankEnd());
}

Text ListingAddress(const std::string& mainHost, const Text& yyNumber, int page) {
  return "http://"_t + Text(mainHost) + "/u/works/s?yyno="_t + yyNumber + "&p="_t +
         NumberText(page);
}

// Skips leading whitespace, takes one optional sign, then reads digits up to the first non-digit;
// empty or non-numeric text gives 0. The magnitude is clamped at INT_MAX at each step, so
// "99999999999" gives INT_MAX and a leading minus gives -INT_MAX.
int IntegerValue(const Text& number) {
  const std::string_view text = number.view();
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' ||
                             text[i] == '\n' || text[i] == '\v' || text[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT_MAX) value = INT_MAX;  // saturate rather than overflow
  }
  return static_cast<int>(negative ? -value : value);
}

// Reads the number between "pages": and ,"data": in page 1's JSON; a count of 1 or less means the
// walk fetches no page after the first.
int PageCountOf(const Text& firstPage) {
  return IntegerValue(TextBetween(firstPage, "\"pages\":"_t, ",\"data\":"_t));
}

Text WorksLinkPattern(const std::string& mainHost) {
  return "http:\\/\\/"_t + Text(mainHost) + "\\/s\\/*(\\S+)\\\"\\,\\\"be"_t;
}

WorkIdSource AnchorWorksSource(const std::string& mainHost, Text yyNumber) {
  return {[mainHost, yyNumber = std::move(yyNumber)](HarvestEnv& env) {
    const Text pattern = WorksLinkPattern(mainHost);
    // The walk ends at the first page that gives no work (its caption says
    // why) and after kMaxListingPages whatever the count says.
    Page first = FetchPage(ListingAddress(mainHost, yyNumber, 1), env.stop, env.network);
    const int pageCount = std::min(PageCountOf(first.text), kMaxListingPages);
    // A page 1 that gave nothing, or whose engine failed (-1), ends the walk; any reason was
    // already told inside CollectFromPage.
    if (CollectFromPage(env, pattern, first, std::move(first.text)) <= 0) return;
    for (int p = 2; p <= pageCount; ++p) {
      if (env.stop.stop_requested()) return;
      Page page = FetchPage(ListingAddress(mainHost, yyNumber, p), env.stop, env.network);
      if (CollectFromPage(env, pattern, page, std::move(page.text)) <= 0) return;
    }
  }};
}

WorkIdSource NamedWorksSource(std::vector<Text> ids) {
  return {[ids = std::move(ids)](HarvestEnv& env) {
    for (const Text& id : ids) {
      const std::string_view v = id.view();
      // Empty IDs and any holding CR or LF are skipped silently; duplicates are kept.
      if (v.empty() || v.find_first_of("\r\n") != std::string_view::npos) continue;
      env.ids.push_back(id);
    }
  }};
}

}  // namespace quorrin
