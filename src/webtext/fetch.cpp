#include "webtext/fetch.h"

#include <curl/curl.h>

#include <mutex>
#include <string>

#include "webtext/codepage.h"
#include "webtext/proxy_finder.h"

namespace quorrin {
namespace {

// A decimal number of at most 18 digits filling `text`; -1 otherwise.
int64_t DecimalOrNone(std::string_view text) {
  if (text.empty() || text.size() > 18) return -1;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

void ParseContentRange(std::string_view value, int64_t& first, int64_t& total) {
  first = total = -1;
  constexpr std::string_view kUnit = "bytes ";
  if (value.substr(0, kUnit.size()) != kUnit) return;
  value.remove_prefix(kUnit.size());
  const size_t dash = value.find('-'), slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return;
  const int64_t a = DecimalOrNone(value.substr(0, dash));
  const int64_t b = DecimalOrNone(value.substr(dash + 1, slash - dash - 1));
  const std::string_view t = value.substr(slash + 1);
  const int64_t n = t == "*" ? -1 : DecimalOrNone(t);
  if (a < 0 || b < a || (t != "*" && (n < 0 || b >= n))) return;
  first = a;
  total = n;
}

namespace {

constexpr size_t kMaxHost = 255;
constexpr size_t kMaxPathAndQuery = 2047;
constexpr size_t kMaxUserOrPassword = 127;
constexpr int kPollMillis = 25;
// Larger receive chunks mean fewer writes when a video streams to a file.
constexpr long kReceiveBuffer = 256 * 1024;

struct AgentState {
  bool ok = false;
  AgentState() { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }
  ~AgentState() {
    if (ok) curl_global_cleanup();
  }
};

// Length of one URL part, 0 when it is absent.
size_t PartLength(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK || !value) return 0;
  const size_t n = std::char_traits<char>::length(value);
  curl_free(value);
  return n;
}

// One URL part as text, empty when it is absent.
std::string PartText(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK || !value) return std::string();
  std::string text(value);
  curl_free(value);
  return text;
}

// The proxy for `url` as FetchOptions ask: "" for a direct connection; unset
// when a lookup of the system's was cancelled.
std::optional<std::string> ProxyFor(CURLU* url, const FetchOptions& options) {
  if (options.network.proxy) return options.network.proxy;
  const std::string scheme = PartText(url, CURLUPART_SCHEME);
  const std::string host = PartText(url, CURLUPART_HOST);
  const std::string port = PartText(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  const std::string address = scheme + "://" + host + ":" + port + "/";
  if (options.network.finder)
    return options.network.finder->For(address, scheme, host, port, options.stop);
  ProxyFinder once;
  return once.For(address, scheme, host, port, options.stop);
}

// A proxy's address split into the address without its user part and the
// login it carried ("http://user:pass@host:port", percent-decoded as curl
// decodes it); `login` false when it carried none, or did not parse.
struct ProxyAddress {
  std::string address;
  bool login = false;
  std::string user, password;
};

ProxyAddress SplitProxyLogin(const std::string& proxy) {
  ProxyAddress out;
  out.address = proxy;
  CURLU* url = curl_url();
  if (!url) return out;
  if (curl_url_set(url, CURLUPART_URL, proxy.c_str(),
                   CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      PartLength(url, CURLUPART_USER) > 0) {
    out.user = PartText(url, CURLUPART_USER, CURLU_URLDECODE);
    out.password = PartText(url, CURLUPART_PASSWORD, CURLU_URLDECODE);
    curl_url_set(url, CURLUPART_USER, nullptr, 0);
    curl_url_set(url, CURLUPART_PASSWORD, nullptr, 0);
    std::string bare = PartText(url, CURLUPART_URL);
    if (!bare.empty()) {
      out.address = std::move(bare);
      out.login = true;
    }
  }
  curl_url_cleanup(url);
  return out;
}

bool SchemeIsWeb(CURLU* url) {
  char* scheme = nullptr;
  if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || !scheme) return false;
  const std::string s(scheme);
  curl_free(scheme);
  return s == "http" || s == "https";
}

// Parses an absolute http or https address within the length limits. Blanks
// cannot stand in a request line, so they are sent as %20; nothing else is
// encoded. The fragment is dropped.
CURLU* ParseAddress(std::string_view address) {
  std::string written;
  written.reserve(address.size());
  for (char c : address) {
    if (c == ' ')
      written += "%20";
    else
      written.push_back(c);
  }
  CURLU* url = curl_url();
  if (!url) return nullptr;
  bool ok =
      curl_url_set(url, CURLUPART_URL, written.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      SchemeIsWeb(url);
  if (ok) {
    const size_t query = PartLength(url, CURLUPART_QUERY);
    ok = PartLength(url, CURLUPART_HOST) <= kMaxHost &&
         PartLength(url, CURLUPART_PATH) + (query ? query + 1 : 0) <= kMaxPathAndQuery &&
         PartLength(url, CURLUPART_USER) <= kMaxUserOrPassword &&
         PartLength(url, CURLUPART_PASSWORD) <= kMaxUserOrPassword;
  }
  if (ok) ok = curl_url_set(url, CURLUPART_FRAGMENT, nullptr, 0) == CURLUE_OK;
  if (!ok) {
    curl_url_cleanup(url);
    return nullptr;
  }
  return url;
}

struct Transfer {
  CURL* easy = nullptr;
  const FetchOptions* options = nullptr;
  FetchResult* result = nullptr;
  int64_t total = -2;  // the sink's total once known; -2 before the first chunk
  bool tooLarge = false;
  bool cancelled() const { return options->stop.stop_requested(); }
};

// One header of the final response, empty when absent.
std::string HeaderValue(CURL* easy, const char* name) {
  curl_header* h = nullptr;
  if (curl_easy_header(easy, name, 0, CURLH_HEADER, -1, &h) != CURLHE_OK || !h || !h->value)
    return std::string();
  return std::string(h->value);
}

// True when the final response names a Content-Encoding other than identity.
bool BodyIsEncoded(CURL* easy) {
  const std::string encoding = HeaderValue(easy, "Content-Encoding");
  return !encoding.empty() && !curl_strequal(encoding.c_str(), "identity");
}

// The announced length, or -1 when it is unknown or counts encoded bytes.
int64_t AnnouncedLength(CURL* easy) {
  if (BodyIsEncoded(easy)) return -1;
  curl_off_t total = -1;
  curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
  return total;
}

bool IsSuccess(long status) {
  return status >= 200 && status <= 299;
}

// What went wrong in a transfer that ended with `code`; `viaProxy` when it
// went through a proxy.
FetchFault FaultOf(CURL* easy, CURLcode code, bool viaProxy) {
  long connectStatus = 0;  // the proxy's answer to CONNECT, 0 without one
  curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
  if (connectStatus == 407) return FetchFault::kProxyLogin;
  if (connectStatus != 0 && !IsSuccess(connectStatus)) return FetchFault::kProxyRefused;
  switch (code) {
    case CURLE_OK:
      return FetchFault::kNone;
    case CURLE_COULDNT_RESOLVE_HOST:
      return FetchFault::kNoHost;
    case CURLE_COULDNT_RESOLVE_PROXY:
      return FetchFault::kProxyUnreachable;
    case CURLE_COULDNT_CONNECT:
      return viaProxy ? FetchFault::kProxyUnreachable : FetchFault::kRefused;
    case CURLE_PROXY:
      return FetchFault::kProxyRefused;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return FetchFault::kCertificate;
    case CURLE_SSL_CONNECT_ERROR:
      return FetchFault::kSecureChannel;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
      return FetchFault::kReset;
    case CURLE_PARTIAL_FILE:
      return FetchFault::kCutShort;
    case CURLE_TOO_MANY_REDIRECTS:
      return FetchFault::kTooManyRedirects;
    // Our own address was checked before the request: these come from a Location.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return FetchFault::kBadRedirect;
    case CURLE_BAD_CONTENT_ENCODING:
      return FetchFault::kUndecodable;
    case CURLE_OPERATION_TIMEDOUT: {
      // A time-out while connecting is no stall: nothing was reached.
      curl_off_t connected = 0;
      curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
      return connected > 0 ? FetchFault::kStalled : FetchFault::kConnectTimeout;
    }
    default:
      return FetchFault::kOther;
  }
}

ResponseHead HeadOf(CURL* easy) {
  ResponseHead head;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &head.status);
  head.length = AnnouncedLength(easy);
  head.acceptsRanges = curl_strequal(HeaderValue(easy, "Accept-Ranges").c_str(), "bytes");
  head.etag = HeaderValue(easy, "ETag");
  if (head.etag.rfind("W/", 0) == 0) head.etag.clear();
  head.lastModified = HeaderValue(easy, "Last-Modified");
  ParseContentRange(HeaderValue(easy, "Content-Range"), head.rangeFirst, head.rangeTotal);
  return head;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->cancelled()) return CURL_WRITEFUNC_ERROR;
  if (t->options->sink) {
    if (t->total == -2) {
      t->total = AnnouncedLength(t->easy);
      t->result->head = HeadOf(t->easy);
      if (t->options->headCheck && !t->options->headCheck(t->result->head)) {
        t->result->headRefused = true;
        return CURL_WRITEFUNC_ERROR;
      }
    }
    if (!t->options->sink(std::string_view(data, n), t->total)) {
      t->result->sinkRefused = true;
      return CURL_WRITEFUNC_ERROR;
    }
  } else {
    std::string& body = t->result->body.value;
    const int64_t limit = t->options->bodyLimit;
    if (limit >= 0 && static_cast<int64_t>(body.size()) > limit - static_cast<int64_t>(n)) {
      t->tooLarge = true;  // refused before the body grows past the limit
      return CURL_WRITEFUNC_ERROR;
    }
    if (body.empty()) {
      // Room for the whole body at once when its length is known and allowed,
      // so that it is not copied while it grows.
      const int64_t announced = AnnouncedLength(t->easy);
      if (announced > 0 && (limit < 0 || announced <= limit))
        body.reserve(static_cast<size_t>(announced));
    }
    body.append(data, n);
  }
  t->result->received += static_cast<int64_t>(n);
  return n;
}

// Discards whatever headers libcurl would add beyond the request we send;
// Accept-Encoding goes too, although decoding is on. A resumed download adds
// its Range and If-Range.
curl_slist* RequestHeaders(const FetchOptions& options) {
  curl_slist* list = nullptr;
  list = curl_slist_append(list, "Accept: */*");
  if (options.rangeFrom >= 0) {
    list = curl_slist_append(list,
                             ("Range: bytes=" + std::to_string(options.rangeFrom) + "-").c_str());
    // A validator is a header value of the server's; one with a line break
    // in it would forge headers, so it is left out.
    const std::string& v = options.ifRange;
    if (!v.empty() && v.find_first_of("\r\n") == std::string::npos)
      list = curl_slist_append(list, ("If-Range: " + v).c_str());
  }
  list = curl_slist_append(list, "Accept-Encoding:");
  list = curl_slist_append(list, "Pragma:");
  list = curl_slist_append(list, "Connection:");
  list = curl_slist_append(list, "Expect:");
  return list;
}

}  // namespace

bool HttpAgent::Open() {
  static AgentState state;  // thread-safe first initialisation; released at exit
  return state.ok;
}

FetchResult Fetch(const Text& address, const FetchOptions& options) {
  FetchResult result;
  result.fault = FetchFault::kBadAddress;
  if (address.empty()) return result;
  CURLU* url = ParseAddress(address.view());
  if (!url) return result;
  result.fault = FetchFault::kOther;
  const std::optional<std::string> proxy = ProxyFor(url, options);
  if (!proxy) {
    result.fault = FetchFault::kNone;
    result.cancelled = true;
  }
  if (!proxy || !HttpAgent::Open()) {
    curl_url_cleanup(url);
    return result;
  }
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  curl_slist* headers = RequestHeaders(options);
  Transfer transfer{easy, &options, &result};
  CURLcode code = CURLE_FAILED_INIT;
  if (easy && multi && headers) {
    curl_easy_setopt(easy, CURLOPT_CURLU, url);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    if (!options.trustedCertificates.empty())
      curl_easy_setopt(easy, CURLOPT_CAINFO, options.trustedCertificates.c_str());
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, HttpAgent::kUserAgent);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // The proxy decided above, whatever libcurl would read from the
    // environment itself. An HTTP proxy gets the request in absolute form,
    // an https address goes through its CONNECT tunnel. A proxy that asks
    // for a login gets the user and password its address names, by the
    // scheme it asks for (Basic, Digest, Negotiate or NTLM), as curl -x
    // gives them; an address without them gives the signed-in user's
    // (Negotiate or NTLM, where the system has them).
    const bool viaProxy = !proxy->empty();
    const ProxyAddress proxyAddress = viaProxy ? SplitProxyLogin(*proxy) : ProxyAddress{};
    curl_easy_setopt(easy, CURLOPT_PROXY, proxyAddress.address.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    if (proxyAddress.login) {
      curl_easy_setopt(easy, CURLOPT_PROXYAUTH,
                       CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NEGOTIATE | CURLAUTH_NTLM);
      curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxyAddress.user.c_str());
      curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxyAddress.password.c_str());
    } else if (viaProxy) {
      curl_easy_setopt(easy, CURLOPT_PROXYAUTH, CURLAUTH_NEGOTIATE | CURLAUTH_NTLM);
      curl_easy_setopt(easy, CURLOPT_PROXYUSERPWD, ":");
    }
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, options.stallBytesPerSecond);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, options.stallSeconds);
    // Decode a body sent encoded unasked (every encoding libcurl knows).
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_multi_add_handle(multi, easy);

    // Drive the transfer in short polls so that a cancel is seen promptly,
    // also while the name is resolved or the server stalls.
    int running = 1;
    while (running) {
      if (transfer.cancelled()) {
        result.cancelled = true;
        break;
      }
      if (curl_multi_perform(multi, &running) != CURLM_OK) break;
      if (!running) break;
      if (curl_multi_poll(multi, nullptr, 0, kPollMillis, nullptr) != CURLM_OK) break;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg == CURLMSG_DONE) code = msg->data.result;
    }
    if (result.cancelled || transfer.cancelled()) {
      result.cancelled = true;
      code = CURLE_ABORTED_BY_CALLBACK;
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    curl_off_t arrived = 0;  // body bytes as sent, before decoding
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &arrived);
    result.status = status;
    result.responded = status > 0;
    result.contentLength = length;
    result.whole = result.responded && code == CURLE_OK && (length < 0 || length == arrived);
    if (result.head.status == 0 && result.responded) result.head = HeadOf(easy);
    if (result.cancelled || result.sinkRefused || result.headRefused)
      result.fault = FetchFault::kNone;
    else if (transfer.tooLarge)
      result.fault = FetchFault::kTooLarge;
    else if (code == CURLE_OK && !result.whole)
      result.fault = FetchFault::kCutShort;
    else if (viaProxy && status == 407)
      result.fault = FetchFault::kProxyLogin;  // only a proxy answers 407
    else
      result.fault = FaultOf(easy, code, viaProxy);
    if (result.fault != FetchFault::kNone) result.body = Bytes();  // no partial page is kept
    curl_multi_remove_handle(multi, easy);
  }
  if (headers) curl_slist_free_all(headers);
  if (easy) curl_easy_cleanup(easy);
  if (multi) curl_multi_cleanup(multi);
  curl_url_cleanup(url);
  return result;
}

Network Network::ForJob(std::optional<std::string> proxy) {
  Network network;
  network.proxy = std::move(proxy);
  if (!network.proxy) network.finder = std::make_shared<ProxyFinder>();
  return network;
}

Bytes FetchBytes(const Text& address, std::stop_token stop, const Network& network) {
  FetchOptions options;
  options.stop = std::move(stop);
  options.network = network;
  FetchResult r = Fetch(address, options);
  if (!r.responded || !r.whole || r.cancelled) return Bytes();
  return std::move(r.body);
}

Page FetchPage(const Text& address, std::stop_token stop, const Network& network) {
  FetchOptions options;
  options.stop = std::move(stop);
  options.network = network;
  FetchResult r = Fetch(address, options);
  Page page;
  page.fault = r.fault;
  page.cancelled = r.cancelled;
  page.status = r.status;
  if (!page.Arrived()) return page;
  // The body itself is read as UTF-8 (the conversion stops at a zero byte),
  // so the local text is the one copy made beside it, and the body goes then.
  {
    const Utf8 body(std::move(r.body.value));
    page.text = Utf8ToLocal(body);
  }
  return page;
}

Text FetchPageText(const Text& address, std::stop_token stop) {
  return FetchPage(address, std::move(stop)).text;
}

}  // namespace quorrin
