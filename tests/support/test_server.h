// An in-process HTTP server on 127.0.0.1 with an ephemeral port, for tests.
// Routes are exact targets (path and query) or else exact paths; every request
// is recorded with its request line and headers.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "webtext/fetch.h"
#include "webtext/text.h"

namespace httplib {
class Server;
}

namespace quorrin::test {

struct RecordedRequest {
  std::string requestLine;  // "GET /path?query HTTP/1.0"
  std::string path;         // without the query
  std::string target;       // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::steady_clock::time_point at;  // when the request arrived
};

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "text/html";
  std::string location;  // a redirect when set
  // Announce the whole body's length but send only this many bytes, then close.
  long breakAfter = -1;
  // Send nothing after the headers until the server stops (or this long).
  bool stall = false;
  // Send the body in pieces with a pause between them (bytes per second; a
  // rate under 20 sends one byte at a time).
  long rateBytesPerSecond = 0;
  // Omit Content-Length; the body ends when the connection closes.
  bool noLength = false;
  // Sent as the Content-Encoding header, over the body as given (see Encoded).
  std::string contentEncoding;
  // Further response headers ("ETag", "Accept-Ranges", ...).
  std::vector<std::pair<std::string, std::string>> headers;
  // Answers "Range: bytes=N-" with 206 and the body from N on, unless an
  // If-Range names a validator other than this reply's ETag or
  // Last-Modified (then 200 and the whole body). Without it, every request
  // gets the whole body with 200, as from a server that ignores ranges.
  bool honourRange = false;
  // Answer only this long after the request arrived (a slow server).
  std::chrono::milliseconds delay{0};
};

// `body` compressed for the Content-Encoding "gzip" or "deflate".
std::string Encoded(const std::string& body, const std::string& encoding);

class TestServer {
 public:
  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Serves `reply` for `path` (or a whole target with its query). A later
  // call for the same path replaces it.
  void Serve(const std::string& path, Reply reply);
  void Serve(const std::string& path, std::string body, int status = 200);
  // Serves the replies in turn, one request each; the last one stays.
  void ServeInTurn(const std::string& path, std::vector<Reply> replies);
  // Serves every file below `folder`, by its relative path ("/" is "index.html").
  void ServeFolder(const std::string& folder);

  int port() const { return port_; }
  // "127.0.0.1:port"
  std::string host() const;
  Text Url(const std::string& path) const { return Text("http://" + host() + path); }

  std::vector<RecordedRequest> Requests() const;
  std::vector<std::string> RequestedTargets() const;
  // Forgets the requests recorded so far.
  void ClearRequests();
  // Ends every stall and refuses new ones.
  void Release();
  // The most responses that were being sent at one moment.
  int MostAtOnce() const { return mostAtOnce_.load(); }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  struct Route {
    std::vector<Reply> replies;
    size_t served = 0;
  };
  std::map<std::string, Route> routes_;
  std::shared_ptr<std::atomic<int>> atOnce_ = std::make_shared<std::atomic<int>>(0);
  std::atomic<int> mostAtOnce_{0};
  std::string folder_;
  std::vector<RecordedRequest> requests_;
  std::shared_ptr<std::atomic<bool>> released_;
};

// An https server on 127.0.0.1 answering "secret" to "/", with a
// certificate and key of the tests' TLS fixtures ("cert.pem", "key.pem").
class TlsServer {
 public:
  TlsServer(const std::string& certificate, const std::string& key);
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;
  bool valid() const;
  int port() const { return port_; }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

// The path of a file of the tests' TLS fixtures ("localhost-cert.pem").
std::string TlsFixture(const std::string& file);

// Fetches `address` with a stop `after` that long; `took` gets how long the
// fetch took.
FetchResult FetchStoppedAfter(const Text& address, std::chrono::milliseconds after,
                              std::chrono::steady_clock::duration& took);

// A port on 127.0.0.1 that nothing listens on.
int RefusedPort();

// True when the tests run under Wine rather than on Windows or Linux.
bool RunningUnderWine();

}  // namespace quorrin::test
