// A small forward proxy on 127.0.0.1 for tests: requests in absolute form
// are passed on to their server, CONNECT opens a tunnel (https); each
// request it receives is logged as it arrived. It can also refuse every
// request or ask for a login, as a proxy of a company's network does.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorrin::test {

struct ProxiedRequest {
  std::string
      requestLine;  // "GET http://127.0.0.1:4321/page HTTP/1.0", "CONNECT host:port HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;
};

class TestProxy {
 public:
  enum class Mode {
    kForward,   // passes every request on
    kRefuse,    // answers 403 to every request
    kAskLogin,  // answers 407 with a Basic challenge to every request
    // answers 407 with a Basic challenge to every request without `login`'s
    // Basic credentials, and passes on the others
    kBasicLogin,
  };

  // `login` ("user:password") is the one kBasicLogin takes.
  explicit TestProxy(Mode mode = Mode::kForward, std::string login = {});
  ~TestProxy();
  TestProxy(const TestProxy&) = delete;
  TestProxy& operator=(const TestProxy&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:port"
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<ProxiedRequest> Log() const;
  // The request lines of the log.
  std::vector<std::string> RequestLines() const;

 private:
  void Accept();
  void Serve(std::intptr_t client);
  void Close(std::intptr_t socket);

  Mode mode_;
  std::string login_;
  std::intptr_t listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  bool stopping_ = false;
  std::vector<std::intptr_t> open_;  // every socket in use, shut down at the end
  std::vector<std::thread> connections_;
  std::vector<ProxiedRequest> log_;
};

}  // namespace quorrin::test
