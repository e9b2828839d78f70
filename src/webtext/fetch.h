// HTTP GET of one address on libcurl, one fresh HTTP/1.0 request per call.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "webtext/fetch_fault.h"
#include "webtext/text.h"

namespace quorrin {

class ProxyFinder;

// How fetches reach the servers: the proxy the user chose, else the
// system's. A job makes one (ForJob) so that the system's answers are kept
// per host for the rest of the job.
struct Network {
  // Unset for the system's proxy (the environment's, then the desktop's
  // settings), "" for a direct connection, else the proxy's address
  // ("http://host:port"), for every host.
  std::optional<std::string> proxy;
  // Keeps the system's answers per host; unset to ask anew for each fetch.
  std::shared_ptr<ProxyFinder> finder;

  static Network ForJob(std::optional<std::string> proxy);
};

// The process's one HTTP client set-up: initialised by the first fetch (safe
// when two threads fetch first at once) and released at exit.
class HttpAgent {
 public:
  static constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
  // Opens the agent on first use; false when it cannot be opened.
  static bool Open();
};

// Receives the body chunk by chunk; `total` is the announced length or -1.
// Returning false breaks the transfer off.
using FetchSink = std::function<bool(std::string_view chunk, int64_t total)>;

// Time beyond which a fetch gives up connecting.
inline constexpr long kConnectTimeoutSeconds = 30;
// A transfer slower than kStallBytesPerSecond for kStallTimeoutSeconds in a
// row (once connected) is given up as stalled.
inline constexpr long kStallTimeoutSeconds = 60;
inline constexpr long kStallBytesPerSecond = 1024;

// The most a page may hold, decoded: real pages are a few hundred KB, and a
// page over this fails like one that could not be fetched.
inline constexpr int64_t kPageLimitBytes = 16 * 1024 * 1024;

// The head of the final response, as far as a download that may resume
// needs it.
struct ResponseHead {
  long status = 0;
  int64_t length = -1;         // announced body length, -1 when unknown or encoded
  bool acceptsRanges = false;  // "Accept-Ranges: bytes"
  std::string etag;            // strong ETag only; a weak one cannot ask for a range
  std::string lastModified;
  // "Content-Range: bytes FIRST-LAST/TOTAL": -1 where absent or "*".
  int64_t rangeFirst = -1, rangeTotal = -1;
};

// Reads "bytes FIRST-LAST/TOTAL" into `first` and `total` (-1 for "*");
// both -1 when the value is anything else, or LAST is before FIRST or not
// before TOTAL.
void ParseContentRange(std::string_view value, int64_t& first, int64_t& total);

// Told the head once, before the body's first byte reaches the sink; false
// refuses the body, which ends the fetch (FetchResult::headRefused).
using HeadCheck = std::function<bool(const ResponseHead& head)>;

struct FetchOptions {
  // A stop requested from any thread breaks the fetch off; the fetch returns
  // within a fraction of a second, whatever it is waiting for.
  std::stop_token stop;
  // When set, the body goes here instead of into FetchResult::body.
  FetchSink sink;
  long stallSeconds = kStallTimeoutSeconds;
  long stallBytesPerSecond = kStallBytesPerSecond;
  // A PEM file of certificates to trust in place of the system's own store;
  // empty for the system's. Only the tests' own TLS server needs it.
  std::string trustedCertificates;
  // The most body bytes, decoded, taken into FetchResult::body; a longer body
  // breaks the fetch off as kTooLarge. Negative for no limit (a sink).
  int64_t bodyLimit = kPageLimitBytes;
  Network network;
  // Asks for the body from this byte on ("Range: bytes=N-"); -1 for all of
  // it, the plain request.
  int64_t rangeFrom = -1;
  // With rangeFrom: "If-Range" with this validator (an ETag or a date), so
  // that a changed file comes whole instead of in part.
  std::string ifRange;
  // Sees the head before the body goes to the sink; only with a sink.
  HeadCheck headCheck;
};

struct FetchResult {
  bool responded = false;  // a response arrived
  long status = 0;         // status of the final response
  bool whole = false;      // the body arrived complete, as long as announced
  bool cancelled = false;
  bool sinkRefused = false;
  bool headRefused = false;  // the head check refused the body
  FetchFault fault = FetchFault::kNone;
  int64_t contentLength = -1;  // as announced, of the body as sent (encoded)
  int64_t received = 0;        // bytes of the body as decoded
  Bytes body;                  // empty when a sink took the body
  ResponseHead head;           // of the final response, once one arrived
};

// A body sent with a Content-Encoding (gzip, deflate and whatever else libcurl
// can decode) is decoded, although the request never asks for one.
FetchResult Fetch(const Text& address, const FetchOptions& options = {});

// The body of whatever response arrives whole (error statuses included);
// empty bytes when none does: no response, a body broken off or cut short, a
// body over kPageLimitBytes, an empty, unparsable or not http/https address.
Bytes FetchBytes(const Text& address, std::stop_token stop = {}, const Network& network = {});

// A page as local text, or why there is none.
struct Page {
  Text text;                             // empty unless the page arrived whole
  FetchFault fault = FetchFault::kNone;  // kNone: it did
  bool cancelled = false;
  long status = 0;  // of the response, 0 without one
  bool Arrived() const { return fault == FetchFault::kNone && !cancelled && status > 0; }
};

// The page's body, decoded from UTF-8 to local text up to its first zero
// byte; at most one copy of the page stands beside it while it is converted.
Page FetchPage(const Text& address, std::stop_token stop = {}, const Network& network = {});

// FetchPage's text: a page as local text, empty when it did not arrive whole.
Text FetchPageText(const Text& address, std::stop_token stop = {});

}  // namespace quorrin
