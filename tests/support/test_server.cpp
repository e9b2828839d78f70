#include "support/test_server.h"

#include <httplib.h>
#ifndef _WIN32
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#include <zlib.h>

#include <fstream>
#include <optional>
#include <sstream>

namespace quorrin::test {
namespace {

// httplib places these connection addresses among the request headers; the client never sent them,
// so they stay out of the recorded headers.
bool IsInternalHeader(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

// *ok tells whether the file could be opened.
std::string ReadFile(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  *ok = static_cast<bool>(in);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The first byte a "Range: bytes=N-" asks for, when the reply honours it
// and its If-Range, if any, names the reply's own validator.
std::optional<size_t> RequestedRange(const httplib::Request& req, const Reply& reply) {
  // Only the open-ended form "bytes=N-" is honoured. For example, "bytes=100-" gives 100. A start
  // at or past the end of the body, or an If-Range that matches no ETag or Last-Modified value of
  // the reply exactly, sends the full body instead.
  if (!reply.honourRange || !req.has_header("Range")) return std::nullopt;
  const std::string range = req.get_header_value("Range");
  if (range.rfind("bytes=", 0) != 0 || range.back() != '-') return std::nullopt;
  const size_t first = std::stoul(range.substr(6, range.size() - 7));
  if (first >= reply.body.size()) return std::nullopt;
  if (req.has_header("If-Range")) {
    const std::string asked = req.get_header_value("If-Range");
    bool matches = false;
    for (const auto& [name, value] : reply.headers)
      if ((name == "ETag" || name == "Last-Modified") && value == asked) matches = true;
    if (!matches) return std::nullopt;
  }
  return first;
}

}  // namespace

TestServer::TestServer()
    : server_(std::make_unique<httplib::Server>()),
      released_(std::make_shared<std::atomic<bool>>(false)) {
  // Up to eight requests are handled at once. Each connection carries a single request and is then
  // closed.
  server_->new_task_queue = [] { return new httplib::ThreadPool(8); };
  server_->set_keep_alive_max_count(1);
  server_->Get(R"(.*)", [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec;
    rec.requestLine = req.method + " " + req.target + " " + req.version;
    rec.path = req.path;
    rec.target = req.target;
    rec.at = std::chrono::steady_clock::now();
    for (const auto& [name, value] : req.headers) {
      if (!IsInternalHeader(name)) rec.headers.emplace_back(name, value);
    }
    Reply reply;
    bool found = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(rec);
      // The full target, query included, is looked up first, then the bare path, so a route
      // "/a?x=1" wins over "/a" for that request.
      auto it = routes_.find(req.target);
      if (it == routes_.end()) it = routes_.find(req.path);
      if (it != routes_.end()) {
        Route& route = it->second;
        // Replies are given in turn, and the last one repeats: with two replies, requests get the
        // first, the second, the second, and so on.
        reply = route.replies[std::min(route.served, route.replies.size() - 1)];
        ++route.served;
        found = true;
      } else if (!folder_.empty() && req.path.find("..") == std::string::npos) {
        const std::string rel = req.path == "/" ? "/index.html" : req.path;
        bool ok = false;
        reply.body = ReadFile(folder_ + rel, &ok);
        found = ok;
      }
    }
    // A copy of the shared flag is kept because the providers below capture it and can outlive
    // this call.
    auto released = released_;
    // The delay counts from arrival and is checked every 5 ms. It applies before the 404 decision
    // too, and Release cuts it short.
    for (const auto until = rec.at + reply.delay;
         std::chrono::steady_clock::now() < until && !released->load();) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!found) {
      res.status = 404;
      res.set_content("<html>not found</html>", "text/html");
      return;
    }
    // Ranges are answered here, as each reply says, never by the library.
    const auto range = RequestedRange(req, reply);
    // The handler receives the request as const; emptying its parsed ranges is what keeps httplib
    // from answering Range itself.
    const_cast<httplib::Request&>(req).ranges.clear();
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    // Only a 200 reply turns partial. For example, a 1000-byte body with "bytes=400-" becomes 206,
    // "bytes 400-999/1000", carrying the last 600 bytes.
    if (range && reply.status == 200) {
      res.status = 206;
      res.set_header("Content-Range", "bytes " + std::to_string(*range) + "-" +
                                          std::to_string(reply.body.size() - 1) + "/" +
                                          std::to_string(reply.body.size()));
      reply.body.erase(0, *range);
    }
    if (!reply.contentEncoding.empty()) res.set_header("Content-Encoding", reply.contentEncoding);
    // A redirect sends its body whole and ignores stall, rate and cut-off.
    if (!reply.location.empty()) {
      res.set_header("Location", reply.location);
      res.set_content(reply.body, reply.contentType.c_str());
      return;
    }
    // The provider never writes. It waits up to 600 × 10 ms, or until release, then returns false
    // so the library drops the connection.
    if (reply.stall) {
      const size_t size = reply.body.size() + 1;
      res.set_content_provider(size, reply.contentType.c_str(),
                               [released](size_t, size_t, httplib::DataSink&) {
                                 // Hold the connection without sending a byte.
                                 for (int i = 0; i < 600 && !released->load(); ++i) {
                                   std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                 }
                                 return false;
                               });
      return;
    }
    auto body = std::make_shared<std::string>(std::move(reply.body));
    const long breakAfter = reply.breakAfter;
    const long rate = reply.rateBytesPerSecond;
    // Counts this response as being sent until the library lets go of it.
    const int now = ++*atOnce_;
    for (int most = mostAtOnce_.load();
         now > most && !mostAtOnce_.compare_exchange_weak(most, now);) {
    }
    // It ends with its last piece, or when the library drops it.
    auto sending = std::shared_ptr<std::atomic<bool>>(new std::atomic<bool>(true),
                                                      [atOnce = atOnce_](std::atomic<bool>* on) {
                                                        if (on->exchange(false)) --*atOnce;
                                                        delete on;
                                                      });
    auto provide = [body, breakAfter, rate, released, sending, atOnce = atOnce_](
                       size_t offset, size_t length, httplib::DataSink& sink) {
      // A non-negative breakAfter caps the bytes sent. With a 1000-byte body and breakAfter 300,
      // the provider writes 300 bytes and then returns false, cutting the connection.
      size_t limit = body->size();
      if (breakAfter >= 0) limit = std::min(limit, static_cast<size_t>(breakAfter));
      if (offset >= limit) return false;  // break the connection off
      size_t n = std::min({length, limit - offset, static_cast<size_t>(64 * 1024)});
      if (rate > 0) {
        // Twenty pieces a second, or one byte at a time when slower.
        n = std::min(n, static_cast<size_t>(std::max(1L, rate / 20)));
        const auto pause = std::chrono::milliseconds(rate >= 20 ? 50 : 1000 / rate);
        const auto until = std::chrono::steady_clock::now() + pause;
        while (std::chrono::steady_clock::now() < until) {
          if (released->load()) return false;
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
      // The response ends before its last piece goes out, so a client that
      // has it and asks again is never counted twice.
      if (offset + n >= body->size() && sending->exchange(false)) --*atOnce;
      return sink.write(body->data() + offset, n);
    };
    // With no length declared, the body goes out in pieces of up to 64 KiB, ignoring rate and
    // breakAfter and never counting toward atOnce_.
    if (reply.noLength) {
      res.set_content_provider(
          reply.contentType.c_str(),
          [body, offset = std::make_shared<size_t>(0)](size_t, httplib::DataSink& sink) {
            if (*offset >= body->size()) {
              sink.done();
              return true;
            }
            const size_t n = std::min(body->size() - *offset, static_cast<size_t>(64 * 1024));
            const bool ok = sink.write(body->data() + *offset, n);
            *offset += n;
            return ok;
          });
      return;
    }
    res.set_content_provider(body->size(), reply.contentType.c_str(), provide);
  });
  // The constructor returns only after the server runs, so a test may send requests at once.
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Releasing first lets handlers and providers that are still waiting return, so stop and join do
// not wait out their delays.
TestServer::~TestServer() {
  Release();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void TestServer::Serve(const std::string& path, Reply reply) {
  ServeInTurn(path, {std::move(reply)});
}

// An empty list is ignored, because the handler indexes replies.size() - 1. Setting a path again
// replaces its route and restarts the turn count.
void TestServer::ServeInTurn(const std::string& path, std::vector<Reply> replies) {
  if (replies.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path] = Route{std::move(replies), 0};
}

void TestServer::Serve(const std::string& path, std::string body, int status) {
  Reply r;
  r.body = std::move(body);
  r.status = status;
  Serve(path, std::move(r));
}

void TestServer::ServeFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  folder_ = folder;
}

std::string TestServer::host() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::vector<RecordedRequest> TestServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void TestServer::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

std::vector<std::string> TestServer::RequestedTargets() const {
  std::vector<std::string> out;
  for (const auto& r : Requests()) out.push_back(r.target);
  return out;
}

// The flag is never cleared, so after Release every later delay and stall also ends at once.
void TestServer::Release() {
  released_->store(true);
}

std::string Encoded(const std::string& body, const std::string& encoding) {
  // windowBits 15 gives the zlib wrapper (HTTP's "deflate"), 15 + 16 gzip's.
  z_stream z{};
  const int bits = encoding == "gzip" ? 15 + 16 : 15;
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::string();
  // deflateBound gives room for the whole output, so one Z_FINISH call completes the stream. Any
  // failure returns an empty string.
  std::string out(deflateBound(&z, body.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  z.avail_in = static_cast<uInt>(body.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END ? out : std::string();
}

std::string TlsFixture(const std::string& file) {
  return std::string(QUORRIN_FIXTURES "/tls/") + file;
}

// If the certificate or key cannot be loaded, server_ stays null, no thread starts, and valid() is
// false. Otherwise "/" answers "secret".
TlsServer::TlsServer(const std::string& certificate, const std::string& key) {
  auto server = std::make_unique<httplib::SSLServer>(TlsFixture(certificate).c_str(),
                                                     TlsFixture(key).c_str());
  if (!server->is_valid()) return;
  server->Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secret", "text/plain");
  });
  port_ = server->bind_to_any_port("127.0.0.1");
  // server_ is set before the thread starts because the thread reads it.
  server_ = std::move(server);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TlsServer::~TlsServer() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

bool TlsServer::valid() const {
  return server_ != nullptr;
}

FetchResult FetchStoppedAfter(const Text& address, std::chrono::milliseconds after,
                              std::chrono::steady_clock::duration& took) {
  std::stop_source cancel;
  // A second thread requests the stop after `after` while Fetch runs. `took` measures only Fetch,
  // but the join makes the call itself last at least `after`.
  std::thread stop([&] {
    std::this_thread::sleep_for(after);
    cancel.request_stop();
  });
  FetchOptions options;
  options.stop = cancel.get_token();
  const auto begin = std::chrono::steady_clock::now();
  FetchResult result = Fetch(address, options);
  took = std::chrono::steady_clock::now() - begin;
  stop.join();
  return result;
}

int RefusedPort() {
  // Bind a port, then close it: nothing listens there afterwards. (httplib
  // has started Windows sockets already.)
#ifdef _WIN32
  const SOCKET fd = socket(AF_INET, SOCK_STREAM, 0);
  int len = sizeof(sockaddr_in);
#else
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  socklen_t len = sizeof(sockaddr_in);
#endif
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // The port comes from getsockname after binding port 0, and the socket never listens before it
  // is closed.
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);
#ifdef _WIN32
  closesocket(fd);
#else
  close(fd);
#endif
  return port;
}

bool RunningUnderWine() {
#ifdef _WIN32
  // Wine's ntdll exports its version; Windows' does not.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
  return false;
#endif
}

}  // namespace quorrin::test
