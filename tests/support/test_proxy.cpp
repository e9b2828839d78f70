/*
 * Runs a forward proxy on loopback. The constructor binds a listening socket and starts an
 * acceptor thread, and that thread starts one thread running Serve for each connection. Serve
 * reads and logs the request head. It then either sends an error answer and closes, or connects to
 * the target and relays bytes in both directions, using one extra thread for the upstream side.
 * Every socket in use is listed in open_ under mutex_, so the destructor can shut them all down
 * and wake blocked reads before it joins the threads. stopping_ keeps new connections from being
 * served once that has begun.
 */
#include "support/test_proxy.h"

#include <httplib.h>  // the system's socket headers, Windows' included
#ifndef _WIN32
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>

namespace quorrin::test {
namespace {

#ifdef _WIN32
using Socket = SOCKET;
void CloseSocket(Socket s) {
  closesocket(s);
}
constexpr int kShutBoth = SD_BOTH;
constexpr int kShutWrite = SD_SEND;
#else
using Socket = int;
void CloseSocket(Socket s) {
  close(s);
}
constexpr int kShutBoth = SHUT_RDWR;
constexpr int kShutWrite = SHUT_WR;
#endif

// Members keep sockets as std::intptr_t, which can hold either a Windows SOCKET or a POSIX
// descriptor; this turns one back into the platform type.
Socket AsSocket(std::intptr_t s) {
  return static_cast<Socket>(s);
}

// send may take fewer bytes than offered, so the sent prefix is dropped and the rest is tried
// again; an error or a zero return gives false, possibly after part of the data went out.
bool SendAll(Socket s, std::string_view data) {
  while (!data.empty()) {
    const int n = send(s, data.data(), static_cast<int>(data.size()), 0);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads up to the end of the request's head; the bytes after it stay in `rest`.
bool ReadHead(Socket s, std::string& head, std::string& rest) {
  std::string data;
  char buffer[4096];
  while (data.find("\r\n\r\n") == std::string::npos) {
    // A client that never sends the blank line is given up on once more than 64 KiB has gathered;
    // the check comes before each read, so up to one more buffer may be added.
    if (data.size() > 64 * 1024) return false;
    const int n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    data.append(buffer, static_cast<size_t>(n));
  }
  // The + 4 keeps the blank line in `head`. For example, "GET / HTTP/1.1\r\nHost: a\r\n\r\nxyz"
  // leaves "xyz" in `rest`: body bytes, or early tunnel bytes that the caller must still forward.
  const size_t end = data.find("\r\n\r\n") + 4;
  head = data.substr(0, end);
  rest = data.substr(end);
  return true;
}

// Only IPv4 addresses are asked for, and only the first result is tried. Any failure returns -1
// after freeing what was taken.
Socket Connect(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
    return static_cast<Socket>(-1);
  const Socket s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  if (s != static_cast<Socket>(-1) &&
      connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0) {
    CloseSocket(s);
    freeaddrinfo(found);
    return static_cast<Socket>(-1);
  }
  freeaddrinfo(found);
  return s;
}

// Copies from `from` to `to` until `from` ends, then ends the writing side of `to`.
void Pump(Socket from, Socket to) {
  char buffer[16384];
  for (;;) {
    const int n = recv(from, buffer, sizeof buffer, 0);
    if (n <= 0 || !SendAll(to, std::string_view(buffer, static_cast<size_t>(n)))) break;
  }
  shutdown(to, kShutWrite);
}

// "host:port" split; port 80 when none is written.
void SplitHostPort(const std::string& authority, std::string& host, std::string& port) {
  const size_t colon = authority.rfind(':');
  host = authority.substr(0, colon);
  port = colon == std::string::npos ? "80" : authority.substr(colon + 1);
}

std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each group of up to three bytes is packed into 24 bits and read out as four 6-bit digits. A
  // final group of n bytes gives n + 1 digits padded with '='; for example a lone "a" gives two
  // digits and "==".
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    unsigned v = 0;
    for (size_t k = 0; k < 3; ++k)
      v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// The header name is compared without regard to case, but the value must match exactly.
bool HasHeader(const ProxiedRequest& request, const std::string& name, const std::string& value) {
  for (const auto& [n, v] : request.headers) {
    if (n.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < n.size(); ++i)
      same = same && std::tolower(static_cast<unsigned char>(n[i])) ==
                         std::tolower(static_cast<unsigned char>(name[i]));
    if (same && v == value) return true;
  }
  return false;
}

}  // namespace

TestProxy::TestProxy(Mode mode, std::string login) : mode_(mode), login_(std::move(login)) {
  // httplib's own start-up of Windows sockets is done by a TestServer; this
  // proxy may come first.
#ifdef _WIN32
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
#endif
  // Port 0 lets the system choose a free port, and getsockname reads back which one, so port() and
  // Url() name it.
  const Socket s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(s, 16);
#ifdef _WIN32
  int len = sizeof addr;
#else
  socklen_t len = sizeof addr;
#endif
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  listener_ = static_cast<std::intptr_t>(s);
  // The acceptor starts only after listener_ and port_ are set, because it reads them.
  acceptor_ = std::thread([this] { Accept(); });
}

// The order matters. Shutting down every open socket under the lock makes blocked reads in Serve
// and Pump return. Closing the listener makes accept fail so Accept returns. Joining the acceptor
// first means no thread is added after connections_ is taken.
TestProxy::~TestProxy() {
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (std::intptr_t s : open_) shutdown(AsSocket(s), kShutBoth);
  }
  shutdown(AsSocket(listener_), kShutBoth);
  CloseSocket(AsSocket(listener_));
  acceptor_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The threads are joined outside the lock because each of them still calls Close, which takes
    // the same mutex.
    connections.swap(connections_);
  }
  for (auto& t : connections) t.join();
#ifdef _WIN32
  WSACleanup();
#endif
}

std::vector<ProxiedRequest> TestProxy::Log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

std::vector<std::string> TestProxy::RequestLines() const {
  std::vector<std::string> out;
  for (const auto& r : Log()) out.push_back(r.requestLine);
  return out;
}

// The stopping_ check shares the lock with the destructor, so a client accepted during shutdown is
// closed at once instead of getting a thread that nobody would shut down.
void TestProxy::Accept() {
  for (;;) {
    const Socket client = accept(AsSocket(listener_), nullptr, nullptr);
    if (client == static_cast<Socket>(-1)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
      CloseSocket(client);
      return;
    }
    open_.push_back(static_cast<std::intptr_t>(client));
    connections_.emplace_back([this, client] { Serve(static_cast<std::intptr_t>(client)); });
  }
}

// The handle leaves open_ before it is closed, so the destructor never shuts down a number the
// system may already have given to a new socket.
void TestProxy::Close(std::intptr_t s) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    open_.erase(std::remove(open_.begin(), open_.end(), s), open_.end());
  }
  CloseSocket(AsSocket(s));
}

void TestProxy::Serve(std::intptr_t clientHandle) {
  const Socket client = AsSocket(clientHandle);
  std::string head, rest;
  if (!ReadHead(client, head, rest)) {
    Close(clientHandle);
    return;
  }
  ProxiedRequest request;
  size_t at = head.find("\r\n");
  request.requestLine = head.substr(0, at);
  std::string forwarded;  // the head as the server gets it
  // Header lines are read until the empty line. A line without a colon becomes a name with an
  // empty value, and leading spaces of a value are dropped. Headers whose name starts with
  // "proxy-" in any case, such as Proxy-Authorization, are logged but not sent on.
  for (at += 2; at < head.size();) {
    const size_t end = head.find("\r\n", at);
    if (end == at) break;
    const std::string line = head.substr(at, end - at);
    at = end + 2;
    const size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    request.headers.emplace_back(name, value);
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.rfind("proxy-", 0) != 0) forwarded += line + "\r\n";
  }
  {
    // The request is logged before any answer is chosen, so refused and rejected requests appear
    // in Log() as well.
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back(request);
  }

  const std::string& line = request.requestLine;
  const size_t space1 = line.find(' '), space2 = line.rfind(' ');
  const std::string method = line.substr(0, space1);
  const std::string target = line.substr(space1 + 1, space2 - space1 - 1);
  const std::string version = line.substr(space2 + 1);
  std::string answer;
  // In kBasicLogin mode a request passes only if it carries a Proxy-Authorization value exactly
  // equal to "Basic " followed by the Base64 of login_.
  if (mode_ == Mode::kRefuse) {
    answer = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  } else if (mode_ == Mode::kAskLogin ||
             (mode_ == Mode::kBasicLogin &&
              !HasHeader(request, "Proxy-Authorization", "Basic " + Base64(login_)))) {
    answer =
        "HTTP/1.1 407 Proxy Authentication Required\r\n"
        "Proxy-Authenticate: Basic realm=\"test\"\r\nContent-Length: 0\r\nConnection: "
        "close\r\n\r\n";
  }
  std::string host, port, path;
  if (answer.empty() && method == "CONNECT") {
    SplitHostPort(target, host, port);
  } else if (answer.empty() && target.rfind("http://", 0) == 0) {
    const size_t slash = target.find('/', 7);
    SplitHostPort(target.substr(7, slash - 7), host, port);
    path = slash == std::string::npos ? "/" : target.substr(slash);
  } else if (answer.empty()) {
    answer = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  }
  Socket server = static_cast<Socket>(-1);
  if (answer.empty()) {
    server = Connect(host, port);
    if (server == static_cast<Socket>(-1))
      answer = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  }
  // Each error answer ends the exchange: it is sent, then the client socket is shut down and
  // closed.
  if (!answer.empty()) {
    SendAll(client, answer);
    shutdown(client, kShutBoth);
    Close(clientHandle);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The server socket joins open_ so the destructor can also wake a Pump that is blocked on it.
    open_.push_back(static_cast<std::intptr_t>(server));
  }
  bool ok = true;
  // A tunnel first confirms to the client. A plain request is sent on with the target rewritten to
  // its path, the version kept, and the proxy headers removed.
  if (method == "CONNECT") {
    ok = SendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n");
  } else {
    ok = SendAll(server, method + " " + path + " " + version + "\r\n" + forwarded + "\r\n");
  }
  // Bytes already read past the head would otherwise be lost, so they go to the server before
  // relaying begins.
  if (ok && !rest.empty()) ok = SendAll(server, rest);
  if (ok) {
    // Each Pump half-closes its destination when its source ends, so the relay finishes only once
    // both directions have ended.
    std::thread up([client, server] { Pump(client, server); });
    Pump(server, client);
    up.join();
  }
  Close(static_cast<std::intptr_t>(server));
  Close(clientHandle);
}

}  // namespace quorrin::test
