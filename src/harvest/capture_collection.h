// Runs a source's pattern over one page and appends the first group of every
// match to the collected work IDs; tells when nothing came, and why, when the
// page itself did not arrive. And the song list's captions that say so.
#pragma once

#include <vector>

#include "harvest/song_list.h"
#include "harvest/sources.h"
#include "jobs/job_events.h"
#include "webtext/fetch.h"
#include "webtext/text.h"

namespace quorrin {

// Captions of the group box that frames the song list.
inline const Utf8 kSongCaption = "神曲"_u8;
inline const Utf8 kEngineFailedCaption = "神曲（获取内容失败......）"_u8;
inline const Utf8 kNoMatchCaption = "神曲（匹配内容数据失败......）"_u8;

// The caption for a source that gave nothing: one of those above, or
// PageFailureCaption of the event's words.
Utf8 SourceEmptyCaption(const events::SourceEmpty& empty);

// "神曲（" + why + "......）": the caption for a page that gave nothing, `why`
// being its fetch's failure words ("无法连接服务器", ...).
Utf8 PageFailureCaption(const Utf8& why);

// Appends every capture to `ids`. Takes the page text to keep it for the
// matcher; move a page in. Gives the number of captures appended, 0 when
// none, -1 when the engine failed.
int CollectCaptures(HarvestEnv& env, const Text& pattern, Text text);

// CollectCaptures over `text`, a part of `page`, when the page arrived whole.
// A page that did not arrive gives 0 and its cause as the caption; one that
// arrived with an error status and held no match, its status.
int CollectFromPage(HarvestEnv& env, const Text& pattern, const Page& page, Text text);

}  // namespace quorrin
