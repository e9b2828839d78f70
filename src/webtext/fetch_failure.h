// Why a fetch gave nothing usable, in the user's words: one short Chinese
// text per cause, shared by the song list's caption and the download reasons.
#pragma once

#include "webtext/fetch.h"
#include "webtext/text.h"

namespace quorrin {

// The words for `fault` ("无法连接服务器", ...); empty for kNone.
Utf8 FaultWords(FetchFault fault);

// The words for a fetch that ended with `fault` and `status` (0 without a
// response): the fault's, else "服务器返回错误（404）" for a status outside
// 2xx; empty for a whole 2xx response.
Utf8 FailureWords(FetchFault fault, long status);

}  // namespace quorrin
