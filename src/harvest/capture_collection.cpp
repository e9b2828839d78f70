/*
 * Runs a source's pattern over page text and appends each match's first group to env.ids. When
 * nothing comes, it tells one SourceEmpty event carrying the reason, and SourceEmptyCaption turns
 * that reason into the song list's caption. CollectFromPage checks the page first: a cancelled
 * page stays silent, one that never arrived tells its fetch failure, and one that arrived with no
 * match tells its status words, or nothing-found when there are none. AppendCaptures is the shared
 * step both entry points run.
 */
#include "harvest/capture_collection.h"

#include <utility>

#include "webtext/codepage.h"
#include "webtext/fetch_failure.h"
#include "webtext/pattern_matcher.h"

namespace quorrin {

Utf8 PageFailureCaption(const Utf8& why) {
  return "神曲（"_u8 + why + "......）"_u8;
}

Utf8 SourceEmptyCaption(const events::SourceEmpty& empty) {
  switch (empty.why) {
    case events::SourceEmpty::kEngineFailed:
      return kEngineFailedCaption;
    case events::SourceEmpty::kNothingFound:
      return kNoMatchCaption;
    case events::SourceEmpty::kNoResponse:
      // kNoResponse leaves the switch and takes PageFailureCaption of the failure words the event
      // carries.
      break;
  }
  return PageFailureCaption(empty.words);
}

namespace {

void TellSourceEmpty(HarvestEnv& env, const events::SourceEmpty& empty) {
  if (env.tell) env.tell(empty);
}

events::SourceEmpty Empty(events::SourceEmpty::Why why) {
  events::SourceEmpty empty;
  empty.why = why;
  return empty;
}

// Appends the captures of `pattern` over `text`; gives their number, or -1
// (with the engine's caption) when the engine failed.
int AppendCaptures(HarvestEnv& env, const Text& pattern, Text text) {
  PatternMatcher matcher;
  if (!matcher.Create(pattern, std::move(text), /*caseSensitive=*/false, /*multiline=*/false,
                      /*global=*/true, /*quotePlaceholder=*/true)) {
    TellSourceEmpty(env, Empty(events::SourceEmpty::kEngineFailed));
    return -1;
  }
  const int count = matcher.MatchCount();
  for (int i = 1; i <= count; ++i) {
    // A stop part-way keeps the captures already appended and gives their count; a stop seen at i
    // = 4 gives 3.
    if (env.stop.stop_requested()) return i - 1;
    env.ids.push_back(matcher.SubMatchText(i, 1));
  }
  return count;
}

}  // namespace

int CollectCaptures(HarvestEnv& env, const Text& pattern, Text text) {
  const int found = AppendCaptures(env, pattern, std::move(text));
  if (found == 0) TellSourceEmpty(env, Empty(events::SourceEmpty::kNothingFound));
  return found;
}

int CollectFromPage(HarvestEnv& env, const Text& pattern, const Page& page, Text text) {
  if (page.cancelled) return 0;
  if (!page.Arrived()) {
    TellSourceEmpty(env, {events::SourceEmpty::kNoResponse, page.fault, page.status,
                          FailureWords(page.fault, page.status)});
    return 0;
  }
  const int found = AppendCaptures(env, pattern, std::move(text));
  // A page with captures, or an engine failure (-1, already told), returns at once; only a result
  // of 0 goes on to pick the reason.
  if (found != 0) return found;
  const Utf8 status = FailureWords(FetchFault::kNone, page.status);
  // FailureWords with no fault gives empty words for a status that is not an error, so a page that
  // arrived fine with no match is told as nothing-found rather than as a failed response.
  if (status.empty()) {
    TellSourceEmpty(env, Empty(events::SourceEmpty::kNothingFound));
  } else {
    TellSourceEmpty(env,
                    {events::SourceEmpty::kNoResponse, FetchFault::kNone, page.status, status});
  }
  return 0;
}

}  // namespace quorrin
